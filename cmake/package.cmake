# make package: a Debian package of what make install puts down, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zantolix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"zantolix is a REXX external-function package: a library that Regina (and
ooRexx) load into a running REXX program. It gives two functions:
ZANTOLIXFILECOMPARE tells whether two files hold the same bytes, and
ZANTOLIXFILECRC32X answers the CRC-32 of a file's text-mode bytes followed
by its stored size. The package holds the library, the zantolix(3)
reference page and example REXX tools: a duplicate finder, a checksum
manifest and a tree comparison.")
set(CPACK_PACKAGE_CONTACT "zantolix maintainers <maintainers@users.noreply.c-seed-63b3cbb4.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${ZANTOLIX_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS regina-rexx)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
