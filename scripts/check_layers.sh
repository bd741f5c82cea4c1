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
# Every include form counts: "dir/x.h", "../dir/x.h", <dir/x.h>, and a path that
# passes through a symbolic link. An include is resolved the way the compiler
# finds it (the including file's folder, then src/, then tools/) and the real
# path decides its layer; headers outside src/ and tools/ are not checked.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
real=$(realpath "$root")

declare -A allowed=(
  [base]="base"
  [arrays]="base arrays"
  [store]="base arrays store"
  [expr]="base arrays store expr"
  [fixes]="base arrays store expr fixes"
  [optim]="base arrays store optim"
  [model]="base arrays store expr fixes optim model"
  [driver]="base arrays store expr fixes optim model driver"
  [tools]="base store tools"
)
project="base arrays store expr fixes optim model driver"
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)[">]'

# Sets target_layer to the layer of a resolved path, empty when it lies
# outside the project.
layer_of() {
  local path=$1 rest
  target_layer=
  case $path in
    "$real"/tools/*) target_layer=tools ;;
    "$real"/src/*/*)
      rest=${path#"$real"/src/}
      rest=${rest%%/*}
      case " $project " in *" $rest "*) target_layer=$rest ;; esac
      ;;
  esac
}

bad=0
check() {  # file layer
  local file=$1 layer=$2 dir line form target target_layer i k
  local -a lines=() candidates=() counts=() resolved=()
  dir=${file%/*}
  while IFS= read -r line; do
    [[ $line =~ $pattern ]] || continue
    form=${BASH_REMATCH[1]}
    target=${BASH_REMATCH[2]}
    lines+=("$line")
    if [ "$form" = '"' ]; then
      candidates+=("$dir/$target" "$root/src/$target" "$root/tools/$target")
      counts+=(3)
    else
      candidates+=("$root/src/$target" "$root/tools/$target")
      counts+=(2)
    fi
  done <"$file"
  [ ${#lines[@]} -gt 0 ] || return 0
  mapfile -t resolved < <(realpath -m -- "${candidates[@]}")
  k=0
  for i in "${!lines[@]}"; do
    # The first candidate that exists, else the first one (a header not
    # written yet still tells its folder by its path).
    local chosen=${resolved[$k]} j
    for ((j = 0; j < counts[i]; j++)); do
      if [ -e "${resolved[$((k + j))]}" ]; then
        chosen=${resolved[$((k + j))]}
        break
      fi
    done
    line=${lines[$i]}
    [[ $line =~ $pattern ]]
    # A plain "dir/x.h" that names no existing file is taken from src/.
    if [ "$chosen" = "${resolved[$k]}" ] && [ ! -e "$chosen" ] && [ "${counts[$i]}" = 3 ]; then
      case ${BASH_REMATCH[2]} in ./* | ../*) ;; *) chosen=${resolved[$((k + 1))]} ;; esac
    fi
    k=$((k + counts[i]))
    layer_of "$chosen"
    [ -n "$target_layer" ] || continue
    case " ${allowed[$layer]} " in
      *" $target_layer "*) ;;
      *) echo "${file#"$root"/}: $layer includes $target_layer: ${line}" >&2; bad=1 ;;
    esac
  done
}

for layer in $project; do
  [ -d "$root/src/$layer" ] || continue
  while IFS= read -r -d '' f; do check "$f" "$layer"; done \
    < <(find "$root/src/$layer" \( -name '*.h' -o -name '*.cpp' \) -type f -print0)
done
if [ -d "$root/tools" ]; then
  while IFS= read -r -d '' f; do check "$f" tools; done \
    < <(find "$root/tools" \( -name '*.h' -o -name '*.cpp' \) -type f -print0)
fi

if [ "$bad" -ne 0 ]; then
  echo "Layer check failed: a file includes a folder above its own (see scripts/check_layers.sh)." >&2
  exit 1
fi
echo "Layer check: every include points down."
