# Sweeps per second from bin/emulator through the VISA, device and diagram nodes to a shown chart,
# beside the same sweeps through the VISA and device nodes to a counting sink, in one scheme.
if(TARGET emulator AND TARGET NodeDiagram)
  add_executable(display_sweep_bench ${CMAKE_CURRENT_LIST_DIR}/DisplaySweepBench.cpp
    "${CMAKE_SOURCE_DIR}/testsupport/NodeScheme.cpp")
  target_include_directories(display_sweep_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include"
    "${CMAKE_SOURCE_DIR}/diagram_plugins/SheetSParams/tests")
  target_compile_definitions(display_sweep_bench PRIVATE PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    OBVISA_LIBRARY="$<TARGET_FILE:obvisa>" EMULATOR_PROGRAM="$<TARGET_FILE:emulator>")
  target_link_libraries(display_sweep_bench PRIVATE Controller FlowCore FlowCoreGui PlatformInterpreter
    PlatformQt DiagramKitCore DiagramKitView OrbelanComponents SheetSParams FltTimeDomain FltSmoothing
    FltLimitLines FltStat Qt6::Widgets Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(display_sweep_bench obvisa emulator emulator_models NodeVISA NodeDevice NodeDiagram
    SheetSParams FltSParams plotara-plugin-probe)
endif()
