#!/usr/bin/env bash
# Replications per second with one job and with every processor, and the
# cost of summarizing 1000 replications, measured with hyperfine on a
# stochastic copy of the sample model.
#
#   bench/replicate_bench.sh [BUILD [RUNS]]
#
# BUILD is the build folder (build), RUNS the replications of the timed runs
# (200). Everything is made under BUILD/bench-replicate, emptied first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-200}
data=$build/tools/kivo-data
command -v hyperfine >/dev/null || { echo "replicate_bench: hyperfine is missing" >&2; exit 1; }

work=$build/bench-replicate
rm -rf "$work"
mkdir -p "$work"
cp -r "$root/examples" "$work/model"
sed -i -e 's/^\(Stochastic runs; *\)0/\11/' -e 's/^\(Draw coefficients (y\/n); *\)n/\1y/' \
  "$work/model/kivo.cfg"
(cd "$work" && "$root/scripts/run_sample.sh" "$build" model >/dev/null)
run=$build/run-model
cores=$(nproc)

hyperfine --warmup 1 --runs 5 --export-markdown "$work/replicate.md" \
  --prepare "rm -rf $work/out" \
  -n "jobs 1" "$data replicate $run --runs $runs --out $work/out --jobs 1" \
  -n "jobs $cores" "$data replicate $run --runs $runs --out $work/out --jobs $cores"

"$data" replicate "$run" --runs 1000 --out "$work/out1000" >/dev/null
hyperfine --warmup 1 --runs 5 --export-markdown "$work/summarize.md" \
  -n "summarize 1000, macro series" "$data summarize $work/out1000 --csv $work/s.csv" \
  -n "summarize 1000, with out and --html" \
  "$data summarize $work/out1000 --series gdp,invtot,out --csv $work/s.csv --html $work/s.html"
echo "Tables: $work/replicate.md, $work/summarize.md ($runs replications a timed run)"
