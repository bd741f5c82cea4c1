#!/usr/bin/env bash
# Runs a model from its text sources (by default the sample in examples/):
# makes the binary files in a fresh run folder inside the build folder, runs
# kivo there without a terminal and prints a short table of results.
#
#   scripts/run_sample.sh [BUILD [SOURCES]]
#
# BUILD is the build folder (build), SOURCES the folder of text sources
# (examples), both relative to the current folder. The run folder BUILD/run-NAME (NAME: the base name of SOURCES) is
# emptied first and kept afterwards; the sources are only read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
sources=${2:-$root/examples}
build=$(cd "$build" && pwd)
sources=$(cd "$sources" && pwd)
kivo=$build/kivo
data=$build/tools/kivo-data
for program in "$kivo" "$data"; do
  [ -x "$program" ] || { echo "run_sample: $program is missing; run make first" >&2; exit 1; }
done

run=$build/run-$(basename "$sources")
rm -rf "$run"
mkdir -p "$run"
cd "$run"

# The text inputs kivo reads as they are.
for f in kivo.cfg sectors.ttl lastdata triang.iv PCESpread.dat pce.eqn import.eqn heart.dim heart.dat; do
  cp "$sources/$f" .
done

# The binary stores, from the text sources. The configuration names the VAM
# file hist.vam, the macro bank hist (its companion) and the fix bank fixes.
"$data" vam create hist.vam "$sources/layout.txt" "$sources/coefficients.csv" "$sources/history.csv"
first=$(awk '$1 == "years" { print $2 }' "$sources/layout.txt")
last=$(awk '$1 == "years" { print $3 }' "$sources/layout.txt")
title=$(sed -n '1s/^[^;]*;[[:blank:]]*//p' kivo.cfg)
"$data" bank create hist --base-year "$first" --periods $((last - first + 1)) --title "$title" \
  "$sources/macro.csv"
"$data" fixbank create fixes hist.vam
"$data" groups compile "$sources/groups.txt" --sectors "$(wc -l <sectors.ttl)"

setting() { sed -n "${1}s/^[^;]*;[[:blank:]]*//p" kivo.cfg | tr -d '[:blank:]'; }
run_first=$(setting 2)
run_last=$(setting 3)
forecast=$(setting 4)
if ! [ "$run_first" -ge "$first" ] 2>/dev/null || ! [ "$run_last" -le "$last" ] 2>/dev/null; then
  echo "run_sample: kivo.cfg runs $run_first-$run_last but layout.txt holds the years" \
    "$first-$last; add the years to layout.txt (and their data) or shorten the run" >&2
  exit 1
fi

status=0
"$kivo" kivo.cfg </dev/null >kivo.log 2>&1 || status=$?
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
echo "Results $run_first-$run_last, forecast year $forecast (billions at base-year prices;"
echo "out:sum is total output):"
"$data" vam show hist.vam gdp pcetot invtot imtot out:sum --decimals 1 --from "$run_first" --to "$run_last"
