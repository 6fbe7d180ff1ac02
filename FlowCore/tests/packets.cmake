plotara_test(NAME flowcore_object_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ObjectTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PacketTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PacketXmlTest.cpp
  LIBS FlowCore)

# A library loaded at run time like a node plug-in (hidden visibility, linked with FlowCore).
add_library(flowcore_test_packet_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/plugin/PacketPlugin.cpp)
target_link_libraries(flowcore_test_packet_plugin PRIVATE FlowCore)
set_target_properties(flowcore_test_packet_plugin PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}" BUILD_RPATH "${PLOTARA_BIN_DIR}")

plotara_test(NAME flowcore_plugin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PluginTest.cpp
  LIBS FlowCore ${CMAKE_DL_LIBS})
add_dependencies(flowcore_plugin_tests flowcore_test_packet_plugin)
target_compile_definitions(flowcore_plugin_tests PRIVATE
  PACKET_PLUGIN_PATH="$<TARGET_FILE:flowcore_test_packet_plugin>")
