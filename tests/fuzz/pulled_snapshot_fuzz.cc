// Any bytes as the site's backup: the reader that takes it list by list,
// element by element, agrees with the reader of whole documents. Both fail
// on the same texts with the same message; a list it takes is the one the
// record reader gives for that member of the parsed document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/json_reader.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

template <class Records, class Reader>
void same_list(const std::optional<Records>& pulled, const nlohmann::json& value, const char* key,
               Reader read, std::string_view text) {
  if (!pulled) return;  // left out: also for keys twice, which the tree cannot tell
  if (!value.is_object() || !value.contains(key)) fault("a list taken from nowhere", std::string(text));
  auto whole = read(value.at(key));
  if (!whole) fault("a list taken that does not read whole", whole.error() + "\n" + std::string(text));
  if (!(*whole == *pulled)) fault("a list read differently", std::string(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  verandel::Result<verandel::PulledSnapshot> pulled = verandel::read_pulled_snapshot(text, 1u << 24);
  verandel::Result<nlohmann::json> value = verandel::parse_json(text);
  if (pulled.ok() != value.ok()) fault("the readers disagree on the document", std::string(text));
  if (!pulled) {
    if (pulled.error() != value.error()) fault("different messages", pulled.error() + "\n" + value.error());
    return 0;
  }
  same_list(pulled->biens, *value, "biens", verandel::read_biens, text);
  same_list(pulled->locataires, *value, "locataires", verandel::read_locataires, text);
  same_list(pulled->paiements, *value, "paiements", verandel::read_paiements, text);
  same_list(pulled->charges, *value, "charges", verandel::read_charges, text);
  return 0;
}
