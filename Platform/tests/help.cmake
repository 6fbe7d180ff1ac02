plotara_test(NAME platform_help_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelpTest.cpp
  LIBS Platform)
