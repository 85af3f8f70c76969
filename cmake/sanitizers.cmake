# Builds of their own for the checks that make test runs beside the plain
# build: everything under AddressSanitizer with UndefinedBehaviorSanitizer
# (LeakSanitizer on), the thread and signal tests under ThreadSanitizer,
# and the fuzz targets (clang's libFuzzer, with AddressSanitizer).
set(ZANTOLIX_SANITIZE "" CACHE STRING "Build under a sanitizer: address (with undefined) or thread")
option(ZANTOLIX_FUZZ "Build the fuzz targets only (needs clang)" OFF)

set(sanitizers "")
if(ZANTOLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(sanitizers address,undefined)
  add_compile_options(-fsanitize=fuzzer-no-link)
elseif(ZANTOLIX_SANITIZE STREQUAL "address")
  set(sanitizers address,undefined)
elseif(ZANTOLIX_SANITIZE STREQUAL "thread")
  set(sanitizers thread)
elseif(ZANTOLIX_SANITIZE)
  message(FATAL_ERROR "ZANTOLIX_SANITIZE is address or thread, not ${ZANTOLIX_SANITIZE}")
endif()
if(sanitizers)
  # Any report fails the run.
  add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${sanitizers})
endif()
