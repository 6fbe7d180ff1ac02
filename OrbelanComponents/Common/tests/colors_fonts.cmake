plotara_test(NAME common_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuiLibraryTest.cpp
  LIBS OrbelanCommon)
