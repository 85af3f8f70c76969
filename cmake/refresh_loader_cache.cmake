# Refreshes the loader's cache (ldconfig) after an install onto this machine
# as root; not when staging into DESTDIR or CPack's folder in the build tree.
if("$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    message(STATUS "Refreshing the loader's cache: ldconfig")
    execute_process(COMMAND ldconfig)
  endif()
endif()
