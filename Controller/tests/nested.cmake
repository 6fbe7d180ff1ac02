plotara_test(NAME controller_scheme_port_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemePortTest.cpp
  LIBS Controller)
target_include_directories(controller_scheme_port_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/FlowCore/tests)

plotara_test(NAME controller_nested_scheme_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NestedSchemeTest.cpp
  LIBS Controller)
target_include_directories(controller_nested_scheme_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/FlowCore/tests)
