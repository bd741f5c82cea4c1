#!/usr/bin/env bash
# Runs kivo on a small run folder of its own (a configuration and the sector
# titles) in a scratch directory; the sample model replaces it when it lands.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat >kivo.cfg <<'CFG'
Run title         ;Starter run
First year        ;2001
Last year         ;2003
Forecast year     ;2002
Unused            ;0
Use data (y/n)    ;y
Vector fix bank   ;fixes
Macro fix bank    ;none
VAM file          ;model
Macro bank        ;none
Unused            ;32000
Unused            ;25
Optimization spec ;none
Stochastic runs   ;0
Draw flag         ;n
Draw coefficients ;n
CFG
for i in 1 2 3 4 5 6 7 8; do printf 'Sector %-9s e\n' "$i"; done >sectors.ttl
cp "$root/examples/heart.dim" "$root/examples/heart.dat" .
"$root/$build/kivo" </dev/null
