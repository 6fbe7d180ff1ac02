# Numbered ports of a node registered and found again, for counts up to the bound.
add_executable(node_ports_bench ${CMAKE_CURRENT_LIST_DIR}/NodePortsBench.cpp)
target_link_libraries(node_ports_bench PRIVATE NodeKit FlowCore benchmark::benchmark)
