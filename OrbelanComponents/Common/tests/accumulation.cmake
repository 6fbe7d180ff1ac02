plotara_test(NAME common_accumulation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AccumulationTest.cpp
  LIBS OrbelanCommon)
