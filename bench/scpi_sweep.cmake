# Rounds of INIT;*OPC?;CALC:DATA? through bin/libObScpiSNA64.so and its Launcher on K4T against
# the emulator, beside the same sweeps and reads of an automation client of this program.
if(TARGET emulator AND TARGET Launcher)
  add_executable(scpi_sweep_bench ${CMAKE_CURRENT_LIST_DIR}/ScpiSweepBench.cpp)
  target_include_directories(scpi_sweep_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include"
                                                      "${CMAKE_SOURCE_DIR}/Platform/visa/include")
  target_compile_definitions(scpi_sweep_bench PRIVATE OBVISA_LIBRARY="$<TARGET_FILE:obvisa>"
    EMULATOR_PROGRAM="$<TARGET_FILE:emulator>")
  target_link_libraries(scpi_sweep_bench PRIVATE ObScpiSNA64 LauncherControl DiagramKitCore PlatformAutomation
    benchmark::benchmark Threads::Threads)
  add_dependencies(scpi_sweep_bench obvisa emulator emulator_models Launcher k4t_scheme)
endif()
