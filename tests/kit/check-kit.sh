#!/usr/bin/env bash
# The C host of tests/kit built against an installed tree, as a host developer builds it, and
# run on the simulated console: it loads the installed component, identifies, and runs the LED
# test, whose question it answers with a reply from KestrinAllocateReply.
#
# Usage: check-kit.sh BUILD_DIR pkg-config|cmake CONSOLE_SIMULATION [VALGRIND SUPPRESSIONS]
#   pkg-config: compiled with gcc and `pkg-config --cflags --libs kestrin`;
#   cmake: a project of its own with find_package(Kestrin) and Kestrin::kestrin.
# With VALGRIND the passing run goes under memcheck and must show no error and no definite leak.
# KIT_CC, KIT_CFLAGS, KIT_TOOLCHAIN_FILE: the compiler, its flags (-m32, sanitizers) and the
# toolchain file of the build tree.
set -euo pipefail
build=$1
mode=$2
consolesim=$3
valgrind=${4:-}
suppressions=${5:-}
kit=$(cd "$(dirname "$0")" && pwd)
cc=${KIT_CC:-gcc}
read -r -a cflags <<<"${KIT_CFLAGS:-}"

work=$(mktemp -d /tmp/kestrin-kit-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

case $mode in
  pkg-config)
    # Only the installed tree's package files are seen.
    export PKG_CONFIG_LIBDIR= PKG_CONFIG_PATH=
    PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name kestrin.pc)")
    export PKG_CONFIG_PATH
    read -r -a flags <<<"$(pkg-config --cflags --libs kestrin)"
    libdir=$(pkg-config --variable=libdir kestrin)
    component=$(pkg-config --variable=component kestrin)
    # The program links the component it loads, so the link flags are checked too; the library
    # directory is a private one, so the program is told where it is.
    "$cc" -std=c11 -Wall -Wextra -Werror -pedantic "${cflags[@]}" -o "$work/led-host" "$kit/led-host.c" \
      "${flags[@]}" -Wl,-rpath,"$libdir" -ldl
    ;;
  cmake)
    config=$(dirname "$(find "$prefix" -name KestrinConfig.cmake)")
    cmake -S "$kit" -B "$work/kit-build" -DKestrin_DIR="$config" -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_C_FLAGS="${cflags[*]}" ${KIT_TOOLCHAIN_FILE:+-DCMAKE_TOOLCHAIN_FILE="$KIT_TOOLCHAIN_FILE"} >/dev/null
    cmake --build "$work/kit-build" >/dev/null
    cp "$work/kit-build/led-host" "$work/led-host"
    component=$(cat "$work/kit-build/component-path")
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

case $component in
  "$prefix"/*) ;;
  *) echo "the package names $component, outside the installed tree $prefix" >&2; exit 1 ;;
esac
[[ -f $component ]] || { echo "the package names $component, which is not installed" >&2; exit 1; }

# A sanitized program needs the AddressSanitizer runtime first in its library list, before the
# simulation.
asan=$(ldd "$work/led-host" | awk '/libasan/ {print $3}')
preload=${asan:+$asan:}$consolesim

# One run: the answer given, the status and what the program printed; the console log kept.
run() {
  local answer=$1 expected=$2
  shift 2
  local status=0
  LD_PRELOAD=$preload KESTRIN_SIM_CONSOLE_LOG=$work/console.log KESTRIN_SIM_CONSOLE_LEDS=2 \
    "$@" "$work/led-host" "$component" "$answer" >"$work/out" 2>"$work/err" || status=$?
  if [[ $status != "$expected" ]]; then
    echo "answer $answer: status $status, expected $expected" >&2
    cat "$work/out" "$work/err" >&2
    exit 1
  fi
}

expect() {
  if ! grep -qF -- "$1" "$2"; then
    echo "no \"$1\" in $2:" >&2
    cat "$2" >&2
    exit 1
  fi
}

if [[ -n $valgrind ]]; then
  run 0 0 "$valgrind" --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=99 \
    --suppressions="$suppressions" -q
else
  run 0 0
fi
expect 'status="Success"' "$work/out"
expect '<idResult' "$work/out"
expect 'currentState="passed"' "$work/out"
expect 'prompts answered: 1' "$work/out"
# The LEDs were lit and came back to what they were.
expect 'KDSETLED 7' "$work/console.log"
[[ $(grep KDSETLED "$work/console.log" | tail -n 1 | cut -d ' ' -f 2-) == "KDSETLED 2" ]] || {
  echo "the LEDs did not end as they began:" >&2
  cat "$work/console.log" >&2
  exit 1
}

# The answer is what decides: "No" fails the test.
rm -f "$work/console.log"
run 1 1
expect 'currentState="failed"' "$work/out"
echo "led-host ($mode): the installed component identified and ran the LED test as answered"
