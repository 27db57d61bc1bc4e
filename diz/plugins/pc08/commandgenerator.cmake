# The command-generator code every hpep plug-in carries: the swath-setup
# operations that all families share, the generator element with its
# command sink, the Marrowen printer commands and their coders. It is
# compiled once for each family build that carries it, against that
# family's framework copy and core, so the family's compile definition
# reaches it.
#
#   include(${CMAKE_SOURCE_DIR}/diz/plugins/pc08/commandgenerator.cmake)
#   cvn_command_generator_library(<family> [LINK <targets>...])
#
# makes the static library cvn_cmdgen_<family> (position independent, hidden
# symbols, CVN_FAMILY_<FAMILY> defined for it and its users). LINK defaults
# to libcvn<family>flib and libcvn<family>hpec; a build without separate
# framework and core libraries (the one-library engine) names its own.
# Calling it again for the same family does nothing.
include_guard(GLOBAL)

function(cvn_command_generator_library family)
  cmake_parse_arguments(A "" "" "LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(sources
    ${dir}/src/pssgeneric.cpp
    ${dir}/src/sendcommand.cpp
    ${dir}/src/eprintcommandgenerator.cpp
    ${dir}/src/marrowenprintercommand.cpp
    ${dir}/src/marrowencommands.cpp
    ${dir}/src/marrowenswath.cpp
    ${dir}/src/marrowenraster.cpp
    ${dir}/src/swathcompress.cpp
    ${dir}/src/crdrecompress.cpp
    ${dir}/src/pcgfactory.cpp
  )
  set(target cvn_cmdgen_${family})
  if(TARGET ${target})
    return()
  endif()
  if(NOT A_LINK)
    set(A_LINK libcvn${family}flib libcvn${family}hpec)
  endif()
  string(TOUPPER ${family} FAMILY)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir}/include)
  target_compile_definitions(${target} PUBLIC CVN_FAMILY_${FAMILY})
  target_link_libraries(${target} PUBLIC ${A_LINK} PRIVATE cvn_util)
  # Each plug-in keeps its classes to itself: equal C++ names of another
  # family's plug-in must never interpose.
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
