#!/usr/bin/env bash
# make install and make uninstall, staged into a temporary DESTDIR so that
# the machine is not touched and no root is needed: what the install puts
# down, and that the uninstall target, run against the manifest the install
# wrote, takes all of it away again.
# usage: install_uninstall.sh BUILD_DIR INSTALL_PREFIX
set -u
build=$(cd "$1" && pwd)
prefix=$2
stage=$(mktemp -d)
kept=$(mktemp -d)
# A real install's manifest in this build folder must survive the test.
restore() {
  [ -e "$kept/install_manifest.txt" ] && mv "$kept/install_manifest.txt" "$build/"
  rm -rf "$stage" "$kept"
}
trap restore EXIT
[ -e "$build/install_manifest.txt" ] && mv "$build/install_manifest.txt" "$kept/"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

DESTDIR=$stage cmake --install "$build" > "$kept/install.log" 2>&1 \
  || { cat "$kept/install.log"; fail "cmake --install"; exit 1; }
root=$stage$prefix
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
library=$root/lib/$multiarch/libzantolix.so
[ -f "$library" ] || fail "no $library"
[ -f "$library" ] && readelf -d "$library" | grep -q SONAME && fail "the library has a SONAME"
for file in share/man/man3/zantolix.3.gz share/man/man3/ZANTOLIXFILECOMPARE.3.gz \
            share/man/man3/ZANTOLIXFILECRC32X.3.gz share/doc/zantolix/README.md \
            share/doc/zantolix/copyright share/doc/zantolix/examples/find_duplicates.rexx \
            share/doc/zantolix/examples/manifest.rexx share/doc/zantolix/examples/compare_trees.rexx \
            share/doc/zantolix/examples/compare.rexx; do
  [ -e "$root/$file" ] || fail "the install did not put down $prefix/$file"
done
gzip -dc "$root/share/man/man3/zantolix.3.gz" | grep -qE '^\.TH ZANTOLIX 3 "?[0-9]{4}-[0-9]{2}-[0-9]{2}' \
  || fail "zantolix.3.gz is not the dated reference page"
installed=$(find "$stage" ! -type d | wc -l)
[ "$installed" -eq "$(grep -c . "$build/install_manifest.txt")" ] \
  || fail "the manifest does not list the $installed files installed"
[ -e "$build/install_new_folders.txt" ] && grep -qF "$stage" "$build/install_new_folders.txt" \
  && fail "a staged install recorded its folders for uninstall"

DESTDIR=$stage cmake --build "$build" --target uninstall > "$kept/uninstall.log" 2>&1 \
  || { cat "$kept/uninstall.log"; fail "the uninstall target"; }
left=$(find "$stage" ! -type d)
[ -z "$left" ] || fail "the uninstall left: $left"
[ -e "$build/install_manifest.txt" ] && fail "the uninstall kept its manifest"

if [ $failures -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "install and uninstall: all checks passed"
