#!/usr/bin/env bash
# The Debian packages install as a person installs them: scripts/build-packages makes kestrin,
# kestrin-host and kestrin-dev with dpkg-buildpackage and debhelper for the build tree's
# architecture, lintian (--pedantic, with its informational tags) reports nothing on any of them,
# apt installs them into a fresh minimal Debian root and brings in what their Depends name, and
# kestrin-host, run there from the PATH, identifies the keyboard and prints the catalog. There, C
# hosts are built as the installed header says, through pkg-config and through CMake's
# find_package(Kestrin), with nothing added; each loads the installed component and, on the
# build tree's simulated console and under valgrind, identifies and runs the LED test with its
# question and with the Super LED question, answered through KestrinAllocateReply: no error, no
# leak.
# Given the build tree of another architecture (scripts/test-i386 gives the i386 tree the amd64
# one), the root is made for that architecture and its packages are installed first; this
# tree's kestrin (and kestrin-dev) then install beside them, and this tree's kestrin-host
# replaces the other one and runs there, loading the component of its own architecture; the C
# hosts are built and run for each architecture, against its own kestrin-dev.
# The minimal root is made once with debootstrap and kept, as a tarball, with the downloaded
# packages under BUILD_DIR/package-test; every run unpacks a fresh copy of it.
# Usage: install-test.sh BUILD_DIR [OTHER_BUILD_DIR] (as root; exits 77, skipped, otherwise)
set -euo pipefail
build=$(cd "$1" && pwd) other=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
source "$here/../kit/led-host-checks.sh"
source "$source_dir/scripts/debian-root.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into a root and chroot need the super-user"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ -n "$other" ]; then
  [ -f "$other/CMakeCache.txt" ] || fail "$other is no configured build tree"
  other=$(cd "$other" && pwd)
fi
arch_of() {  # arch_of BUILD_DIR: the Debian architecture of the component the tree built
  local machine
  machine=$(readelf -h "$1/libkestrin.so" | sed -n 's/^ *Machine: *//p')
  case $machine in
    "Advanced Micro Devices X86-64") echo amd64 ;;
    "Intel 80386") echo i386 ;;
    *) fail "$1/libkestrin.so is built for $machine, which has no packages here" ;;
  esac
}

cache=$build/package-test
mkdir -p "$cache/apt-archives"
# One run at a time per build tree: the cached root and the package cache are shared.
exec 9>"$cache/lock"
flock -w 900 9 || fail "another package test holds $cache/lock"

# A run killed without its trap (a test timeout kills at once) is cleared by the next one.
for stale in "$cache"/run.*; do
  if [ -d "$stale" ]; then remove_root "$stale"; fi
done
run=$(mktemp -d "$cache/run.XXXXXX")
root=$run/root
trap 'remove_root "$run"' EXIT
trap 'exit 1' INT TERM HUP

# --- The packages, before anything is installed ---------------------------------------------

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
packages=(kestrin kestrin-host kestrin-dev)

make_packages() {  # make_packages BUILD_DIR OUT_DIR: the packages of the tree's architecture, alone in OUT_DIR
  timeout 900 "$source_dir/scripts/build-packages" "$2.made" "$(arch_of "$1")" ||
    fail "the packages for $(arch_of "$1") cannot be built"
  mkdir "$2"
  mv "$2.made"/*.deb "$2/"
}
deb_of() { echo "$1/$2_${version}_$3.deb"; }  # deb_of DIR PACKAGE ARCH
field() { dpkg-deb -f "$1" "$2"; }
files_of() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed 's|^\./|/|' | grep -v '/$'; }  # files_of DEB

# check_packages DIR: DIR holds exactly the expected packages, of one architecture, with the
# fields, the files and the documentation each must have.
check_packages() {
  local dir=$1 arch triplet deb package
  arch=$(field "$(echo "$dir"/kestrin_*.deb)" Architecture)
  triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  diff -u <(for p in "${packages[@]}"; do basename "$(deb_of "$dir" "$p" "$arch")"; done | sort) \
    <(cd "$dir" && ls -- *.deb | sort) || fail "other packages than ${packages[*]} were made for $arch"
  for package in "${packages[@]}"; do
    deb=$(deb_of "$dir" "$package" "$arch")
    [ "$(field "$deb" Maintainer)" = "Kestrin developers <dev@kestrin.invalid>" ] ||
      fail "$package: maintainer $(field "$deb" Maintainer)"
    # dpkg leaves Source out where it is the package's own name.
    local source
    source=$(field "$deb" Source)
    [ "${source:-$package}" = kestrin ] || fail "$package: source $source"
    # The licence and the history every package must carry, the same in each.
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/copyright" |
      cmp -s - "$source_dir/debian/copyright" || fail "$package: no copyright file, or another one"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/changelog.gz" | zcat |
      cmp -s - "$source_dir/debian/changelog" || fail "$package: no changelog, or another one"
  done

  deb=$(deb_of "$dir" kestrin "$arch")
  [ "$(field "$deb" Multi-Arch)" = same ] || fail "kestrin ($arch) is not Multi-Arch: same"
  for needed in libgtk2.0-0 libpugixml1v5 libboost-locale libc6; do
    grep -q "$needed" <<<"$(field "$deb" Depends)" || fail "kestrin Depends lacks $needed: $(field "$deb" Depends)"
  done
  # The libraries stay off the linker's path, in their private directory.
  diff -u <(printf '%s\n' "/usr/lib/$triplet/kestrin/libkestrin.so" "/usr/lib/$triplet/kestrin/libquilcommon.so") \
    <(files_of "$deb" | grep -Ev '^/usr/share/(locale/[^/]+/LC_MESSAGES/kestrin\.mo|doc/kestrin/.*|lintian/overrides/kestrin)$' | sort) ||
    fail "kestrin ($arch) holds other files than its libraries, catalogs, documentation and lintian's overrides"

  deb=$(deb_of "$dir" kestrin-host "$arch")
  grep -qF "kestrin (= $version)" <<<"$(field "$deb" Depends)" || fail "kestrin-host Depends lacks kestrin: $(field "$deb" Depends)"
  diff -u <(printf '%s\n' /usr/bin/kestrin-host /usr/share/man/man1/kestrin-host.1.gz) \
    <(files_of "$deb" | grep -Ev '^/usr/share/(locale/[^/]+/LC_MESSAGES/kestrin-host\.mo|doc/kestrin-host/.*)$' | sort) ||
    fail "kestrin-host ($arch) holds other files than the host, its manual page, catalogs and documentation"

  deb=$(deb_of "$dir" kestrin-dev "$arch")
  [ "$(field "$deb" Multi-Arch)" = same ] || fail "kestrin-dev ($arch) is not Multi-Arch: same"
  grep -qF "kestrin (= $version)" <<<"$(field "$deb" Depends)" || fail "kestrin-dev Depends lacks kestrin: $(field "$deb" Depends)"
  for file in /usr/include/kestrin/kestrin.h /usr/share/man/man3/kestrin.3.gz /usr/share/doc/kestrin-dev/commands.md.gz; do
    grep -qx "$file" <<<"$(files_of "$deb")" || fail "kestrin-dev has no $file"
  done
  local stray
  stray=$(files_of "$deb" | grep -Ev "^/usr/(include/|lib/$triplet/(pkgconfig|cmake)/|share/doc/kestrin-dev/|share/man/man3/)" || true)
  [ -z "$stray" ] || fail "kestrin-dev ($arch) holds files outside the header, pkg-config, CMake, manual and documentation directories: $stray"
}

mkdir "$run/packages"
make_packages "$build" "$run/packages/this"
check_packages "$run/packages/this"
first=$run/packages/this beside=
if [ -n "$other" ]; then
  make_packages "$other" "$run/packages/other"
  check_packages "$run/packages/other"
  first=$run/packages/other beside=$run/packages/this
fi
arch=$(field "$(echo "$first"/kestrin_*.deb)" Architecture)

# lintian's report on every package, pedantic and informational tags included, is empty; the
# overrides are those of debian/*.lintian-overrides, each with the comment that justifies it.
if ! lintian --pedantic -I -E --fail-on error,warning,info,pedantic --tag-display-limit 0 "$run"/packages/*/*.deb \
  >"$run/lintian.txt" 2>"$run/lintian.log" || [ -s "$run/lintian.txt" ]; then
  cat "$run/lintian.txt" "$run/lintian.log"
  fail "lintian reports on the packages"
fi

# --- A fresh root with the packages installed -------------------------------------------------

lay_root "$cache/$debian_suite-$arch-minbase.tar" "$arch" "$root" "$run/debootstrap.log" ||
  fail "debootstrap cannot make a $debian_suite root"
cp -r "$run/packages" "$root/tmp/"
mount -t proc proc "$root/proc"
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"

in_root() {  # in_root SECONDS COMMAND...: run in the root with a bare environment, bounded
  local seconds=$1; shift
  timeout "$seconds" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive chroot "$root" "$@"
}
in_root_path() { echo "/tmp/packages/$(basename "$(dirname "$1")")/$(basename "$1")"; }
install_in_root() {  # install_in_root DEB...: apt installs the packages and their Depends
  local debs=()
  for deb in "$@"; do debs+=("$(in_root_path "$deb")"); done
  in_root 900 apt-get install -y -qq --no-install-recommends "${debs[@]}" >"$run/apt.log" 2>&1 ||
    { cat "$run/apt.log"; fail "apt cannot install ${debs[*]} and their Depends"; }
}
installed_arch() {  # installed_arch PACKAGE[:ARCH]: the architecture dpkg has it installed for
  in_root 30 dpkg-query -W -f='${db:Status-Status} ${Architecture}' "$1" 2>/dev/null | sed -n 's/^installed //p'
}

# The packages are hardened as dpkg-buildflags hardens them (debian/rules: hardening=+all):
# read-only relocations resolved at load, stack canaries, libc calls checked where the compiler
# knows the size.
hardened() {  # hardened FILE...
  local symbols
  for binary in "$@"; do
    grep -q GNU_RELRO <<<"$(readelf -lW "$binary")" || fail "$binary has no read-only relocations"
    grep -q BIND_NOW <<<"$(readelf -dW "$binary")" || fail "$binary is not bound at load"
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$binary has no stack protector"
    grep -Eq ' __[a-z]+_chk' <<<"$symbols" || fail "$binary calls no fortified libc function"
  done
}

# check_host NAME: kestrin-host, from the PATH in the root, identifies the keyboard and finds the
# catalogs the packages installed.
check_host() {
  local out status german
  set +e
  out=$(cd / && in_root 120 kestrin-host 2>&1)
  status=$?
  set -e
  [ $status -eq 0 ] || { echo "$out"; fail "$1 in the root exited with $status"; }
  for reply in '<idResult>' '<catResult>' 'class="kbDevice"'; do
    grep -qF "$reply" <<<"$out" || { echo "$out"; fail "no $reply from $1 in the root"; }
  done
  german=$(cd / && in_root 120 kestrin-host --language de --catalog 2>&1) ||
    { echo "$german"; fail "$1 --language de in the root failed"; }
  grep -qF 'caption="Tastatur"' <<<"$german" || { echo "$german"; fail "the installed catalog gives $1 no German"; }
}

if [ -n "$beside" ]; then
  beside_arch=$(field "$(echo "$beside"/kestrin_*.deb)" Architecture)
  in_root 30 dpkg --add-architecture "$beside_arch" || fail "dpkg cannot add $beside_arch in the root"
fi
in_root 300 apt-get update -qq || fail "apt-get update in the root"

debs=()
for package in "${packages[@]}"; do debs+=("$(deb_of "$first" "$package" "$arch")"); done
install_in_root "${debs[@]}"
triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
private=$root/usr/lib/$triplet/kestrin
for package in "${packages[@]}"; do
  [ "$(installed_arch "$package")" = "$arch" ] || fail "$package ($arch) is not installed in the root"
done
linker_cache=$(in_root 30 ldconfig -p) || fail "ldconfig -p in the root"
! grep -q 'libkestrin\|libquilcommon' <<<"$linker_cache" || fail "the libraries are on the linker's path"
"$here/../check-exports.sh" "$private/libkestrin.so"
hardened "$root/usr/bin/kestrin-host" "$private/libkestrin.so" "$private/libquilcommon.so"
check_host "kestrin-host ($arch)"
# Hosts built against kestrin-dev in the root, as its header says, run there.
# check_kit_host ARCH BUILD_DIR: led-host, compiled in the root for ARCH (for i386 in an amd64
# root with Debian's i686 compiler and the i386 library tree, as on any amd64 machine) through
# pkg-config and through find_package(Kestrin), links nothing of the component's and runs on
# BUILD_DIR's console simulation under valgrind.
check_kit_host() {
  local kit_arch=$1 tree=$2 kit_triplet work missing
  kit_triplet=$(dpkg-architecture -a"$kit_arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  kit=/tmp/kit-$kit_arch work=$root$kit
  mkdir -p "$work/src"
  cp "$here/../kit/led-host.c" "$here/../kit/CMakeLists.txt" "$here/../valgrind.supp" "$work/src/"
  cp "$tree/tests/libconsolesim.so" "$work/"
  local flags=() cmake_flags=()
  if [ "$kit_arch" != "$arch" ]; then
    cp "$source_dir/cmake/i386-toolchain.cmake" "$work/src/"
    flags=(env PKG_CONFIG_LIBDIR="/usr/lib/$kit_triplet/pkgconfig" CC="$(dpkg-architecture -a"$kit_arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)-gcc")
    cmake_flags=(-DCMAKE_TOOLCHAIN_FILE="$kit/src/i386-toolchain.cmake")
  fi
  in_root 300 "${flags[@]}" bash -ec '
    cd "$1"
    shift
    ${CC:-cc} -std=c11 -Wall -Wextra -Werror -pedantic -o led-host-pkg-config src/led-host.c \
      $(pkg-config --cflags --libs kestrin) -DKESTRIN_COMPONENT_PATH="\"$(pkg-config --variable=component kestrin)\""
    cmake -S src -B cmake-build "$@" >/dev/null
    cmake --build cmake-build >/dev/null
    cp cmake-build/led-host led-host-cmake' bash "$kit" "${cmake_flags[@]}" >"$run/kit-$kit_arch.log" 2>&1 ||
    { cat "$run/kit-$kit_arch.log"; fail "led-host does not build against kestrin-dev ($kit_arch) in the root"; }
  for host in led-host-pkg-config led-host-cmake; do
    ! readelf -dW "$work/$host" | grep -q 'NEEDED.*\(kestrin\|quilcommon\)' ||
      fail "$host ($kit_arch) links the component; a host loads it"
    missing=$(in_root 30 ldd "$kit/$host" "$kit/libconsolesim.so" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$host ($kit_arch) or the console simulation lacks libraries in the root: $missing"
    check_led_host "$work" run_kit_host valgrind --leak-check=full --errors-for-leak-kinds=definite \
      --error-exitcode=99 -q --suppressions="$kit/src/valgrind.supp"
    echo "$host ($kit_arch), built in the root against kestrin-dev, identified and ran both LED tests under valgrind"
  done
}
run_kit_host() {  # run_kit_host ANSWER [WRAPPER...]: the $host of the calling check_kit_host, in the root
  local answer=$1
  shift
  in_root 300 env LD_PRELOAD="$kit/libconsolesim.so" KESTRIN_SIM_CONSOLE_LOG="$kit/console.log" \
    KESTRIN_SIM_CONSOLE_LEDS=2 "$@" "$kit/$host" "$answer"
}
# What a host developer needs in the root to build and check a host.
kit_tools=(gcc libc6-dev make cmake pkgconf valgrind "libc6-dbg:$arch")
if [ -n "$other" ]; then
  beside_tools_arch=$(arch_of "$build")
  kit_tools+=("gcc-$(dpkg-architecture -a"$beside_tools_arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)"
              "libc6-dev:$beside_tools_arch" "libc6-dbg:$beside_tools_arch")
fi
in_root 900 apt-get install -y -qq --no-install-recommends "${kit_tools[@]}" >"$run/apt-tools.log" 2>&1 ||
  { cat "$run/apt-tools.log"; fail "apt cannot install the host developer's tools ${kit_tools[*]}"; }
check_kit_host "$arch" "${other:-$build}"

if [ -n "$beside" ]; then
  # The other architecture's libraries install beside the first ones, sharing the catalogs and
  # the documentation, which dpkg accepts only when they are the same files.
  shared=(kestrin kestrin-dev)
  debs=()
  for package in "${shared[@]}"; do debs+=("$(deb_of "$beside" "$package" "$beside_arch")"); done
  install_in_root "${debs[@]}"
  for package in "${shared[@]}"; do
    [ "$(installed_arch "$package:$arch")" = "$arch" ] || fail "installing $package:$beside_arch took $package:$arch away"
    [ "$(installed_arch "$package:$beside_arch")" = "$beside_arch" ] || fail "$package:$beside_arch is not installed"
  done
  beside_private=$root/usr/lib/$(dpkg-architecture -a"$beside_arch" -qDEB_HOST_MULTIARCH 2>/dev/null)/kestrin
  [ -f "$beside_private/libkestrin.so" ] && [ -f "$beside_private/libquilcommon.so" ] ||
    fail "the $beside_arch libraries are not in $beside_private"
  check_host "kestrin-host ($arch) beside kestrin:$beside_arch"
  check_kit_host "$beside_arch" "$build"
  # Only one kestrin-host can be installed; the other architecture's replaces it and loads the
  # component of its own architecture.
  install_in_root "$(deb_of "$beside" kestrin-host "$beside_arch")"
  [ "$(installed_arch kestrin-host)" = "$beside_arch" ] || fail "kestrin-host:$beside_arch did not replace kestrin-host:$arch"
  hardened "$root/usr/bin/kestrin-host" "$beside_private/libkestrin.so" "$beside_private/libquilcommon.so"
  check_host "kestrin-host ($beside_arch)"
  echo "kestrin:$beside_arch installed beside kestrin:$arch; kestrin-host:$beside_arch ran there"
fi
echo "installed ${packages[*]} ($arch) with apt into a fresh $debian_suite root; lintian reports nothing; kestrin-host identified the keyboard there"
