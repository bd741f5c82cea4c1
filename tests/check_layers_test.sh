#!/usr/bin/env bash
# The layer check passes on the tree and fails on an include that points up.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/check_layers.sh" "$src" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src/arrays" "$tmp/src/driver" "$tmp/tools"
printf '#include "driver/entry.h"\n' >"$tmp/src/arrays/upward.h"
if "$src/scripts/check_layers.sh" "$tmp" 2>/dev/null; then
  echo "an arrays file including driver/ passed the layer check" >&2
  exit 1
fi
printf '#include "base/console.h"\n' >"$tmp/src/arrays/upward.h"
printf '#include "model/model_run.h"\n' >"$tmp/tools/tool.cpp"
if "$src/scripts/check_layers.sh" "$tmp" 2>/dev/null; then
  echo "a tools file including model/ passed the layer check" >&2
  exit 1
fi
echo "layer check: passes on the tree, fails on upward includes"
