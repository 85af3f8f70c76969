# The REXX tests of the AddressSanitizer build run regina through a wrapper
# that preloads the runtime into regina alone.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${asan_runtime}" OR NOT EXISTS "${asan_runtime}")
  message(FATAL_ERROR "No shared AddressSanitizer runtime from ${CMAKE_CXX_COMPILER}")
endif()

# Built without the sanitizer: it is loaded into uninstrumented hosts.
add_library(zantolix_preload_cleaner SHARED sanitizers/preload_cleaner.c)
target_compile_options(zantolix_preload_cleaner PRIVATE -fno-sanitize=all)
target_link_options(zantolix_preload_cleaner PRIVATE -fno-sanitize=all)

set(rexx_interpreter ${CMAKE_CURRENT_SOURCE_DIR}/sanitizers/regina_with_asan.sh)
list(APPEND rexx_env
  "ZANTOLIX_ASAN_RUNTIME=${asan_runtime}"
  "ZANTOLIX_PRELOAD_CLEANER=$<TARGET_FILE:zantolix_preload_cleaner>"
  "ZANTOLIX_REGINA=${REGINA}")
