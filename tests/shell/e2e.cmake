# End-to-end tests of the desktop window through WebDriver under Xvfb. One
# X server per test program; each group of tests runs its own session.
pkg_check_modules(VERANDEL_X11 REQUIRED IMPORTED_TARGET x11)

function(verandel_add_e2e_test name source)
  add_executable(${name}_test
      ${source}
      tests/shell/e2e_fixture.cc
      tests/shell/e2e_process.cc
      tests/shell/webdriver_client.cc
      tests/shell/x11_window.cc)
  target_include_directories(${name}_test PRIVATE tests tests/shell)
  target_link_libraries(${name}_test PRIVATE verandel_test_support CURL::libcurl
                        PkgConfig::VERANDEL_X11
                        nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_test PRIVATE
      VERANDEL_DESKTOP_PATH="$<TARGET_FILE:verandel-desktop>"
      VERANDEL_DESKTOP_WEBDRIVER_PATH="$<TARGET_FILE:verandel-desktop-webdriver>")
  add_dependencies(${name}_test verandel-desktop verandel-desktop-webdriver)
  add_test(NAME ${name} COMMAND ${name}_test)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS e2e)
endfunction()

verandel_add_e2e_test(shell_desktop_e2e tests/shell/desktop_e2e_test.cc)
# One running copy per session bus, the daily notification, start-up dialogs.
verandel_add_e2e_test(shell_application_e2e tests/shell/application_e2e_test.cc)
verandel_add_e2e_test(shell_site_e2e tests/shell/site_e2e_test.cc)
verandel_add_e2e_test(shell_bridge_e2e tests/shell/bridge_e2e_test.cc)
verandel_add_e2e_test(shell_records_e2e tests/shell/records_e2e_test.cc)
verandel_add_e2e_test(shell_documents_e2e tests/shell/documents_e2e_test.cc)
target_compile_definitions(shell_documents_e2e_test PRIVATE
    VERANDEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
verandel_add_e2e_test(shell_backup_e2e tests/shell/backup_e2e_test.cc)
verandel_add_e2e_test(shell_letters_e2e tests/shell/letters_e2e_test.cc)
verandel_add_e2e_test(shell_statement_e2e tests/shell/statement_e2e_test.cc)
target_compile_definitions(shell_statement_e2e_test PRIVATE
    VERANDEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
# The Debian package, made by cpack from this build and unpacked in a scratch
# root: its files, their validators, and the installed program started.
verandel_add_e2e_test(shell_package_e2e tests/shell/package_e2e_test.cc)
target_compile_definitions(shell_package_e2e_test PRIVATE VERANDEL_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(shell_package_e2e_test verandel-bridge verandel-site-request verandel-desktop-files)
verandel_add_e2e_test(shell_forms_e2e tests/shell/forms_e2e_test.cc)
# Its largest workspace is the benchmarks' decade; its pictures of each view
# stay in the build directory.
target_sources(shell_forms_e2e_test PRIVATE bench/fixture.cc)
target_include_directories(shell_forms_e2e_test PRIVATE bench)
target_compile_definitions(shell_forms_e2e_test PRIVATE
    VERANDEL_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

add_test(NAME shell_install_layout
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                 -P ${CMAKE_SOURCE_DIR}/tests/shell/install_check.cmake)

# The asset table test also reads the table built into the program.
if(TARGET shell_asset_table_test)
  target_sources(shell_asset_table_test PRIVATE ${VERANDEL_PAGE_ASSETS})
endif()
