# Runs one jobharness scenario and compares its trace with the expected one.
execute_process(COMMAND ${HARNESS} --engine ${ENGINE} --scenario ${SCENARIO}
  OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "jobharness exited with ${_rc}")
endif()
file(READ ${EXPECTED} _want)
if(NOT _out STREQUAL _want)
  message(FATAL_ERROR "trace differs from ${EXPECTED}:\n${_out}")
endif()
