# The installed Debian package, and ooRexx as a second host of the REXX
# tests when one is at hand.

# Left out by ctest -LE install. Both install from this build folder, where
# the installs write their manifests: they take turns. The package test
# installs into the machine itself: labelled system, it runs only when make
# test-package asks.
add_test(NAME install.package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/package_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install.package PROPERTIES
  LABELS "install;system" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "REXX_INTERPRETER=${REGINA}")
add_test(NAME install.staged
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/install_uninstall.sh ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX})
set_tests_properties(install.staged PROPERTIES LABELS install FAIL_REGULAR_EXPRESSION "FAILED")
set_tests_properties(install.package install.staged PROPERTIES RESOURCE_LOCK build_install_manifest)
# Not labelled install: it runs the package test with stand-ins that report
# a zantolix package installed and fail any dpkg, cpack or lintian call.
add_test(NAME install.package_skips_when_installed
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/package_install_skips.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/install/package_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install.package_skips_when_installed PROPERTIES FAIL_REGULAR_EXPRESSION "FAILED")

# /usr/bin/rexx may be Regina's static build: only a rexx that says it is
# Open Object Rexx counts.
set(OOREXX "" CACHE FILEPATH "ooRexx's rexx, to run the REXX tests under it as well")
set(oorexx ${OOREXX})
if(NOT oorexx)
  unset(ZANTOLIX_REXX_ON_PATH CACHE)
  find_program(ZANTOLIX_REXX_ON_PATH rexx)
  if(ZANTOLIX_REXX_ON_PATH)
    execute_process(COMMAND ${ZANTOLIX_REXX_ON_PATH} -v TIMEOUT 10
      OUTPUT_VARIABLE version ERROR_VARIABLE version)
    if(version MATCHES "Open Object Rexx")
      set(oorexx ${ZANTOLIX_REXX_ON_PATH})
    endif()
  endif()
endif()

if(oorexx)
  message(STATUS "REXX tests also run under ooRexx: ${oorexx}")
  list(APPEND rexx_hosts oorexx)
  set(interpreter_of_oorexx ${oorexx})
  set(tools_test_of_oorexx oorexx.examples.tools)
  set(anchors_test_of_oorexx oorexx.examples.anchors)
else()
  message(STATUS "No ooRexx rexx found (PATH, or -DOOREXX=...): REXX tests run under Regina only")
  add_test(NAME oorexx.skipped COMMAND sh -c
    "echo 'skipped the REXX tests under ooRexx: no ooRexx rexx on PATH or in -DOOREXX'; exit 77")
  set_tests_properties(oorexx.skipped PROPERTIES SKIP_RETURN_CODE 77)
endif()
