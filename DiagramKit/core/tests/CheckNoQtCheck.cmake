# cmake -DCHECK_MODULE=<NoQtLinkCheck.cmake> -DWORK_DIR=<dir> -DGENERATOR=<gen> -P ...
# Configures small projects with the no-Qt check: one whose library links nothing of Qt must
# configure; ones whose library names Qt directly, through another target, or by a file path
# must fail with the check's message.
function(configure_case name links expect_failure)
  set(src "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${src}")
  file(MAKE_DIRECTORY "${src}")
  file(WRITE "${src}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(NoQtCase LANGUAGES NONE)
include(\"${CHECK_MODULE}\")
add_library(Middle INTERFACE)
target_link_libraries(Middle INTERFACE ${links})
add_library(Core INTERFACE)
target_link_libraries(Core INTERFACE Middle m)
diagramkit_check_no_qt(Core)
")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${src}" -B "${src}/build" -G "${GENERATOR}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_failure)
    if(rc EQUAL 0 OR NOT err MATCHES "Core must not link Qt")
      message(FATAL_ERROR "case ${name}: the check let Qt through (result ${rc}):\n${err}")
    endif()
  elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "case ${name}: a core without Qt was refused:\n${err}")
  endif()
endfunction()

configure_case(clean "pthread" FALSE)
configure_case(clean_lookalike "PlatformQtless" FALSE)
configure_case(direct "Qt6::Widgets" TRUE)
configure_case(generic "Qt::Core" TRUE)
configure_case(path "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6" TRUE)
configure_case(link_only "$<LINK_ONLY:Qt6::Core>" TRUE)
