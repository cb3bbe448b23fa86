# What the Windows build packages: the zip (component "zip": velmora/velmora.exe with the licence
# and the README, to unpack in the SDK root by hand) and an installer made from the same files with
# NSIS (packaging/windows/velmora.nsi), built with the program as
# packages/velmora-<version>-windows-x64-setup.exe.

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION velmora RENAME LICENSE.txt COMPONENT zip EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION velmora COMPONENT zip EXCLUDE_FROM_ALL)

option(VELMORA_BUILD_INSTALLER "Build the Windows installer (needs makensis, Debian package nsis)" ON)
if(NOT VELMORA_BUILD_INSTALLER OR NOT TARGET velmora)
  return()
endif()
find_program(VELMORA_MAKENSIS makensis)
if(NOT VELMORA_MAKENSIS)
  message(FATAL_ERROR "makensis not found: install NSIS (Debian package nsis) or configure with "
                      "-DVELMORA_BUILD_INSTALLER=OFF")
endif()

# The zip's files, stripped, are what the installer carries.
set(staging ${PROJECT_BINARY_DIR}/packaging/installer)
set(nsi ${CMAKE_CURRENT_LIST_DIR}/windows/velmora.nsi)
set(icon ${PROJECT_SOURCE_DIR}/app/velmora.ico)
set(VELMORA_INSTALLER ${CPACK_PACKAGE_DIRECTORY}/velmora-${PROJECT_VERSION}-windows-x64-setup.exe)
add_custom_command(
  OUTPUT ${VELMORA_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CPACK_PACKAGE_DIRECTORY}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --component zip --prefix ${staging} --strip
  COMMAND ${VELMORA_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION} -DSTAGING=${staging}/velmora -DICON=${icon}
          -DOUTFILE=${VELMORA_INSTALLER} ${nsi}
  DEPENDS velmora ${nsi} ${icon} ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Windows installer"
  VERBATIM)
add_custom_target(velmora_installer ALL DEPENDS ${VELMORA_INSTALLER})
