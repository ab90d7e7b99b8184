#!/usr/bin/env bash
# Every include in the layers' folders runs down or stays in its layer, as the table
# cmake/layers.txt ranks them (common/ <- framework/ <- keyboard/, with keyboard/tests/ <-
# component/; host/ apart: it includes only itself and the public header, and no layer includes
# it). An include is placed by the folder it names, or, for a path relative to the including
# file ("../component/X.h"), by the folder it reaches. Headers outside these folders (the
# system's, <kestrin/kestrin.h>) are not layers. The build runs it before the layers compile.
# Usage: check-include-graph.sh SOURCE_ROOT [LAYER_TABLE] (default: the table beside this script)
set -euo pipefail
root=$(realpath "$1")
table=${2:-$(dirname "$(realpath "$0")")/layers.txt}
declare -A rank=()
while read -r folder layer_rank _; do
  [[ -z $folder || $folder == \#* ]] && continue
  rank[$folder]=$layer_rank
done <"$table"
[[ ${#rank[@]} -gt 0 ]] || { echo "no layers in $table" >&2; exit 2; }

# The layer folder an include of file names, or "" for none.
target_layer() {
  local file=$1 included=$2 reached
  local folder=${file%/*}
  if [[ $included == *..* || $included == ./* ]]; then
    reached=$(realpath -m --relative-to="$root" "$folder/$included")
  elif [[ -e $folder/$included ]]; then
    reached=${folder#"$root"/}/$included
  else
    reached=$included
  fi
  folder=${reached%%/*}
  [[ -n ${rank[$folder]+set} ]] && echo "$folder" || true
}

allowed() {
  local from=$1 to=$2
  [[ ${rank[$from]} == apart || ${rank[$to]} == apart ]] && { [[ $from == "$to" ]]; return; }
  ((rank[$to] <= rank[$from]))
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">]'
faults=0
for from in "${!rank[@]}"; do
  [[ -d $root/$from ]] || continue
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      [[ $line =~ $include_pattern ]] || continue
      included=${BASH_REMATCH[1]}
      to=$(target_layer "$file" "$included")
      if [[ -n $to ]] && ! allowed "$from" "$to"; then
        echo "${file#"$root"/}: $from/ includes $included ($to/)" >&2
        faults=$((faults + 1))
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
  done < <(find "$root/$from" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
if ((faults)); then
  echo "$faults includes run up the layers" >&2
  exit 1
fi
