# The plain builds, the one the package is made from included, take the
# hardening flags Debian builds its packages with: dpkg-buildflags' own,
# with every hardening feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all),
# leaving out the optimisation and debug levels, which the build type
# chooses. The sanitizer and fuzz builds keep theirs. Where dpkg-buildflags
# is missing, the same flags as Debian 12 gives them.
if(ZANTOLIX_SANITIZE OR ZANTOLIX_FUZZ)
  return()
endif()
set(hardening_compile -fstack-protector-strong -Wformat -Werror=format-security -Wdate-time -D_FORTIFY_SOURCE=2)
set(hardening_link -Wl,-z,relro -Wl,-z,now)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  set(hardening_compile)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*)$")
    if(kind STREQUAL LDFLAGS)
      set(hardening_link ${flags})
    else()
      list(APPEND hardening_compile ${flags})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES hardening_compile)
endif()
# Level 3 where gcc has it (12 and later): level 2 checks only buffers whose
# size the compiler knows as a constant, which none of the library's reads
# has, so it would check none of them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  list(TRANSFORM hardening_compile REPLACE "^-D_FORTIFY_SOURCE=2$" "-D_FORTIFY_SOURCE=3")
endif()
# _FORTIFY_SOURCE needs an optimised build.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  list(FILTER hardening_compile EXCLUDE REGEX "_FORTIFY_SOURCE")
endif()
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})
