// Any bytes as state.json: the reader loads them or fails with a message,
// and a loaded workspace written and read again gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/json_reader.h"
#include "store/json_writer.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  verandel::Result<verandel::AppState> state = verandel::read_state(text);
  if (!state) {
    if (state.error().empty()) fault("read failed without a message", "");
    return 0;
  }
  const std::string written = verandel::write_state(*state);
  verandel::Result<verandel::AppState> again = verandel::read_state(written);
  if (!again) fault("written state does not read back", again.error() + "\n" + written);
  if (!(*again == *state)) fault("written state reads back different", written);
  const std::string rewritten = verandel::write_state(*again);
  if (rewritten != written) fault("second write differs", written + "\n----\n" + rewritten);
  return 0;
}
