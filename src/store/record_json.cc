// Records as in-memory JSON objects, from the records' one table.
#include <utility>

#include "store/json_schema.h"
#include "store/json_writer.h"

namespace verandel {
namespace {

using json_detail::Schema;

// Declared ahead of value_of because the two call each other: a field that is itself a record goes
// back through record_object, to whatever depth the records nest.
template <json_detail::Record R>
nlohmann::json record_object(const R& record);

template <class T>
nlohmann::json value_of(const T& value) {
  if constexpr (json_detail::Record<T>) {
    return record_object(value);
  } else if constexpr (json_detail::is_record_list<T>) {
    // Made an array from the start, so an empty list gives [] where a default json value would
    // give null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& element : value) list.push_back(record_object(element));
    return list;
  } else {
    return value;
  }
}

template <json_detail::Record R>
nlohmann::json record_object(const R& record) {
  // Likewise {} rather than null when every field is left out.
  nlohmann::json object = nlohmann::json::object();
  [&]<std::size_t... F>(std::index_sequence<F...>) {
    (
        [&] {
          constexpr auto& spec = Schema<R>::fields[F];
          constexpr auto member = std::get<spec.member.index()>(spec.member);
          if constexpr (spec.only_when_set) {
            // Leaves the lambda of this one field only; the fold then goes on with the next field,
            // so the key is absent rather than null.
            if (record.*member == json_detail::default_of<R, member>()) return;
          }
          object[std::string(spec.key)] = value_of(record.*member);
        }(),
        ...);
  }(std::make_index_sequence<Schema<R>::fields.size()>{});
  return object;
}

}  // namespace

nlohmann::json to_json(const Bien& b) { return record_object(b); }
nlohmann::json to_json(const Locataire& l) { return record_object(l); }
nlohmann::json to_json(const Paiement& p) { return record_object(p); }
nlohmann::json to_json(const Charge& c) { return record_object(c); }
nlohmann::json to_json(const ChatTurn& t) { return record_object(t); }

}  // namespace verandel
