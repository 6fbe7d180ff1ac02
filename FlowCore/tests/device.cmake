plotara_test(NAME flowcore_devicenames_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceNamesTest.cpp
  LIBS FlowCore)
