# Sweeps per second from bin/emulator through the VISA and device nodes, beside the same frames
# through libobvisa.so alone; --long-run: peak RSS over 10000 sweeps.
if(TARGET emulator)
  add_executable(device_sweep_bench ${CMAKE_CURRENT_LIST_DIR}/DeviceSweepBench.cpp
    "${CMAKE_SOURCE_DIR}/testsupport/NodeScheme.cpp")
  target_include_directories(device_sweep_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
  target_compile_definitions(device_sweep_bench PRIVATE PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    OBVISA_LIBRARY="$<TARGET_FILE:obvisa>" EMULATOR_PROGRAM="$<TARGET_FILE:emulator>")
  target_link_libraries(device_sweep_bench PRIVATE Controller FlowCore PlatformVisa PlatformInterpreter
    benchmark::benchmark Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(device_sweep_bench obvisa emulator emulator_models NodeVISA NodeDevice)
endif()
