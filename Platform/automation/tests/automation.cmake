# Test objects shared by the suites and the test server.
add_library(automation_test_objects STATIC TestObjects.cpp)
target_link_libraries(automation_test_objects PUBLIC PlatformAutomation)
# Suites of other modules use the test objects too (TestObjects.h).
target_include_directories(automation_test_objects PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")

# The server program the out-of-process suite starts; built for tests only.
add_executable(automation_test_server AutomationTestServer.cpp)
target_link_libraries(automation_test_server PRIVATE automation_test_objects)
set_target_properties(automation_test_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")

# A library the remote suite loads and unloads; built as a node library is, so that unloading
# really takes it out of the process.
add_library(automation_test_module MODULE TestModule.cpp)
target_link_libraries(automation_test_module PRIVATE PlatformAutomation)
if(PLOTARA_HAVE_NO_GNU_UNIQUE)
  target_compile_options(automation_test_module PRIVATE -fno-gnu-unique)
endif()
set_target_properties(automation_test_module PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")

plotara_test(NAME automation_tests TSAN
  SOURCES AutomationObjectTest.cpp AutomationWireTest.cpp AutomationRemoteTest.cpp AutomationProcessTest.cpp
    AutomationRegistryFileTest.cpp
  LIBS automation_test_objects PlatformAutomation)
target_compile_definitions(automation_tests PRIVATE
  AUTOMATION_TEST_SERVER="$<TARGET_FILE:automation_test_server>"
  AUTOMATION_TEST_MODULE="$<TARGET_FILE:automation_test_module>")
add_dependencies(automation_tests automation_test_server automation_test_module)

if(Qt6_FOUND)
  # The same server with Qt's event loop as its UI loop.
  plotara_test(NAME automation_qt_tests
    SOURCES AutomationQtLoopTest.cpp
    LIBS automation_test_objects PlatformAutomation PlatformQt)
endif()

# A client written from the documented wire protocol, in Python (socket, struct), against the
# test server: arrays of doubles travel bit for bit.
add_test(NAME automation_python_client
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/oracle/array_client.py
          $<TARGET_FILE:automation_test_server>)
set_tests_properties(automation_python_client PROPERTIES LABELS "oracle;automation" TIMEOUT 120)
