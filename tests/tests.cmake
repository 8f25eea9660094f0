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
verandel_add_tests(calendar verandel_calendar calendar_test)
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
verandel_add_tests(answerer verandel_answerer answerer_test)
verandel_add_tests(assistant verandel_assistant assistant_test)
# The local answers in the chat, through the dispatcher as the page asks.
verandel_add_tests(assistant verandel_bridge local_answer_test)
verandel_add_tests(bridge verandel_bridge
    command_docs_test command_queue_test dispatcher_test fin_de_bail_test lettres_test
    page_channel_test page_figures_test page_request_test record_corrections_test
    ledger_commands_test rent_revision_test statement_commands_test)
verandel_add_tests(shell verandel_shell
    asset_table_test bridge_test daily_notice_test shell_config_test)

include(tests/shell/e2e.cmake)

# The fuzz targets' checks, run once on their kept seeds and on every input
# that once made one fail (tests/fuzz/crashes/); tests/fuzz/run.sh grows the
# rest of the corpus in the fuzzing build.
foreach(fuzzer state_reader pulled_snapshot dispatcher)
  add_executable(fuzz_replay_${fuzzer} tests/fuzz/${fuzzer}_fuzz.cc tests/fuzz/replay_main.cc)
  add_dependencies(verandel_unit_tests fuzz_replay_${fuzzer})
  add_test(NAME fuzz_replay_${fuzzer}
           COMMAND fuzz_replay_${fuzzer} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${fuzzer}
                   ${CMAKE_SOURCE_DIR}/tests/fuzz/crashes/${fuzzer})
endforeach()
target_link_libraries(fuzz_replay_state_reader PRIVATE verandel_store)
target_link_libraries(fuzz_replay_pulled_snapshot PRIVATE verandel_store)
target_link_libraries(fuzz_replay_dispatcher PRIVATE verandel_bridge)

# The floors of src/ (scripts/check_layers.py): the sources keep them, and the
# check refuses a fixture that breaks them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layers COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
                             ${CMAKE_SOURCE_DIR})
add_test(NAME layers_refuses_a_floor_reaching_up
         COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
                 ${CMAKE_SOURCE_DIR}/tests/layers)
set_tests_properties(layers_refuses_a_floor_reaching_up PROPERTIES
    PASS_REGULAR_EXPRESSION "bridge/drawn.cc:2: <gtk/gtk.h>.*store/upward.h:2: store includes bridge")
# The page's pure modules (amounts, field checks, labels) under Node's own
# test runner.
find_program(VERANDEL_NODE node REQUIRED)
file(GLOB VERANDEL_PAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/page/*.test.mjs)
add_test(NAME page_modules COMMAND ${VERANDEL_NODE} --test ${VERANDEL_PAGE_TESTS})
