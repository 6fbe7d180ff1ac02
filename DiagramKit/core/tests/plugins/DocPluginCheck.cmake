# Builds the display plug-in of docs/writing-a-display-plugin.md from the note's own text and
# loads it through the real plug-in loader.
#   -DDOC=<the note> -DWORK_DIR=<scratch folder of the build> -DSETTINGS_DIR=<cache.cmake and
#   targets.cmake, written by plugins/CMakeLists.txt>
#   -DGENERATOR=<CMake generator> -DLOADER=<the loading suite>
# Every fenced block the note marks with "<!-- file: <path> -->" on the line before it is
# written to <WORK_DIR>/src/<path>; each first-level folder of those paths is one plug-in folder
# of a scratch project that takes DiagramKitCore, the compiler flags and plotara_display_plugin
# from the build tree (SETTINGS_DIR). The plug-ins land in <WORK_DIR>/bin/diagram_plugins, and the
# suite LOADER runs with DIAGRAMKIT_DOC_PLUGIN_DIR naming that folder.
cmake_minimum_required(VERSION 3.25)
foreach(var DOC WORK_DIR SETTINGS_DIR GENERATOR LOADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DocPluginCheck.cmake: -D${var}=... is missing")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
# Read as one string: C++ text holds semicolons and brackets that a list of lines would mangle.
file(READ "${DOC}" rest)

# Sets `before` to the text of `rest` up to `needle` and `rest` to the text after it; stops with
# `failure` when `rest` does not hold it.
function(take_until needle before failure)
  string(FIND "${rest}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DOC}: ${failure}")
  endif()
  string(SUBSTRING "${rest}" 0 ${at} text)
  string(LENGTH "${needle}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${rest}" ${at} -1 after)
  set(${before} "${text}" PARENT_SCOPE)
  set(rest "${after}" PARENT_SCOPE)
endfunction()

set(mark "<!-- file: ")
set(folders)
set(blocks 0)
while(TRUE)
  string(FIND "${rest}" "${mark}" at)
  if(at EQUAL -1)
    break()
  endif()
  take_until("${mark}" skipped "")
  take_until(" -->\n```" path "a mark is not followed by a fenced block on the next line")
  if(NOT path MATCHES "^[A-Za-z0-9_]+/[A-Za-z0-9_.]+$")
    message(FATAL_ERROR "${DOC}: a marked block's path is <folder>/<file>, not '${path}'")
  endif()
  # The rest of the opening fence's line (its language), then the block.
  take_until("\n" language "")
  take_until("```" text "the block of ${path} does not end")
  file(WRITE "${WORK_DIR}/src/${path}" "${text}")
  math(EXPR blocks "${blocks} + 1")
  string(REGEX REPLACE "/.*" "" folder "${path}")
  list(APPEND folders "${folder}")
endwhile()
if(blocks EQUAL 0)
  message(FATAL_ERROR "${DOC}: no marked code block")
endif()
list(REMOVE_DUPLICATES folders)

set(project "cmake_minimum_required(VERSION 3.25)\nproject(DisplayPluginDoc CXX)\n")
string(APPEND project "include(\"${SETTINGS_DIR}/targets.cmake\")\n")
string(APPEND project "set(PLOTARA_BIN_DIR \"${WORK_DIR}/bin\")\n")
foreach(folder IN LISTS folders)
  string(APPEND project "add_subdirectory(${folder})\n")
endforeach()
file(WRITE "${WORK_DIR}/src/CMakeLists.txt" "${project}")

execute_process(COMMAND "${CMAKE_COMMAND}" -C "${SETTINGS_DIR}/cache.cmake"
                        -S "${WORK_DIR}/src" -B "${WORK_DIR}/build" -G "${GENERATOR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the note's plug-ins failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the note's plug-ins failed:\n${out}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env
                        "DIAGRAMKIT_DOC_PLUGIN_DIR=${WORK_DIR}/bin/diagram_plugins" "${LOADER}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the note's plug-ins did not load and work as the suite expects")
endif()
