# What a desktop installs besides the programs: the desktop entry, the icon
# in the hicolor theme (its SVG, and PNG sizes drawn from it at build time),
# the AppStream metainfo and the manual of verandel-bridge; then the Debian
# package of it all: cpack -G DEB in the build directory.
pkg_check_modules(VERANDEL_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

# Where the screenshots of packaging/screenshots/ are published, as the
# metainfo names them.
set(VERANDEL_SCREENSHOT_URL "${VERANDEL_SITE_URL}/desktop/screenshots" CACHE STRING
    "Address of the published packaging/screenshots folder")

add_executable(verandel-render-icon packaging/render_icon_main.cc)
target_link_libraries(verandel-render-icon PRIVATE PkgConfig::VERANDEL_PIXBUF)

# Every file is named by the application id (VERANDEL_APP_ID): the desktop
# entry, the metainfo and the icon, which the window takes from the theme. The
# build keeps the icons in a theme's layout beside the program, where the
# program not yet installed finds them.
set(VERANDEL_ICON_SVG ${PROJECT_SOURCE_DIR}/icons/${VERANDEL_APP_ID}.svg)
set(VERANDEL_DESKTOP_FILES)
foreach(size 16 24 32 48 64 128 256)
  set(png_dir ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
  set(png ${png_dir}/${VERANDEL_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
    COMMAND verandel-render-icon ${VERANDEL_ICON_SVG} ${size} ${png}
    DEPENDS verandel-render-icon ${VERANDEL_ICON_SVG}
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND VERANDEL_DESKTOP_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${VERANDEL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual's commands come from the command table.
set(VERANDEL_MAN_SOURCE ${CMAKE_BINARY_DIR}/man/verandel-bridge.1)
set(VERANDEL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/verandel-bridge.1.gz)
add_custom_command(
  OUTPUT ${VERANDEL_MAN_PAGE} ${VERANDEL_MAN_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND verandel-command-docs man ${PROJECT_SOURCE_DIR}/packaging/verandel-bridge.1.in
          ${VERANDEL_MAN_SOURCE}
  COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${VERANDEL_MAN_SOURCE} ${VERANDEL_MAN_PAGE}
  DEPENDS verandel-command-docs ${PROJECT_SOURCE_DIR}/packaging/verandel-bridge.1.in
  COMMENT "Writing the manual of verandel-bridge"
  VERBATIM)
list(APPEND VERANDEL_DESKTOP_FILES ${VERANDEL_MAN_PAGE})
install(FILES ${VERANDEL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(VERANDEL_METAINFO ${CMAKE_BINARY_DIR}/packaging/${VERANDEL_APP_ID}.metainfo.xml)
configure_file(packaging/fr.verandel.Desktop.metainfo.xml.in ${VERANDEL_METAINFO} @ONLY)
install(FILES ${VERANDEL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(VERANDEL_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/packaging/${VERANDEL_APP_ID}.desktop)
configure_file(packaging/fr.verandel.Desktop.desktop.in ${VERANDEL_DESKTOP_ENTRY} @ONLY)
install(FILES ${VERANDEL_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

add_custom_target(verandel-desktop-files ALL DEPENDS ${VERANDEL_DESKTOP_FILES})
# The program run from the build finds its icon beside it.
add_dependencies(verandel-desktop verandel-desktop-files)
add_dependencies(verandel-desktop-webdriver verandel-desktop-files)

# ---- the Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME verandel-desktop)
set(CPACK_PACKAGE_VENDOR "Verandel")
set(CPACK_PACKAGE_CONTACT "Verandel <desktop@${VERANDEL_SITE_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gestion locative locale, sur votre poste")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Gestion locative locale, sur votre poste\n"
    "Verandel Desktop tient le portefeuille locatif d'un bailleur privé sur sa\n"
    "propre machine : biens, locataires, loyers, charges, cash-flow, alertes,\n"
    "quittances, et Velisse, l'assistante. Comprend verandel-bridge, le pilote\n"
    "sans fenêtre des mêmes commandes.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VERANDEL_SITE_URL}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link, worked out by dpkg-shlibdeps where it is
# installed (dpkg-dev), else those of Debian 12; the site's certificates.
find_program(VERANDEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VERANDEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libglib2.0-0 (>= 2.74), libgtk-3-0 (>= 3.24), libwebkit2gtk-4.1-0 (>= 2.40), libjavascriptcoregtk-4.1-0 (>= 2.40), libsoup-3.0-0, libgdk-pixbuf-2.0-0, libcurl4 (>= 7.88), libbrotli1, libuuid1, ca-certificates")
endif()
include(CPack)
