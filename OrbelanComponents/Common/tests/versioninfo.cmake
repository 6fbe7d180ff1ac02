# The version reader, on libraries whose version data are written by hand.
add_library(VersionNoCopyright SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/VersionTable.cpp)
add_library(VersionTwoBlocks SHARED ${CMAKE_CURRENT_LIST_DIR}/fixtures/VersionTable.cpp)
target_compile_definitions(VersionTwoBlocks PRIVATE TWO_BLOCKS)
foreach(lib VersionNoCopyright VersionTwoBlocks)
  target_include_directories(${lib} PRIVATE "${CMAKE_SOURCE_DIR}/Platform/include")
  set_target_properties(${lib} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")
endforeach()
plotara_test(NAME common_version_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VersionInfoTest.cpp
  LIBS OrbelanCommon)
add_dependencies(common_version_tests VersionNoCopyright VersionTwoBlocks)
target_compile_definitions(common_version_tests PRIVATE
  NO_COPYRIGHT_LIBRARY="$<TARGET_FILE:VersionNoCopyright>"
  TWO_BLOCKS_LIBRARY="$<TARGET_FILE:VersionTwoBlocks>")
plotara_version_info(common_version_tests DESCRIPTION "Version reader tests" COPYRIGHT "(c) Тест")
