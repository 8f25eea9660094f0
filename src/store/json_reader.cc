// Record decoding over a parsed tape, shared by text and in-memory input.
// Messages use serde_json's wording, as the state file has always been
// described with it.
#include "store/json_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "store/json_number.h"
#include "store/json_schema.h"
#include "store/json_tape.h"

namespace verandel {
namespace {

using json_detail::Failure;
using json_detail::Kind;
using json_detail::Node;
using json_detail::Record;
using json_detail::Schema;
using json_detail::Tape;

void append_hex(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), kHex[value % 16]);
    value /= 16;
  } while (value != 0);
  out += "\\u{" + digits + "}";
}

// A text quoted and escaped the way type errors show it: "a\"b\n".
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          append_hex(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
          append_hex(out, static_cast<unsigned char>(text[++i]));  // C1 control
        } else {
          // Bytes of other multi-byte characters pass through one by one, so accented text stays
          // readable in the message.
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// What a value is, as type errors name it.
std::string unexpected(const Tape& tape, std::uint32_t index) {
  const Node& node = tape.nodes[index];
  switch (node.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return node.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::UInt: return "integer `" + std::to_string(node.number.u) + "`";
    case Kind::NegInt: return "integer `" + std::to_string(node.number.i) + "`";
    case Kind::Float: return "floating point `" + json_detail::display_float(node.number.d) + "`";
    case Kind::String: return "string " + quoted(tape.string(index));
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

// A record's fields but those written only when set: a short positional
// record is told by the others alone.
template <class R>
constexpr std::size_t original_field_count() {
  // Used only for the wording of the "invalid length" message; how many elements are really
  // accepted comes from positional_field_count.
  std::size_t count = 0;
  for (const auto& field : Schema<R>::fields) count += field.only_when_set ? 0 : 1;
  return count;
}

// The fields a record written as an array holds, at most.
template <class R>
constexpr std::size_t positional_field_count() {
  // read_positional pairs element f with fields[f] for the first `count` fields, so a schema has
  // to list its positional fields before the others.
  std::size_t count = 0;
  for (const auto& field : Schema<R>::fields) count += field.positional ? 1 : 0;
  return count;
}

// Fills typed values from tape nodes, with one read overload per target type. The first problem is
// stored in failure_ and false travels up through the callers, which stop at once; the target may
// then be half filled and has to be dropped. The decoder only refers to the tape, which must
// outlive it.
class Decoder {
 public:
  explicit Decoder(const Tape& tape) : tape_(tape), nodes_(tape.nodes) {}

  const Failure& failure() const { return failure_; }

  bool read(std::uint32_t i, std::string& out) {
    if (nodes_[i].kind != Kind::String) return type_error(i, "a string");
    out.assign(tape_.string(i));
    return true;
  }

  bool read(std::uint32_t i, double& out) {
    const Node& node = nodes_[i];
    switch (node.kind) {
      // Integers are accepted for a double: 750 reads as 750.0. Beyond 2^53 the conversion may
      // round.
      case Kind::UInt: out = static_cast<double>(node.number.u); return true;
      case Kind::NegInt: out = static_cast<double>(node.number.i); return true;
      case Kind::Float: out = node.number.d; return true;
      default: return type_error(i, "f64");
    }
  }

  bool read(std::uint32_t i, bool& out) {
    if (nodes_[i].kind != Kind::Bool) return type_error(i, "a boolean");
    out = nodes_[i].boolean;
    return true;
  }

  bool read(std::uint32_t i, std::uint32_t& out) {
    return read_integer(i, out, "u32");
  }

  bool read(std::uint32_t i, std::int32_t& out) {
    return read_integer(i, out, "i32");
  }

  template <class R>
  bool read(std::uint32_t i, std::vector<R>& out) {
    const Node& node = nodes_[i];
    if (node.kind != Kind::Array) return type_error(i, "a sequence");
    out.clear();
    // Room for the records a session adds: the first saves after start do
    // not move every record to a new block.
    out.reserve(node.size + node.size / 8 + 4);
    // A container's first child is the node right after it, and `next` jumps over a child's whole
    // subtree to its sibling. Adding 1 to `child` instead would step into nested values.
    for (std::uint32_t k = 0, child = i + 1; k < node.size; ++k, child = nodes_[child].next) {
      // Each element is decoded in place in the vector, so a failure leaves a partial last element
      // behind.
      if (!read(child, out.emplace_back())) return false;
    }
    return true;
  }

  // The typed indices: an object of numbers, keyed by quarter.
  bool read(std::uint32_t i, IrlIndices& out) {
    const Node& node = nodes_[i];
    if (node.kind != Kind::Object) return type_error(i, "a map");
    out.list.clear();
    for (std::uint32_t k = 0, child = i + 1; k < node.size; ++k, child = nodes_[child].next) {
      const std::string_view key = tape_.key(child);
      // Looked up before the new entry is added; afterwards the key would find itself.
      if (out.find(key)) return duplicate(key, child);
      IrlIndice& indice = out.list.emplace_back();
      indice.trimestre = std::string(key);
      if (!read(child, indice.valeur)) return false;
    }
    return true;
  }

  template <Record R>
  bool read(std::uint32_t i, R& out) {
    // A record is accepted in two forms: an object matched by key, or an array matched by position
    // in the schema.
    switch (nodes_[i].kind) {
      case Kind::Object: return read_object(i, out);
      case Kind::Array: return read_positional(i, out);
      default: return type_error(i, "struct " + std::string(Schema<R>::name));
    }
  }

 private:
  // Returns false so that callers can record the error and leave in a single statement.
  bool fail(std::string message, std::uint32_t offset) {
    failure_.message = std::move(message);
    failure_.offset = offset;
    return false;
  }

  bool duplicate(std::string_view key, std::uint32_t child) {
    // The position reported is the end of the repeated key, not of its value.
    return fail("duplicate field `" + std::string(key) + "`", nodes_[child].key_end);
  }

  // A value no field reads is skipped, but a key twice in any object of it
  // is refused as in a record.
  bool unique_keys_within(std::uint32_t i) {
    std::unordered_set<std::string_view> keys;
    // Descendants lie contiguously between i and its `next`, so this flat scan meets objects at
    // every depth without recursion.
    for (std::uint32_t j = i, end = nodes_[i].next; j < end; ++j) {
      // An object with fewer than two members cannot repeat a key.
      if (nodes_[j].kind != Kind::Object || nodes_[j].size < 2) continue;
      // Keys are compared within one object only: {"a":{"a":1}} is accepted, {"b":{"a":1,"a":2}}
      // is not.
      keys.clear();
      for (std::uint32_t k = 0, child = j + 1; k < nodes_[j].size; ++k, child = nodes_[child].next) {
        if (!keys.insert(tape_.key(child)).second) return duplicate(tape_.key(child), child);
      }
    }
    return true;
  }

  bool type_error(std::uint32_t i, const std::string& expected) {
    return fail("invalid type: " + unexpected(tape_, i) + ", expected " + expected, nodes_[i].end);
  }

  // Integers only as written without fraction or exponent, within range.
  template <class Int>
  bool read_integer(std::uint32_t i, Int& out, const char* expected) {
    const Node& node = nodes_[i];
    using Limits = std::numeric_limits<Int>;
    bool in_range = false;
    if (node.kind == Kind::UInt) {
      // Compared in 64 bits before the cast, which would otherwise wrap a large value into range:
      // 4294967296 would become 0 as a u32.
      in_range = node.number.u <= static_cast<std::uint64_t>(Limits::max());
      if (in_range) out = static_cast<Int>(node.number.u);
    } else if (node.kind == Kind::NegInt) {
      // For u32 the minimum is 0, so -1 ends as "invalid value: integer `-1`, expected u32" and
      // not as a type error.
      in_range = node.number.i >= static_cast<std::int64_t>(Limits::min());
      if (in_range) out = static_cast<Int>(node.number.i);
    } else if (node.kind == Kind::Float && node.integral && node.number.d == 0) {
      out = 0;  // `-0`: an integer as written, whatever the sign
      return true;
    } else {
      // A number written with a fraction is a type error even when its value is whole: 1.0 gives
      // "invalid type: floating point `1.0`, expected i32".
      return type_error(i, expected);
    }
    if (in_range) return true;
    return fail("invalid value: " + unexpected(tape_, i) + ", expected " + expected, node.end);
  }

  template <class R>
  bool read_field(std::uint32_t i, R& out, const json_detail::FieldSpec<R>& field) {
    // The schema holds a pointer to the member, and its type selects the read overload. A member
    // of a new type therefore needs an overload of its own in this class.
    return std::visit([&](auto member) { return read(i, out.*member); }, field.member);
  }

  template <class R>
  bool read_object(std::uint32_t i, R& out) {
    constexpr auto& fields = Schema<R>::fields;
    const Node& node = nodes_[i];
    // One bit per schema field, set when its key is met. The mask has 32 bits, so a record can
    // have at most 32 fields; shifting by more is undefined.
    std::uint32_t seen = 0;
    // Keys no field takes; empty, and never allocated, for the files this
    // version writes.
    std::unordered_set<std::string_view> others;
    for (std::uint32_t k = 0, child = i + 1; k < node.size; ++k, child = nodes_[child].next) {
      const std::string_view key = tape_.key(child);
      std::size_t f = 0;
      while (f < fields.size() && fields[f].key != key) ++f;
      if (f == fields.size()) {
        // Written by another version: skipped, but twice in one object is
        // as ambiguous as a known field written twice.
        if (!others.insert(key).second) return duplicate(key, child);
        // The value itself is not decoded, so its nested objects would otherwise escape the
        // duplicate check that known records get.
        if (!unique_keys_within(child)) return false;
        continue;
      }
      const std::uint32_t bit = 1u << f;
      if (seen & bit) return duplicate(key, child);
      seen |= bit;
      if (!read_field(child, out, fields[f])) return false;
    }
    // Checked once all members are read, so a wrong value is reported ahead of a missing field. An
    // absent optional field leaves its member as the caller initialised it.
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].required && !(seen & (1u << f))) {
        return fail("missing field `" + std::string(fields[f].key) + "`", node.end);
      }
    }
    return true;
  }

  template <class R>
  bool read_positional(std::uint32_t i, R& out) {
    constexpr auto& fields = Schema<R>::fields;
    constexpr std::size_t positional = positional_field_count<R>();
    const Node& node = nodes_[i];
    std::uint32_t child = i + 1;
    for (std::size_t f = 0; f < positional; ++f) {
      // An array may stop early as long as the fields left over are optional; the first required
      // one past its end is the error. `child` is only followed while elements remain.
      if (f < node.size) {
        if (!read_field(child, out, fields[f])) return false;
        child = nodes_[child].next;
      } else if (fields[f].required) {
        return fail("invalid length " + std::to_string(node.size) + ", expected struct " +
                        std::string(Schema<R>::name) + " with " +
                        std::to_string(original_field_count<R>()) + " elements",
                    node.end);
      }
    }
    // Surplus elements are refused rather than ignored, since without keys nothing tells what they
    // mean.
    if (node.size > positional) {
      return fail("invalid length " + std::to_string(node.size) +
                      ", expected fewer elements in array",
                  node.end);
    }
    return true;
  }

  const Tape& tape_;
  const std::vector<Node>& nodes_;
  Failure failure_;
};

std::string describe(const Failure& failure, std::string_view text) {
  // Offsets count from the start of the text that was parsed, so `text` must be that same text. A
  // failure marked kNoOffset has no place in it and gets no suffix.
  if (failure.offset == json_detail::kNoOffset) return failure.message;
  return failure.message + json_detail::position_suffix(text, failure.offset);
}

// Builds the generic value recursively, one call level per nesting level. Unlike the Decoder, it
// does not refuse a repeated key.
nlohmann::json to_value(const Tape& tape, std::uint32_t i) {
  const Node& node = tape.nodes[i];
  switch (node.kind) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return node.boolean;
    case Kind::UInt: return node.number.u;
    case Kind::NegInt: return node.number.i;
    case Kind::Float: return node.number.d;
    case Kind::String: return std::string(tape.string(i));
    case Kind::Array: {
      nlohmann::json array = nlohmann::json::array();
      // Reserved on the underlying vector so that children already built are not moved as the
      // array grows.
      array.get_ref<nlohmann::json::array_t&>().reserve(node.size);
      for (std::uint32_t k = 0, child = i + 1; k < node.size; ++k, child = tape.nodes[child].next) {
        array.push_back(to_value(tape, child));
      }
      return array;
    }
    case Kind::Object: {
      nlohmann::json object = nlohmann::json::object();
      for (std::uint32_t k = 0, child = i + 1; k < node.size; ++k, child = tape.nodes[child].next) {
        object[std::string(tape.key(child))] = to_value(tape, child);  // the last duplicate wins
      }
      return object;
    }
  }
  return nullptr;
}

// Text goes to a tape first and is then decoded from node 0, the root. Syntax errors and type
// errors both leave with their position in the text.
template <class T>
Result<T> decode_text(std::string_view text) {
  Tape tape;
  Failure failure;
  if (!json_detail::parse_tape(text, tape, failure)) return fail(describe(failure, text));
  Decoder decoder(tape);
  T out{};
  if (!decoder.read(0, out)) return fail(describe(decoder.failure(), text));
  return out;
}

// The same decoding for a value already in memory. There is no text to point into, so messages
// carry no position.
template <class T>
Result<T> decode_value(const nlohmann::json& value) {
  Tape tape;
  Failure failure;
  if (!json_detail::tape_from_json(value, tape, failure)) return fail(failure.message);
  Decoder decoder(tape);
  T out{};
  if (!decoder.read(0, out)) return fail(decoder.failure().message);
  return out;
}

// ---- a backup pulled from the site, element by element ----

// What a decoded record holds in memory: itself and its texts too long to
// sit inside their string, with the allocator's own share.
template <Record R>
std::size_t footprint(const R& record) {
  std::size_t bytes = sizeof(R);
  for (const auto& field : Schema<R>::fields) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(record.*member)>;
          if constexpr (std::is_same_v<T, std::string>) {
            const std::size_t capacity = (record.*member).capacity();
            // A string of up to 15 characters sits inside the object and is already in sizeof(R).
            // A longer one adds its buffer, the terminating zero and 16 bytes for the allocator: a
            // capacity of 40 adds 57.
            if (capacity > 15) bytes += capacity + 1 + 16;
          }
        },
        field.member);
  }
  return bytes;
}

std::size_t skip_whitespace(std::string_view text, std::size_t i) {
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r')) {
    ++i;
  }
  return i;
}

// The elements of the list whose checked text starts at `begin`; 0 for
// anything else than a list.
std::size_t count_elements(std::string_view text, std::size_t begin) {
  // The text must have passed check_json: the loop below has no bounds check and ends only at the
  // closing bracket.
  if (text[begin] != '[') return 0;
  std::size_t count = 0;
  // An element is skipped whole, so a nested list counts as one. In "[1, 2]" the positions visited
  // are 1, 4 and 5, where the bracket ends the loop with a count of 2; "[]" ends at once with 0.
  for (std::size_t i = skip_whitespace(text, begin + 1); text[i] != ']'; ++count) {
    i = skip_whitespace(text, json_detail::skip_checked_value(text, i));
    if (text[i] == ',') i = skip_whitespace(text, i + 1);
  }
  return count;
}

// Reads the elements of a list one at a time, each on a small tape of its
// own, the budget shared by every list of the answer.
class PulledReader {
 public:
  // The budget is in bytes of decoded records, as footprint estimates them, not in bytes of text.
  // The reader keeps a view, so the text must outlive it, and it must already have passed
  // check_json.
  PulledReader(std::string_view text, std::size_t budget) : text_(text), budget_(budget) {}

  bool over_budget() const { return over_budget_; }

  // The string at [begin, end), decoded.
  std::string key(std::size_t begin, std::size_t end) {
    const std::string_view quoted = text_.substr(begin, end - begin);
    // Without a backslash the key is the text between its quotes, and no parse is needed.
    if (quoted.find('\\') == std::string_view::npos) {
      return std::string(quoted.substr(1, quoted.size() - 2));
    }
    Failure failure;
    if (!json_detail::parse_tape(quoted, tape_, failure)) return {};
    // Copied out, since the next parse reuses tape_.
    return std::string(tape_.string(0));
  }

  // The list whose text starts at `begin` (and ends where its closing
  // bracket is): nullopt when it is not a list or one of its records does
  // not read.
  template <Record R>
  std::optional<std::vector<R>> list(std::size_t begin, std::size_t /*end*/) {
    if (text_[begin] != '[') return std::nullopt;
    std::vector<R> out;
    // Reserves for the elements present, but no more than the remaining budget could hold: with
    // 1000 bytes left and records of 200 bytes, at most 6. The subtraction needs used_ <= budget_,
    // which holds because no list is read once the budget is passed.
    out.reserve(std::min(count_elements(text_, begin), (budget_ - used_) / sizeof(R) + 1));
    for (std::size_t i = skip_whitespace(text_, begin + 1); text_[i] != ']';) {
      const std::size_t element_end = json_detail::skip_checked_value(text_, i);
      Failure failure;
      // Only this element is on the tape, so the memory for parsing follows the largest element
      // and not the whole list.
      if (!json_detail::parse_tape(text_.substr(i, element_end - i), tape_, failure)) {
        return std::nullopt;
      }
      R record{};
      // One record that does not read discards the whole list, so the caller never gets a partial
      // one.
      if (!Decoder(tape_).read(0, record)) return std::nullopt;
      // Charged before the record is kept. The total carries over from list to list and is not
      // given back when a list is discarded.
      used_ += footprint(record);
      if (used_ > budget_) {
        // An unreadable list also returns nullopt; this flag is what lets the caller turn only the
        // budget case into an error.
        over_budget_ = true;
        return std::nullopt;
      }
      out.push_back(std::move(record));
      i = skip_whitespace(text_, element_end);
      if (text_[i] == ',') i = skip_whitespace(text_, i + 1);
    }
    return out;
  }

 private:
  std::string_view text_;
  std::size_t budget_;
  std::size_t used_ = 0;
  bool over_budget_ = false;
  Tape tape_;
};

}  // namespace

Result<PulledSnapshot> read_pulled_snapshot(std::string_view text, std::size_t budget) {
  Failure failure;
  // The walks below index the text without bounds checks and rely on this check having passed.
  if (!json_detail::check_json(text, failure)) return fail(describe(failure, text));
  PulledSnapshot out;
  std::size_t i = skip_whitespace(text, 0);
  // Valid JSON that is not an object is no error: the snapshot comes back with no list set.
  if (text[i] != '{') return out;

  // Where each member the pull reads stands; one given twice is ambiguous
  // and left out.
  struct Place {
    std::size_t begin = 0;
    std::size_t end = 0;
    int seen = 0;
  };
  Place empty, biens, locataires, paiements, charges;
  PulledReader reader(text, budget);
  for (i = skip_whitespace(text, i + 1); text[i] != '}';) {
    const std::size_t key_end = json_detail::skip_checked_value(text, i);
    const std::string key = reader.key(i, key_end);
    // The inner skip lands on the colon, + 1 passes it, and the outer skip reaches the first
    // character of the value.
    i = skip_whitespace(text, skip_whitespace(text, key_end) + 1);  // past the colon
    const std::size_t value_end = json_detail::skip_checked_value(text, i);
    Place* place = key == "empty"        ? &empty
                   : key == "biens"      ? &biens
                   : key == "locataires" ? &locataires
                   : key == "paiements"  ? &paiements
                   : key == "charges"    ? &charges
                                         : nullptr;
    // The count of sightings survives the overwrite, so a second occurrence gives seen == 2 and
    // the member is ignored below. Keys that are not looked for have no place and are simply
    // passed over.
    if (place) *place = Place{i, value_end, place->seen + 1};
    i = skip_whitespace(text, value_end);
    if (text[i] == ',') i = skip_whitespace(text, i + 1);
  }

  // The lists are counted together before any record is decoded, so too large an answer is refused
  // without building it.
  std::size_t listed = 0;
  for (const Place* place : {&biens, &locataires, &paiements, &charges}) {
    if (place->seen == 1) listed += count_elements(text, place->begin);
  }
  if (listed > kMaxRecords) return fail(too_many_records_text());

  // Compares the raw text of the value: only the literal true counts, while "true" in quotes, 1 or
  // an absent member give false.
  out.empty = empty.seen == 1 && text.substr(empty.begin, empty.end - empty.begin) == "true";
  // A list stays unset when its member is absent, repeated or unreadable. Once the budget is
  // passed, the remaining lists are not read, which also keeps the subtraction in
  // PulledReader::list from wrapping.
  const auto take = [&reader]<class R>(const Place& place, std::optional<std::vector<R>>& list) {
    if (place.seen == 1 && !reader.over_budget()) list = reader.template list<R>(place.begin, place.end);
  };
  take(biens, out.biens);
  take(locataires, out.locataires);
  take(paiements, out.paiements);
  take(charges, out.charges);
  // The lists already taken are dropped with `out`: a pull over budget fails as a whole.
  if (reader.over_budget()) return fail(kPulledTooLarge);
  return out;
}

Result<nlohmann::json> parse_json(std::string_view text) {
  Tape tape;
  Failure failure;
  if (!json_detail::parse_tape(text, tape, failure)) return fail(describe(failure, text));
  // Node 0 is the root of the document.
  return to_value(tape, 0);
}

Result<AppState> read_state(std::string_view text) { return decode_text<AppState>(text); }

std::string too_many_records_text() {
  std::string count = std::to_string(kMaxRecords);
  // Puts a narrow no-break space between groups of three digits. Working from the right keeps the
  // positions still to come valid after each insertion, and stopping at 3 avoids a leading space:
  // 1234567 gets one at 4, then at 1.
  for (std::size_t at = count.size(); at > 3;) {
    at -= 3;
    count.insert(at, "\u202F");
  }
  return "Sauvegarde trop volumineuse : " + count + " enregistrements au plus";
}

Result<AppState> read_backup_state(std::string_view text) {
  Failure failure;
  if (!json_detail::check_json(text, failure)) return fail(describe(failure, text));
  std::size_t i = skip_whitespace(text, 0);
  // Counts the elements of every list directly under the root, whatever its key, before a tape or
  // a record is built. Any other root goes straight to read_state, which reports what does not
  // fit.
  if (text[i] == '{') {
    std::size_t listed = 0;
    for (i = skip_whitespace(text, i + 1); text[i] != '}';) {
      const std::size_t key_end = json_detail::skip_checked_value(text, i);
      i = skip_whitespace(text, skip_whitespace(text, key_end) + 1);  // past the colon
      // Adds 0 when the value is not a list.
      listed += count_elements(text, i);
      // Tested after each member, so the walk stops at the first list that takes the total past
      // the limit.
      if (listed > kMaxRecords) return fail(too_many_records_text());
      i = skip_whitespace(text, json_detail::skip_checked_value(text, i));
      if (text[i] == ',') i = skip_whitespace(text, i + 1);
    }
  }
  // The text is parsed again from the start here; the walk above keeps only its count.
  return read_state(text);
}

Result<Bien> read_bien(const nlohmann::json& value) { return decode_value<Bien>(value); }
Result<Locataire> read_locataire(const nlohmann::json& value) {
  return decode_value<Locataire>(value);
}
Result<Paiement> read_paiement(const nlohmann::json& value) {
  return decode_value<Paiement>(value);
}
Result<Charge> read_charge(const nlohmann::json& value) { return decode_value<Charge>(value); }
Result<std::vector<Bien>> read_biens(const nlohmann::json& value) {
  return decode_value<std::vector<Bien>>(value);
}
Result<std::vector<Locataire>> read_locataires(const nlohmann::json& value) {
  return decode_value<std::vector<Locataire>>(value);
}
Result<std::vector<Paiement>> read_paiements(const nlohmann::json& value) {
  return decode_value<std::vector<Paiement>>(value);
}
Result<std::vector<Charge>> read_charges(const nlohmann::json& value) {
  return decode_value<std::vector<Charge>>(value);
}

Result<std::string> read_string(const nlohmann::json& value) {
  // A string is copied directly, without building a tape. Anything else takes the decoder's path
  // to get its usual type error.
  if (value.is_string()) return value.get<std::string>();
  return decode_value<std::string>(value);
}

// ---- documents kept as their tape ----

struct JsonDocument::Parsed {
  // The document owns its text next to the tape, and both stay at one address on the heap.
  std::string text;
  Tape tape;
};

Result<JsonDocument> JsonDocument::parse(std::string_view text) {
  auto parsed = std::make_shared<Parsed>();
  parsed->text.assign(text);
  Failure failure;
  // Parsed from the copy, not from the caller's text, so the document does not depend on the
  // caller's buffer once parse returns.
  if (!json_detail::parse_tape(parsed->text, parsed->tape, failure)) {
    return fail(describe(failure, parsed->text));
  }
  return JsonDocument(std::move(parsed));
}

// The node holds a plain pointer to the tape and does not keep it alive: it must not be used once
// the last document sharing that tape is gone.
JsonNode JsonDocument::root() const { return JsonNode(&parsed_->tape, 0); }

bool JsonNode::is_object() const { return tape_->nodes[index_].kind == Kind::Object; }
bool JsonNode::is_string() const { return tape_->nodes[index_].kind == Kind::String; }
bool JsonNode::is_null() const { return tape_->nodes[index_].kind == Kind::Null; }
bool JsonNode::is_empty_object() const { return is_object() && tape_->nodes[index_].size == 0; }

// Only a number held as an unsigned integer qualifies; negative and floating point values give
// nullopt.
std::optional<std::uint64_t> JsonNode::as_unsigned() const {
  const Node& node = tape_->nodes[index_];
  if (node.kind != Kind::UInt) return std::nullopt;
  return node.number.u;
}

std::string_view JsonNode::string() const {
  // A node of another kind gives an empty view, the same as an empty string; is_string tells them
  // apart.
  return is_string() ? tape_->string(index_) : std::string_view();
}

std::optional<JsonNode> JsonNode::member(std::string_view key) const {
  const Node& node = tape_->nodes[index_];
  if (node.kind != Kind::Object) return std::nullopt;
  std::optional<JsonNode> found;
  for (std::uint32_t k = 0, child = index_ + 1; k < node.size; ++k, child = tape_->nodes[child].next) {
    // The search goes on after a match, so the last of several equal keys wins, as in to_value.
    if (tape_->key(child) == key) found = JsonNode(tape_, child);
  }
  return found;
}

std::optional<std::vector<JsonNode>> JsonNode::elements() const {
  const Node& node = tape_->nodes[index_];
  // nullopt means "not an array"; an empty array gives an empty vector.
  if (node.kind != Kind::Array) return std::nullopt;
  std::vector<JsonNode> out;
  out.reserve(node.size);
  for (std::uint32_t k = 0, child = index_ + 1; k < node.size; ++k, child = tape_->nodes[child].next)
    out.push_back(JsonNode(tape_, child));
  return out;
}

template <class T>
Result<T> read_as(JsonNode node) {
  // A node knows its tape but not the text, so the error has no position.
  Decoder decoder(*node.tape_);
  T out{};
  if (!decoder.read(node.index_, out)) return fail(decoder.failure().message);
  return out;
}

// The template's body is visible only here, so each type that other files read needs its line
// below; without it the program does not link.
template Result<Bien> read_as<Bien>(JsonNode);
template Result<Locataire> read_as<Locataire>(JsonNode);
template Result<Paiement> read_as<Paiement>(JsonNode);
template Result<Charge> read_as<Charge>(JsonNode);
template Result<Bailleur> read_as<Bailleur>(JsonNode);
template Result<std::string> read_as<std::string>(JsonNode);
template Result<double> read_as<double>(JsonNode);
template Result<bool> read_as<bool>(JsonNode);
template Result<std::int32_t> read_as<std::int32_t>(JsonNode);
template Result<std::uint32_t> read_as<std::uint32_t>(JsonNode);
template Result<std::vector<Retenue>> read_as<std::vector<Retenue>>(JsonNode);

}  // namespace verandel
