// Any bytes as the site's backup: the reader that takes it list by list,
// element by element, agrees with the state file's reader. Both fail on the
// same texts with the same message; and when the backup, given a "sync"
// member, reads as a whole state file, the pull takes each of its lists, as
// that reader reads them (`-0` and duplicate keys included, which a tree of
// the document could not tell).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "store/json_reader.h"

namespace {

[[noreturn]] void fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

template <class Record>
void same_list(const std::optional<std::vector<Record>>& pulled, const nlohmann::json& value,
               const char* key, const std::vector<Record>& whole, std::string_view text) {
  if (pulled.has_value() != value.contains(key)) fault("a list taken or left wrongly", text);
  if (pulled && *pulled != whole) fault("a list read differently", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  verandel::Result<verandel::PulledSnapshot> pulled = verandel::read_pulled_snapshot(text, 1u << 24);
  verandel::Result<nlohmann::json> value = verandel::parse_json(text);
  if (pulled.ok() != value.ok()) fault("the readers disagree on the document", text);
  if (!pulled) {
    if (pulled.error() != value.error()) fault("different messages", pulled.error() + "\n" + value.error());
    return 0;
  }
  if (!value->is_object()) {
    if (pulled->biens || pulled->locataires || pulled->paiements || pulled->charges)
      fault("a list taken from no object", text);
    return 0;
  }
  // The same members after a "sync" one: a state file, if it reads.
  const std::size_t open = text.find('{');
  std::string as_state(text.substr(0, open + 1));
  as_state += value->empty() ? "\"sync\":{}" : "\"sync\":{},";
  as_state += text.substr(open + 1);
  verandel::Result<verandel::AppState> state = verandel::read_state(as_state);
  if (!state) return 0;
  same_list(pulled->biens, *value, "biens", state->biens, text);
  same_list(pulled->locataires, *value, "locataires", state->locataires, text);
  same_list(pulled->paiements, *value, "paiements", state->paiements, text);
  same_list(pulled->charges, *value, "charges", state->charges, text);
  return 0;
}
