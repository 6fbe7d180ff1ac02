add_executable(fourier_bench ${CMAKE_CURRENT_LIST_DIR}/FourierBench.cpp)
target_link_libraries(fourier_bench PRIVATE OrbelanCommon benchmark::benchmark)
