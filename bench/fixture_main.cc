// verandel-fixture decade|10x|SCALE HOME_DIR: writes the fixture as the
// state.json of HOME_DIR/.verandel-desktop, ready for the program to load.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "store/json_writer.h"
#include "store/persist.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s decade|10x|SCALE HOME_DIR\n", argv[0]);
    return 2;
  }
  const std::string size = argv[1];
  // atoi returns 0 for text without leading digits, which the next test rejects; it also ignores
  // what follows the digits, so "3x" means 3.
  const int scale = size == "decade" ? 1 : size == "10x" ? 10 : std::atoi(argv[1]);
  if (scale <= 0) {
    std::fprintf(stderr, "unknown size: %s\n", argv[1]);
    return 2;
  }
  // Set before persist and data_dir run, so that both use HOME_DIR and not the caller's own home.
  setenv("HOME", argv[2], 1);
  unsetenv("APPDATA");
  verandel::Workspace ws{verandel::bench::make_fixture(scale)};
  if (verandel::Status s = verandel::persist(ws); !s) {
    std::fprintf(stderr, "%s\n", s.error().c_str());
    return 1;
  }
  // Only the path goes to stdout; errors go to stderr.
  std::printf("%s\n", (verandel::data_dir() / "state.json").c_str());
  return 0;
}
