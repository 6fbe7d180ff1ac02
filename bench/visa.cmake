# Query round trips and 60 kB frame reads through libobvisa.so beside a plain socket.
add_executable(visa_bench ${CMAKE_CURRENT_LIST_DIR}/VisaBench.cpp)
target_link_libraries(visa_bench PRIVATE PlatformVisa benchmark::benchmark Threads::Threads)
add_dependencies(visa_bench obvisa)
