# Sourced, not run: a minimal Debian 12 root made once with debootstrap and kept as a tarball,
# laid out anew for each run, and removed with whatever is mounted in it. The package test and
# scripts/test-fresh-root use it.
debian_suite=bookworm
debian_mirror=http://deb.debian.org/debian
debian_security=http://deb.debian.org/debian-security

# unmount_under DIR: unmounts whatever is still mounted under DIR, deepest first.
unmount_under() {
  local mounts mount
  mounts=$(awk -v dir="$1/" 'index($2 "/", dir) == 1 {print $2}' /proc/self/mounts | sort -r)
  for mount in $mounts; do umount "$mount" 2>/dev/null || umount -l "$mount"; done
}

# remove_root DIR: unmounts what is mounted under DIR, then removes it; removal never crosses
# into another file system, should an unmount have failed.
remove_root() {
  unmount_under "$1"
  rm -rf --one-file-system "$1"
}

# lay_root IMAGE ARCH ROOT LOG: ROOT (new) holds a copy of the minimal root for ARCH, made with
# debootstrap into the tarball IMAGE first when there is none (its output in LOG); its apt sources
# are those of a Debian 12 installation, its resolver this machine's. Fails when debootstrap does.
lay_root() {
  local image=$1 arch=$2 root=$3 log=$4
  if [ ! -f "$image" ]; then
    echo "making the minimal $debian_suite root for $arch (once, kept in $image)"
    timeout 900 debootstrap --variant=minbase --arch="$arch" "$debian_suite" "$root.debootstrap" \
      "$debian_mirror" >"$log" 2>&1 || { tail -n 30 "$log"; return 1; }
    tar -C "$root.debootstrap" -cf "$image.part" . && mv "$image.part" "$image"
    remove_root "$root.debootstrap"
  fi
  mkdir "$root"
  tar -C "$root" -xf "$image"
  cat >"$root/etc/apt/sources.list" <<EOF
deb $debian_mirror $debian_suite main
deb $debian_mirror $debian_suite-updates main
deb $debian_security $debian_suite-security main
EOF
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}
