# The libFuzzer targets; the libraries are built with the flags of
# fuzz_flags.cmake.
foreach(fuzzer state_reader pulled_snapshot dispatcher statement_reader)
  add_executable(fuzz_${fuzzer} ${CMAKE_SOURCE_DIR}/tests/fuzz/${fuzzer}_fuzz.cc)
  target_link_options(fuzz_${fuzzer} PRIVATE -fsanitize=fuzzer)
endforeach()
target_link_libraries(fuzz_state_reader PRIVATE verandel_store)
target_link_libraries(fuzz_pulled_snapshot PRIVATE verandel_store)
target_link_libraries(fuzz_dispatcher PRIVATE verandel_bridge)

# The dispatcher's dictionary: the tokens of tests/fuzz/dispatcher.dict and
# the commands and keys of the command table.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/dispatcher.dict
  COMMAND verandel-command-docs dict ${CMAKE_SOURCE_DIR}/tests/fuzz/dispatcher.dict
          ${CMAKE_BINARY_DIR}/dispatcher.dict
  DEPENDS verandel-command-docs ${CMAKE_SOURCE_DIR}/tests/fuzz/dispatcher.dict
  VERBATIM)
add_custom_target(fuzz_dispatcher_dict DEPENDS ${CMAKE_BINARY_DIR}/dispatcher.dict)
add_dependencies(fuzz_dispatcher fuzz_dispatcher_dict)

target_link_libraries(fuzz_statement_reader PRIVATE verandel_statements)
