#!/bin/sh
# regina, which is not built with AddressSanitizer, running the library that
# is: the runtime must be loaded first. The preload cleaner, loaded next,
# keeps the runtime out of the commands regina starts.
# ZANTOLIX_ASAN_RUNTIME, ZANTOLIX_PRELOAD_CLEANER and ZANTOLIX_REGINA say where.
LD_PRELOAD="$ZANTOLIX_ASAN_RUNTIME:$ZANTOLIX_PRELOAD_CLEANER" exec "$ZANTOLIX_REGINA" "$@"
