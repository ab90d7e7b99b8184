#!/usr/bin/env bash
# The library exports exactly its host interface: nothing of its insides, pugixml, Boost or GTK.
# With README, each function, variable and class exported is also named in it.
# Usage: check-exports.sh LIBRARY [README]
set -euo pipefail
library=$1
readme=${2:-}
expected=$(dirname "$0")/fixtures/exports.txt
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt | sort)
if ! diff -u <(sort "$expected") <(echo "$actual"); then
  echo "exported symbols of $library differ from $expected" >&2
  exit 1
fi
if [[ -n $readme ]]; then
  names=$(sed -E 's/^(vtable|typeinfo name|typeinfo) for //; s/[([].*//; s/::.*//' "$expected" | sort -u)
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
