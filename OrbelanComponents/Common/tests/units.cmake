plotara_test(NAME common_units_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnitsTest.cpp
  LIBS OrbelanCommon)
