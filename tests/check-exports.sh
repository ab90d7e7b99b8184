#!/usr/bin/env bash
# The library exports exactly its host interface: nothing of its insides, pugixml, Boost or GTK.
set -euo pipefail
library=$1
expected=$(dirname "$0")/fixtures/exports.txt
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt | sort)
if ! diff -u <(sort "$expected") <(echo "$actual"); then
  echo "exported symbols of $library differ from $expected" >&2
  exit 1
fi
echo "exports: $(echo "$actual" | wc -l) symbols as expected"
