# make uninstall: removes what make install put down, as listed in its
# manifest, and the folders it created; then refreshes the loader's cache
# when run as root.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DPREFIX=${CMAKE_INSTALL_PREFIX}
          -DNEW_FOLDERS_FILE=${CMAKE_BINARY_DIR}/install_new_folders.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall_manifest.cmake
  COMMENT "Removing the installed files")
