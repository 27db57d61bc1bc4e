# The generic mechanics bases every halftoning and mechanics build carries:
# the printhead bases ColorPrinthead and MonoPrinthead (with the geometry
# mixin), the dot-management seam DmBase and its element EDotManagement, and
# the raster-filter seam. One source, compiled for each family build that
# needs it, against that build's framework copy and core.
#
#   include(${CMAKE_SOURCE_DIR}/diz/plugins/pb08/mechanicsbases.cmake)
#   cvn_mechanics_bases(<family> [LINK <targets>...])
#
# makes the object library cvn_mechbases_<family> (position independent,
# hidden symbols); link it PRIVATE into the library that ships it. LINK
# defaults to libcvn<family>flib and libcvn<family>hpec; a build without
# separate framework and core libraries (the one-library engine) names its
# own. Calling it again for the same family does nothing.
include_guard(GLOBAL)

function(cvn_mechanics_bases family)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(target cvn_mechbases_${family})
  if(TARGET ${target})
    return()
  endif()
  if(NOT A_LINK)
    set(A_LINK libcvn${family}flib libcvn${family}hpec)
  endif()
  add_library(${target} OBJECT
    ${dir}/src/mech/colorprinthead.cpp
    ${dir}/src/mech/monoprinthead.cpp
    ${dir}/src/mech/edotmanagement.cpp
    ${dir}/src/mech/seams.cpp
  )
  target_include_directories(${target} PUBLIC ${dir}/include)
  target_link_libraries(${target} PUBLIC ${A_LINK})
  # Each plug-in keeps its classes to itself: equal C++ names of another
  # family's plug-in must never interpose.
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
