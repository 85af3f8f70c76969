# Run at install time with FOLDERS, a list of folders below the prefix that
# the install writes to: appends to NEW_FOLDERS_FILE each folder on their
# way from the prefix that does not exist yet, so that make uninstall can
# remove what the install created and nothing else. A staged install (any
# DESTDIR, which is also how CPack stages the package) is left alone:
# uninstall concerns real installs only.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
foreach(folder IN LISTS FOLDERS)
  set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
  while(NOT EXISTS "${path}" AND NOT path STREQUAL "${CMAKE_INSTALL_PREFIX}")
    file(APPEND "${NEW_FOLDERS_FILE}" "${path}\n")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
