#!/usr/bin/env bash
# The fuzz smoke's log scan finds sanitizer reports that a run may print and
# still end with status 0, and passes a clean libFuzzer log.
set -euo pipefail
scan="$(cd "$(dirname "$0")/.." && pwd)/scripts/sanitizer_report.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'INFO: Seed: 1\n#2\tINITED cov: 10 ft: 11 corp: 1/1b exec/s: 0 rss: 30Mb\nDone 100 runs in 1 second(s)\n' >"$tmp/clean"
if "$scan" "$tmp/clean" >/dev/null; then
  echo "a clean log was taken for a report" >&2
  exit 1
fi
reports=(
  'src/store/vam_file.cpp:507:71: runtime error: signed integer overflow: 2 * 1073741825 cannot be represented in type int'
  '==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011'
  'SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior src/x.cpp:1:2'
  '==7== ERROR: libFuzzer: deadly signal'
  '==9==ERROR: LeakSanitizer: detected memory leaks'
)
for r in "${reports[@]}"; do
  { cat "$tmp/clean"; echo "$r"; } >"$tmp/log"
  if ! "$scan" "$tmp/log" >/dev/null; then
    echo "missed a report: $r" >&2
    exit 1
  fi
done
echo "fuzz report scan: finds every kind of report"
