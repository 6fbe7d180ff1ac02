# plotara_display_plugin(NAME SOURCES <files> TYPE FILTER|PAGE LIBS <libraries>
#                        [OUTPUT_DIRECTORY <dir>])
# Builds a display plug-in: a module without the "lib" prefix, its soname its file name, linked
# against DiagramKitCore (filters) or DiagramKitView (pages) and LIBS, with the build's bin
# folder as its run path, written to OUTPUT_DIRECTORY (bin/diagram_plugins by default).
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
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${_base} ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" NO_SONAME OFF
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}" BUILD_RPATH "${PLOTARA_BIN_DIR}")
  target_link_options(${name} PRIVATE "-Wl,-soname,${name}.so")
endfunction()
