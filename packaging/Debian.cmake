# What the Debian package carries beside the program (install component "deb"): the
# machine-readable copyright file, the changelog made from CHANGELOG.md, the README, the manual
# pages and the AppStream metadata. The changelog, the README and the manual pages are compressed
# at build time as policy asks: gzip -9, without name or time stamp, so the package is reproducible.

find_program(VELMORA_GZIP gzip REQUIRED)
set(debian_out ${PROJECT_BINARY_DIR}/packaging/debian)
set(debian_files ${debian_out}/changelog.gz ${debian_out}/README.md.gz)

add_custom_command(
  OUTPUT ${debian_out}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_out}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/debian/make-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CPACK_PACKAGE_NAME}
          ${PROJECT_VERSION} ${CPACK_PACKAGE_CONTACT} ${debian_out}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/make-changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  COMMENT "Debian changelog from CHANGELOG.md"
  VERBATIM)

# compressed_copy(SOURCE OUTPUT.gz)
function(compressed_copy source output)
  get_filename_component(plain ${output} NAME_WLE)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${plain}
    COMMAND ${VELMORA_GZIP} -9nf ${folder}/${plain}
    DEPENDS ${source}
    VERBATIM)
endfunction()

compressed_copy(${PROJECT_SOURCE_DIR}/README.md ${debian_out}/README.md.gz)
foreach(page velmora.1 velmora-register.1)
  compressed_copy(${CMAKE_CURRENT_LIST_DIR}/man/${page} ${debian_out}/man/${page}.gz)
  list(APPEND debian_files ${debian_out}/man/${page}.gz)
endforeach()
add_custom_target(velmora_debian_files ALL DEPENDS ${debian_files})

set(doc share/doc/${CPACK_PACKAGE_NAME})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${debian_out}/changelog.gz ${debian_out}/README.md.gz
        DESTINATION ${doc} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${debian_out}/man/velmora.1.gz ${debian_out}/man/velmora-register.1.gz
        DESTINATION share/man/man1 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/dev.velmora.Velmora.metainfo.xml
        DESTINATION share/metainfo COMPONENT deb EXCLUDE_FROM_ALL)
