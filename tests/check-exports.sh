#!/usr/bin/env bash
# The library exports exactly its host interface, the names of the version script
# component/exports.map (the one list of them): nothing of its insides, pugixml, Boost or GTK.
# With README, each function, variable and class exported is also named in it.
# Usage: check-exports.sh LIBRARY [README]
set -euo pipefail
library=$1
readme=${2:-}
map=$(dirname "$0")/../component/exports.map
# The global names of the script: C names as they stand, C++ ones as their quoted demangled form.
expected=$(sed -n '/^ *global:/,/^ *local:/p' "$map" | sed -E 's/^ +//; /^(#|global:|local:|extern |};)/d; /^$/d; s/;$//; s/^"(.*)"$/\1/' | sort -u)
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt | sort -u)
if ! diff -u <(echo "$expected") <(echo "$actual"); then
  echo "exported symbols of $library differ from the version script $map" >&2
  exit 1
fi
if [[ -n $readme ]]; then
  names=$(sed -E 's/^(vtable|typeinfo name|typeinfo) for //; s/[([].*//; s/::.*//' <<<"$expected" | sort -u)
  missing=()
  for name in $names; do
    grep -qE "\`([a-z]+\*? )?$name[\`(]" "$readme" || missing+=("$name")
  done
  if ((${#missing[@]})); then
    echo "$readme does not name these exports: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "exports: $(echo "$actual" | wc -l) symbols as expected"
