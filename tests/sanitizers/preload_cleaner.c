/* Loaded into a host after a sanitizer's runtime: takes LD_PRELOAD out of
   the host's environment as soon as it is loaded, so that the commands the
   host starts (a shell, mkdir, a test's helper) run without the runtime,
   and their leaks are not reported as ours. */
#include <stdlib.h>

__attribute__((constructor)) static void forget_the_preload(void) {
    unsetenv("LD_PRELOAD");
}
