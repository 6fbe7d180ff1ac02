plotara_test(NAME flowcore_devicenames_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceNamesTest.cpp
  LIBS FlowCore)

plotara_test(NAME flowcore_devcommand_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DevCommandTest.cpp
  LIBS FlowCore)

plotara_test(NAME flowcore_devcommand_oracle_tests LABELS oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DevCommandOracleTest.cpp
  LIBS FlowCore)

plotara_test(NAME flowcore_safesend_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SafeSendParameterTest.cpp
  LIBS FlowCore)
