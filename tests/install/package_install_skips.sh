#!/usr/bin/env bash
# package_install.sh on a machine where a zantolix package is installed
# already: it must say so and skip, touching nothing. dpkg-query is a
# stand-in that reports the package installed; dpkg, cpack and lintian are
# stand-ins that fail, so that the real ones never run here.
# usage: package_install_skips.sh PACKAGE_INSTALL_SCRIPT BUILD_DIR
set -u
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT
printf '#!/bin/sh\nprintf "install ok installed"\n' > "$fakes/dpkg-query"
for tool in dpkg cpack lintian; do
  printf '#!/bin/sh\necho "FAILED: package_install.sh ran %s $*"\nexit 1\n' "$tool" > "$fakes/$tool"
done
chmod +x "$fakes"/*
status=0
output=$(PATH="$fakes:$PATH" "$1" "$2" 2>&1) || status=$?
printf '%s\n' "$output"
[ $status -eq 77 ] || { echo "FAILED: exit $status, not 77 (skipped)"; exit 1; }
grep -q 'skipped: a zantolix package is installed' <<< "$output" \
  || { echo "FAILED: the skip does not say why"; exit 1; }
echo "skips with a zantolix package installed: passed"
