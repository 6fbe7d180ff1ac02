plotara_test(NAME controller_host_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HostTest.cpp
  LIBS OrbelanCommon ZLIB::ZLIB)
add_dependencies(controller_host_tests plotara-host)
target_compile_definitions(controller_host_tests PRIVATE PLOTARA_HOST="$<TARGET_FILE:plotara-host>")
