plotara_test(NAME common_utilities_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UtilitiesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StatisticsTest.cpp
  LIBS OrbelanCommon)

plotara_test(NAME common_msgbox_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageBoxAsyncTest.cpp
  LIBS OrbelanCommon)
