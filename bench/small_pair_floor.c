/* The least a compare of two small files can cost, as a yardstick for the
 * library's per-pair time.
 *
 *   zantolix_floor FOLDER PAIRS [required]
 *   zantolix_floor threads T CALLS FOLDER PAIRS
 *
 * For I = 1..PAIRS: open FOLDER/aI and FOLDER/bI, fstat both, read each to
 * its end, close both, memcmp. With "required" it also makes the calls that
 * the package's rules add to a bare compare: the held signals (HUP, INT,
 * QUIT, TERM) blocked and restored once a pair with one sigpending, and for
 * each file a shared OFD read lock and an OFD lock query. The loop sits
 * between two getppid() calls that mark it for strace. Prints the loop's
 * time in nanoseconds; exits 1 when a pair differs, 2 on a failed call.
 *
 * "threads" is the C twin of zantolix_driver's mode of that name: T threads,
 * started together, each make CALLS compares over the pairs from its own
 * offset with the system calls the library makes for one, in its order and
 * with its flags and sizes: the signals blocked; for each file openat,
 * fstat and the shared lock; one read of each into a buffer of the file's
 * size + 1 (4 KiB at least); for each file the lock query and close; the
 * signals restored. Prints "calls N seconds S"; exits 1 when a pair differs. */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { buffer_size = 1 << 16 };

struct pair_buffers {
    char first[buffer_size], second[buffer_size];
};

/* Bytes read up to the end, or -1. */
static long read_to_end(int fd, char *buffer, size_t capacity) {
    size_t length = 0;
    for (;;) {
        if (length == capacity) return -1;
        ssize_t got = read(fd, buffer + length, capacity - length);
        if (got < 0) return -1;
        if (got == 0) return (long)length;
        length += (size_t)got;
    }
}

/* One read where the file's size says it ends, as the library's fills do. */
static long read_sized(int fd, const struct stat *status, char *buffer) {
    if (status->st_size >= buffer_size) return -1;
    const size_t size = (size_t)status->st_size + 1;
    ssize_t got = read(fd, buffer, size < 4096 ? 4096 : size);
    return got == status->st_size ? (long)got : -1;
}

static int lock(int fd) {
    struct flock shared = {.l_type = F_RDLCK, .l_whence = SEEK_SET};
    return fcntl(fd, F_OFD_SETLK, &shared);
}

static int query(int fd) {
    struct flock query = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    return fcntl(fd, F_OFD_GETLK, &query);
}

static int lock_and_query(int fd) {
    return lock(fd) != 0 || query(fd) != 0;
}

static sigset_t held_signals(void) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGQUIT);
    sigaddset(&held, SIGTERM);
    return held;
}

enum pair_calls { bare, required, as_the_library };

/* 0 same, 1 different, 2 a failed call. */
static int compare_pair(const char *first, const char *second, enum pair_calls calls,
                        struct pair_buffers *buffers) {
    const sigset_t held = held_signals();
    sigset_t previous, pending;
    if (calls != bare && pthread_sigmask(SIG_BLOCK, &held, &previous) != 0) return 2;
    const int flags = O_RDONLY | O_CLOEXEC | (calls == as_the_library ? O_NOCTTY | O_NONBLOCK : 0);
    struct stat status1, status2;
    int fd1 = open(first, flags);
    if (fd1 < 0 || fstat(fd1, &status1) != 0 || (calls == as_the_library && lock(fd1) != 0)) return 2;
    int fd2 = open(second, flags);
    if (fd2 < 0 || fstat(fd2, &status2) != 0 || (calls == as_the_library && lock(fd2) != 0)) return 2;
    if (calls == required && (lock_and_query(fd1) || lock_and_query(fd2))) return 2;
    long length1, length2;
    if (calls == as_the_library) {
        length1 = read_sized(fd1, &status1, buffers->first);
        length2 = read_sized(fd2, &status2, buffers->second);
        if (query(fd1) != 0 || close(fd1) != 0 || query(fd2) != 0 || close(fd2) != 0) return 2;
    } else {
        length1 = read_to_end(fd1, buffers->first, buffer_size);
        length2 = read_to_end(fd2, buffers->second, buffer_size);
        if (calls == required && sigpending(&pending) != 0) return 2;
        if (close(fd1) != 0 || close(fd2) != 0) return 2;
    }
    if (length1 < 0 || length2 < 0) return 2;
    if (calls != bare && pthread_sigmask(SIG_SETMASK, &previous, NULL) != 0) return 2;
    return length1 != length2 || memcmp(buffers->first, buffers->second, (size_t)length1) != 0;
}

static double seconds_since(const struct timespec *began) {
    struct timespec ended;
    clock_gettime(CLOCK_MONOTONIC, &ended);
    return (double)(ended.tv_sec - began->tv_sec) + (double)(ended.tv_nsec - began->tv_nsec) / 1e9;
}

struct worker {
    pthread_t thread;
    int offset, pairs, result;
    long calls;
    const char *folder;
    pthread_barrier_t *start;
    struct pair_buffers buffers;
};

static void *work(void *argument) {
    struct worker *w = argument;
    char first[4096], second[4096];
    pthread_barrier_wait(w->start);
    for (long c = 0; c < w->calls && w->result == 0; c++) {
        const long i = (w->offset + c) % w->pairs + 1;
        snprintf(first, sizeof first, "%s/a%ld", w->folder, i);
        snprintf(second, sizeof second, "%s/b%ld", w->folder, i);
        w->result = compare_pair(first, second, as_the_library, &w->buffers);
    }
    return NULL;
}

static int run_threads(int threads, long calls, const char *folder, int pairs) {
    struct worker *workers = calloc((size_t)threads, sizeof *workers);
    pthread_barrier_t start;
    if (workers == NULL || threads < 1 || pairs < 1 ||
        pthread_barrier_init(&start, NULL, (unsigned)threads + 1) != 0)
        return 2;
    for (int t = 0; t < threads; t++) {
        struct worker *w = &workers[t];
        w->offset = (int)((long)t * pairs / threads);
        w->pairs = pairs;
        w->calls = calls;
        w->folder = folder;
        w->start = &start;
        if (pthread_create(&w->thread, NULL, work, w) != 0) return 2;
    }
    pthread_barrier_wait(&start);
    struct timespec began;
    clock_gettime(CLOCK_MONOTONIC, &began);
    int result = 0;
    for (int t = 0; t < threads; t++) {
        pthread_join(workers[t].thread, NULL);
        if (workers[t].result > result) result = workers[t].result;
    }
    const double seconds = seconds_since(&began);
    printf("calls %ld seconds %.6f\n", calls * threads, seconds);
    free(workers);
    return result;
}

int main(int argc, char **argv) {
    if (argc == 6 && strcmp(argv[1], "threads") == 0)
        return run_threads(atoi(argv[2]), atol(argv[3]), argv[4], atoi(argv[5]));
    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "required") == 0)) {
        fprintf(stderr, "usage: zantolix_floor FOLDER PAIRS [required] | threads T CALLS FOLDER PAIRS\n");
        return 2;
    }
    const int pairs = atoi(argv[2]);
    const enum pair_calls calls = argc == 4 ? required : bare;
    static struct pair_buffers buffers;
    char first[4096], second[4096];
    int differ = 0;

    struct timespec began;
    clock_gettime(CLOCK_MONOTONIC, &began);
    getppid();
    for (int i = 1; i <= pairs; i++) {
        snprintf(first, sizeof first, "%s/a%d", argv[1], i);
        snprintf(second, sizeof second, "%s/b%d", argv[1], i);
        const int result = compare_pair(first, second, calls, &buffers);
        if (result == 2) return 2;
        differ |= result;
    }
    getppid();
    printf("%lld\n", (long long)(seconds_since(&began) * 1e9));
    return differ;
}
