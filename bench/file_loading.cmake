# Loading of Touchstone and matrix text files.
add_executable(file_loading_bench ${CMAKE_CURRENT_LIST_DIR}/FileLoading.cpp)
target_link_libraries(file_loading_bench PRIVATE OrbelanCommon benchmark::benchmark)
