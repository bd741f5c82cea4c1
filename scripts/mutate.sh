#!/usr/bin/env bash
# Plants one-line faults in the core sources, one at a time, and runs the test
# suite against each: a fault that no test notices "survives" and marks a gap
# in the tests. A hand tool for finding such gaps, not a gate.
#
#   scripts/mutate.sh [-R ctest-regex] [-k] [-j jobs]
#     -R  run only the tests matching the regex (default: the whole suite)
#     -k  keep the scratch copy (its path is printed)
#     -j  build jobs (default 5)
#
# The sources are copied (tracked and untracked, working-tree versions) into a
# scratch folder and built there once; each fault is written into the copy,
# built and tested, and the file is restored. The worktree is never changed.
# A row whose text is not found exactly once in its file is reported as stale.
set -euo pipefail
cd "$(dirname "$0")/.."
filter=()
keep=0
jobs=5
while getopts "R:kj:" opt; do
  case $opt in
    R) filter=(-R "$OPTARG") ;;
    k) keep=1 ;;
    j) jobs=$OPTARG ;;
    *) sed -n 6,9p "$0"; exit 2 ;;
  esac
done

# file <TAB> text as it is <TAB> the faulty text
faults=$(cat <<'EOF'
src/model/seidel.cpp	if (OutfixOf(i) != 'e') {	if (OutfixOf(i) == 'd') {
src/model/seidel.cpp	constexpr int kSweepLimit = 26;	constexpr int kSweepLimit = 25;
src/model/seidel.cpp	      s -= diag * xi;	      s -= diag * xi * 0.5;
src/model/seidel.cpp	if (std::fabs(s) > kRelativeFloor) relative	if (std::fabs(s) > 0.0) relative
src/model/seidel.cpp	    if (relative < kRelativeTolerance) return sweeps;	    if (relative <= 1e-5) return sweeps;
src/fixes/macro_fixes.cpp	        if (t < F) break;	        if (t <= F) break;
src/fixes/macro_fixes.cpp	        if (t <= F) break;	        if (t < F) break;
src/fixes/macro_fixes.cpp	if (residual > -1.0e-6f && residual < 1.0e-6f) residual = 0;	if (residual > 1.0f && residual < -1.0f) residual = 0;
src/fixes/macro_fixes.cpp	        if (!missing) *x = *x + v;	        *x = *x + v;
src/fixes/macro_fixes.cpp	  if (rs >= t) return;	  if (rs > t) return;
src/driver/run_config.cpp	std::fopen(ConfigFileName.c_str(), "r+")	std::fopen(ConfigFileName.c_str(), "r")
src/fixes/vector_fixes.cpp	  if (UseData == 'y' && x.lastDataYear >= t) return -1;	  if (UseData == 'y' && x.lastDataYear > t) return -1;
src/fixes/vector_fixes.cpp	    if (t < f.fromYear || t > f.toYear) continue;	    if (t < f.fromYear || t >= f.toYear) continue;
src/store/vam_file.cpp	  if (k >= rowCount) return corrupt("row outside its row counts");	  if (k > rowCount) return corrupt("row outside its row counts");
src/store/vam_file.cpp	  if (total > cells) return corrupt("row counts exceed the stored cells");	  if (total > cells + 1) return corrupt("row counts exceed the stored cells");
src/store/vesk_date.cpp	  if (year < 25) return year + 2000;	  if (year <= 25) return year + 2000;
src/model/equation.cpp	  if (std::fabs(residual[i]) < 1.0e-8) residual[i] = 0.0f;	  if (std::fabs(residual[i]) < 1.0e-3) residual[i] = 0.0f;
src/model/equation.cpp	  if (UseData == 'y' && t < firstYear) return actual;	  if (UseData == 'y' && t <= firstYear) return actual;
src/model/equation.cpp	  if (t < ForecastYear) return 0;	  if (t <= ForecastYear) return 0;
src/model/equation.cpp	  if (FinalPass != 'y') return predicted + residual[i];	  if (FinalPass != 'y') return predicted;
EOF
)

scratch=$(mktemp -d /tmp/kivo_mutate_XXXXXX)
if [ "$keep" = 0 ]; then trap 'rm -rf "$scratch"' EXIT; else echo "scratch copy: $scratch"; fi
git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$scratch"
build="$scratch/build"
cmake -S "$scratch" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON >/dev/null
if ! cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1; then
  tail -n 30 "$scratch/build.log"
  echo "mutate: the unchanged sources do not build"
  exit 1
fi
if ! ctest --test-dir "$build" -j 8 "${filter[@]}" >"$scratch/test.log" 2>&1; then
  grep -A 20 "tests failed" "$scratch/test.log" || tail -n 20 "$scratch/test.log"
  echo "mutate: the unchanged sources fail their tests; fix those first"
  exit 1
fi

survived=0
total=0
while IFS=$'\t' read -r file from to; do
  [ -n "$file" ] || continue
  total=$((total + 1))
  target="$scratch/$file"
  where="$file: $from  ->  $to"
  found=$(FROM="$from" perl -0777 -ne 'my $n = () = /\Q$ENV{FROM}\E/g; print $n' "$target" 2>/dev/null || echo 0)
  if [ "$found" != 1 ]; then
    echo "stale     $where (the text is in the file $found times)"
    continue
  fi
  cp "$target" "$scratch/original"
  FROM="$from" TO="$to" perl -0777 -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/' "$target"
  if ! cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1; then
    result="no build "
  elif ctest --test-dir "$build" -j 8 "${filter[@]}" >"$scratch/test.log" 2>&1; then
    result="SURVIVED "
    survived=$((survived + 1))
  else
    result="caught   "
  fi
  cp "$scratch/original" "$target"
  touch "$target"  # the restored file is newer than the faulty build's objects
  echo "$result $where"
  if [ "$result" = "caught   " ]; then
    grep -E '^\s+[0-9]+ - ' "$scratch/test.log" | grep -v '(Skipped)' | head -n 3 |
      sed 's/^\s*/            by /'
  fi
done <<<"$faults"
echo "mutate: $survived of $total faults survived"
