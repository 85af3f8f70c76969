/* Preloaded into a test: every open of a /proc/self/fdinfo file fails as
   it does when no memory or no descriptor is left. */
#define _GNU_SOURCE
/* It defines open and open64 both: neither may be renamed to the other, nor
   be the C library's fortified inline. */
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static const char fdinfo[] = "/proc/self/fdinfo/";

static int is_fdinfo(const char* path) {
    return strncmp(path, fdinfo, sizeof fdinfo - 1) == 0;
}

FILE* fopen(const char* path, const char* mode) {
    static FILE* (*real_fopen)(const char*, const char*);
    if (is_fdinfo(path)) {
        errno = ENOMEM;
        return NULL;
    }
    if (real_fopen == NULL) real_fopen = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    return real_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    return fopen(path, mode);
}

/* The mode argument, which open takes only when it creates a file. */
#define MODE_ARGUMENT(flags, mode)             \
    do {                                       \
        if ((flags) & (O_CREAT | O_TMPFILE)) { \
            va_list arguments;                 \
            va_start(arguments, flags);        \
            mode = va_arg(arguments, mode_t);  \
            va_end(arguments);                 \
        }                                      \
    } while (0)

static int open_unless_fdinfo(const char* path, int flags, mode_t mode) {
    static int (*real_open)(const char*, int, ...);
    if (is_fdinfo(path)) {
        errno = EMFILE;
        return -1;
    }
    if (real_open == NULL) real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    return real_open(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_ARGUMENT(flags, mode);
    return open_unless_fdinfo(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    MODE_ARGUMENT(flags, mode);
    return open_unless_fdinfo(path, flags, mode);
}
