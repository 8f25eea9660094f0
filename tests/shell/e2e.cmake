# End-to-end tests of the desktop window through WebDriver under Xvfb. One
# test program, one X server; each group of tests runs its own session.
add_executable(shell_desktop_e2e_test
    tests/shell/desktop_e2e_test.cc
    tests/shell/e2e_process.cc
    tests/shell/webdriver_client.cc
    tests/shell/x11_window.cc)
target_include_directories(shell_desktop_e2e_test PRIVATE tests tests/shell)
pkg_check_modules(VERANDEL_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(shell_desktop_e2e_test PRIVATE verandel_test_support CURL::libcurl
                      PkgConfig::VERANDEL_X11
                      nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
target_compile_definitions(shell_desktop_e2e_test PRIVATE
    VERANDEL_DESKTOP_PATH="$<TARGET_FILE:verandel-desktop>"
    VERANDEL_DESKTOP_WEBDRIVER_PATH="$<TARGET_FILE:verandel-desktop-webdriver>")
add_dependencies(shell_desktop_e2e_test verandel-desktop verandel-desktop-webdriver)
add_test(NAME shell_desktop_e2e COMMAND shell_desktop_e2e_test)
set_tests_properties(shell_desktop_e2e PROPERTIES TIMEOUT 300 LABELS e2e)

add_test(NAME shell_install_layout
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                 -P ${CMAKE_SOURCE_DIR}/tests/shell/install_check.cmake)
