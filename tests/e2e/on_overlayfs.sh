#!/usr/bin/env bash
# Runs a command with TMPDIR on an overlay file system, as in a container,
# where the device that stat reports differs from the one in the kernel's
# lock lines. Needs root for a private mount namespace; skips (77) without.
# usage: on_overlayfs.sh COMMAND...
set -u
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to mount an overlay"; exit 77; }
unshare -m true 2>/dev/null || { echo "skipped: no private mount namespace here"; exit 77; }
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
mkdir -p "$base/lower" "$base/upper" "$base/work" "$base/merged"
# The upper layer on a tmpfs of its own, the lower on the temporary folder's.
# The inner shell expands its own arguments: the quotes are meant.
# shellcheck disable=SC2016
unshare -m sh -c '
  skip() { echo "skipped: cannot mount $1"; exit 77; }
  mount -t tmpfs none "$1/upper" && mkdir "$1/upper/data" "$1/upper/work" || skip tmpfs
  mount -t overlay overlay -o "lowerdir=$1/lower,upperdir=$1/upper/data,workdir=$1/upper/work" "$1/merged" || skip overlay
  shift
  TMPDIR=$0/merged exec "$@"' "$base" "$base" "$@"
