# What `cmake --install` lays out under the prefix P, and the Debian package
# made from the same layout (`cpack -G DEB` in the build folder):
#   P/bin                      velquin-viewer, velquin-dde, velquin-export
#   P/lib/velquin              the shared libraries of the viewer and its plug-ins
#   P/lib/velquin/plugins      Velquin.so and its user guide velquinhelp.pdf
#   P/share/applications       the desktop entry
#   P/share/icons/hicolor      the icon, scalable and 48 px
#   P/share/man/man1           the manual pages
# Every binary finds the rest relative to its own location ($ORIGIN), so any
# prefix works and the installed tree can be moved whole.
include(GNUInstallDirs)

set(VELQUIN_INSTALL_LIB_DIR lib/velquin)
set(VELQUIN_INSTALL_PLUGIN_DIR ${VELQUIN_INSTALL_LIB_DIR}/plugins)

set(velquin_programs velquin-viewer velquin_dde velquin_export_tool)
set_target_properties(${velquin_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${VELQUIN_INSTALL_LIB_DIR}")
set_target_properties(velquin_viewer_core velquin_win32 PROPERTIES INSTALL_RPATH "$ORIGIN")
# The plug-in's own build setting, $ORIGIN/../lib, points at bin/lib in the
# build tree; installed, the libraries sit one folder up from plugins/.
set_target_properties(velquin_plugin PROPERTIES INSTALL_RPATH "$ORIGIN/..")

install(TARGETS ${velquin_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS velquin_viewer_core velquin_win32 LIBRARY DESTINATION ${VELQUIN_INSTALL_LIB_DIR})
install(TARGETS velquin_plugin LIBRARY DESTINATION ${VELQUIN_INSTALL_PLUGIN_DIR})
install(FILES ${VELQUIN_PLUGIN_DIR}/velquinhelp.pdf DESTINATION ${VELQUIN_INSTALL_PLUGIN_DIR})

install(FILES data/velquin-viewer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/icons/velquin-viewer.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/icons/velquin-viewer.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
file(GLOB velquin_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
install(FILES ${velquin_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The Debian package. dpkg-shlibdeps reads the binaries' library needs into
# Depends; our own libraries are inside the package, so it is told where.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velquin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velquin developers <velquin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PDF viewer that exports pages to TIFF, BMP and JPEG images")
# One string: set() with several would join them with the list separator ';'.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velquin opens PDF documents and exports their pages to TIFF (uncompressed, CCITT Huffman, Group 3, "
    "Group 4, PackBits, LZW), BMP and JPEG files, from its window or from scripts through its automation "
    "service (velquin-dde, velquin-export).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_LICENSE AGPL-3.0-or-later)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VELQUIN_BIN_DIR}/lib)
include(CPack)
