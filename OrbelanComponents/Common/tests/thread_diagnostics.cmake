plotara_test(NAME common_thread_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsTest.cpp
  LIBS OrbelanCommon)
