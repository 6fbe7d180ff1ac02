plotara_test(NAME common_help_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelpManagerTest.cpp
  LIBS OrbelanCommon)
