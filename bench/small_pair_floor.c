/* The least a compare of two small files can cost, as a yardstick for the
 * library's per-pair time.
 *
 *   zantolix_floor FOLDER PAIRS [required]
 *
 * For I = 1..PAIRS: open FOLDER/aI and FOLDER/bI, fstat both, read each to
 * its end, close both, memcmp. With "required" it also makes the calls that
 * the package's rules add to a bare compare: the held signals (HUP, INT,
 * QUIT, TERM) blocked and restored once a pair with one sigpending, and for
 * each file a shared OFD read lock and an OFD lock query. The loop sits
 * between two getppid() calls that mark it for strace. Prints the loop's
 * time in nanoseconds; exits 1 when a pair differs, 2 on a failed call. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char first_bytes[1 << 16], second_bytes[1 << 16];

/* Bytes read up to the end, or -1. */
static long read_to_end(int fd, char *buffer, size_t capacity)
{
    size_t length = 0;
    for (;;) {
        if (length == capacity) return -1;
        ssize_t got = read(fd, buffer + length, capacity - length);
        if (got < 0) return -1;
        if (got == 0) return (long)length;
        length += (size_t)got;
    }
}

static int lock_and_query(int fd)
{
    struct flock shared = { .l_type = F_RDLCK, .l_whence = SEEK_SET };
    struct flock query = { .l_type = F_WRLCK, .l_whence = SEEK_SET };
    return fcntl(fd, F_OFD_SETLK, &shared) != 0 || fcntl(fd, F_OFD_GETLK, &query) != 0;
}

int main(int argc, char **argv)
{
    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "required") == 0)) {
        fprintf(stderr, "usage: zantolix_floor FOLDER PAIRS [required]\n");
        return 2;
    }
    const int pairs = atoi(argv[2]);
    const int required = argc == 4;
    sigset_t held, previous, pending;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGQUIT);
    sigaddset(&held, SIGTERM);
    char first[4096], second[4096];
    int differ = 0;

    struct timespec began, ended;
    clock_gettime(CLOCK_MONOTONIC, &began);
    getppid();
    for (int i = 1; i <= pairs; i++) {
        snprintf(first, sizeof first, "%s/a%d", argv[1], i);
        snprintf(second, sizeof second, "%s/b%d", argv[1], i);
        if (required && pthread_sigmask(SIG_BLOCK, &held, &previous) != 0) return 2;
        int fd1 = open(first, O_RDONLY | O_CLOEXEC);
        int fd2 = open(second, O_RDONLY | O_CLOEXEC);
        struct stat status1, status2;
        if (fd1 < 0 || fd2 < 0 || fstat(fd1, &status1) != 0 || fstat(fd2, &status2) != 0) return 2;
        if (required && (lock_and_query(fd1) || lock_and_query(fd2))) return 2;
        long length1 = read_to_end(fd1, first_bytes, sizeof first_bytes);
        long length2 = read_to_end(fd2, second_bytes, sizeof second_bytes);
        if (length1 < 0 || length2 < 0) return 2;
        if (required && sigpending(&pending) != 0) return 2;
        if (close(fd1) != 0 || close(fd2) != 0) return 2;
        if (required && pthread_sigmask(SIG_SETMASK, &previous, NULL) != 0) return 2;
        if (length1 != length2 || memcmp(first_bytes, second_bytes, (size_t)length1) != 0) differ = 1;
    }
    getppid();
    clock_gettime(CLOCK_MONOTONIC, &ended);
    printf("%lld\n", (long long)(ended.tv_sec - began.tv_sec) * 1000000000LL + (ended.tv_nsec - began.tv_nsec));
    return differ;
}
