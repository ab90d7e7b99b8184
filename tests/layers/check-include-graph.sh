#!/usr/bin/env bash
# Every include in the layers' folders runs down or stays in its layer:
# common/ <- framework/ <- keyboard/ (with keyboard/tests/) <- component/; host/ includes only
# itself and the public header, and no layer includes host/. An include is placed by the folder
# it names, or, for a path relative to the including file ("../component/X.h"), by the folder
# it reaches. Headers outside these folders (the system's, <kestrin/kestrin.h>) are not layers.
# Usage: check-include-graph.sh SOURCE_ROOT
set -euo pipefail
root=$(realpath "$1")
declare -A rank=([common]=0 [framework]=1 [keyboard]=2 [component]=3 [host]=host)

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
  [[ $from == host || $to == host ]] && { [[ $from == "$to" ]]; return; }
  ((rank[$to] <= rank[$from]))
}

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">]'
faults=0
for from in common framework keyboard component host; do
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
