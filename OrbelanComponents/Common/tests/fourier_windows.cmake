plotara_test(NAME common_fourier_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FourierTest.cpp
  LIBS OrbelanCommon)
