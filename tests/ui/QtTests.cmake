# velmora_add_qtest(NAME SOURCES ... [LIBS ...] [ENVIRONMENT ...]): one QTest executable whose test
# functions CTest runs one by one, each in a fresh process (the application object and its ended
# state are per process), on Qt's offscreen platform unless ENVIRONMENT says otherwise.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)

set(VELMORA_QTEST_DISCOVERY ${CMAKE_CURRENT_LIST_DIR}/QtTestDiscovery.cmake)

function(velmora_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::Widgets velmora_warnings ${ARG_LIBS})

  set(environment QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT})
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${name}_functions.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "EXE=$<TARGET_FILE:${name}>" -D "PREFIX=${name}" -D "OUT=${listed}"
            -D "ENVIRONMENT=${environment}" -P ${VELMORA_QTEST_DISCOVERY}
    VERBATIM)
  # CTest reads the list the last build wrote; before the first build it says so.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
