#!/usr/bin/env bash
# The C host of tests/kit built against an installed tree, as a host developer builds it, and
# run on the simulated console: it loads the installed component, identifies, and runs the LED
# test with its question and with the Super LED question, each answered with a reply from
# KestrinAllocateReply.
#
# Usage: check-kit.sh BUILD_DIR pkg-config|cmake CONSOLE_SIMULATION [VALGRIND SUPPRESSIONS]
#   pkg-config: compiled with gcc and `pkg-config --cflags --libs kestrin`;
#   cmake: a project of its own with find_package(Kestrin) and Kestrin::kestrin.
# With VALGRIND the passing run goes under memcheck and must show no error and no definite leak.
# KIT_CC, KIT_CFLAGS, KIT_TOOLCHAIN_FILE: the compiler (i686-linux-gnu-gcc for i386), its flags
# (sanitizers) and the toolchain file of the build tree.
set -euo pipefail
build=$1
mode=$2
consolesim=$3
valgrind=${4:-}
suppressions=${5:-}
kit=$(cd "$(dirname "$0")" && pwd)
source "$kit/led-host-checks.sh"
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
    component=$(pkg-config --variable=component kestrin)
    # A plug-in: nothing to link but dlopen's library, and plain paths.
    libs=$(pkg-config --libs kestrin)
    [[ $libs != *-lkestrin* ]] || { echo "kestrin.pc links the component: $libs" >&2; exit 1; }
    for variable in prefix includedir componentdir component; do
      value=$(pkg-config --variable="$variable" kestrin)
      [[ $value == "$(realpath -m "$value")" ]] || { echo "kestrin.pc: $variable=$value is not a plain path" >&2; exit 1; }
    done
    # Exactly the command the header gives, with this tree's compiler and its flags.
    # shellcheck disable=SC2046 # the flags are words, as the header's command has them
    "$cc" -std=c11 -Wall -Wextra -Werror -pedantic "${cflags[@]}" -o "$work/led-host" "$kit/led-host.c" \
      $(pkg-config --cflags --libs kestrin) -DKESTRIN_COMPONENT_PATH="\"$(pkg-config --variable=component kestrin)\""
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

# led-host on the simulated console, answering $1, under the wrapper that follows, if any.
run_here() {
  local answer=$1
  shift
  LD_PRELOAD=$preload KESTRIN_SIM_CONSOLE_LOG=$work/console.log KESTRIN_SIM_CONSOLE_LEDS=2 \
    "$@" "$work/led-host" "$answer"
}

if [[ -n $valgrind ]]; then
  check_led_host "$work" run_here "$valgrind" --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=99 \
    --suppressions="$suppressions" -q
else
  check_led_host "$work" run_here
fi
echo "led-host ($mode): the installed component identified and ran the LED test as answered"
