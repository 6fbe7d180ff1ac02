plotara_test(NAME flowcore_coredebug_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CoreDebugTest.cpp
  LIBS FlowCore)
