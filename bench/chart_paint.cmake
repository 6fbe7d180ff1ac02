if(TARGET DiagramKitChart)
  add_executable(chart_paint_bench ${CMAKE_CURRENT_LIST_DIR}/ChartPaintBench.cpp)
  target_link_libraries(chart_paint_bench PRIVATE DiagramKitChart benchmark::benchmark)
endif()
