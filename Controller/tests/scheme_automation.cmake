# The scheme automation object, in process and from a second process.
add_executable(scheme_automation_server SchemeAutomationServer.cpp)
target_link_libraries(scheme_automation_server PRIVATE Controller automation_test_objects)
set_target_properties(scheme_automation_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")

plotara_test(NAME controller_automation_tests TSAN
  SOURCES SchemeAutomationTest.cpp SchemeAutomationProcessTest.cpp
  LIBS Controller automation_test_objects)
target_compile_definitions(controller_automation_tests PRIVATE
  SCHEME_AUTOMATION_SERVER="$<TARGET_FILE:scheme_automation_server>")
add_dependencies(controller_automation_tests scheme_automation_server)

plotara_test(NAME controller_scheme_automation_tests TSAN
  SOURCES SchemeManagerAutomationTest.cpp
  LIBS Controller automation_test_objects ZLIB::ZLIB)
