# The node contract: link points, the node base classes and a node library built for the tests.
add_library(flowcore_test_node MODULE ${CMAKE_CURRENT_LIST_DIR}/TestNodeLibrary.cpp)
target_link_libraries(flowcore_test_node PRIVATE FlowCore)
set_target_properties(flowcore_test_node PROPERTIES
  PREFIX "lib"
  LIBRARY_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}" BUILD_RPATH "${PLOTARA_BIN_DIR}")

plotara_test(NAME flowcore_node_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinkPointsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/NodeContractTest.cpp
  LIBS FlowCore ${CMAKE_DL_LIBS})
add_dependencies(flowcore_node_tests flowcore_test_node)
target_compile_definitions(flowcore_node_tests PRIVATE
  TEST_NODE_LIBRARY="$<TARGET_FILE:flowcore_test_node>")
