# Start-up of the headless host and of the Launcher against a bare Qt widget program (ratios in
# one run; see startup/StartupBench.cpp), and that program itself.
if(TARGET Launcher)
  add_executable(bare_qt_widget ${CMAKE_CURRENT_LIST_DIR}/startup/BareQtWidget.cpp)
  target_link_libraries(bare_qt_widget PRIVATE Qt6::Widgets)

  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup/StartupBench.cpp)
  target_link_libraries(startup_bench PRIVATE LauncherControl Threads::Threads)
  target_include_directories(startup_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
  target_compile_definitions(startup_bench PRIVATE PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(startup_bench Launcher plotara-host bare_qt_widget)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/startup/one_library.qms
    "${CMAKE_BINARY_DIR}/bench/one_library.qms" COPYONLY)
endif()
