# Runs TOOL --list DOC OUT, compares its standard output with the file LIST
# (the shared comparison of the tool tests) and the bytes of OUT with the hex
# text of HEX.
set(ARGS --list ${DOC} ${OUT})
set(EXPECTED ${LIST})
include(${CMAKE_CURRENT_LIST_DIR}/../pssprobe/compare_output.cmake)
file(READ ${OUT} bytes HEX)
string(TOUPPER "${bytes}" bytes)
file(READ ${HEX} expectedHex)
string(REGEX REPLACE "[ \n]" "" expectedHex "${expectedHex}")
if(NOT bytes STREQUAL expectedHex)
  message(FATAL_ERROR "${OUT} differs from ${HEX}:\n${bytes}")
endif()
