plotara_test(NAME common_xml_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlDomTest.cpp ${CMAKE_CURRENT_LIST_DIR}/XMLLibraryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/XMLDocumentTest.cpp
  LIBS OrbelanCommon)
plotara_test(NAME common_xml_oracle_tests LABELS oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlOracleTest.cpp
  LIBS OrbelanCommon)
