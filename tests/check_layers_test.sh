#!/usr/bin/env bash
# The layer check passes on the tree, fails on every form of an include that
# points up and passes the same forms when they point down.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/check_layers.sh" "$src" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/arrays" "$tmp/src/base" "$tmp/src/driver" "$tmp/src/model" "$tmp/src/store" "$tmp/tools/formats"
touch "$tmp/src/driver/entry.h" "$tmp/src/base/console.h" "$tmp/src/model/model_run.h" "$tmp/src/store/bytes.h"
ln -s ../driver "$tmp/src/arrays/linked"
ln -s ../base "$tmp/src/arrays/ground"

# file | include line | expected (pass or fail)
cases=(
  'src/arrays/upward.h|#include "driver/entry.h"|fail'
  'src/arrays/upward.cpp|#include "../driver/entry.h"|fail'
  'src/arrays/upward.cpp|#include <driver/entry.h>|fail'
  'src/arrays/upward.cpp|  #  include "arrays/linked/entry.h"|fail'
  'src/arrays/upward.cpp|#include "linked/entry.h"|fail'
  'src/arrays/upward.cpp|#include "../driver/not_written_yet.h"|fail'
  'tools/formats/tool.cpp|#include "model/model_run.h"|fail'
  'tools/formats/tool.cpp|#include "../../src/model/model_run.h"|fail'
  'tools/formats/tool.cpp|#include <model/model_run.h>|fail'
  'src/arrays/downward.cpp|#include "base/console.h"|pass'
  'src/arrays/downward.cpp|#include "../base/console.h"|pass'
  'src/arrays/downward.cpp|#include <base/console.h>|pass'
  'src/arrays/downward.cpp|#include "ground/console.h"|pass'
  'src/arrays/downward.cpp|#include <vector>|pass'
  'tools/formats/tool.cpp|#include "../../src/store/bytes.h"|pass'
  'tools/formats/tool.cpp|#include "formats/other.h"|pass'
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  find "$tmp" -name '*.cpp' -delete -o -name 'upward.h' -delete -o -name 'downward.h' -delete
  printf '%s\n' "$line" >"$tmp/$file"
  got=pass
  "$src/scripts/check_layers.sh" "$tmp" >/dev/null 2>&1 || got=fail
  if [ "$got" != "$expected" ]; then
    echo "$file with '$line': the layer check gave $got, expected $expected" >&2
    failures=1
  fi
done
[ "$failures" -eq 0 ]
echo "layer check: passes on the tree, fails on every upward include form"
