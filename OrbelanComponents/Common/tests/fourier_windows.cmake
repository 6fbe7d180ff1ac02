plotara_test(NAME common_fourier_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FourierTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WeightWindowTest.cpp
  LIBS OrbelanCommon)
plotara_test(NAME common_fourier_oracle LABELS oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FourierOracleTest.cpp
  LIBS OrbelanCommon)
