# The emulator's measurement generator on the shipped models.
add_executable(emulator_generator_bench ${CMAKE_CURRENT_LIST_DIR}/GeneratorBench.cpp)
target_link_libraries(emulator_generator_bench PRIVATE EmulatorCore benchmark::benchmark)
add_dependencies(emulator_generator_bench emulator_models)
# RUN exchanges over loopback beside the measure delay alone.
add_executable(emulator_exchange_bench ${CMAKE_CURRENT_LIST_DIR}/EmulatorExchangeBench.cpp)
target_include_directories(emulator_exchange_bench PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
target_link_libraries(emulator_exchange_bench PRIVATE EmulatorCore benchmark::benchmark)
add_dependencies(emulator_exchange_bench emulator_models)
