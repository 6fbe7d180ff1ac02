add_executable(automation_bench "${CMAKE_CURRENT_LIST_DIR}/AutomationBench.cpp")
target_link_libraries(automation_bench PRIVATE PlatformAutomation benchmark::benchmark)
