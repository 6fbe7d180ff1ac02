add_executable(trace_pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/TracePipelineBench.cpp)
target_include_directories(trace_pipeline_bench PRIVATE
  "${CMAKE_SOURCE_DIR}/DiagramKit/core/tests")
target_link_libraries(trace_pipeline_bench PRIVATE DiagramKitCore benchmark::benchmark)
