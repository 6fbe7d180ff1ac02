# plotara_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TSAN])
# Builds one GoogleTest program into <build>/tests and registers its cases with CTest.
# TSAN marks suites of the thread machinery: the tsan preset builds and runs only those.
set_property(GLOBAL PROPERTY PLOTARA_TSAN_TESTS "")
# Test data from other programs (read-only), beside the source tree unless set otherwise.
set(PLOTARA_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of the test data made by other programs")
function(plotara_test)
  if(NOT TARGET plotara_test_main)
    add_library(plotara_test_main STATIC "${CMAKE_SOURCE_DIR}/cmake/testmain/TestMain.cpp")
    target_link_libraries(plotara_test_main PUBLIC GTest::gtest)
    # Shared test support (TestSupport/*.h) for every suite.
    target_include_directories(plotara_test_main PUBLIC "${CMAKE_SOURCE_DIR}/cmake/testmain/include")
  endif()
  cmake_parse_arguments(T "TSAN" "NAME;LABELS" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} plotara_test_main GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")
  target_compile_definitions(${T_NAME} PRIVATE
    PLOTARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    PLOTARA_TESTDATA_DIR="${PLOTARA_TESTDATA_DIR}")
  # One label per suite: discovered tests take a single value here.
  set(labels "${T_LABELS}")
  if(T_TSAN)
    set(labels threads)
    set_property(GLOBAL APPEND PROPERTY PLOTARA_TSAN_TESTS ${T_NAME})
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY "${PLOTARA_TEST_BIN_DIR}"
    PROPERTIES LABELS "${labels}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# plotara_library(NAME name EXPORT_MACRO_BASE base ...): a shared library with hidden visibility.
function(plotara_shared_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()

# plotara_fuzzer(NAME name SOURCES ... LIBS ...): a libFuzzer target, built only with -DFUZZ=ON.
function(plotara_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endfunction()
