# Lists a QTest executable's test functions (its -functions option) as CTest tests, one each.
# Inputs: EXE, PREFIX, OUT, ENVIRONMENT (a list of NAME=VALUE).
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${EXE} -functions
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} -functions failed (${result}):\n${listing}")
endif()

string(REPLACE ";" "\\;" environment "${ENVIRONMENT}")
set(script "")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listing}")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  string(APPEND script "add_test(${PREFIX}.${function} \"${EXE}\" ${function})\n")
  string(APPEND script "set_tests_properties(${PREFIX}.${function} PROPERTIES TIMEOUT 120 ENVIRONMENT \"${environment}\")\n")
endforeach()
file(WRITE ${OUT} "${script}")
