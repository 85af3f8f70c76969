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

   Buffers are aligned to a cache line, as the library's are. */
#include <fcntl.h>
#include <isa-l/crc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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

int main(int argc, char **argv) {
    if (argc < 4) return 2;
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
        while ((got = read(descriptor, first, size)) > 0) crc = crc32_gzip_refl(crc, first, (uint64_t)got);
        if (got < 0) return 2;
        printf("%08X\n", crc);
        return 0;
    }
    return 2;
}
