# Deliveries per second of the packet queues and the processor, beside a thread hand-off limit.
add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp)
target_link_libraries(engine_bench PRIVATE Controller FlowCore benchmark::benchmark Threads::Threads)
target_include_directories(engine_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
