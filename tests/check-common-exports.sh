#!/usr/bin/env bash
# The common library exports its own classes and functions only: no symbol of Boost, pugixml or
# the standard library (template code it instantiated), whatever the symbol's kind.
set -euo pipefail
library=$1
symbols=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt)
if ! grep -q '^Translate(' <<<"$symbols"; then
  echo "$library does not export the common library's functions (Translate)" >&2
  exit 1
fi
# A symbol is foreign when it belongs to one of those namespaces (after the kind of a type's
# description or table, and the return type of a function template), or names a Boost type.
foreign='^((typeinfo|typeinfo name|vtable|VTT|construction vtable|guard variable) for )?([a-z_ ]+ )?(std|__gnu_cxx|boost|pugi)::|boost::'
if found=$(grep -E "$foreign" <<<"$symbols"); then
  echo "$library exports symbols of other libraries:" >&2
  echo "$found" >&2
  exit 1
fi
echo "exports of $library: $(wc -l <<<"$symbols") symbols, none of Boost, pugixml or the standard library"
