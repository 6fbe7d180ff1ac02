# The markers' work of a sweep beside a paint of the same chart (release preset, offscreen).
if(TARGET DiagramKitView AND TARGET PlatformQt)
  add_executable(marker_update_bench ${CMAKE_CURRENT_LIST_DIR}/MarkerUpdateBench.cpp)
  target_link_libraries(marker_update_bench PRIVATE DiagramKitView DiagramKitCore PlatformQt
    Qt6::Widgets)
endif()
