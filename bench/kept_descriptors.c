/* What descriptors kept for the host's locks cost the calls around them.
 *
 *   zantolix_kept_descriptors LIBRARY [FILES [DESCRIPTORS [ROUNDS]]]
 *
 * Loads LIBRARY with dlopen, as a host does, in a folder of its own under
 * the temporary folder, and prints, in microseconds:
 *   - a checksum of an unrelated file with nothing kept (median of ROUNDS,
 *     1000);
 *   - the loop that checksums FILES (300) files, each read-locked first by
 *     another process and then by the host, so that the host's lock lies
 *     behind the other's: the whole loop, and its first and last tenth per
 *     call (a linear loop has them alike);
 *   - the unrelated checksum again, with those FILES descriptors kept;
 *   - with DESCRIPTORS (10000) descriptors open, a checksum of a file that
 *     another process read-locks and the host does not (median of 20).
 * Exits 2 when a call or the set-up fails. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <rexxsaa.h>

static RexxFunctionHandler *checksum;
static char folder[] = "/tmp/zantolix-kept-XXXXXX";

static void fail(const char *what) {
    fprintf(stderr, "kept descriptors bench: %s\n", what);
    exit(2);
}

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static void call_checksum(const char *name) {
    char answer[256];
    RXSTRING argv[1], result;
    MAKERXSTRING(argv[0], (char *)name, strlen(name));
    MAKERXSTRING(result, answer, sizeof answer);
    if (checksum("ZANTOLIXFILECRC32X", 1, argv, "SESSION", &result) != 0 || result.strlength < 9 ||
        memcmp(answer, "00000000", 8) == 0)
        fail("a checksum failed");
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* The median time of `rounds` checksums of name. */
static double median_checksum_us(const char *name, int rounds) {
    double *times = malloc(sizeof *times * (size_t)rounds);
    if (times == NULL) fail("no memory");
    for (int i = 0; i < rounds; ++i) {
        const double start = now_us();
        call_checksum(name);
        times[i] = now_us() - start;
    }
    qsort(times, (size_t)rounds, sizeof *times, by_value);
    const double median = times[rounds / 2];
    free(times);
    return median;
}

static int read_lock(int fd) {
    struct flock lock = {.l_type = F_RDLCK, .l_whence = SEEK_SET};
    return fcntl(fd, F_SETLK, &lock);
}

static void make_file(const char *name, int index) {
    FILE *file = fopen(name, "w");
    if (file == NULL) fail("cannot make a file");
    fprintf(file, "file %d\r\n", index);
    fclose(file);
}

/* Another process that read-locks names[0..count) and waits for the end of
 * the pipe whose write end it answers. */
static int other_process_locks(char (*names)[64], int count) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) fail("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(release[1]);
        char ok = 'y';
        for (int i = 0; i < count; ++i) {
            const int fd = open(names[i], O_RDONLY);
            if (fd < 0 || read_lock(fd) != 0) ok = 'n';
        }
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        char byte;
        while (read(release[0], &byte, 1) > 0) {}
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 'n';
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') fail("the other process could not lock");
    close(ready[0]);
    return release[1];
}

static void end_other_process(int release) {
    close(release);
    wait(NULL);
}

int main(int argc, char **argv) {
    if (argc < 2) fail("usage: zantolix_kept_descriptors LIBRARY [FILES [DESCRIPTORS [ROUNDS]]]");
    const int files = argc > 2 ? atoi(argv[2]) : 300;
    const int descriptors = argc > 3 ? atoi(argv[3]) : 10000;
    const int rounds = argc > 4 && atoi(argv[4]) > 0 ? atoi(argv[4]) : 1000;
    void *library = dlopen(argv[1], RTLD_NOW);
    if (library == NULL) fail(dlerror());
    checksum = (RexxFunctionHandler *)dlsym(library, "ZANTOLIXFILECRC32X");
    if (checksum == NULL || mkdtemp(folder) == NULL || chdir(folder) != 0) fail("set-up");

    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    make_file("unrelated", -1);
    call_checksum("unrelated");
    const double unrelated_before = median_checksum_us("unrelated", rounds);

    char(*names)[64] = calloc((size_t)files, sizeof *names);
    if (names == NULL) fail("no memory");
    for (int i = 0; i < files; ++i) {
        snprintf(names[i], sizeof names[i], "locked%d", i);
        make_file(names[i], i);
    }
    const int release = other_process_locks(names, files);
    int *host = malloc(sizeof *host * (size_t)files);
    if (host == NULL) fail("no memory");
    for (int i = 0; i < files; ++i) {
        host[i] = open(names[i], O_RDONLY);
        if (host[i] < 0 || read_lock(host[i]) != 0) fail("the host could not lock");
    }
    const int tenth = files / 10 > 0 ? files / 10 : 1;
    double loop_start = now_us(), first_tenth = 0, last_tenth = 0;
    for (int i = 0; i < files; ++i) {
        const double start = now_us();
        call_checksum(names[i]);
        const double took = now_us() - start;
        if (i < tenth) first_tenth += took;
        if (i >= files - tenth) last_tenth += took;
    }
    const double loop = now_us() - loop_start;
    const double unrelated_kept = median_checksum_us("unrelated", rounds);
    end_other_process(release);
    for (int i = 0; i < files; ++i) close(host[i]);
    call_checksum("unrelated"); /* gives back what was kept */

    make_file("other-locked", -2);
    char one_name[1][64] = {"other-locked"};
    const int release_one = other_process_locks(one_name, 1);
    int *fillers = malloc(sizeof *fillers * (size_t)descriptors);
    if (fillers == NULL) fail("no memory");
    int filled = 0;
    while (filled < descriptors && (fillers[filled] = dup(0)) >= 0) ++filled;
    const double many_open = median_checksum_us("other-locked", rounds < 20 ? rounds : 20);
    while (filled > 0) close(fillers[--filled]);
    end_other_process(release_one);

    printf("unrelated checksum, nothing kept:          %10.1f us\n", unrelated_before);
    printf("loop over %d host-locked files:           %10.1f us\n", files, loop);
    printf("  per call, first tenth:                   %10.1f us\n", first_tenth / tenth);
    printf("  per call, last tenth:                    %10.1f us\n", last_tenth / tenth);
    printf("unrelated checksum, %d kept:              %10.1f us (%.2fx)\n", files, unrelated_kept,
           unrelated_kept / unrelated_before);
    printf("%d descriptors open, file locked elsewhere: %10.1f us\n", descriptors, many_open);

    for (int i = 0; i < files; ++i) unlink(names[i]);
    unlink("unrelated");
    unlink("other-locked");
    if (chdir("/") == 0) rmdir(folder);
    return 0;
}
