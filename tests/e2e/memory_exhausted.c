/* A C host that dlopens the library, as an interpreter does, and calls both
   functions with the address space exhausted: on the main thread, which has
   called before, and on a thread whose first call comes only then. Every
   answer is the right one or the one for a file that cannot be opened, and
   the process is never aborted. Once memory is back, every answer is right
   again and no descriptor is left open. */
#include <dlfcn.h>
#include <pthread.h>
#include <rexxsaa.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "open_descriptors.h"

static RexxFunctionHandler* compare_function;
static RexxFunctionHandler* crc32x_function;

static int failures = 0;

static void check(int ok, const char* what, const char* detail) {
    if (!ok) {
        printf("FAILED: %s%s%s\n", what, detail[0] ? ": " : "", detail);
        ++failures;
    }
}

/* ---- fixtures ---------------------------------------------------------- */

static const char crlf_text[] = "first line\r\nsecond line\r\n\r\nlast, no line end";

static char folder[64];
static char same_a[128], same_b[128], different[128], crlf[128], missing[128];

static void write_file(const char* path, const char* bytes) {
    FILE* file = fopen(path, "wb");
    if (file == NULL || fputs(bytes, file) < 0 || fclose(file) != 0) {
        printf("FAILED: cannot write %s\n", path);
        exit(2);
    }
}

static void make_fixtures(void) {
    strcpy(folder, "/tmp/zantolix-oom-XXXXXX");
    if (mkdtemp(folder) == NULL) exit(2);
    snprintf(same_a, sizeof same_a, "%s/same-a", folder);
    snprintf(same_b, sizeof same_b, "%s/same-b", folder);
    snprintf(different, sizeof different, "%s/different", folder);
    snprintf(crlf, sizeof crlf, "%s/crlf.txt", folder);
    snprintf(missing, sizeof missing, "%s/missing", folder);
    write_file(same_a, "the same bytes\n");
    write_file(same_b, "the same bytes\n");
    write_file(different, "the same bytes?\n");
    write_file(crlf, crlf_text);
}

static void remove_fixtures(void) {
    unlink(same_a);
    unlink(same_b);
    unlink(different);
    unlink(crlf);
    rmdir(folder);
}

/* The checksum the CR LF file must have: CRC-32 of its bytes with each
   CR LF read as LF, bit by bit. */
static uint32_t text_mode_crc32(const char* bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char* p = bytes; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n') continue;
        crc ^= (unsigned char)*p;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

/* ---- the calls --------------------------------------------------------- */

enum { call_count = 4, answer_size = 32 };

/* What one round of calls answered, kept to be checked once memory is back:
   nothing is printed while it is exhausted. */
struct round {
    unsigned long codes[call_count];
    char answers[call_count][answer_size];
};

static void call(RexxFunctionHandler* function, int argc, const char* first, const char* second,
                 unsigned long* code, char* answer) {
    char buffer[256];
    RXSTRING argv[2];
    RXSTRING result;
    MAKERXSTRING(argv[0], (char*)first, strlen(first));
    if (argc > 1) MAKERXSTRING(argv[1], (char*)second, strlen(second));
    MAKERXSTRING(result, buffer, sizeof buffer);
    *code = function("F", (ULONG)argc, argv, "Q", &result);
    size_t length = result.strlength < answer_size - 1 ? result.strlength : answer_size - 1;
    memcpy(answer, buffer, length);
    answer[length] = '\0';
}

static void call_round(struct round* round) {
    call(compare_function, 2, same_a, same_b, &round->codes[0], round->answers[0]);
    call(compare_function, 2, same_a, different, &round->codes[1], round->answers[1]);
    call(compare_function, 2, same_a, missing, &round->codes[2], round->answers[2]);
    call(crc32x_function, 1, crlf, NULL, &round->codes[3], round->answers[3]);
}

static char right_crc32x[answer_size];
static char failed_crc32x[answer_size];
static const char* right[call_count] = {"0", "1", "3", right_crc32x};

/* Without memory an open fails: a compare answers "2" or "3", the checksum
   00000000 with its size (neither the name nor the size query needs memory). A
   compare whose files both opened but whose blocks could not be had answers
   "4", as for a failed read of the first file (where the memory runs out
   between them depends on the allocator's sizes: seen on i386). */
static int open_failure(int index, const char* answer) {
    if (index < 2) return strcmp(answer, "2") == 0 || strcmp(answer, "3") == 0 || strcmp(answer, "4") == 0;
    if (index < 3) return strcmp(answer, "2") == 0 || strcmp(answer, "3") == 0;
    return strcmp(answer, failed_crc32x) == 0;
}

static int answered_right = 0, answered_open_failure = 0;

static void check_round(const struct round* round, int memory_exhausted, const char* where) {
    for (int i = 0; i < call_count; ++i) {
        char detail[160];
        snprintf(detail, sizeof detail, "%s, call %d answered \"%s\" (code %lu), wanted \"%s\"%s", where,
                 i + 1, round->answers[i], round->codes[i], right[i],
                 memory_exhausted ? " or a failed allocation's answer" : "");
        const int is_right = strcmp(round->answers[i], right[i]) == 0;
        const int is_failure = memory_exhausted && open_failure(i, round->answers[i]);
        check(round->codes[i] == 0 && (is_right || is_failure), "answer", detail);
        answered_right += memory_exhausted && is_right;
        answered_open_failure += memory_exhausted && !is_right && is_failure;
    }
}

/* ---- a thread that waits for its turn ---------------------------------- */

static int to_thread[2], from_thread[2];
static struct round thread_rounds[2];

static void* waiting_thread(void* unused) {
    (void)unused;
    char which;
    /* Its first call into the library is made only once memory is gone. */
    while (read(to_thread[0], &which, 1) == 1) {
        call_round(&thread_rounds[(int)which]);
        if (write(from_thread[1], &which, 1) != 1) break;
    }
    return NULL;
}

static void thread_round(char which) {
    char done;
    if (write(to_thread[1], &which, 1) != 1 || read(from_thread[0], &done, 1) != 1) {
        printf("FAILED: the waiting thread did not answer\n");
        exit(1);
    }
}

/* ---- exhausting the address space -------------------------------------- */

static struct rlimit original_limit;
static void* taken = NULL; /* each block starts with a pointer to the one before */
static unsigned long blocks_taken = 0;

static unsigned long address_space_in_use(void) {
    unsigned long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == NULL || fscanf(statm, "%lu", &pages) != 1) exit(2);
    fclose(statm);
    return pages * (unsigned long)sysconf(_SC_PAGESIZE);
}

/* Grows the main thread's stack now: past the limit it could not grow. */
static void __attribute__((noinline)) touch_stack(void) {
    volatile char reserve[512 * 1024];
    for (size_t i = 0; i < sizeof reserve; i += 4096) reserve[i] = 0;
}

static void exhaust_memory(void) {
    touch_stack();
    getrlimit(RLIMIT_AS, &original_limit);
    struct rlimit tight = original_limit;
    tight.rlim_cur = address_space_in_use() + 4u * 1024 * 1024;
    if (setrlimit(RLIMIT_AS, &tight) != 0) {
        printf("FAILED: cannot limit the address space\n");
        exit(2);
    }
    for (size_t size = 1u << 22; size >= sizeof(void*); size /= 2) {
        void* block;
        while ((block = malloc(size)) != NULL) {
            *(void**)block = taken;
            taken = block;
            ++blocks_taken;
        }
    }
}

/* Gives back the newest block, the smallest there is; false when none is left. */
static int give_one_block_back(void) {
    if (taken == NULL) return 0;
    void* before = *(void**)taken;
    free(taken);
    taken = before;
    return 1;
}

static void give_memory_back(void) {
    while (give_one_block_back()) {}
    setrlimit(RLIMIT_AS, &original_limit);
}

int main(void) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    make_fixtures();
    snprintf(right_crc32x, sizeof right_crc32x, "%08X%ld", (unsigned)text_mode_crc32(crlf_text),
             (long)strlen(crlf_text));
    snprintf(failed_crc32x, sizeof failed_crc32x, "00000000%ld", (long)strlen(crlf_text));

    void* library = dlopen(ZANTOLIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        printf("FAILED: dlopen: %s\n", dlerror());
        return 1;
    }
    compare_function = (RexxFunctionHandler*)dlsym(library, "ZANTOLIXFILECOMPARE");
    crc32x_function = (RexxFunctionHandler*)dlsym(library, "ZANTOLIXFILECRC32X");
    if (compare_function == NULL || crc32x_function == NULL) {
        printf("FAILED: the exports are not there\n");
        return 1;
    }

    struct round main_rounds[3];
    call_round(&main_rounds[0]);
    check_round(&main_rounds[0], 0, "main thread, before");

    pthread_t thread;
    if (pipe(to_thread) != 0 || pipe(from_thread) != 0 ||
        pthread_create(&thread, NULL, waiting_thread, NULL) != 0)
        return 2;
    const int descriptors_before = open_descriptors();

    exhaust_memory();
    void* probe = malloc(16);
    call_round(&main_rounds[1]);
    thread_round(0);
    /* Then with a little more memory at a time, the smallest blocks first, so
       that the calls run out at each of their allocations in turn. */
    static struct round tight_rounds[256];
    int tight_count = 0;
    while (tight_count < 256 && give_one_block_back()) call_round(&tight_rounds[tight_count++]);
    give_memory_back();

    check(probe == NULL, "the address space was not exhausted", "");
    free(probe);
    check_round(&main_rounds[1], 1, "main thread, memory exhausted");
    check_round(&thread_rounds[0], 1, "waiting thread's first calls, memory exhausted");
    for (int i = 0; i < tight_count; ++i) {
        char where[64];
        snprintf(where, sizeof where, "main thread, %d blocks given back", i + 1);
        check_round(&tight_rounds[i], 1, where);
    }

    call_round(&main_rounds[2]);
    thread_round(1);
    check_round(&main_rounds[2], 0, "main thread, memory back");
    check_round(&thread_rounds[1], 0, "waiting thread, memory back");
    check(open_descriptors() == descriptors_before, "no descriptor left open", "");

    close(to_thread[1]);
    pthread_join(thread, NULL);
    close(to_thread[0]);
    close(from_thread[0]);
    close(from_thread[1]);
    dlclose(library);
    remove_fixtures();

    printf("memory exhausted: %lu blocks taken; %d calls answered right, %d as a failed allocation\n",
           blocks_taken, answered_right, answered_open_failure);
    if (failures == 0) printf("memory exhausted: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
