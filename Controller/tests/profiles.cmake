plotara_test(NAME controller_profile_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileFileTest.cpp
  LIBS Controller ZLIB::ZLIB)

plotara_test(NAME controller_root_scheme_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RootSchemeTest.cpp
  LIBS Controller)
