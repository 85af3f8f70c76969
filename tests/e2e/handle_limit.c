/* With every descriptor taken, a compare raises the process's handle limit by
   64 and succeeds; once the limit cannot rise, the open fails. Nothing the
   calls take is left open. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "open_descriptors.h"
#include "package/exports.h"

static int failures = 0;
/* Used as a stack: entries 0 to filler_count - 1 are descriptors still to be closed, and
   release_descriptors pops them until the count is 0. */
static int fillers[4096];
static int filler_count = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

static void take_every_descriptor(void) {
    /* Duplicates descriptor 0, which must be open, until dup fails at the soft limit; the 4096
       bound only protects the array. */
    int fd;
    while (filler_count < 4096 && (fd = dup(0)) >= 0) fillers[filler_count++] = fd;
}

static void release_descriptors(void) {
    while (filler_count > 0) close(fillers[--filler_count]);
}

static char compare(const char* first, const char* second) {
    /* Static, so each call overwrites the previous answer; the result string starts out with the
       buffer's full size as its length. */
    static char answer[256];
    RXSTRING argv[2];
    RXSTRING result;
    MAKERXSTRING(argv[0], (char*)first, strlen(first));
    MAKERXSTRING(argv[1], (char*)second, strlen(second));
    MAKERXSTRING(result, answer, sizeof answer);
    /* No check expects '?', so a nonzero return, or an answer that is not one character long,
       fails the check that compares it. */
    if (ZANTOLIXFILECOMPARE("ZANTOLIXFILECOMPARE", 2, argv, "SESSION", &result) != 0) return '?';
    return result.strlength == 1 ? answer[0] : '?';
}

static rlim_t soft_limit(void) {
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

int main(void) {
    char first[] = "/tmp/zantolix-limit-XXXXXX";
    int fd = mkstemp(first);
    if (fd < 0 || write(fd, "same", 4) != 4) return 2;
    close(fd);

    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    /* Two rounds raise the soft limit from 64 to 128 and then 192; the 256 demanded here leaves
       room for one raise more. */
    if (limit.rlim_max < 64 + 3 * 64) return 2;
    setrlimit(RLIMIT_NOFILE, &limit);
    const int before = open_descriptors();

    for (int round = 1; round <= 2; ++round) {
        const rlim_t was = soft_limit();
        take_every_descriptor();
        check(compare(first, first) == '0', "compare with every descriptor taken");
        check(soft_limit() == was + 64, "the limit rose by 64");
        release_descriptors();
    }

    /* The hard limit stops the raise: the first open fails. */
    getrlimit(RLIMIT_NOFILE, &limit);
    /* Comes last because an unprivileged process cannot raise its hard limit again. After two good
       rounds both limits are 192, so a request for 256 is refused. */
    limit.rlim_max = limit.rlim_cur;
    setrlimit(RLIMIT_NOFILE, &limit);
    take_every_descriptor();
    check(compare(first, first) == '2', "compare when the limit cannot rise");
    release_descriptors();

    check(open_descriptors() == before, "no descriptor left open");
    unlink(first);
    if (failures == 0) printf("handle limit: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
