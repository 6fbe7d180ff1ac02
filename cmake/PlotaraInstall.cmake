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
# Libraries are read, not executed (mode 644, as Debian keeps them).
set(_library_mode PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS ${_libraries} LIBRARY DESTINATION "${PLOTARA_INSTALL_BIN}" ${_library_mode}
        NAMELINK_SKIP)

get_property(_node_plugins GLOBAL PROPERTY PLOTARA_INSTALL_NODE_PLUGINS)
install(TARGETS ${_node_plugins} LIBRARY DESTINATION "${PLOTARA_INSTALL_BIN}/Plugins"
        ${_library_mode})
get_property(_display_plugins GLOBAL PROPERTY PLOTARA_INSTALL_DISPLAY_PLUGINS)
if(_display_plugins)
  install(TARGETS ${_display_plugins} LIBRARY DESTINATION "${PLOTARA_INSTALL_BIN}/diagram_plugins"
          ${_library_mode} NAMELINK_SKIP)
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

# The package's documents: the copyright file and the packaging changelog (gzip -9n, as Debian
# keeps it).
set(PLOTARA_DEB_VERSION "${PROJECT_VERSION}-1")
configure_file("${CMAKE_SOURCE_DIR}/packaging/changelog" "${CMAKE_BINARY_DIR}/packaging/changelog.Debian"
               @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
execute_process(COMMAND "${GZIP_PROGRAM}" -9nf "${CMAKE_BINARY_DIR}/packaging/changelog.Debian"
                RESULT_VARIABLE _gzip)
if(NOT _gzip EQUAL 0)
  message(FATAL_ERROR "gzip of the packaging changelog failed")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright"
              "${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz"
        DESTINATION share/doc/plotara)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/lintian-overrides" DESTINATION share/lintian/overrides
        RENAME plotara)

include(PlotaraPackage)

# The installation moved and run from its new place (label install; builds nothing).
if(PLOTARA_TESTS)
  add_test(NAME installed_tree
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/packaging/tests/installed_tree.py"
            "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}" "${PLOTARA_PYTHON_PRELOAD}")
  set_tests_properties(installed_tree PROPERTIES LABELS install PROCESSORS 3 TIMEOUT 900)
endif()
