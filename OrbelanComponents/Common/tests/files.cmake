plotara_test(NAME common_files_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GostHashTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MatrixFileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TouchstoneTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DetectorCharTest.cpp
  LIBS OrbelanCommon)
# Checks against outside programs: rhash, GnuTLS, numpy and scikit-rf.
plotara_test(NAME common_files_oracle_tests LABELS oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GostOracleTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FilesOracleTest.cpp
  LIBS OrbelanCommon)
