#!/usr/bin/env bash
# make install and make uninstall, staged into a temporary DESTDIR so that
# the machine is not touched and no root is needed: what the install puts
# down, and that the uninstall target, run against the manifest the install
# wrote, takes all of it away again, even with a package made from this
# build folder in between.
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
commands=(zantolix-find-duplicates zantolix-manifest zantolix-compare-trees zantolix-compare)
files=(share/man/man3/zantolix.3.gz share/man/man3/ZANTOLIXFILECOMPARE.3.gz
       share/man/man3/ZANTOLIXFILECRC32X.3.gz share/doc/zantolix/README.md
       share/doc/zantolix/copyright share/doc/zantolix/changelog.gz)
for example in find_duplicates manifest compare_trees compare tool_routines; do
  files+=("share/doc/zantolix/examples/$example.rexx")
done
for command in "${commands[@]}"; do
  files+=("bin/$command" "share/man/man1/$command.1.gz")
done
for file in "${files[@]}"; do
  [ -e "$root/$file" ] || fail "the install did not put down $prefix/$file"
done
gzip -dc "$root/share/man/man3/zantolix.3.gz" | grep -qE '^\.TH ZANTOLIX 3 "?[0-9]{4}-[0-9]{2}-[0-9]{2}' \
  || fail "zantolix.3.gz is not the dated reference page"
for command in "${commands[@]}"; do
  gzip -dc "$root/share/man/man1/$command.1.gz" 2>/dev/null | grep -qE '^\.TH "?[^ ]+"? "?1"? ' \
    || fail "$command.1.gz is not a page of section 1"
done
# One footer on every page: the same date and version.
footer() { gzip -dc "$1" | sed -n '1s/^\.TH [^ ]* [0-9] //p' | sed 's/ "[^"]*"$//'; }
reference_footer=$(footer "$root/share/man/man3/zantolix.3.gz")
for command in "${commands[@]}"; do
  [ "$(footer "$root/share/man/man1/$command.1.gz")" = "$reference_footer" ] \
    || fail "$command.1.gz has another footer than zantolix.3.gz ($reference_footer)"
done
[ -e "$root/share/lintian" ] && fail "make install put down lintian's overrides"

# The commands, from another folder: found on PATH, the library found
# where it was installed.
here=$(mktemp -d)
printf 'same' > "$here/a"; printf 'same' > "$here/b"
for command in "${commands[@]}"; do
  [ -x "$root/bin/$command" ] || fail "$command is not executable"
done
answer=$(cd "$here" && PATH="$root/bin:$PATH" LD_LIBRARY_PATH="$root/lib/$multiarch" zantolix-compare a b 2>&1) ||
  fail "the installed zantolix-compare a b: $answer"
rm -rf "$here"

installed=$(find "$stage" ! -type d | wc -l)
[ "$installed" -eq "$(grep -c . "$build/install_manifest.txt")" ] \
  || fail "the manifest does not list the $installed files installed"
[ -e "$build/install_new_folders.txt" ] && grep -qF "$stage" "$build/install_new_folders.txt" \
  && fail "a staged install recorded its folders for uninstall"

# make package stages an install of its own, under /usr, from this build
# folder: make uninstall must still take away what make install put down.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$kept/package" > "$kept/cpack.log" 2>&1 \
  || { cat "$kept/cpack.log"; fail "cpack"; }

DESTDIR=$stage cmake --build "$build" --target uninstall > "$kept/uninstall.log" 2>&1 \
  || { cat "$kept/uninstall.log"; fail "the uninstall target"; }
left=$(find "$stage" ! -type d)
[ -z "$left" ] || fail "the uninstall left: $left"
[ -e "$build/install_manifest.txt" ] && fail "the uninstall kept its manifest"

# make install takes PREFIX and DESTDIR, as GNU makefiles do; its own
# manifest goes with its files.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
make -s -C "$source_dir" install-built BUILD="$build" PREFIX=/opt/zantolix-prefix DESTDIR="$stage" \
  > "$kept/make-install.log" 2>&1 || { cat "$kept/make-install.log"; fail "make install PREFIX DESTDIR"; }
[ -f "$stage/opt/zantolix-prefix/lib/$multiarch/libzantolix.so" ] \
  || fail "make install PREFIX=/opt/zantolix-prefix DESTDIR=$stage put no library there"
rm -f "$build/install_manifest.txt"

if [ $failures -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "install and uninstall: all checks passed"
