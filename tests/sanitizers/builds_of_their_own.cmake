# The sanitizer builds and the fuzz build live in folders of their own under
# this one, named after their presets in CMakePresets.json (make test makes
# them first, with make variants). Each sanitizer build's suite runs as one
# test here, with the machine to itself; the fuzz targets run briefly from
# the corpus kept in the repository.
set(run_build ${CMAKE_CURRENT_SOURCE_DIR}/sanitizers/run_build_of_its_own.sh)
add_test(NAME asan.suite COMMAND ${run_build} ${CMAKE_BINARY_DIR}/address)
# ThreadSanitizer has no runtime for some systems (32-bit ones, s390x on
# Debian 12): make test builds the thread preset only where this links.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=thread)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=thread)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("int main() { return 0; }" ZANTOLIX_THREAD_SANITIZER_LINKS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(ZANTOLIX_THREAD_SANITIZER_LINKS)
  add_test(NAME tsan.suite COMMAND ${run_build} ${CMAKE_BINARY_DIR}/thread)
else()
  add_test(NAME tsan.suite COMMAND sh -c
    "echo 'skipped the ThreadSanitizer build: this system has no ThreadSanitizer runtime'; exit 77")
  set_tests_properties(tsan.suite PROPERTIES SKIP_RETURN_CODE 77)
endif()
set_tests_properties(asan.suite PROPERTIES LABELS asan)
set_tests_properties(tsan.suite PROPERTIES LABELS tsan)
set_tests_properties(asan.suite tsan.suite PROPERTIES RUN_SERIAL ON TIMEOUT 1800)

set(ZANTOLIX_FUZZ_TEST_SECONDS 15 CACHE STRING "How long make test runs each fuzz target")
foreach(target stream call)
  add_test(NAME fuzz.${target}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run_fuzzer.sh ${CMAKE_BINARY_DIR}/fuzz ${target}
            ${ZANTOLIX_FUZZ_TEST_SECONDS})
  set_tests_properties(fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT 300)
endforeach()
