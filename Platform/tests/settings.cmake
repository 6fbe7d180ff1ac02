plotara_test(NAME platform_settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp
  LIBS Platform)
