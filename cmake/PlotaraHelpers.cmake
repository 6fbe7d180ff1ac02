# PLOTARA_PYTHON_PRELOAD: what /usr/bin/python3 preloads to load a library of this build (a
# sanitized build needs its runtime, and the C++ runtime for exceptions); empty otherwise.
set(PLOTARA_PYTHON_PRELOAD "")
if(PLOTARA_SANITIZE MATCHES "address")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE _stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(PLOTARA_PYTHON_PRELOAD "${_asan}:${_stdcxx}")
endif()

# plotara_test(NAME name SOURCES ... LIBS ... [LABELS ...] [PROCESSORS n] [TIMEOUT s] [TSAN])
# Builds one GoogleTest program into <build>/tests and registers its cases with CTest.
# TSAN marks suites of the thread machinery: the tsan preset builds and runs only those.
# PROCESSORS is what one case takes of ctest's parallel slots: cases that run whole programs
# (an emulator, a Launcher, an interpreter) take several, so that a loaded run still gives them
# the time their bounds assume. TIMEOUT replaces the presets' default time-out of a case.
set_property(GLOBAL PROPERTY PLOTARA_TSAN_TESTS "")
function(plotara_test)
  cmake_parse_arguments(T "TSAN" "NAME;LABELS;PROCESSORS;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  set(timeout "")
  if(T_TIMEOUT)
    set(timeout TIMEOUT ${T_TIMEOUT})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} TestSupport GTest::gtest GTest::gmock Threads::Threads)
  # The headers of GoogleTest and Qt dominate a test source's compile: compiled once for
  # eight sources, a suite builds in about half the CPU time.
  if(PLOTARA_UNITY_TESTS)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A source included into a unity file counts as a header to GCC, which then warns of every
    # fixture in an anonymous namespace that a test derives from.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PLOTARA_TEST_BIN_DIR}")
  target_compile_definitions(${T_NAME} PRIVATE
    PLOTARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PLOTARA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # One label per suite: discovered tests take a single value here.
  set(labels "${T_LABELS}")
  if(T_TSAN)
    set(labels threads)
    set_property(GLOBAL APPEND PROPERTY PLOTARA_TSAN_TESTS ${T_NAME})
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY "${PLOTARA_TEST_BIN_DIR}"
    PROPERTIES LABELS "${labels}" PROCESSORS ${T_PROCESSORS} ${timeout}
    DISCOVERY_TIMEOUT 60)
endfunction()

# plotara_shared_library(name sources...): a shared library of bin with hidden visibility,
# installed beside the programs.
function(plotara_shared_library name)
  add_library(${name} SHARED ${ARGN})
  # Calls inside a library may be inlined and bound directly, without the procedure linkage
  # table: nothing interposes the libraries' own functions.
  target_compile_options(${name} PRIVATE -fno-semantic-interposition)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(GLOBAL APPEND PROPERTY PLOTARA_INSTALL_LIBRARIES ${name})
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
  target_include_directories(${F_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/testsupport/include")
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endfunction()

# plotara_version_info(target DESCRIPTION text [FILE_VERSION v] [COPYRIGHT text]
#                      [PRODUCT_NAME text] [PRODUCT_VERSION v] [BLOCK key])
# Compiles version data into a module, read back through its exported function (see
# Platform/ModuleVersion.h). BLOCK is the language and code-page block, "041904E3" by default.
function(plotara_version_info target)
  cmake_parse_arguments(PV "" "DESCRIPTION;FILE_VERSION;COPYRIGHT;PRODUCT_NAME;PRODUCT_VERSION;BLOCK" "" ${ARGN})
  if(NOT DEFINED PV_FILE_VERSION)
    set(PV_FILE_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT DEFINED PV_PRODUCT_NAME)
    set(PV_PRODUCT_NAME "Plotara")
  endif()
  if(NOT DEFINED PV_PRODUCT_VERSION)
    set(PV_PRODUCT_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT DEFINED PV_BLOCK)
    set(PV_BLOCK "041904E3")
  endif()
  foreach(field DESCRIPTION FILE_VERSION COPYRIGHT PRODUCT_NAME PRODUCT_VERSION BLOCK)
    string(REPLACE "\\" "\\\\" PV_${field} "${PV_${field}}")
    string(REPLACE "\"" "\\\"" PV_${field} "${PV_${field}}")
  endforeach()
  set(PV_TARGET "${target}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/ModuleVersion.cpp.in" "${out}" @ONLY)
  target_sources(${target} PRIVATE "${out}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/Platform/include")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # A program's data are found through its dynamic symbol table.
    target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=PlotaraModuleVersionInfo")
  endif()
endfunction()

# plotara_node_plugin(NAME name SOURCES ... [LIBS ...] [DESCRIPTION text] [OUTPUT_DIR dir])
# A node plug-in library: built into bin/Plugins (or OUTPUT_DIR), linked with FlowCore, with
# version data. It is built so that it really leaves the process when it is unloaded: no
# unique global symbols (which would pin it in memory after dlclose).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fno-gnu-unique PLOTARA_HAVE_NO_GNU_UNIQUE)
function(plotara_node_plugin)
  cmake_parse_arguments(NP "" "NAME;DESCRIPTION;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT NP_OUTPUT_DIR)
    set(NP_OUTPUT_DIR "${PLOTARA_PLUGIN_DIR}")
  endif()
  add_library(${NP_NAME} MODULE ${NP_SOURCES})
  target_link_libraries(${NP_NAME} PRIVATE FlowCore ${NP_LIBS})
  if(PLOTARA_HAVE_NO_GNU_UNIQUE)
    target_compile_options(${NP_NAME} PRIVATE -fno-gnu-unique)
  endif()
  set_target_properties(${NP_NAME} PROPERTIES
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY "${NP_OUTPUT_DIR}"
    BUILD_RPATH "${PLOTARA_BIN_DIR}"
    INSTALL_RPATH "$ORIGIN/..")
  plotara_version_info(${NP_NAME} DESCRIPTION "${NP_DESCRIPTION}")
  # Only the libraries of bin/Plugins are installed; test folders keep theirs.
  if(NP_OUTPUT_DIR STREQUAL PLOTARA_PLUGIN_DIR)
    set_property(GLOBAL APPEND PROPERTY PLOTARA_INSTALL_NODE_PLUGINS ${NP_NAME})
  endif()
endfunction()

# plotara_node_test(NAME name SOURCES ... [PLUGINS NodeA ...] [LIBS ...])
# The suite of node libraries: real schemes through TestSupport/NodeScheme.h (the library
# NodeTestSupport), with the listed node libraries built first. Node suites run the processor
# thread, so they carry the `threads` label and run under ThreadSanitizer too.
function(plotara_node_test)
  cmake_parse_arguments(N "" "NAME" "SOURCES;PLUGINS;LIBS" ${ARGN})
  plotara_test(NAME ${N_NAME} SOURCES ${N_SOURCES} LIBS NodeTestSupport ${N_LIBS} TSAN)
  if(N_PLUGINS)
    add_dependencies(${N_NAME} ${N_PLUGINS})
  endif()
endfunction()

# plotara_display_plugin(NAME SOURCES <files> TYPE FILTER|PAGE [LIBS <libraries>]
#                        [OUTPUT_DIRECTORY <dir>])
# A display plug-in (a filter or a property page): a shared library (pages link their filter's
# library, which a module could not be) without the "lib" prefix, its soname its file name,
# linked against DiagramKitCore (filters) or DiagramKitView (pages) and LIBS, written to
# OUTPUT_DIRECTORY (bin/diagram_plugins by default) with a run path from there to bin and to its
# own folder ($ORIGIN/.. and $ORIGIN for bin/diagram_plugins; in the build tree also the absolute
# bin folder, for copies the suites make elsewhere). The plug-in's class is exported by name through the
# library's own export macro (visibility "default"); everything else stays hidden. Built without
# unique global symbols, so that the library really leaves the process when it is unloaded.
function(plotara_display_plugin name)
  cmake_parse_arguments(ARG "" "TYPE;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "plotara_display_plugin(${name}): no SOURCES")
  endif()
  if(ARG_TYPE STREQUAL "FILTER")
    set(_base DiagramKitCore)
  elseif(ARG_TYPE STREQUAL "PAGE")
    set(_base DiagramKitView)
  else()
    message(FATAL_ERROR "plotara_display_plugin(${name}): TYPE is FILTER or PAGE, not '${ARG_TYPE}'")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${PLOTARA_BIN_DIR}/diagram_plugins")
  endif()
  file(RELATIVE_PATH _to_bin "${ARG_OUTPUT_DIRECTORY}" "${PLOTARA_BIN_DIR}")
  if(_to_bin STREQUAL "")
    set(_rpath "$ORIGIN")
  else()
    # Its own folder too: a page links its filter's library, which lies beside it.
    set(_rpath "$ORIGIN/${_to_bin};$ORIGIN")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${_base} ${ARG_LIBS})
  if(PLOTARA_HAVE_NO_GNU_UNIQUE)
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" NO_SONAME OFF
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
    BUILD_RPATH "${_rpath};${PLOTARA_BIN_DIR}" INSTALL_RPATH "${_rpath}")
  target_link_options(${name} PRIVATE "-Wl,-soname,${name}.so")
  # Only the plug-ins of bin/diagram_plugins are installed; test folders keep theirs.
  if(ARG_OUTPUT_DIRECTORY STREQUAL "${PLOTARA_BIN_DIR}/diagram_plugins")
    set_property(GLOBAL APPEND PROPERTY PLOTARA_INSTALL_DISPLAY_PLUGINS ${name})
  endif()
endfunction()
