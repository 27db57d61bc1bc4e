# The filter's job records over CUPS: the raster reader and its page data,
# the printing options over the queue's PPD, and the thin layers over the
# CUPS calls they make. Included from this folder's CMakeLists.txt.

if(NOT TARGET cvn_jobrecords)
  add_subdirectory(${CMAKE_SOURCE_DIR}/jobengine ${CMAKE_BINARY_DIR}/jobengine)
endif()
find_library(CVN_CUPS_LIB cups REQUIRED)
find_library(CVN_CUPSIMAGE_LIB cupsimage REQUIRED)

# cvn_filter_records: CUPSJobSettings, CUPSPageData, CUPSApiWrapper,
# CupsPPDUtils, CUPSPrintingOptions. The job records' base classes come
# from cvn_jobrecords, which the program that links this also links.
add_library(cvn_filter_records STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/cupsapiwrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cupsjobsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cupspagedata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cupsppdutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cupsprintingoptions.cpp)
target_include_directories(cvn_filter_records PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(cvn_filter_records PUBLIC cvn_jobrecords cvn_slog ${CVN_CUPSIMAGE_LIB} ${CVN_CUPS_LIB})
