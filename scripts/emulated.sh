#!/bin/sh
# Prints the emulator this shell runs under (qemu-user, through binfmt_misc)
# and exits 0, or exits 1 on the machine's own CPU. An emulator answers for
# its own /proc/self but not for another process: from readlink, the shell's
# executable is the emulator itself.
exe=$(readlink "/proc/$$/exe" 2>/dev/null) || exit 1
case ${exe##*/} in
  qemu-*) echo "${exe##*/}"; exit 0 ;;
esac
exit 1
