# Tests of the filter's job records, printing options and the filter
# program. Included from this folder's CMakeLists.txt.
cvn_add_gtest(test_filter_records
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cupsjobsettings.cpp ${CMAKE_CURRENT_LIST_DIR}/test_cupsprintingoptions.cpp
  LIBS cvn_filter_records)

cvn_add_fuzz_target(fuzz_raster_job SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_raster_job.cpp LIBS cvn_filter_records
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_raster_job)
