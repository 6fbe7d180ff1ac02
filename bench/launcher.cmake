# Start-up of the Launcher (process start to main window shown, demo scheme running) beside the
# headless host's run of the same scheme.
if(TARGET Launcher)
  add_executable(launcher_bench ${CMAKE_CURRENT_LIST_DIR}/LauncherBench.cpp)
  target_link_libraries(launcher_bench PRIVATE LauncherControl benchmark::benchmark Threads::Threads)
  target_include_directories(launcher_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
  target_compile_definitions(launcher_bench PRIVATE
    PLOTARA_LAUNCHER="$<TARGET_FILE:Launcher>" PLOTARA_HOST="$<TARGET_FILE:plotara-host>"
    PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(launcher_bench Launcher plotara-host)

  # A property get of the application object from another process, beside a raw socket echo.
  add_executable(plotara_call_bench ${CMAKE_CURRENT_LIST_DIR}/PlotaraCallBench.cpp)
  target_link_libraries(plotara_call_bench PRIVATE LauncherControl benchmark::benchmark Threads::Threads)
  target_include_directories(plotara_call_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
  target_compile_definitions(plotara_call_bench PRIVATE
    PLOTARA_LAUNCHER="$<TARGET_FILE:Launcher>" PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(plotara_call_bench Launcher)
endif()

# The installation digest over a generated 200 MB tree, beside rhash's GOST R 34.11-94 over the
# same files.
if(TARGET LauncherCore)
  add_executable(digest_bench ${CMAKE_CURRENT_LIST_DIR}/DigestBench.cpp)
  target_link_libraries(digest_bench PRIVATE LauncherCore benchmark::benchmark Threads::Threads)
  target_include_directories(digest_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
endif()
