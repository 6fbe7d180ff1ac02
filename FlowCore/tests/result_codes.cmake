plotara_test(NAME flowcore_result_code_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ErrorCodesTest.cpp
  LIBS FlowCore)
