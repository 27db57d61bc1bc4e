# Benchmarks of the filter's hot paths: raster lines, the long-edge turn,
# the channel's writes. Included from this folder's CMakeLists.txt.
cvn_add_benchmark(bench_printfilter SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_printfilter.cpp LIBS cvn_filter_main)

# Whole jobs through the staged printfilter per queue and quality, on one
# thread and on all, beside the plain loop over the same dots; the
# simulated printer answers in process.
cvn_component_enabled(tools _tools_on)
if(_tools_on AND TARGET cvn_printersim)
  cvn_add_benchmark(bench_printjob SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_printjob.cpp
    LIBS cvn_printersim cvn_prndecode cvn_util ${CVN_CUPS_LIB})
  if(TARGET bench_printjob)
    target_include_directories(bench_printjob PRIVATE ${CMAKE_SOURCE_DIR}/bench/diz/core/engine)
    target_compile_definitions(bench_printjob PRIVATE CVN_BENCH_STAGE_DIR="${CVN_STAGE_DIR}")
    function(_cvn_printjob_parts)
      foreach(part printfilter libjobrunner libhostdev libdevproto libcvnpa08hpep libcvnpa08hpeh libcvnpc08hpep
                   libcvnpc08hpeh libcvnpd08hpec cvn_default_color_tables)
        if(TARGET ${part})
          add_dependencies(bench_printjob ${part})
        endif()
      endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _cvn_printjob_parts)
  endif()
endif()
