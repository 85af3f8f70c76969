/* The test hosts' count of the process's open descriptors. */
#pragma once

#include <dirent.h>

static int open_descriptors(void) {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == NULL) return -1;
    while (readdir(dir) != NULL) ++count;
    closedir(dir);
    return count;
}
