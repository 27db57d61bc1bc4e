# The engine object and the C interface, tested through dlopen.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/engine ${CMAKE_BINARY_DIR}/tests/diz/core/engine)
