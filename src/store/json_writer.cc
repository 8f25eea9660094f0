// The state file's exact bytes and compact JSON, written by hand so that
// escapes and number forms never depend on a library's defaults.
#include "store/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "store/json_number.h"
#include "store/json_schema.h"

namespace verandel {
namespace {

using json_detail::Record;
using json_detail::Schema;

// Bytes that need an escape: quote, backslash and the controls.
constexpr std::array<bool, 256> make_escaped() {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[c] = true;
  escaped['"'] = true;
  escaped['\\'] = true;
  return escaped;
}
constexpr auto kEscaped = make_escaped();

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

void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kEscaped[c]) continue;
    out.append(text.data() + run, i - run);
    append_escape(out, c);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  const json_detail::ShortestDigits d = json_detail::shortest_digits(value);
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

template <class Int>
void append_integer(std::string& out, Int value) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // 24 bytes hold any 64-bit integer
  out.append(buf, end);
}

// The state file's layout: two spaces per level, one member or element per
// line, empty lists as [] on the key's line.
class PrettyWriter {
 public:
  explicit PrettyWriter(std::string& out) : out_(out) {}

  template <Record R>
  void write(const R& record, int depth) {
    out_ += '{';
    bool first = true;
    for (const auto& field : Schema<R>::fields) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      append_string(out_, field.key);
      out_ += ": ";
      std::visit([&](auto member) { write(record.*member, depth + 1); }, field.member);
    }
    newline(depth);
    out_ += '}';
  }

  template <class R>
  void write(const std::vector<R>& list, int depth) {
    if (list.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const R& element : list) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      write(element, depth + 1);
    }
    newline(depth);
    out_ += ']';
  }

  void write(const std::string& text, int) { append_string(out_, text); }
  void write(double value, int) { append_double(out_, value); }
  void write(std::uint32_t value, int) { append_integer(out_, value); }
  void write(std::int32_t value, int) { append_integer(out_, value); }
  void write(bool value, int) { out_ += value ? "true" : "false"; }

 private:
  void newline(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  std::string& out_;
};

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
    case Type::binary: {
      out += '[';
      bool first = true;
      for (const std::uint8_t byte : value.get_binary()) {
        if (!first) out += ',';
        first = false;
        append_integer(out, byte);
      }
      out += ']';
      return;
    }
    default:  // null, discarded
      out += "null";
  }
}

std::size_t estimated_size(const AppState& state) {
  return 512 + 320 * state.biens.size() + 200 * state.locataires.size() +
         220 * state.paiements.size() + 160 * state.charges.size() + 128 * state.chat.size();
}

}  // namespace

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

std::string write_state(const AppState& state) {
  std::string out;
  out.reserve(estimated_size(state));
  PrettyWriter(out).write(state, 0);
  return out;
}

std::string write_compact(const nlohmann::json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

}  // namespace verandel
