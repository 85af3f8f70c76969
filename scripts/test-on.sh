#!/usr/bin/env bash
# Runs make test in a Debian root of another architecture or release, made
# here with debootstrap and run through qemu-user where its CPU is not this
# machine's. Needs root.
#
#   scripts/test-on.sh arm64             # Debian 12 arm64, emulated
#   scripts/test-on.sh amd64 trixie      # Debian 13 on this architecture
#   scripts/test-on.sh i386              # 32-bit, on this CPU
#
# The root is made once and kept in $ZANTOLIX_ROOTS (default
# /var/cache/zantolix/roots), with the packages make test installed in it;
# each run copies the checkout (its files that git tracks or does not
# ignore) into a fresh /src there and builds in /src/build. MAKE_TARGET
# names another target than test; TEST_TIMEOUT bounds the run in seconds,
# and TEST_DEADLINE (seconds since the epoch) cuts that bound to end by then.
# Exits 77, saying why, where it cannot run here (no root, no binfmt_misc).
set -euo pipefail
arch=${1:?usage: test-on.sh ARCH [SUITE]}
suite=${2:-bookworm}
target=${MAKE_TARGET:-test}
roots=${ZANTOLIX_ROOTS:-/var/cache/zantolix/roots}
checkout=$(cd "$(dirname "$0")/.." && pwd)
skip() { echo "skipped: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root"
case $arch in
  amd64) qemu= ;; i386) qemu= ;; arm64) qemu=aarch64 ;; ppc64el) qemu=ppc64le ;; armhf | armel) qemu=arm ;;
  *) qemu=$arch ;;
esac
native=$(dpkg --print-architecture)
if [ "$native" != amd64 ] && [ "$arch" != "$native" ]; then skip "the lanes are written for an amd64 machine"; fi

# The machine's own tools, installed once: lanes started together take turns.
export DEBIAN_FRONTEND=noninteractive
mkdir -p "$roots"
need=()
for package in debootstrap ${qemu:+qemu-user-static binfmt-support}; do
  [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" = "install ok installed" ] || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  flock "$roots/.host-packages.lock" timeout 900 sh -c '
    apt-get update -qq &&
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$@" >/dev/null' sh "${need[@]}" ||
    { echo "FAILED: installing ${need[*]} on this machine"; exit 1; }
fi
# This enables the emulator for the whole machine, and leaves it so.
if [ -n "$qemu" ]; then
  mountpoint -q /proc/sys/fs/binfmt_misc ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
    skip "binfmt_misc cannot be mounted, so $arch programs cannot run here"
  [ -e "/proc/sys/fs/binfmt_misc/qemu-$qemu" ] || update-binfmts --enable "qemu-$qemu" >/dev/null 2>&1 || true
  [ -e "/proc/sys/fs/binfmt_misc/qemu-$qemu" ] || skip "binfmt_misc has no qemu-$qemu, so $arch programs cannot run here"
fi

# One run at a time in a root: another waits for it.
root=$roots/$suite-$arch
exec 9>"$root.lock"
flock 9

# The root, made once: debootstrap's own packages and what builds the project.
if [ ! -x "$root/usr/bin/make" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -oE '^(URIs:[[:space:]]*|deb[[:space:]]+)[a-z]+://[^[:space:]]+/debian' |
    grep -oE '[a-z]+://[^[:space:]]+' | head -n 1 || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  rm -rf --one-file-system "$root.new"
  echo "making a Debian $suite $arch root in $root"
  timeout 1800 debootstrap --arch="$arch" --variant=minbase --include=make,ca-certificates \
    "$suite" "$root.new" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log"; echo "FAILED: debootstrap $suite $arch"; exit 1; }
  rm -rf --one-file-system "$root"  # what an unfinished run left
  mv "$root.new" "$root"
fi

rm -rf --one-file-system "$root/src"
mkdir -p "$root/src"
(cd "$checkout" && git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -c) | tar -x -C "$root/src"

# In a mount and process namespace of its own: /proc, /dev/pts and /dev/shm
# of the root are gone, and so is every process it left, when the run ends.
personality=
[ "$arch" = i386 ] && personality=linux32  # so that uname -m says i686
run_inside=$(cat <<INSIDE
set -e
mount --bind "$root" "$root"  # a mount point, so that tests inside may unshare mounts
mount -t proc proc "$root/proc"
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
ln -sf pts/ptmx "$root/dev/ptmx"
mount -t tmpfs tmpfs "$root/dev/shm"
exec $personality chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  ${CI:+CI=$CI} sh -c 'cd /src && make $target ${MAKE_ARGS:-}'
INSIDE
)
bound=${TEST_TIMEOUT:-3600}
if [ -n "${TEST_DEADLINE:-}" ]; then
  until_deadline=$((TEST_DEADLINE - $(date +%s)))
  [ "$until_deadline" -gt 0 ] || { echo "FAILED: the deadline passed before make $target could start"; exit 124; }
  if [ "$until_deadline" -lt "$bound" ]; then bound=$until_deadline; fi
fi
timeout --kill-after=30 "$bound" \
  unshare --mount --propagation private --pid --fork sh -c "$run_inside"
