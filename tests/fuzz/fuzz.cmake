# The libFuzzer targets; the libraries are built with the flags of
# fuzz_flags.cmake.
foreach(fuzzer state_reader pulled_snapshot dispatcher statement_reader)
  add_executable(fuzz_${fuzzer} ${CMAKE_SOURCE_DIR}/tests/fuzz/${fuzzer}_fuzz.cc)
  target_link_options(fuzz_${fuzzer} PRIVATE -fsanitize=fuzzer)
endforeach()
target_link_libraries(fuzz_state_reader PRIVATE verandel_store)
target_link_libraries(fuzz_pulled_snapshot PRIVATE verandel_store)
target_link_libraries(fuzz_dispatcher PRIVATE verandel_bridge)
target_link_libraries(fuzz_statement_reader PRIVATE verandel_statements)
