# The emulator's measurement generator on the shipped models.
add_executable(emulator_generator_bench ${CMAKE_CURRENT_LIST_DIR}/GeneratorBench.cpp)
target_link_libraries(emulator_generator_bench PRIVATE EmulatorCore benchmark::benchmark)
add_dependencies(emulator_generator_bench emulator_models)
