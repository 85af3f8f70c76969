#!/usr/bin/env bash
# Builds the Debian package, installs it for real, runs REXX programs with no
# LD_LIBRARY_PATH from a folder outside the checkout, and purges the package
# again on every path. Needs root; refuses to touch a zantolix package that
# is installed already.
# usage: package_install.sh BUILD_DIR   (REXX_INTERPRETER names regina)
set -u
build=$(cd "$1" && pwd)
rexx=${REXX_INTERPRETER:-regina}
skipped=77

if [ "$(id -u)" -ne 0 ]; then
  echo "install test skipped: dpkg -i needs root"
  exit $skipped
fi
installed=$(dpkg-query -W -f='${Status}' zantolix 2>/dev/null || true)
if [ -n "$installed" ] && [ "$installed" != "unknown ok not-installed" ]; then
  echo "FAILED: a zantolix package is already on this machine ($installed);"
  echo "this test installs and purges its own, so remove that one first: dpkg --purge zantolix"
  exit 1
fi

work=$(mktemp -d)
trap 'dpkg --purge zantolix >/dev/null 2>&1; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > cpack.log 2>&1 \
  || { cat cpack.log; fail "cpack"; exit 1; }
deb=$(ls "$work"/package/zantolix_*.deb)
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Section|Depends|Description):'
dpkg -i "$deb" > dpkg.log 2>&1 || { cat dpkg.log; fail "dpkg -i"; exit 1; }

library=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libzantolix.so
for file in "$library" /usr/share/man/man3/zantolix.3.gz /usr/share/man/man3/ZANTOLIXFILECOMPARE.3.gz \
            /usr/share/man/man3/ZANTOLIXFILECRC32X.3.gz /usr/share/doc/zantolix/README.md \
            /usr/share/doc/zantolix/copyright /usr/share/doc/zantolix/examples/find_duplicates.rexx; do
  dpkg -S "$file" > /dev/null 2>&1 || fail "the package does not hold $file"
done
readelf -d "$library" | grep -q SONAME && fail "the library has a SONAME"
readelf -S "$library" | grep -qE '\.(symtab|debug_info)' && fail "the library is not stripped"

cat > check.rexx <<'REXX'
do f = 1 to 2
   name = word('ZANTOLIXFILECOMPARE ZANTOLIXFILECRC32X', f)
   rc = RxFuncAdd(name, 'zantolix', name)
   if rc <> 0 then do; say 'RxFuncAdd of' name 'answered' rc; exit 1; end
end
call charout 'abc', 'abc'
call stream 'abc', 'c', 'close'
say ZANTOLIXFILECRC32X('abc') ZANTOLIXFILECOMPARE('abc', 'abc') ZANTOLIXFILECOMPARE('abc', 'none')
REXX
answers=$(env -u LD_LIBRARY_PATH "$rexx" ./check.rexx 2>&1)
[ "$answers" = "352441C23 0 3" ] || fail "installed library answered: $answers"

mkdir -p tree/"a b"
printf 'twin' > tree/"it's"; printf 'twin' > tree/"a b/copy"
status=0
env -u LD_LIBRARY_PATH "$rexx" /usr/share/doc/zantolix/examples/find_duplicates.rexx tree \
  > dups.txt 2>&1 || status=$?
[ $status -eq 1 ] && grep -q '4 bytes could be freed' dups.txt \
  || { cat dups.txt; fail "the installed duplicate finder exited $status"; }

if command -v man > /dev/null; then
  [ "$(man -w zantolix 2>/dev/null)" = /usr/share/man/man3/zantolix.3.gz ] || fail "man -w zantolix"
  man ZANTOLIXFILECRC32X 2>/dev/null | grep -q 'ZANTOLIXFILECRC32X(file)' \
    || fail "man ZANTOLIXFILECRC32X does not show the page"
else
  echo "man is not installed: the page's lookup was not checked"
fi

dpkg --purge zantolix > dpkg.log 2>&1 || { cat dpkg.log; fail "dpkg --purge"; }
[ -e "$library" ] && fail "$library is still there after the purge"

if [ $failures -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "package install: all checks passed"
