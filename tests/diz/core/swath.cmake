# Swath building: the builder element with the test print mode, the print
# controller's parts, colour layers, printheads, rotators and shinglers.
foreach(test test_swathbuilder test_swathparts test_colorlayer)
  cvn_add_gtest(${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/swath/${test}.cpp LIBS libcvnpa08hpec libcvntestpa08swath cvn_util)
endforeach()
if(TARGET test_swathparts)
  target_compile_definitions(test_swathparts PRIVATE CVN_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/swath/data")
endif()

cvn_add_fuzz_target(fuzz_diz_core_swath_replay SOURCES ${CMAKE_CURRENT_LIST_DIR}/swath/fuzz_swath_replay.cpp
  LIBS libcvnpa08hpec libcvntestpa08swath cvn_util
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_diz_core_swath_replay)
if(TARGET fuzz_diz_core_swath_replay)
  target_compile_definitions(fuzz_diz_core_swath_replay PRIVATE DIZ_CORE_STAGE_DIR="${CVN_STAGE_DIR}")
endif()
