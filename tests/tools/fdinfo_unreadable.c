/* Preloaded into a test: every fopen of a /proc/self/fdinfo file fails as
   it does when no memory or no descriptor is left. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

static const char fdinfo[] = "/proc/self/fdinfo/";

FILE* fopen(const char* path, const char* mode) {
    static FILE* (*real_fopen)(const char*, const char*);
    if (strncmp(path, fdinfo, sizeof fdinfo - 1) == 0) {
        errno = ENOMEM;
        return NULL;
    }
    if (real_fopen == NULL) real_fopen = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
    return real_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) { return fopen(path, mode); }
