find_package(Qt6 COMPONENTS Test QUIET)
# The main window runs schemes, so the processor thread: the suite runs under ThreadSanitizer too.
plotara_test(NAME launcher_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontWarmUpTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LauncherTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainFormTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuProfileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PlotaraImplTest.cpp
  LIBS LauncherCore TSAN)
plotara_version_info(launcher_tests DESCRIPTION "Launcher tests")
add_dependencies(launcher_tests NodeDemoGenerator NodeDemoCounter NodeConst NodeTrigger NodeSubst)

# The Launcher started as a controlling program starts it (automation client threads, and the
# Launcher's own processor and automation threads).
plotara_test(NAME launcher_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LauncherProcessTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StartHygieneTest.cpp
  LIBS LauncherControl TSAN)
add_dependencies(launcher_process_tests Launcher)
target_compile_definitions(launcher_process_tests PRIVATE PLOTARA_LAUNCHER="$<TARGET_FILE:Launcher>")

# The installation digest and its thread.
plotara_test(NAME launcher_digest_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DigestTest.cpp
  LIBS LauncherCore TSAN)
