plotara_test(NAME flowcore_interpolation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InterpolationTest.cpp
  LIBS FlowCore)

plotara_test(NAME flowcore_interpolation_oracle_tests LABELS oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InterpolationOracleTest.cpp
  LIBS FlowCore)
