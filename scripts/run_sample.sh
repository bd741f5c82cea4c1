#!/usr/bin/env bash
# Runs kivo in a scratch folder (the sample model is added here as it lands).
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
cd "$work"
"$root/$build/kivo" </dev/null || true
