# DIZSendBand throughput of the engine through its C interface.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/engine ${CMAKE_BINARY_DIR}/bench/diz/core/engine)
