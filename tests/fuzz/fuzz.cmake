# libFuzzer targets, built with clang only (cmake -DVERANDEL_FUZZ=ON with
# CMAKE_CXX_COMPILER=clang++). The core is compiled again with coverage and
# the address and undefined-behaviour sanitizers for them.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  option(VERANDEL_FUZZ "Build the libFuzzer targets" OFF)
else()
  set(VERANDEL_FUZZ OFF)
endif()

if(VERANDEL_FUZZ)
  # "undefined" alone runs several times faster, for long runs of the
  # dispatcher target (every command saves a file).
  set(VERANDEL_FUZZ_SANITIZE "address,undefined" CACHE STRING "Sanitizers of the fuzz targets")
  set(VERANDEL_FUZZ_FLAGS -fsanitize=fuzzer-no-link,${VERANDEL_FUZZ_SANITIZE}
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

  add_library(verandel_core_fuzz STATIC ${VERANDEL_CORE_SOURCES})
  target_include_directories(verandel_core_fuzz PUBLIC src)
  target_compile_definitions(verandel_core_fuzz PUBLIC
      VERANDEL_DEFAULT_SITE_URL="${VERANDEL_SITE_URL}")
  target_compile_options(verandel_core_fuzz PUBLIC ${VERANDEL_FUZZ_FLAGS})
  target_link_options(verandel_core_fuzz PUBLIC -fsanitize=${VERANDEL_FUZZ_SANITIZE})
  target_link_libraries(verandel_core_fuzz PUBLIC nlohmann_json::nlohmann_json
                        PkgConfig::UUID PkgConfig::BROTLI Threads::Threads)

  foreach(fuzzer state_reader dispatcher)
    add_executable(fuzz_${fuzzer} ${CMAKE_SOURCE_DIR}/tests/fuzz/${fuzzer}_fuzz.cc)
    target_link_libraries(fuzz_${fuzzer} PRIVATE verandel_core_fuzz)
    target_link_options(fuzz_${fuzzer} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
