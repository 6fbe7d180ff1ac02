plotara_test(NAME controller_scheme_port_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemePortTest.cpp
  LIBS Controller)

plotara_test(NAME controller_nested_scheme_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NestedSchemeTest.cpp
  LIBS Controller)
