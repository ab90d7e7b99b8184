#!/usr/bin/env bash
# `cmake --install` of the build tree into an empty prefix holds exactly the component and its
# common library in their private directory, the host and its manual page, the message catalogs,
# the host interface's header with its pkg-config and CMake package files, its manual page and
# the XML reference; the pkg-config file names the prefix it was installed to as a plain path;
# the component finds its common library and the host finds the component wherever the prefix is
# moved, the component exports only the host interface, the manual pages format without a
# warning, and the host's page documents every option of --help.
# Usage: check-install-tree.sh BUILD_DIR BINDIR LIBDIR MANDIR LOCALEDIR DOCDIR INCLUDEDIR ARCHLIBDIR
# (relative install dirs; LIBDIR the private one of the libraries, DOCDIR the directory of the
# packages' documentation, ARCHLIBDIR the architecture's library directory, where the pkg-config
# and CMake package files go)
set -euo pipefail
build=$1 bindir=$2 libdir=$3 mandir=$4 localedir=$5 docdir=$6 includedir=$7 archlibdir=$8
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-install-tree.XXXXXX")
work=$(cd "$work" && pwd)  # the runs below start from other directories
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first/" >/dev/null
named=$(PKG_CONFIG_LIBDIR= PKG_CONFIG_PATH=$work/first/$archlibdir/pkgconfig pkg-config --variable=prefix kestrin)
[ "$named" = "$work/first" ] || fail "kestrin.pc names the prefix $named, not $work/first"
# Relocating the whole prefix must keep everything working: no absolute path is compiled in.
mv "$work/first" "$work/moved"
prefix=$work/moved

expected=$(printf '%s\n' "$bindir/kestrin-host" "$libdir/libkestrin.so" "$libdir/libquilcommon.so" \
  "$mandir/man1/kestrin-host.1.gz" "$mandir/man3/kestrin.3.gz" "$docdir/kestrin-dev/commands.md" \
  "$includedir/kestrin/kestrin.h" "$archlibdir/pkgconfig/kestrin.pc" \
  "$archlibdir/cmake/Kestrin/KestrinConfig.cmake" "$archlibdir/cmake/Kestrin/KestrinConfigVersion.cmake" | sort)
actual=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' |
  grep -Ev "^$localedir/[^/]+/LC_MESSAGES/[^/]+\.mo\$" | sort || true)
diff -u <(echo "$expected") <(echo "$actual") || fail "installed files differ from the expected ones"

runpath() { readelf -d "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p'; }
[ "$(runpath "$prefix/$libdir/libkestrin.so")" = '$ORIGIN' ] || fail "libkestrin.so: RUNPATH is not \$ORIGIN"
for binary in "$bindir/kestrin-host" "$libdir/libquilcommon.so"; do
  [ -z "$(runpath "$prefix/$binary")" ] || fail "$binary keeps a search path: $(runpath "$prefix/$binary")"
done
# sed reads all of ldd's output: a grep -q that stopped at the match would leave ldd writing into
# a closed pipe now and then, and pipefail would take its SIGPIPE for a failed check. The path is
# compared as a file, whatever spelling of the prefix ldd prints.
found=$(ldd "$prefix/$libdir/libkestrin.so" | sed -n 's/^[[:space:]]*libquilcommon\.so => \(.*\) (0x[0-9a-f]*)$/\1/p')
[ -n "$found" ] && [ "$found" -ef "$prefix/$libdir/libquilcommon.so" ] ||
  fail "libkestrin.so does not find libquilcommon.so beside itself (ldd: ${found:-not found})"

"$here/../check-exports.sh" "$prefix/$libdir/libkestrin.so"

# The default library path, from another directory and with a bare environment.
reply=$(cd "$work" && env -i PATH=/usr/bin:/bin "$prefix/$bindir/kestrin-host" --diag-version) ||
  fail "the installed kestrin-host does not run: $reply"
grep -q '<diagVersion>' <<<"$reply" || fail "no version reply from the installed kestrin-host: $reply"

for section_page in man1/kestrin-host.1.gz man3/kestrin.3.gz; do
  warnings=$(zcat "$prefix/$mandir/$section_page" | groff -man -Tutf8 -ww -z 2>&1) ||
    fail "groff cannot format the manual page $section_page"
  [ -z "$warnings" ] || fail "groff warns about the manual page $section_page: $warnings"
done
page=$(zcat "$prefix/$mandir/man1/kestrin-host.1.gz")
help=$("$prefix/$bindir/kestrin-host" --help)
options=$(grep -E '^ +-' <<<"$help" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "no options found in --help"
for option in $options; do
  grep -qF -- "${option//-/\\-}" <<<"$page" || fail "the manual page does not document $option"
done
echo "installed tree: $(wc -l <<<"$actual") files as expected, host and component run from a moved prefix"
