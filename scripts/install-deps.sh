#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it prints the command and fails.
set -eu
packages=(cmake make g++ binutils regina-rexx libregina3-dev libisal-dev pkgconf zlib1g-dev libgtest-dev dpkg-dev file
  libasan8 libubsan1 libtsan2 clang libclang-rt-dev)  # the sanitizer builds and the fuzz targets
packages+=(lintian man-db)  # the package test checks the .deb and reads the installed pages
missing=()
for package in "${packages[@]}" "$@"; do  # and the packages named as arguments
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "missing packages; install them with:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi
