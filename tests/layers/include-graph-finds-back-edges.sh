#!/usr/bin/env bash
# check-include-graph.sh refuses each kind of back-edge planted in a small tree of the layers'
# folders, naming the file, and passes the legal includes beside them.
# Usage: include-graph-finds-back-edges.sh CHECKER LAYER_TABLE
set -euo pipefail
checker=$1 table=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{common,framework,keyboard/tests,component,host}
touch "$work"/common/XmlObject.h "$work"/framework/Device.h "$work"/keyboard/kbDevice.h \
      "$work"/keyboard/tests/LEDTest.h "$work"/component/TestComponent.h "$work"/host/Reply.h

# file | include line | refused or allowed
cases=(
  'framework/Planted.cpp|#include "component/TestComponent.h"|refused'
  'framework/Planted.h|#include "../component/TestComponent.h"|refused'
  'framework/Planted.cpp|#include "keyboard/kbDevice.h"|refused'
  'keyboard/Planted.h|#include "component/TestComponent.h"|refused'
  'keyboard/tests/Planted.cpp|  #  include <component/TestComponent.h>|refused'
  'common/Planted.cpp|#include "framework/Device.h"|refused'
  'common/Planted.cpp|#include "../keyboard/tests/LEDTest.h"|refused'
  'component/Planted.cpp|#include "host/Reply.h"|refused'
  'host/Planted.cpp|#include "common/XmlObject.h"|refused'
  'keyboard/Planted.cpp|#include "framework/Device.h"|allowed'
  'keyboard/tests/Planted.cpp|#include "../kbDevice.h"|allowed'
  'component/Planted.cpp|#include "keyboard/tests/LEDTest.h"|allowed'
  'framework/Planted.cpp|#include "Device.h"|allowed'
  'common/Planted.cpp|#include <string>|allowed'
  'host/Planted.cpp|#include <kestrin/kestrin.h>|allowed'
  'host/Planted.cpp|#include "host/Reply.h"|allowed'
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  printf '%s\n' "$line" >"$work/$file"
  if output=$("$checker" "$work" "$table" 2>&1); then verdict=allowed; else verdict=refused; fi
  if [[ $verdict != "$expected" ]]; then
    echo "$file with '$line': $verdict, expected $expected" >&2
    failures=$((failures + 1))
  elif [[ $verdict == refused && $output != *"$file: "* ]]; then
    echo "$file with '$line': refused without naming the file: $output" >&2
    failures=$((failures + 1))
  fi
  rm "$work/$file"
done
((failures == 0))
