# Makes a stream with PCGRUN from DOC, decodes it with PRNDECODE into
# OUT/images and expects it consistent with one image per segment and
# plane; then expects the document file itself, read as a stream, to stop
# the decoder with status 1.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PCGRUN} ${DOC} ${OUT}/doc.prn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pcgrun answered ${rc}")
endif()
execute_process(COMMAND ${PRNDECODE} ${OUT}/doc.prn --out ${OUT}/images RESULT_VARIABLE rc OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR NOT listing MATCHES "2 swaths, 1 raster pages: consistent\n$")
  message(FATAL_ERROR "prndecode answered ${rc}:\n${listing}${errors}")
endif()
foreach(image swath0001-c1 swath0001-c2 swath0001-c3 swath0002-c0 page01-plane0 page01-plane1 page01-plane2
              page01-plane3)
  if(NOT EXISTS ${OUT}/images/${image}.pbm)
    message(FATAL_ERROR "no ${image}.pbm:\n${listing}")
  endif()
endforeach()
# The preview: one RGB image of the swaths and the raster page, not white.
execute_process(COMMAND ${PRNDECODE} ${OUT}/doc.prn --preview ${OUT}/preview.ppm RESULT_VARIABLE rc OUTPUT_QUIET
                ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT}/preview.ppm)
  message(FATAL_ERROR "prndecode --preview answered ${rc}: ${errors}")
endif()
file(READ ${OUT}/preview.ppm header LIMIT 32)
string(REGEX MATCH "^P6\n([0-9]+) ([0-9]+)\n255\n" header_line "${header}")
if(NOT header_line)
  message(FATAL_ERROR "the preview is no PPM: ${header}")
endif()
string(LENGTH "${header_line}" header_size)
file(READ ${OUT}/preview.ppm pixels HEX OFFSET ${header_size})
string(REPLACE "f" "" ink "${pixels}")
string(LENGTH "${pixels}" pixel_digits)
math(EXPR expected "${CMAKE_MATCH_1} * ${CMAKE_MATCH_2} * 6")
if(NOT pixel_digits EQUAL expected OR ink STREQUAL "")
  message(FATAL_ERROR "the preview holds ${pixel_digits} hex digits of ${expected}, inked: '${ink}' is empty")
endif()
execute_process(COMMAND ${PRNDECODE} ${DOC} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT rc EQUAL 1 OR NOT errors MATCHES "offset 0: byte 0x41 where a command starts")
  message(FATAL_ERROR "prndecode on a text file answered ${rc}: ${errors}")
endif()
