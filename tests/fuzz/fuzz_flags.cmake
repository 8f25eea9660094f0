# libFuzzer builds (cmake --preset fuzz, or -DVERANDEL_FUZZ=ON with clang):
# every library is compiled with coverage and the address and undefined-
# behaviour sanitizers; only the fuzz targets are built then.
option(VERANDEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VERANDEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VERANDEL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # "undefined" alone runs several times faster, for long runs of the
  # dispatcher target (every command saves a file).
  set(VERANDEL_FUZZ_SANITIZE "address,undefined" CACHE STRING "Sanitizers of the fuzz targets")
  add_compile_options(-fsanitize=fuzzer-no-link,${VERANDEL_FUZZ_SANITIZE}
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VERANDEL_FUZZ_SANITIZE})
endif()
