# The unit, driver and site tests, one program per file, each linking the
# library of its folder; the window tests (e2e.cmake) need the window.
find_package(GTest REQUIRED)
find_package(OpenSSL REQUIRED)
include(GoogleTest)

add_library(verandel_test_support STATIC
    tests/support/fake_site.cc
    tests/support/json_value.cc
    tests/support/support.cc
    tests/support/view_tree.cc)
target_include_directories(verandel_test_support PUBLIC tests)
target_link_libraries(verandel_test_support PUBLIC verandel_site_http GTest::gtest
                      OpenSSL::SSL OpenSSL::Crypto)

# Every unit test program and what they run, without the window: what the
# sanitizer build (preset asan) builds.
add_custom_target(verandel_unit_tests)
add_dependencies(verandel_unit_tests verandel-bridge verandel-site-request)

# verandel_add_tests(AREA LIBRARY test_name...): tests/AREA/NAME.cc as AREA_NAME.
function(verandel_add_tests area library)
  foreach(test_name IN LISTS ARGN)
    set(target ${area}_${test_name})
    add_dependencies(verandel_unit_tests ${target})
    add_executable(${target} tests/${area}/${test_name}.cc)
    target_link_libraries(${target} PRIVATE ${library} verandel_test_support
                          GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        VERANDEL_BRIDGE_PATH="$<TARGET_FILE:verandel-bridge>"
        VERANDEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies(${target} verandel-bridge)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

verandel_add_tests(store verandel_store
    calendar_date_test data_dir_lock_test json_reader_test json_writer_test persist_test
    snapshots_test text_cursor_test)
# The fault tests drive the dispatcher, as the window does.
verandel_add_tests(store verandel_bridge fault_test)
verandel_add_tests(ledger verandel_ledger money_test ledger_test loan_test)
verandel_add_tests(statements verandel_statements statement_test)
verandel_add_tests(analytics verandel_analytics arrears_test figures_test workspace_view_test)
verandel_add_tests(matching verandel_matching matching_test)
verandel_add_tests(commands verandel_commands
    backup_commands_test quittance_test record_commands_test site_link_test)
# The documents tests read the files back with pdftotext, pdfinfo, pdffonts
# (poppler-utils) and Python's csv module.
verandel_add_tests(documents verandel_documents annee_test export_files_test quittance_pdf_test)
verandel_add_tests(site verandel_site_http
    http_json_test reason_phrase_test site_commands_test site_request_test)
verandel_add_tests(assistant verandel_assistant assistant_test)
verandel_add_tests(bridge verandel_bridge
    command_queue_test dispatcher_test page_channel_test page_request_test
    record_corrections_test statement_commands_test)
verandel_add_tests(shell verandel_shell
    asset_table_test bridge_test shell_config_test single_instance_test)

include(tests/shell/e2e.cmake)
