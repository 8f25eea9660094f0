// The state file's exact bytes and compact JSON, written by hand so that
// escapes and number forms never depend on a library's defaults.
#include "store/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "store/json_number.h"
#include "store/json_schema.h"
#include "store/list_texts.h"
#include "store/text_cursor.h"

namespace verandel {
namespace {

using json_detail::is_plain_whole;
using json_detail::kWholeMax;
using json_detail::write_whole;

using json_detail::Record;
using json_detail::Schema;

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// Copies the stretches between escapes in one go instead of byte by byte. In `a"b` the scan stops
// at 1, `a` is copied, the quote escaped, and the run starts again at 2. Two escapes in a row just
// append an empty stretch, and the last stretch is copied after the loop.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = next_json_escape(text, 0); i < text.size();
       i = next_json_escape(text, i)) {
    out.append(text.data() + run, i - run);
    append_escape(out, static_cast<unsigned char>(text[i]));
    run = ++i;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

template <class Int>
void append_integer(std::string& out, Int value) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // 24 bytes hold any 64-bit integer
  out.append(buf, end);
}

void append_double(std::string& out, double value) {
  // The order matters: whole numbers take the short way first, and NaN and infinities must be gone
  // before their digits are asked for, as JSON has no form for them.
  if (is_plain_whole(value)) {
    char buf[kWholeMax];
    out.append(buf, write_whole(buf, value));
    return;
  }
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  const json_detail::ShortestDigits d = json_detail::shortest_digits(value);
  // Exponents from -5 to 15 are written in plain notation, the rest in scientific. Digits `15`
  // with exponent -7 come out as `1.5e-7`; a single digit gets no point, and a positive exponent
  // gets an explicit `+`.
  if (d.exponent >= -5 && d.exponent <= 15) {
    json_detail::append_plain(out, d);
    return;
  }
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, d.count - 1);
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  out += std::to_string(std::abs(d.exponent));
}

// The state file's layout: two spaces per level, one member or element per
// line, empty lists as [] on the key's line.
class PrettyWriter {
 public:
  explicit PrettyWriter(TextCursor& out, RecordTexts* texts = nullptr)
      : out_(out), texts_(texts) {}

  // The fields are unrolled at compile time: thousands of payments are
  // written on every save.
  template <Record R>
  void write(const R& record, int depth) {
    // depth is the level of the braces; the fields sit one level further in. The closing brace
    // goes on its own line at the record's level.
    out_.put('{');
    write_fields(record, depth, std::make_index_sequence<Schema<R>::fields.size()>{});
    newline(depth);
    out_.put('}');
  }

  template <class R>
  void write(const std::vector<R>& list, int depth) {
    // Without a memo each element is written out in full. With one, item() is handed the element
    // and a callback that writes it. begin() and end() are called for an empty list too, with a
    // count of 0.
    ListTexts<R>* memo = texts_of<R>(texts_);
    if (memo) memo->begin(list.size());
    if (list.empty()) {
      out_.put("[]");
      if (memo) memo->end(out_, 0);
      return;
    }
    out_.put('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out_.put(',');
      // The comma and the indentation are written here and not in the callback, so an element's
      // own text is the same whether it comes first or later in the list.
      newline(depth + 1);
      if (memo) {
        memo->item(out_, i, list[i], [&](const R& r) { write(r, depth + 1); });
      } else {
        write(list[i], depth + 1);
      }
    }
    if (memo) memo->end(out_, list.size());
    newline(depth);
    out_.put(']');
  }

  void write(const IrlIndices& indices, int depth) {
    if (indices.empty()) {
      out_.put("{}");
      return;
    }
    out_.put('{');
    bool first = true;
    // Written as one object with a member per entry, in list order; entries are neither sorted nor
    // merged.
    for (const IrlIndice& i : indices.list) {
      if (!first) out_.put(',');
      first = false;
      newline(depth + 1);
      out_.string(i.trimestre);
      out_.put(": ");
      out_.number(i.valeur);
    }
    newline(depth);
    out_.put('}');
  }

  // The scalar overloads ignore the depth; they take it so that write_field can call write() the
  // same way for every type of member.
  void write(const std::string& text, int) { out_.string(text); }
  void write(double value, int) { out_.number(value); }
  void write(std::uint32_t value, int) { out_.integer(value); }
  void write(std::int32_t value, int) { out_.integer(value); }
  void write(bool value, int) { out_.boolean(value); }

 private:
  void newline(int depth) {
    static constexpr std::string_view kIndents = "\n                                ";
    // The line break plus two spaces per level: depth 2 gives 5 bytes. Depths that fit are cut
    // from the constant, which spares building a string.
    const std::size_t width = 1 + static_cast<std::size_t>(depth) * 2;
    if (width <= kIndents.size()) {
      out_.put(kIndents.substr(0, width));
    } else {
      out_.put('\n');
      out_.put(std::string(width - 1, ' '));
    }
  }

  template <Record R, std::size_t... F>
  void write_fields(const R& record, int depth, std::index_sequence<F...>) {
    (write_field<R, F>(record, depth), ...);
  }

  template <Record R, std::size_t F>
  void write_field(const R& record, int depth) {
    constexpr const auto& spec = Schema<R>::fields[F];
    // The member pointer is taken out of its variant at compile time, so the right write()
    // overload is chosen there too.
    constexpr auto member = std::get<spec.member.index()>(spec.member);
    if constexpr (spec.only_when_set) {
      // A field left out writes nothing, not even its comma. Commas depend on the field's index
      // and not on what was written before, so a schema's first field has to be one that is always
      // written.
      if (record.*member == json_detail::default_of<R, member>()) return;
    }
    const auto& prefixes = field_prefixes<R>();
    // The table covers depths 0 to 7. Deeper records build the same prefix on the spot, so a
    // change to the layout has to be made in both places.
    if (static_cast<std::size_t>(depth) < prefixes.size()) {
      out_.put(prefixes[depth][F]);
    } else {
      if (F > 0) out_.put(',');
      newline(depth + 1);
      out_.string(spec.key);
      out_.put(": ");
    }
    write(record.*member, depth + 1);
  }

  // What comes before each field's value in a record at a given depth: the
  // comma, the new line and indentation, the quoted key and ": ", made once.
  template <Record R>
  static const auto& field_prefixes() {
    static const auto table = [] {
      std::array<std::array<std::string, Schema<R>::fields.size()>, 8> out;
      for (std::size_t depth = 0; depth < out.size(); ++depth) {
        for (std::size_t f = 0; f < Schema<R>::fields.size(); ++f) {
          std::string& prefix = out[depth][f];
          if (f > 0) prefix += ',';
          prefix += '\n';
          // The fields lie one level inside the record: at depth 1 that is 4 spaces, the same as
          // newline(depth + 1) writes.
          prefix.append(2 * (depth + 1), ' ');
          append_string(prefix, Schema<R>::fields[f].key);
          prefix += ": ";
        }
      }
      return out;
    }();
    return table;
  }


  TextCursor& out_;
  RecordTexts* texts_;
};

// Calls itself once per level of nesting and puts no space or line break anywhere. Strings, keys
// and numbers go through the same helpers as the public functions below, so their forms agree.
void append_compact(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Type::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case Type::number_float:
      append_double(out, value.get<double>());
      return;
    case Type::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        append_compact(out, element);
      }
      out += ']';
      return;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_compact(out, member);
      }
      out += '}';
      return;
    }
    default:  // null, discarded
      out += "null";
  }
}

// What a record takes in the state file at most, escapes aside: keys,
// layout, numbers at their widest and the strings' own bytes. Reserving it
// spares the copy of a nearly written file when the text outgrows a guess.
template <class T>
std::size_t size_bound(const T&) {
  return 24;  // any number, true or false
}

// The two extra bytes are the quotes.
std::size_t size_bound(const std::string& text) { return text.size() + 2; }

std::size_t size_bound(const IrlIndices& indices) {
  std::size_t size = 2;
  // Beyond the key's own bytes, 2 + 24 + 24 = 50 bytes per entry have to cover the quotes, the
  // colon, the number, the comma and the indented line break.
  for (const IrlIndice& i : indices.list) size += i.trimestre.size() + 2 + 24 + 24;
  return size;
}

// Declared ahead because lists and records need each other's bound. Without it the list version
// below could settle for the catch-all and count a whole record as 24 bytes.
template <Record R>
std::size_t size_bound(const R& record);

template <class R>
std::size_t size_bound(const std::vector<R>& list) {
  std::size_t size = 2;
  for (const R& element : list) size += size_bound(element);
  return size;
}

template <Record R, std::size_t... F>
std::size_t fields_bound(const R& record, std::index_sequence<F...>) {
  constexpr std::size_t kIndent = 16;  // the deepest record's line, with its comma
  // A field costs its key, 4 bytes for the quotes and `: `, 16 for the line, and its value: a
  // number under a 5-letter key counts 5 + 4 + 16 + 24 = 49. Fields that write_field may leave out
  // are counted as well, which keeps this an upper bound.
  return 2 + kIndent +
         ((Schema<R>::fields[F].key.size() + 4 + kIndent +
           size_bound(record.*std::get<Schema<R>::fields[F].member.index()>(
                                   Schema<R>::fields[F].member))) +
          ...);
}

template <Record R>
std::size_t size_bound(const R& record) {
  return fields_bound(record, std::make_index_sequence<Schema<R>::fields.size()>{});
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

// NaN and infinities come out as null, here and in format_double.
void append_json_number(std::string& out, double value) { append_double(out, value); }

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

void write_state(const AppState& state, std::string& out, RecordTexts* texts) {
  // A buffer that grows takes room for the records a session adds, so the
  // saves that follow write into the same pages.
  const std::size_t bound = size_bound(state);
  // With a capacity of 1,000, a bound of 800 is asked for as it is; a bound of 1,600 has to grow
  // the buffer and asks for 1,800.
  TextCursor cursor(out, bound <= out.capacity() ? bound : bound + bound / 8);
  PrettyWriter(cursor, texts).write(state, 0);
}

std::string write_state(const AppState& state) {
  std::string out;
  write_state(state, out);
  return out;
}

std::string write_compact(const nlohmann::json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

}  // namespace verandel
