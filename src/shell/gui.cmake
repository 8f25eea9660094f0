# The desktop program: GTK 3 window, WebKitGTK view, embedded page.
include(GNUInstallDirs)
pkg_check_modules(VERANDEL_GUI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1>=2.40)


add_executable(verandel-embed-assets src/shell/embed_assets_main.cc)
target_link_libraries(verandel-embed-assets PRIVATE PkgConfig::BROTLI)

# The page carries the build's default site address and its domain name.
string(REGEX REPLACE "^[A-Za-z][A-Za-z0-9+.-]*://([^/:?#]+).*$" "\\1"
       VERANDEL_SITE_DOMAIN "${VERANDEL_SITE_URL}")
# The page's files, each served at its path under page/; bridge.js is not
# served but placed by the window itself. A new page file is added here only.
set(VERANDEL_PAGE_SOURCES
    index.html styles.css main.js store.js ui.js dialog.js amount.js labels.js
    checks.js table.js record_editor.js
    views/today.js views/bien.js views/paiements.js views/charges.js views/velisse.js views/sync.js
    documents.js views/bailleur.js views/annee.js views/irl.js views/courriers.js
    views/echeances.js views/releve.js
    bridge.js)
# index.html's preload links: every module of the page, main.js first, and
# the commands' module made below.
set(VERANDEL_PAGE_PRELOADS "<link rel=\"modulepreload\" href=\"./main.js\">")
foreach(page_file IN LISTS VERANDEL_PAGE_SOURCES ITEMS commands.js)
  if(page_file MATCHES "\\.js$" AND NOT page_file MATCHES "^(main|bridge)\\.js$")
    string(APPEND VERANDEL_PAGE_PRELOADS "\n  <link rel=\"modulepreload\" href=\"./${page_file}\">")
  endif()
endforeach()
set(VERANDEL_PAGE_FILES)
set(VERANDEL_PAGE_INPUTS)
foreach(page_file IN LISTS VERANDEL_PAGE_SOURCES)
  configure_file(page/${page_file} ${CMAKE_BINARY_DIR}/page/${page_file} @ONLY)
  list(APPEND VERANDEL_PAGE_FILES ${CMAKE_BINARY_DIR}/page/${page_file})
  list(APPEND VERANDEL_PAGE_INPUTS /${page_file}=${CMAKE_BINARY_DIR}/page/${page_file})
endforeach()
# commands.js, the status lines of the commands, comes from the command table.
set(VERANDEL_PAGE_COMMANDS ${CMAKE_BINARY_DIR}/page/commands.js)
add_custom_command(
  OUTPUT ${VERANDEL_PAGE_COMMANDS}
  COMMAND verandel-command-docs page ${VERANDEL_PAGE_COMMANDS}
  DEPENDS verandel-command-docs
  COMMENT "Writing the page's commands.js from the command table"
  VERBATIM)
list(APPEND VERANDEL_PAGE_FILES ${VERANDEL_PAGE_COMMANDS})
list(APPEND VERANDEL_PAGE_INPUTS /commands.js=${VERANDEL_PAGE_COMMANDS})
set(VERANDEL_PAGE_ASSETS ${CMAKE_BINARY_DIR}/generated/page_assets.cc)
add_custom_command(
  OUTPUT ${VERANDEL_PAGE_ASSETS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND verandel-embed-assets ${VERANDEL_PAGE_ASSETS} ${VERANDEL_PAGE_INPUTS}
  DEPENDS verandel-embed-assets ${VERANDEL_PAGE_FILES}
  COMMENT "Compressing the page files (Brotli, quality 11)"
  VERBATIM)

# Everything of the window but the automation switch, shared by both programs.
add_library(verandel_gui STATIC
    ${VERANDEL_PAGE_ASSETS}
    src/shell/bridge_gtk.cc
    src/shell/desktop_files_gtk.cc
    src/shell/desktop_gtk.cc
    src/shell/file_chooser_gtk.cc
    src/shell/page_server_gtk.cc)
target_link_libraries(verandel_gui PUBLIC verandel_shell PkgConfig::VERANDEL_GUI)

add_executable(verandel-desktop src/shell/desktop_main.cc src/shell/window_gtk.cc)
target_link_libraries(verandel-desktop PRIVATE verandel_gui)

# Same program, drivable by WebKitWebDriver; never installed.
add_executable(verandel-desktop-webdriver src/shell/desktop_main.cc src/shell/window_gtk.cc)
target_compile_definitions(verandel-desktop-webdriver PRIVATE VERANDEL_ALLOW_AUTOMATION=1)
target_link_libraries(verandel-desktop-webdriver PRIVATE verandel_gui)

# Both run the site helper from beside themselves.
add_dependencies(verandel-desktop verandel-site-request)
add_dependencies(verandel-desktop-webdriver verandel-site-request)

set_target_properties(verandel-desktop verandel-desktop-webdriver PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

install(TARGETS verandel-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry, icons and metainfo: packaging/packaging.cmake.
