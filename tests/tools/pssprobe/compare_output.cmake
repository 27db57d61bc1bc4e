# Runs TOOL with ARGS (a ;-list) and compares its standard output with the
# file EXPECTED.
execute_process(COMMAND ${TOOL} ${ARGS} OUTPUT_VARIABLE actual RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} ${ARGS} exited with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "output of ${TOOL} ${ARGS} differs from ${EXPECTED}:\n${actual}")
endif()
