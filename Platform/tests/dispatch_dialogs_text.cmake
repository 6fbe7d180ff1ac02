plotara_test(NAME platform_tests TSAN
  SOURCES DispatcherSuite.cpp HeadlessDispatcherTest.cpp DialogsTest.cpp TextTest.cpp TranslateTest.cpp FilesTest.cpp
  LIBS Platform Intl::Intl)

if(Qt6_FOUND)
  plotara_test(NAME platform_qt_tests
    SOURCES DispatcherSuite.cpp QtDispatcherTest.cpp QtFileDialogTest.cpp
    LIBS PlatformQt)
  plotara_test(NAME platform_qt_startup_tests
    SOURCES QtStartupTest.cpp
    LIBS PlatformQt)
endif()
