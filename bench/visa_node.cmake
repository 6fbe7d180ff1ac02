# OB_RUN exchanges of a 1601-point reply through the VISA node in a scheme, beside the same
# exchange through libobvisa.so alone and the worker's 1 ms cycle.
add_executable(visa_node_bench ${CMAKE_CURRENT_LIST_DIR}/VisaNodeBench.cpp
  "${CMAKE_SOURCE_DIR}/testsupport/NodeScheme.cpp")
target_include_directories(visa_node_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
target_compile_definitions(visa_node_bench PRIVATE PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}"
  OBVISA_LIBRARY="$<TARGET_FILE:obvisa>")
target_link_libraries(visa_node_bench PRIVATE Controller FlowCore PlatformVisa benchmark::benchmark
  Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(visa_node_bench obvisa NodeVISA)
