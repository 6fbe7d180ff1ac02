# SCPI driver: round trips and block reads through the test copy of the driver beside a socket echo.
add_executable(scpi_core_bench ${CMAKE_CURRENT_LIST_DIR}/ScpiCoreBench.cpp)
target_link_libraries(scpi_core_bench PRIVATE ScpiSnaTest benchmark::benchmark Threads::Threads)
target_include_directories(scpi_core_bench PRIVATE "${CMAKE_SOURCE_DIR}/Platform/visa/include"
                                                   "${CMAKE_SOURCE_DIR}/scpi_sna/tests")
