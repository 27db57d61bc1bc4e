# Swath building: the builder element with the test print mode, the print
# controller's parts, colour layers, printheads, rotators and shinglers.
foreach(test test_swathbuilder test_swathparts test_colorlayer)
  cvn_add_gtest(${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/swath/${test}.cpp LIBS libcvnpa08hpec libcvntestpa08swath cvn_util)
endforeach()
