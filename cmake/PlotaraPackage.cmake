# The Debian package of the installation (scripts/package.sh: cpack -G DEB from the release
# preset). Dependencies are computed from the installed programs and libraries by dpkg-shlibdeps.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "plotara")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Orbelan")
set(CPACK_PACKAGE_CONTACT "Orbelan <plotara@orbelan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measurement environment for network analysers")
set(CPACK_PACKAGE_DESCRIPTION
  "Plotara runs measurement schemes of plug-in nodes against network\n\
analysers: the Launcher with its chart display and display plug-ins, the\n\
analyser scheme K4T, the SCPI driver libObScpiSNA64.so (a VISA library that\n\
drives a Launcher of its own), an instrument emulator that stands in for the\n\
analyser, and a utility for the stored default profiles.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/plotara-${PROJECT_VERSION}-1-Linux/usr/${PLOTARA_INSTALL_BIN}")
# The display draws with the DejaVu fonts; the desktop entries name icons of the Adwaita theme.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pyvisa")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
