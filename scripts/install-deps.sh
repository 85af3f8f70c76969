#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it prints the command and fails.
set -eu
packages=(cmake make g++ binutils regina-rexx libregina3-dev pkgconf zlib1g-dev libgtest-dev dpkg-dev file
  clang)  # the clang build
packages+=(lintian man-db)  # the package test checks the .deb and reads the installed pages
# Wanted where this system's archive has them: ISA-L gives the CRC its CPU
# kernels (zlib's crc32 serves without it: Debian 12 has none for i386), and
# ThreadSanitizer has no runtime for 32-bit systems or for Debian 12's s390x,
# where its build is left out.
where_available=(libisal-dev)
# The programs the tools' answers are checked against (diff and sha256sum
# come with every Debian system); the test says so when one is missing.
where_available+=(jdupes)
# The sanitizer builds and the fuzz targets, which make test leaves out
# under an emulator, and make lint's tools, which CI runs on its own machine.
if ! "$(dirname "$0")/emulated.sh" >/dev/null; then
  packages+=(libasan8 libubsan1 libclang-rt-dev)
  packages+=(clang-format shellcheck)
  where_available+=(libtsan2)
fi

installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" = "install ok installed" ]; }
# Without any package lists nothing is known: ask for the package.
in_archive() {
  compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || return 0
  apt-cache show --no-all-versions "$1" 2>/dev/null | grep -q '^Version:'
}

missing=() unsure=()
for package in "${packages[@]}" "$@"; do  # and the packages named as arguments
  installed "$package" || missing+=("$package")
done
for package in "${where_available[@]}"; do
  installed "$package" || unsure+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ ${#unsure[@]} -eq 0 ] && exit 0

root=false
[ "$(id -u)" -eq 0 ] && root=true
export DEBIAN_FRONTEND=noninteractive
# A fresh system may have no package lists yet: read them before asking them.
$root && apt-get update -qq
for package in "${unsure[@]}"; do
  if in_archive "$package"; then missing+=("$package")
  else echo "not in this system's package archive, so left out: $package"
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if $root; then
  echo "installing: ${missing[*]}"
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "missing packages; install them with:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi
