add_executable(flowcore_folders_probe ${CMAKE_CURRENT_LIST_DIR}/FoldersProbe.cpp)
target_link_libraries(flowcore_folders_probe PRIVATE FlowCore)
set_target_properties(flowcore_folders_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")

plotara_test(NAME flowcore_folders_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommonLibTest.cpp
  LIBS FlowCore)
add_dependencies(flowcore_folders_tests flowcore_folders_probe)
target_compile_definitions(flowcore_folders_tests PRIVATE
  FOLDERS_PROBE="$<TARGET_FILE:flowcore_folders_probe>")

plotara_test(NAME flowcore_alphanumeric_oracle_tests LABELS oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlphanumericOracleTest.cpp
  LIBS FlowCore)
