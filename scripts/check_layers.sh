#!/usr/bin/env bash
# Fails when a file includes a folder above its own layer. Each folder may
# include itself and the folders listed for it; nothing else of the project.
#   base    the ground layer: console, pauses, scanners, names, support, run settings
#   arrays  Vector, Matrix, IVector
#   store   dates, VAM file, banks, fix banks, declared variables
#   expr    the expression language
#   fixes   fix application
#   optim   coefficient table, draws, simplex optimiser
#   model   the model run, equations, solvers
#   driver  entry point, start-up, configuration reader, program objects
#   tools   kivo-data and the writers
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

declare -A allowed=(
  [base]="base"
  [arrays]="base arrays"
  [store]="base arrays store"
  [expr]="base arrays store expr"
  [fixes]="base arrays store expr fixes"
  [optim]="base arrays store optim"
  [model]="base arrays store expr fixes optim model"
  [driver]="base arrays store expr fixes optim model driver"
  [tools]="base store"
)
project="base arrays store expr fixes optim model driver"

bad=0
check() {  # file layer
  local file=$1 layer=$2 line target
  while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%/*}
    case " $project " in *" $target "*) ;; *) continue ;; esac
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *) echo "${file#"$root"/}: $layer includes $target: ${line}" >&2; bad=1 ;;
    esac
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$file" || true)
}

for layer in $project; do
  [ -d "$root/src/$layer" ] || continue
  while IFS= read -r -d '' f; do check "$f" "$layer"; done \
    < <(find "$root/src/$layer" \( -name '*.h' -o -name '*.cpp' \) -print0)
done
while IFS= read -r -d '' f; do check "$f" tools; done \
  < <(find "$root/tools" \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ "$bad" -ne 0 ]; then
  echo "Layer check failed: a file includes a folder above its own (see scripts/check_layers.sh)." >&2
  exit 1
fi
echo "Layer check: every include points down."
