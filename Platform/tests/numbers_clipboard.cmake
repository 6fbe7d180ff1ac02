plotara_test(NAME platform_numbers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NumbersTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ClipboardTest.cpp
  LIBS Platform)

if(Qt6_FOUND)
  plotara_test(NAME platform_qt_clipboard_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/QtClipboardTest.cpp
    LIBS PlatformQt Qt6::Gui)
endif()
