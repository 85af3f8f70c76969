// The package's exported REXX functions, declared through the host's handler
// type so the compiler checks their signature.
#pragma once

#include <rexxsaa.h>

#define ZANTOLIX_EXPORT __attribute__((visibility("default")))

extern "C" {
ZANTOLIX_EXPORT RexxFunctionHandler ZANTOLIXFILECOMPARE;
ZANTOLIX_EXPORT RexxFunctionHandler ZANTOLIXFILECRC32X;
}
