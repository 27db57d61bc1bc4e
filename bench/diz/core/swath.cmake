# Swath building: rotation and masking alone, and whole pages through the
# swath builder with the test print mode at 600 and 1,200 dpi.
cvn_add_benchmark(bench_diz_core_swath SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_swath.cpp
  LIBS libcvntestpa08swath)
if(TARGET bench_diz_core_swath)
  target_compile_definitions(bench_diz_core_swath PRIVATE DIZ_CORE_STAGE_DIR="${CVN_STAGE_DIR}")
endif()
