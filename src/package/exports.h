/* The package's exported REXX functions, declared through the host's handler
   type so the compiler checks their signature. Hosts written in C or C++
   include it to call them. */
#pragma once

#include <rexxsaa.h>

#define ZANTOLIX_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif
ZANTOLIX_EXPORT RexxFunctionHandler ZANTOLIXFILECOMPARE;
ZANTOLIX_EXPORT RexxFunctionHandler ZANTOLIXFILECRC32X;
#ifdef __cplusplus
}
#endif
