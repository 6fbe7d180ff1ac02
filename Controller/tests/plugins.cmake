# Plug-in libraries, the catalogue of node classes, and the version data of modules.
set(_test_plugin_dir "${PLOTARA_TEST_BIN_DIR}/TestPlugins")

foreach(_node Generator Counter)
  plotara_node_plugin(NAME Test${_node}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins/Test${_node}Plugin.cpp ${CMAKE_CURRENT_LIST_DIR}/TestNodes.cpp
    DESCRIPTION "Test ${_node} node"
    OUTPUT_DIR "${_test_plugin_dir}")
  target_include_directories(Test${_node} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endforeach()
plotara_node_plugin(NAME NullNode SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins/NullNodePlugin.cpp
  DESCRIPTION "Null node" OUTPUT_DIR "${_test_plugin_dir}")

# Without a class name and without version data of its own (the controller it links has some).
add_library(NoPluginName MODULE ${CMAKE_CURRENT_LIST_DIR}/plugins/NoPluginName.cpp)
target_link_libraries(NoPluginName PRIVATE FlowCore Controller)
set_target_properties(NoPluginName PROPERTIES PREFIX "lib"
  LIBRARY_OUTPUT_DIRECTORY "${_test_plugin_dir}" BUILD_RPATH "${PLOTARA_BIN_DIR}")

# Version data of another language block only.
add_library(OtherLanguage MODULE ${CMAKE_CURRENT_LIST_DIR}/plugins/OtherLanguage.cpp)
set_target_properties(OtherLanguage PROPERTIES PREFIX "lib"
  LIBRARY_OUTPUT_DIRECTORY "${_test_plugin_dir}")
plotara_version_info(OtherLanguage DESCRIPTION "Other language" BLOCK "040904B0")

# Libraries that crash, abort, end the process, throw or never return while they are probed, and one that
# notes each load (see plugins/FaultyPlugin.cpp).
set(_probe_plugins)
set(_fault 0)
foreach(_name ProbeWitness ProbeTrap ProbeAbort ProbeExit ProbeThrow ProbeHang)
  plotara_node_plugin(NAME ${_name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins/FaultyPlugin.cpp
    DESCRIPTION "Probe test library" OUTPUT_DIR "${_test_plugin_dir}")
  target_compile_definitions(${_name} PRIVATE FAULT=${_fault})
  list(APPEND _probe_plugins ${_name})
  math(EXPR _fault "${_fault} + 1")
endforeach()

plotara_test(NAME controller_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginLibraryTest.cpp
  LIBS Controller ZLIB::ZLIB ${CMAKE_DL_LIBS})
plotara_version_info(controller_plugin_tests DESCRIPTION "Plug-in library tests"
  FILE_VERSION "2.5.1" COPYRIGHT "(c) Тест" PRODUCT_NAME "Plotara tests" PRODUCT_VERSION "2.5")
add_dependencies(controller_plugin_tests TestGenerator TestCounter NullNode NoPluginName OtherLanguage
  ${_probe_plugins})
target_compile_definitions(controller_plugin_tests PRIVATE
  TEST_GENERATOR_LIBRARY="$<TARGET_FILE:TestGenerator>"
  TEST_COUNTER_LIBRARY="$<TARGET_FILE:TestCounter>"
  NULL_NODE_LIBRARY="$<TARGET_FILE:NullNode>"
  NO_PLUGIN_NAME_LIBRARY="$<TARGET_FILE:NoPluginName>"
  OTHER_LANGUAGE_LIBRARY="$<TARGET_FILE:OtherLanguage>"
  PROBE_WITNESS_LIBRARY="$<TARGET_FILE:ProbeWitness>"
  PROBE_TRAP_LIBRARY="$<TARGET_FILE:ProbeTrap>"
  PROBE_ABORT_LIBRARY="$<TARGET_FILE:ProbeAbort>"
  PROBE_EXIT_LIBRARY="$<TARGET_FILE:ProbeExit>"
  PROBE_THROW_LIBRARY="$<TARGET_FILE:ProbeThrow>"
  PROBE_HANG_LIBRARY="$<TARGET_FILE:ProbeHang>"
  CONTROLLER_LIBRARY="$<TARGET_FILE:Controller>")
