# CALC:DATA? of a 10001-point memory trace and CALC:PAR:SEL? through bin/libObScpiSNA64.so and its
# Launcher on K4T, beside the same automation calls from a client of this program and a socket echo.
if(TARGET emulator AND TARGET Launcher)
  add_executable(scpi_trace_bench ${CMAKE_CURRENT_LIST_DIR}/ScpiTraceBench.cpp)
  target_include_directories(scpi_trace_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include"
                                                      "${CMAKE_SOURCE_DIR}/Platform/visa/include")
  target_compile_definitions(scpi_trace_bench PRIVATE OBVISA_LIBRARY="$<TARGET_FILE:obvisa>"
    EMULATOR_PROGRAM="$<TARGET_FILE:emulator>")
  target_link_libraries(scpi_trace_bench PRIVATE ObScpiSNA64 LauncherControl DiagramKitCore PlatformAutomation
    benchmark::benchmark Threads::Threads)
  add_dependencies(scpi_trace_bench obvisa emulator emulator_models Launcher k4t_scheme)
endif()
