# Tests of the filter's job records, printing options and the filter
# program. Included from this folder's CMakeLists.txt.
cvn_add_gtest(test_filter_records
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cupsjobsettings.cpp ${CMAKE_CURRENT_LIST_DIR}/test_cupsprintingoptions.cpp
  LIBS cvn_filter_records)

cvn_add_fuzz_target(fuzz_raster_job SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_raster_job.cpp LIBS cvn_filter_records
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_raster_job)

# The filter over its own pieces: the channel adapter with a stand-in CUPS
# layer, the loaders and the signal listener.
cvn_add_gtest(test_filter_program
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cupsioadapter.cpp ${CMAKE_CURRENT_LIST_DIR}/test_printfilter.cpp
  LIBS cvn_filter_main cvn_printersim)
if(TARGET test_filter_program)
  if(NOT TARGET cvn_pestub)
    add_subdirectory(${CMAKE_SOURCE_DIR}/testing/pe-stub ${CMAKE_BINARY_DIR}/testing/pe-stub)
  endif()
  if(NOT TARGET simbackend)
    add_subdirectory(${CMAKE_SOURCE_DIR}/testing/simbackend ${CMAKE_BINARY_DIR}/testing/simbackend)
  endif()
  add_dependencies(test_filter_program printfilter libhostdev libdevproto cvn_pestub simbackend)
  target_compile_definitions(test_filter_program PRIVATE
    CVN_PESTUB="$<TARGET_FILE:cvn_pestub>" CVN_PRINTFILTER="$<TARGET_FILE:printfilter>"
    CVN_SIMBACKEND="$<TARGET_FILE:simbackend>")
endif()

# The staged filter with the real job engine and the pc08 engine against
# the simulated printer: jobs that end before they print.
cvn_add_gtest(test_filter_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_printfilter_engine.cpp
  LIBS cvn_printersim ${CVN_CUPSIMAGE_LIB} ${CVN_CUPS_LIB})
if(TARGET test_filter_engine)
  add_dependencies(test_filter_engine printfilter libhostdev libdevproto libjobrunner libcvnpc08flib libcvnpc08hpec
    libcvnpc08hpeh libcvnpc08hpep cvn_default_color_tables)
  target_compile_definitions(test_filter_engine PRIVATE
    CVN_PRINTERSIM_SCENARIOS="${CMAKE_SOURCE_DIR}/testing/printersim/scenarios")
endif()

cvn_add_fuzz_target(fuzz_cups_network_read SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_cups_network_read.cpp
  LIBS cvn_filter_main CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_cups_network_read)

# Documents printed through a real, private cupsd to the simulated printer:
# CUPS's own filters, printfilter, the job engine and the pc08 and pa08
# engines, the cvnsim backend; the payload read back by prndecode.
if(NOT TARGET cvn_privatecupsd)
  add_subdirectory(${CMAKE_SOURCE_DIR}/testing/cupsd ${CMAKE_BINARY_DIR}/testing/cupsd)
endif()
cvn_add_gtest(test_filter_cupsd
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_printfilter_cupsd.cpp
  LIBS cvn_privatecupsd ${CVN_CUPSIMAGE_LIB} ${CVN_CUPS_LIB} COST 120)
if(TARGET test_filter_cupsd)
  add_dependencies(test_filter_cupsd printfilter libhostdev libdevproto libjobrunner simbackend prndecode
    libcvnpc08flib libcvnpc08hpec libcvnpc08hpeh libcvnpc08hpep libcvnpa08flib libcvnpa08hpec libcvnpa08hpeh
    libcvnpa08hpep cvn_default_color_tables)
  target_compile_definitions(test_filter_cupsd PRIVATE CVN_SIMBACKEND="$<TARGET_FILE:simbackend>"
    CVN_PRINTER_SCENARIOS="${CMAKE_SOURCE_DIR}/testing/printersim/scenarios")
endif()
