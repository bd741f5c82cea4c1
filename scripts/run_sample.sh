#!/usr/bin/env bash
# Runs a model from its text sources (by default the sample in examples/):
# makes the binary files in a fresh run folder inside the build folder, runs
# kivo there without a terminal and prints a short table of results.
#
#   scripts/run_sample.sh [BUILD [SOURCES [CONFIG]]]
#
# BUILD is the build folder (build), SOURCES the folder of text sources
# (examples), both relative to the current folder; CONFIG the run
# configuration in SOURCES (kivo.cfg). The run folder BUILD/run-NAME (NAME:
# the base name of SOURCES, with -STEM of a CONFIG other than kivo.cfg) is
# emptied first and kept afterwards; the sources are only read. Fixes written
# as text in SOURCES, FIXBANK.txt and MACROFIXBANK.txt for the banks CONFIG
# names, are compiled into them; without them the vector fix bank is empty.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
sources=${2:-$root/examples}
config=${3:-kivo.cfg}
[ -d "$build" ] || {
  echo "run_sample: there is no build folder $build in $(pwd); run make run in the top folder of the sources first, or name the build folder" >&2
  exit 1
}
[ -d "$sources" ] || {
  echo "run_sample: there is no model folder $sources in $(pwd); name a folder of text sources such as examples" >&2
  exit 1
}
build=$(cd "$build" && pwd)
sources=$(cd "$sources" && pwd)
kivo=$build/kivo
data=$build/tools/kivo-data
for program in "$kivo" "$data"; do
  [ -x "$program" ] || { echo "run_sample: $program is missing; run make first" >&2; exit 1; }
done

run=$build/run-$(basename "$sources")
[ "$config" = kivo.cfg ] || run=$run-$(basename "$config" .cfg)
[ -f "$sources/$config" ] || { echo "run_sample: $sources/$config is missing" >&2; exit 1; }
rm -rf "$run"
mkdir -p "$run"
cd "$run"

# Every file of the model folder comes along (an optimisation parameter file,
# say); the binary stores are then made from the text sources.
find "$sources" -maxdepth 1 -type f -exec cp {} . \;

# A value of the configuration as kivo reads it: after the first ';' and the
# blanks after it, without the CR of a CR LF line end.
setting() { sed -n "${1}{s/\r\$//;s/^[^;]*;[ ]*//;s/[ ]*\$//;p;}" "$config"; }
vam=$(setting 9)
case "$vam" in *.*) ;; *) vam=$vam.vam ;; esac
bank=$(setting 10)
fixbank=$(setting 7)
macrofixbank=$(setting 8)
run_first=$(setting 2)
run_last=$(setting 3)
forecast=$(setting 4)

# The stores under the names the configuration gives. kivo --check below
# reports a configuration that does not fit them.
layout_years() { tr -d '\r' <"$sources/layout.txt" | awk -v k="$1" '$1 == "years" { print $k; exit }'; }
first=$(layout_years 2)
last=$(layout_years 3)
# The run folder is made anew from the sources each time: its stores are replaced.
"$data" vam create "$vam" "$sources/layout.txt" "$sources/coefficients.csv" "$sources/history.csv" \
  --replace
if [ "$bank" != none ] && [ -n "$bank" ] && [ -n "$first" ] && [ -n "$last" ]; then
  "$data" bank create "$bank" --base-year "$first" --periods $((last - first + 1)) \
    --title "$(setting 1)" "$sources/macro.csv" --replace
fi
if [ -n "$fixbank" ] && [ -f "$sources/$fixbank.txt" ]; then
  "$data" fixbank compile "$sources/$fixbank.txt" "$vam" --output "$fixbank"
elif [ -n "$fixbank" ]; then
  "$data" fixbank create "$fixbank" "$vam" --replace
fi
if [ "$macrofixbank" != none ] && [ -f "$sources/$macrofixbank.txt" ]; then
  "$data" macrofix compile "$sources/$macrofixbank.txt" --base-year "$first" \
    --periods $((last - first + 1)) --output "$macrofixbank"
fi
"$data" groups compile "$sources/groups.txt" --sectors "$(wc -l <sectors.ttl)"

# Every input is read strictly first; a report with errors stops here.
status=0
"$kivo" "$config" --check >check.log 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat check.log >&2
  echo "run_sample: kivo --check found errors in $sources (run folder: $run)" >&2
  exit "$status"
fi
grep -v '^kivo --check:' check.log || true

"$kivo" "$config" </dev/null >kivo.log 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 20 kivo.log >&2
  echo "run_sample: kivo ended with status $status (log: $run/kivo.log)" >&2
  exit "$status"
fi

spins=$(awk '/Spin Iter/ { n = $0; sub(/.*Spin Iter */, "", n); n += 0; if (n > max) max = n }
             END { print max + 0 }' kivo.log)
# Every line of the log that is not progress or the run's own start and end
# is a message worth reading (a solver that did not converge, an equation
# slot without an equation, a value that could not be read or written).
messages=$(sed -e 's/^[0-9][0-9][0-9][0-9] //' -e 's/Tap a key to continue\.  ESC to exit\.//' kivo.log |
  grep -v -e '^$' -e '^Spin Iter' -e '^Config file:' -e '^The run has finished' \
    -e '^Total execution time' -e '^ Unload called' || true)
echo "Run folder: $run (kivo's output in kivo.log)"
if [ -z "$messages" ]; then
  echo "Most spins in one year: $spins of 20; no messages from kivo"
else
  echo "Most spins in one year: $spins of 20; kivo printed $(printf '%s\n' "$messages" | wc -l)" \
    "message lines, the first of them:"
  printf '%s\n' "$messages" | awk '!seen[$0]++' | head -n 5 | sed 's/^/  /'
fi
echo
# The results table: GDP with its components by year, the forecast years marked.
"$data" results . --config "$config" --decimals 1
