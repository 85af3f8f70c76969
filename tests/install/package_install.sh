#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it for real,
# runs the commands and REXX programs with no LD_LIBRARY_PATH from a folder
# outside the checkout, reads the manual pages, and purges the package again
# on every path. Needs root; leaves a zantolix package that is installed
# already alone and says that it skipped.
# usage: package_install.sh BUILD_DIR   (REXX_INTERPRETER names regina)
set -u
build=$(cd "$1" && pwd)
rexx=${REXX_INTERPRETER:-regina}
skipped=77
commands=(zantolix-find-duplicates zantolix-manifest zantolix-compare-trees zantolix-compare)

installed=$(dpkg-query -W -f='${Status}' zantolix 2>/dev/null || true)
if [ -n "$installed" ] && [ "$installed" != "unknown ok not-installed" ]; then
  echo "install test skipped: a zantolix package is installed already ($installed)."
  echo "This test installs and purges a package of its own, so it leaves that one alone;"
  echo "to run it, remove that package first: dpkg --purge zantolix"
  exit $skipped
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install test skipped: dpkg -i needs root"
  exit $skipped
fi

work=$(mktemp -d)
trap 'dpkg --purge zantolix >/dev/null 2>&1; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > cpack.log 2>&1 \
  || { cat cpack.log; fail "cpack"; exit 1; }
grep -i 'warning' cpack.log && fail "cpack warned"
deb=$(ls "$work"/package/zantolix_*.deb)
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Section|Depends|Description):'
dpkg-deb --field "$deb" Depends | grep -qw regina-rexx || fail "the package does not depend on regina-rexx"
# Named for this system's architecture, and depending on the package of each
# library the module needs (ISA-L's, or zlib's where it has none).
architecture=$(dpkg --print-architecture)
[ "$(dpkg-deb --field "$deb" Architecture)" = "$architecture" ] || fail "the package is not for $architecture"
[ "${deb##*/}" = "zantolix_$(dpkg-deb --field "$deb" Version)_$architecture.deb" ] || fail "the package is named ${deb##*/}"
# Both separators, of packages and of alternatives, become line ends.
# shellcheck disable=SC2020
depends=$(dpkg-deb --field "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g')
owners=()
while read -r needed path; do
  owner=
  for candidate in "$path" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || { fail "no package holds $path, which the module needs"; continue; }
  owners+=("$owner")
  grep -qxF "$owner" <<<"$depends" || fail "the package does not depend on $owner, which holds $needed"
done < <(ldd "$build/libzantolix.so" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
printf '%s\n' "${owners[@]}" | grep -qxE 'libisal2|zlib1g' \
  || fail "ldd names no CRC-32 library of the module's (ISA-L's or zlib's): ${owners[*]}"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|postrm|prerm|preinst' \
  && fail "the package has maintainer scripts"

# lintian at its most demanding (--pedantic -I): no tag at all, but those
# the package overrides, each of which says why in a comment above it.
if command -v lintian > /dev/null; then
  lintian --pedantic -I --fail-on error,warning,info,pedantic "$deb" > lintian.log 2>&1 \
    || { cat lintian.log; fail "lintian"; }
  grep -E '^[EWIPX]: ' lintian.log && fail "lintian reported the tags above"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/lintian/overrides/zantolix > overrides 2>/dev/null
  [ -s overrides ] || fail "the package carries no lintian overrides file"
  awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
       !reason { print "override without a reason: " $0; bad = 1 } END { exit bad }' overrides \
    || fail "an override has no reason"
else
  echo "lintian is not installed: the package was not checked with it"
fi

dpkg -i "$deb" > dpkg.log 2>&1 || { cat dpkg.log; fail "dpkg -i"; exit 1; }

library=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libzantolix.so
doc=/usr/share/doc/zantolix
for file in "$library" /usr/share/man/man3/zantolix.3.gz /usr/share/man/man3/ZANTOLIXFILECOMPARE.3.gz \
            /usr/share/man/man3/ZANTOLIXFILECRC32X.3.gz $doc/README.md $doc/copyright $doc/changelog.gz \
            $doc/examples/find_duplicates.rexx $doc/examples/tool_routines.rexx; do
  dpkg -S "$file" > /dev/null 2>&1 || fail "the package does not hold $file"
done
for command in "${commands[@]}"; do
  for file in /usr/bin/$command /usr/share/man/man1/$command.1.gz; do
    dpkg -S "$file" > /dev/null 2>&1 || fail "the package does not hold $file"
  done
done
readelf -d "$library" | grep -q SONAME && fail "the library has a SONAME"
readelf -S "$library" | grep -qE '\.(symtab|debug_info)' && fail "the library is not stripped"
grep -q 'make test' $doc/README.md && fail "the installed README is the build README"
grep -q 'License: Expat' $doc/copyright || fail "the copyright file names no MIT (Expat) licence"
[ "$(gzip -dc $doc/changelog.gz | dpkg-parsechangelog -l - -S Version)" = "$(dpkg-deb --field "$deb" Version)" ] \
  || fail "the changelog's last entry is not the package's version"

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

# The commands, found on PATH from this folder.
# run_command WANTED_STATUS COMMAND ARGUMENT...: output in out.txt.
run_command() {
  local wanted=$1 status=0; shift
  env -u LD_LIBRARY_PATH "$@" > out.txt 2> err.txt < /dev/null || status=$?
  [ $status -eq "$wanted" ] || { cat out.txt err.txt; fail "$* exited $status, not $wanted"; }
}
version=$(dpkg-deb --field "$deb" Version)
for command in "${commands[@]}"; do
  [ "$(command -v "$command")" = "/usr/bin/$command" ] || fail "$command is not on PATH"
  run_command 0 "$command" --help
  grep -q "$command" out.txt || fail "$command --help does not name the command"
  run_command 0 "$command" --version
  grep -qF "$version" out.txt || fail "$command --version does not say $version: $(cat out.txt)"
done
mkdir -p tree/"a b" copy
printf 'twin' > tree/"it's"; printf 'twin' > tree/"a b/copy"; printf 'other' > tree/third
cp -r tree/. copy/
run_command 1 zantolix-find-duplicates tree
grep -q '4 bytes could be freed' out.txt || { cat out.txt; fail "zantolix-find-duplicates: no total"; }
run_command 0 zantolix-compare tree/third copy/third
run_command 1 zantolix-compare tree/third "tree/it's"
run_command 0 zantolix-compare-trees tree copy
run_command 0 zantolix-manifest create tree list.txt
run_command 0 zantolix-manifest verify tree list.txt
printf 'changed' > tree/third
run_command 1 zantolix-manifest verify tree list.txt
run_command 1 zantolix-compare-trees tree copy
grep -q third out.txt || fail "zantolix-compare-trees did not name the changed file: $(cat out.txt)"

reference=/usr/share/man/man3/zantolix.3.gz
if dpkg -S $reference > /dev/null 2>&1 && [ ! -e $reference ]; then
  echo "dpkg leaves manual pages out on this machine (path-exclude): the pages' lookup was not checked"
elif command -v man > /dev/null; then
  [ "$(man -w zantolix 2>/dev/null)" = $reference ] || fail "man -w zantolix"
  man ZANTOLIXFILECRC32X 2>/dev/null | grep -q 'ZANTOLIXFILECRC32X(file)' \
    || fail "man ZANTOLIXFILECRC32X does not show the page"
  for command in "${commands[@]}"; do
    [ "$(man -w "$command" 2>/dev/null)" = "/usr/share/man/man1/$command.1.gz" ] || fail "man -w $command"
    man "$command" 2>/dev/null | grep -q "$command" || fail "man $command does not show its page"
  done
else
  echo "man is not installed: the pages' lookup was not checked"
fi

dpkg --purge zantolix > dpkg.log 2>&1 || { cat dpkg.log; fail "dpkg --purge"; }
for file in "$library" /usr/bin/zantolix-compare; do
  [ -e "$file" ] && fail "$file is still there after the purge"
done

if [ $failures -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "package install: all checks passed"
