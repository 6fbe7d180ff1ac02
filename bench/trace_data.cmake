# GetData of a 10001-point trace over the automation socket from another process, beside an echo
# of the same bytes over a Unix socket.
add_executable(trace_data_bench ${CMAKE_CURRENT_LIST_DIR}/TraceDataBench.cpp)
target_link_libraries(trace_data_bench PRIVATE DiagramKitCore PlatformAutomation benchmark::benchmark)
