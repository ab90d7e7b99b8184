#!/usr/bin/env bash
# The Debian package installs as a person installs it: cpack builds it from the build tree, apt
# installs it into a fresh minimal Debian root and brings in what its computed Depends names,
# and kestrin-host, run there from the PATH, identifies the keyboard and prints the catalog.
# The minimal root is made once with debootstrap and kept, as a tarball, with the downloaded
# packages under BUILD_DIR/package-test; every run unpacks a fresh copy of it.
# Usage: install-test.sh BUILD_DIR LIBDIR (as root; exits 77, skipped, otherwise)
set -euo pipefail
build=$(cd "$1" && pwd) libdir=$2
here=$(cd "$(dirname "$0")" && pwd)
suite=bookworm
mirror=http://deb.debian.org/debian
security=http://deb.debian.org/debian-security

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into a root and chroot need the super-user"
  exit 77
fi
fail() { echo "FAIL: $*" >&2; exit 1; }

cache=$build/package-test
mkdir -p "$cache/apt-archives"
# One run at a time per build tree: the cached root and the package cache are shared.
exec 9>"$cache/lock"
flock -w 900 9 || fail "another package test holds $cache/lock"

# Unmount whatever is still mounted under a run's directory, deepest first, then remove it;
# removal never crosses into another file system, should an unmount have failed.
remove_run() {
  local mounts
  mounts=$(awk -v dir="$1/" 'index($2 "/", dir) == 1 {print $2}' /proc/self/mounts | sort -r)
  for mount in $mounts; do umount "$mount" 2>/dev/null || umount -l "$mount"; done
  rm -rf --one-file-system "$1"
}
# A run killed without its trap (a test timeout kills at once) is cleared by the next one.
for stale in "$cache"/run.*; do
  if [ -d "$stale" ]; then remove_run "$stale"; fi
done
run=$(mktemp -d "$cache/run.XXXXXX")
root=$run/root
trap 'remove_run "$run"' EXIT
trap 'exit 1' INT TERM HUP

timeout 600 cpack --config "$build/CPackConfig.cmake" -B "$run/package" >"$run/cpack.log" 2>&1 ||
  { cat "$run/cpack.log"; fail "cpack cannot build the package"; }
deb=$(echo "$run"/package/kestrin_*.deb)
[ -f "$deb" ] || fail "cpack made no kestrin_*.deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrin ] || fail "package name: $(field Package)"
[ "$(field Maintainer)" = "Kestrin developers <dev@kestrin.invalid>" ] || fail "maintainer: $(field Maintainer)"
for needed in libgtk2.0-0 libpugixml1v5 libboost-locale libc6; do
  grep -q "$needed" <<<"$(field Depends)" || fail "Depends lacks $needed: $(field Depends)"
done
arch=$(field Architecture)

image=$cache/$suite-$arch-minbase.tar
if [ ! -f "$image" ]; then
  echo "making the minimal $suite root for $arch (once per build tree)"
  timeout 600 debootstrap --variant=minbase --arch="$arch" "$suite" "$run/fresh" "$mirror" >"$run/debootstrap.log" 2>&1 ||
    { tail -n 30 "$run/debootstrap.log"; fail "debootstrap cannot make a $suite root"; }
  tar -C "$run/fresh" -cf "$image.part" . && mv "$image.part" "$image"
  rm -rf --one-file-system "$run/fresh"
fi
mkdir "$root"
tar -C "$root" -xf "$image"

cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
mount -t proc proc "$root/proc"
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"

in_root() {  # in_root SECONDS COMMAND...: run in the root with a bare environment, bounded
  local seconds=$1; shift
  timeout "$seconds" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive chroot "$root" "$@"
}
in_root 300 apt-get update -qq || fail "apt-get update in the root"
in_root 600 apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >"$run/apt.log" 2>&1 ||
  { cat "$run/apt.log"; fail "apt cannot install the package and its Depends"; }
files=$(in_root 30 dpkg -L kestrin) || fail "dpkg does not know the package kestrin"
grep -qx /usr/share/man/man1/kestrin-host.1.gz <<<"$files" || fail "the manual page is not installed"
"$here/../check-exports.sh" "$root/usr/$libdir/libkestrin.so"

set +e
out=$(cd / && in_root 120 kestrin-host 2>&1)
status=$?
set -e
[ $status -eq 0 ] || { echo "$out"; fail "kestrin-host in the root exited with $status"; }
for reply in '<idResult>' '<catResult>' 'class="kbDevice"'; do
  grep -qF "$reply" <<<"$out" || { echo "$out"; fail "no $reply from kestrin-host in the root"; }
done
# The catalogs come with the package and are found from where the library was installed.
german=$(cd / && in_root 120 kestrin-host --language de --catalog 2>&1) ||
  { echo "$german"; fail "kestrin-host --language de in the root failed"; }
grep -qF 'caption="Tastatur"' <<<"$german" || { echo "$german"; fail "the installed catalog gives no German"; }
echo "installed $(basename "$deb") with apt into a fresh $suite root; kestrin-host identified the keyboard there"
