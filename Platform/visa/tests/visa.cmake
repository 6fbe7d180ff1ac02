plotara_test(NAME visa_library_tests TSAN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SocketSessionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HostilePeerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ResourceNameTest.cpp
  LIBS obvisa)

# A VISA library with only a few functions, for the binding's missing count.
add_library(partial_visa MODULE ${CMAKE_CURRENT_LIST_DIR}/PartialVisa.cpp)
target_include_directories(partial_visa PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../include")
set_target_properties(partial_visa PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")

plotara_test(NAME visa_binding_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DynamicVisaTest.cpp
  LIBS PlatformVisa)
target_compile_definitions(visa_binding_tests PRIVATE PARTIAL_VISA_LIBRARY="$<TARGET_FILE:partial_visa>")
add_dependencies(visa_binding_tests partial_visa obvisa)

# pyvisa loads the library into /usr/bin/python3; a sanitized build needs its runtime preloaded.
set(_obvisa_preload "")
if(PLOTARA_SANITIZE MATCHES "address")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE _obvisa_preload OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
plotara_test(NAME visa_pyvisa_oracle LABELS oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PyVisaOracleTest.cpp
  LIBS)
target_compile_definitions(visa_pyvisa_oracle PRIVATE OBVISA_PRELOAD="${_obvisa_preload}")
add_dependencies(visa_pyvisa_oracle obvisa)
