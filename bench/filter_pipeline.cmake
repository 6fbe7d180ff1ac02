add_executable(filter_pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/FilterPipelineBench.cpp)
target_include_directories(filter_pipeline_bench PRIVATE
  "${CMAKE_SOURCE_DIR}/DiagramKit/core/tests")
target_link_libraries(filter_pipeline_bench PRIVATE FltQuantity DiagramKitCore benchmark::benchmark)
