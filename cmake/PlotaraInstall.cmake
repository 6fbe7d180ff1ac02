# The installation: the build tree's bin layout under <prefix>/lib/plotara/bin (programs and
# libraries, bin/Plugins, bin/diagram_plugins, bin/locale, bin/config, bin/schemes, bin/Data,
# bin/help, bin/ReportTemplates, the SCPI driver beside the Launcher), commands in <prefix>/bin
# as relative links, desktop entries, the scheme file types and the package's documents under
# <prefix>/share. Run paths are relative ($ORIGIN), so the tree runs wherever it is moved.
# Included last, once every target exists.

set(PLOTARA_INSTALL_BIN "lib/plotara/bin")

# Programs a user or the installation itself starts (the probe asks new plug-ins for their names).
set(_programs)
foreach(program Launcher emulator FlushPLP plotara-host plotara-plugin-probe)
  if(TARGET ${program})
    list(APPEND _programs ${program})
  endif()
endforeach()
install(TARGETS ${_programs} RUNTIME DESTINATION "${PLOTARA_INSTALL_BIN}")

# The libraries of bin: the shared libraries of the product, the VISA library and the driver.
get_property(_libraries GLOBAL PROPERTY PLOTARA_INSTALL_LIBRARIES)
list(APPEND _libraries obvisa ObScpiSNA64)
install(TARGETS ${_libraries} LIBRARY DESTINATION "${PLOTARA_INSTALL_BIN}" NAMELINK_SKIP)

get_property(_node_plugins GLOBAL PROPERTY PLOTARA_INSTALL_NODE_PLUGINS)
install(TARGETS ${_node_plugins} LIBRARY DESTINATION "${PLOTARA_INSTALL_BIN}/Plugins")
get_property(_display_plugins GLOBAL PROPERTY PLOTARA_INSTALL_DISPLAY_PLUGINS)
if(_display_plugins)
  install(TARGETS ${_display_plugins} LIBRARY DESTINATION "${PLOTARA_INSTALL_BIN}/diagram_plugins"
          NAMELINK_SKIP)
endif()

# Folders the build fills with data: catalogues, the installation's configuration (with the
# markers' and the other default files), schemes, the emulator's models, help and report
# templates. A folder the build has not made yet is left out.
foreach(folder locale config schemes Data help ReportTemplates)
  install(DIRECTORY "${PLOTARA_BIN_DIR}/${folder}" DESTINATION "${PLOTARA_INSTALL_BIN}"
          OPTIONAL)
endforeach()

# Commands: relative links into lib/plotara/bin. A program finds its folder through
# /proc/self/exe, which names the file the link points to.
set(_links "${CMAKE_BINARY_DIR}/install-links")
file(MAKE_DIRECTORY "${_links}")
set(_commands "plotara-launcher|Launcher" "plotara-emulator|emulator" "plotara-flushplp|FlushPLP"
              "plotara-host|plotara-host")
foreach(pair IN LISTS _commands)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 command)
  list(GET pair 1 program)
  if(TARGET ${program})
    file(CREATE_LINK "../${PLOTARA_INSTALL_BIN}/${program}" "${_links}/${command}" SYMBOLIC)
    install(FILES "${_links}/${command}" DESTINATION bin)
  endif()
endforeach()

# Desktop entries, with icons of the icon theme, and the scheme files' types.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/plotara-launcher.desktop"
              "${CMAKE_SOURCE_DIR}/packaging/plotara-emulator.desktop"
        DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/FlushPLP/FlushPLP.desktop" DESTINATION share/applications
        RENAME plotara-flushplp.desktop)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/plotara-mime.xml" DESTINATION share/mime/packages
        RENAME plotara.xml)

# The package's documents: the copyright file.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION share/doc/plotara)
# The installation moved and run from its new place (label install; builds nothing).
if(PLOTARA_TESTS)
  add_test(NAME installed_tree
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/packaging/tests/installed_tree.py"
            "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}" "${PLOTARA_PYTHON_PRELOAD}")
  set_tests_properties(installed_tree PROPERTIES LABELS install PROCESSORS 3 TIMEOUT 900)
endif()
