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
reference page, and four commands written in REXX, each with its manual
page: zantolix-find-duplicates (files with the same bytes),
zantolix-manifest (record a tree's checksums and verify them later),
zantolix-compare-trees (like diff -rq) and zantolix-compare (two files).")
set(CPACK_PACKAGE_CONTACT "zantolix maintainers <maintainers@users.noreply.c-seed-63b3cbb4.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${ZANTOLIX_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The commands run under regina; the library's own needs come from shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS regina-rexx)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack adds postinst and postrm scripts that call ldconfig for any library
# under /usr/lib; this one has no SONAME and lies in a directory the loader
# searches without its cache, so the package goes without them.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_without_ldconfig_scripts.cmake)
# CPack stages the package by installing the one component of this build
# (every install rule here names none), so that its install writes
# install_manifest_Unspecified.txt and leaves make install's
# install_manifest.txt, the one make uninstall reads, as it is.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
