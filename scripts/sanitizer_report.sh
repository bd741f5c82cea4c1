#!/usr/bin/env bash
# Exits 0 when the log file names a sanitizer report or a libFuzzer finding
# (and prints the first such line), 1 when it holds none.
set -euo pipefail
line=$(grep -m 1 -E 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|SUMMARY: [A-Za-z]*Sanitizer|^==[0-9]+== ?ERROR' "$1" || true)
[ -n "$line" ] || exit 1
echo "$line"
