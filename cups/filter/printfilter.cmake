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

# The device interfaces and the property bases the filter exports.
if(NOT TARGET cvn_devprops)
  add_subdirectory(${CMAKE_SOURCE_DIR}/devcomm ${CMAKE_BINARY_DIR}/devcomm)
endif()
find_package(Threads REQUIRED)

# cvn_filter_main: everything of the program but main, for the tests.
add_library(cvn_filter_main STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/cupsioadapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/factories.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/procsig.cpp)
target_include_directories(cvn_filter_main PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(cvn_filter_main PUBLIC cvn_filter_io cvn_filter_records cvn_devprops cvn_slog Threads::Threads ${CMAKE_DL_LIBS})

# The deliverable. It exports the property interfaces (their constructors,
# destructors and type information) and the log client, which the device
# and job libraries bind to when it loads them.
add_executable(printfilter ${CMAKE_CURRENT_LIST_DIR}/src/main.cpp $<TARGET_OBJECTS:cvn_jobrecords>)
target_include_directories(printfilter PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(printfilter PRIVATE cvn_filter_main)
install(TARGETS printfilter RUNTIME DESTINATION bin)

# The queue description and the tree's links for CUPS.
add_subdirectory(${CMAKE_SOURCE_DIR}/cups/ppd ${CMAKE_BINARY_DIR}/cups/ppd)

# The simulated printer as a CUPS backend and the private cupsd: staged,
# never installed; the tests and the demo print through them.
if(NOT TARGET simbackend)
  add_subdirectory(${CMAKE_SOURCE_DIR}/testing/simbackend ${CMAKE_BINARY_DIR}/testing/simbackend)
endif()
if(NOT TARGET cvn_privatecupsd)
  add_subdirectory(${CMAKE_SOURCE_DIR}/testing/cupsd ${CMAKE_BINARY_DIR}/testing/cupsd)
endif()
