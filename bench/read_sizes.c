/* The reads the library makes, alone, at a chosen size: how fill sizes and a
   read-ahead hint were chosen.

     read_sizes pair SIZE FILE1 FILE2   reads both files in lockstep, SIZE
                                        bytes at a time, and compares them;
                                        prints "same" or "different"
     read_sizes crc SIZE FILE [sequential]
                                        reads FILE SIZE bytes at a time and
                                        folds its CRC-32; prints it in hex.
                                        "sequential" first gives the kernel
                                        the POSIX_FADV_SEQUENTIAL hint
     read_sizes text SIZE FILE          the same, with the library's text pass
                                        before the CRC: each CR LF as LF (a
                                        CR that ends a read waits for the
                                        next) and a final 0x1A dropped
     read_sizes kernels                 prints the text kernel in use

   Buffers are aligned to a cache line, as the library's are. */
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

uint32_t bench_text_translate(unsigned char *data, uint32_t length);
uint32_t bench_crc32(uint32_t crc, const unsigned char *data, size_t length);
const char *bench_text_kernel_name(void);

static unsigned char *buffer(size_t size) {
    unsigned char *memory = aligned_alloc(64, (size + 63) / 64 * 64);
    if (memory == NULL) exit(2);
    return memory;
}

static int open_file(const char *name, int sequential) {
    int descriptor = open(name, O_RDONLY);
    if (descriptor < 0) exit(2);
    if (sequential) posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return descriptor;
}

/* The CRC-32 of FILE's text-mode bytes, read SIZE bytes at a time. */
static int text_crc(size_t size, const char *name) {
    unsigned char *block = buffer(size + 1);
    int descriptor = open_file(name, 0);
    struct stat status;
    if (fstat(descriptor, &status) != 0) return 2;
    uint32_t crc = 0;
    size_t held = 0; /* a CR from the end of the last read */
    off_t done = 0;
    for (;;) {
        ssize_t got = read(descriptor, block + held, size);
        if (got < 0) return 2;
        done += got;
        size_t length = held + (size_t)got;
        const int at_end = got == 0 || done >= status.st_size;
        if (at_end && length > 0 && block[length - 1] == 0x1A) --length;
        held = !at_end && length > 0 && block[length - 1] == 0x0D;
        length -= held;
        crc = bench_crc32(crc, block, bench_text_translate(block, (uint32_t)length));
        if (held) block[0] = 0x0D;
        if (at_end) break;
    }
    printf("%08X\n", crc);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "kernels") == 0) {
        printf("text %s\n", bench_text_kernel_name());
        return 0;
    }
    if (argc < 4) return 2;
    if (strcmp(argv[1], "text") == 0 && argc == 4) return text_crc(strtoul(argv[2], NULL, 10), argv[3]);
    const size_t size = strtoul(argv[2], NULL, 10);
    unsigned char *first = buffer(size);
    if (strcmp(argv[1], "pair") == 0 && argc == 5) {
        unsigned char *second = buffer(size);
        int a = open_file(argv[3], 0), b = open_file(argv[4], 0);
        for (;;) {
            ssize_t got_a = read(a, first, size), got_b = read(b, second, size);
            if (got_a < 0 || got_b < 0) return 2;
            if (got_a != got_b || memcmp(first, second, (size_t)got_a) != 0) {
                puts("different");
                return 0;
            }
            if (got_a == 0) break;
        }
        puts("same");
        return 0;
    }
    if (strcmp(argv[1], "crc") == 0 && (argc == 4 || argc == 5)) {
        int descriptor = open_file(argv[3], argc == 5 && strcmp(argv[4], "sequential") == 0);
        uint32_t crc = 0;
        ssize_t got;
        while ((got = read(descriptor, first, size)) > 0) crc = bench_crc32(crc, first, (size_t)got);
        if (got < 0) return 2;
        printf("%08X\n", crc);
        return 0;
    }
    return 2;
}
