#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for a short smoke time
# (default 30 s, all targets at once), starting from its committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
if ! command -v clang++ >/dev/null; then
  # In CI (CI=true) .ci/run installs clang: missing, it is a failure, not a skip.
  if [ "${CI:-}" = true ]; then
    echo "fuzz smoke: clang++ not found (CI=true: install clang and libclang-rt-14-dev)"
    exit 1
  fi
  echo "fuzz smoke: clang++ not found, skipped (install clang and libclang-rt-14-dev to run it)"
  exit 0
fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIVO_FUZZ=ON -DKIVO_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
pids=()
names=()
for bin in build-fuzz/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  name=${name#fuzz_}
  work=$(mktemp -d)
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  # New inputs go to a scratch folder; the committed corpus stays as it is.
  # A target fails on a non-zero end or on any sanitizer report in its log.
  (cd "$work" && "$OLDPWD/$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
     "$work" "${seeds[@]/#/$OLDPWD/}" >"$work/log" 2>&1 || { tail -n 40 "$work/log"; exit 1; }
   if "$OLDPWD/scripts/sanitizer_report.sh" "$work/log"; then tail -n 40 "$work/log"; exit 1; fi) &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then echo "fuzz ${names[$i]}: clean for ${seconds}s"; else echo "fuzz ${names[$i]}: FAILED"; status=1; fi
done
exit $status
