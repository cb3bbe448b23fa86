# Read by cpack for each generator: which install component makes its package.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL deb)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL zip)
  set(CPACK_PACKAGE_FILE_NAME "velmora-${CPACK_PACKAGE_VERSION}-windows-x64")
  # The archive holds velmora/velmora.exe, to unpack in the SDK root.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
