# Benchmarks of the filter's hot paths: raster lines, the long-edge turn,
# the channel's writes. Included from this folder's CMakeLists.txt.
cvn_add_benchmark(bench_printfilter SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_printfilter.cpp LIBS cvn_filter_main)
