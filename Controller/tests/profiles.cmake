plotara_test(NAME controller_profile_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileFileTest.cpp
  LIBS Controller ZLIB::ZLIB)
target_include_directories(controller_profile_file_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/FlowCore/tests)
