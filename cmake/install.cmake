# Install rules and the Debian package (cpack -G DEB).

install(TARGETS vexilon64 vexilon64-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(VX_APP_ID org.vexilon64.Vexilon64)
install(FILES data/${VX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(data/${VX_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/data/${VX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/data/${VX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/vexilon64.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128)
  install(FILES data/icons/vexilon64-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME vexilon64.png)
endforeach()

# Manual pages, compressed without a time stamp so the package is reproducible.
find_program(VX_GZIP gzip REQUIRED)
set(VX_MAN_PAGES)
foreach(page vexilon64 vexilon64-replay)
  configure_file(data/${page}.1.in ${CMAKE_BINARY_DIR}/data/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/data/${page}.1.gz
    COMMAND ${VX_GZIP} -9nc ${CMAKE_BINARY_DIR}/data/${page}.1 > ${CMAKE_BINARY_DIR}/data/${page}.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/data/${page}.1)
  list(APPEND VX_MAN_PAGES ${CMAKE_BINARY_DIR}/data/${page}.1.gz)
endforeach()
add_custom_target(vx_man_pages ALL DEPENDS ${VX_MAN_PAGES})
install(FILES ${VX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What a Debian package must carry besides the program.
configure_file(data/changelog.in ${CMAKE_BINARY_DIR}/data/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/data/changelog.gz
  COMMAND ${VX_GZIP} -9nc ${CMAKE_BINARY_DIR}/data/changelog > ${CMAKE_BINARY_DIR}/data/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/data/changelog)
add_custom_target(vx_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/data/changelog.gz)
install(FILES data/copyright ${CMAKE_BINARY_DIR}/data/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexilon64)

set(CPACK_PACKAGE_NAME vexilon64)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vexilon64 developers")
set(CPACK_PACKAGE_CONTACT "Vexilon64 developers <vexilon64@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "graphical VT terminal for BASIC computers on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
    "Vexilon64 shows what a small computer running a BASIC interpreter sends over
a serial line on an 80 x 24 VT100/ANSI screen with a pixel graphics layer
that the device draws on with in-band commands. It turns keys and mouse
clicks into VT sequences and xterm mouse reports, pastes programs at a pace
the device can follow and moves .bas files with XMODEM.
.
vexilon64-replay renders a captured session to text and PNG without a
display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The screen font is looked up by name at run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
