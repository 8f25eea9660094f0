// Recursive-descent JSON parser onto a flat tape. Messages and positions
// follow the usual serde_json wording, which the state file and the site's
// answers are described with. Positions are kept as byte offsets; lines and
// columns are only worked out when a read fails.
#include "store/json_tape.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace verandel::json_detail {
namespace {

// parse_tape reserves text.size() / 24 + 1 nodes up front, so at 40 bytes each a 2,400-byte text
// starts with 101 nodes, or 4,040 bytes. One-byte flags still fit in the three bytes of padding
// after `integral`; a larger field stops the build here.
static_assert(sizeof(Node) == 40, "a large file's tape is sized by its nodes");

// Bytes that end the fast scan of a string: quote, backslash, controls and
// the first byte of anything non-ASCII (validated as UTF-8).
constexpr std::array<bool, 256> make_string_stops() {
  // Whatever stays false, 0x7F included, is passed over by string() without a second look, so a
  // byte that needs checking or decoding has to be set here.
  std::array<bool, 256> stops{};
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  for (int c = 0x80; c < 0x100; ++c) stops[c] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}
constexpr auto kStringStops = make_string_stops();

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is no hex digit; hex4 turns it into a failure, while 0 stays a valid digit.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The size of cp picks one to four bytes, and cp is cut into six-bit groups from the top. For
// 0x20AC the parts 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC. Surrogates are not checked
// here: unicode_escape refuses or joins them before it calls.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// With kKeep the values go on the tape; without, the text is only checked,
// with the same messages at the same offsets, and nothing is kept: the
// memory then stays the same whatever the length of the text.
template <bool kKeep>
class Parser {
 public:
  // The text is viewed, not copied. Its bytes are read as unsigned so that those from 0x80 up can
  // index kStringStops and compare as positive numbers, which a signed char would not allow.
  Parser(std::string_view text, Tape& tape, Failure& failure)
      : s_(reinterpret_cast<const unsigned char*>(text.data())),
        len_(text.size()),
        tape_(tape),
        failure_(failure) {}

  // Nothing but whitespace may follow the root value: `1 2` fails on the 2, with offset 3. After a
  // failure the tape still holds the nodes pushed so far, so it only means something when this
  // answers true.
  bool run() {
    skip_whitespace();
    if (!value(kMaxDepth)) return false;
    skip_whitespace();
    if (i_ != len_) return fail("trailing characters", i_);
    return true;
  }

 private:
  // A failure at the byte i, or at the end of the input.
  bool fail(const char* message, std::size_t i) {
    // One past the offending byte, so that the column worked out later counts that byte: a bad
    // first byte gives offset 1, hence column 1. The cap keeps a failure at the end of the input
    // at len_.
    return fail_after(message, std::min(len_, i + 1));
  }
  // A failure reported at the given offset (the end of what was read).
  bool fail_after(const char* message, std::size_t offset) {
    failure_.message = message;
    failure_.offset = static_cast<std::uint32_t>(offset);
    return false;
  }

  void skip_whitespace() {
    while (i_ < len_) {
      const unsigned char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
      ++i_;
    }
  }

  // Answers an index and not a reference, because a later emplace_back can move the nodes. In
  // checking mode the 0 is a dummy, which is why callers guard their own access to the tape with
  // `if constexpr`.
  std::uint32_t push(Kind kind) {
    if constexpr (!kKeep) return 0;
    tape_.nodes.emplace_back();
    tape_.nodes.back().kind = kind;
    return static_cast<std::uint32_t>(tape_.nodes.size() - 1);
  }

  // Call it once i_ is past the value and its children are all pushed: `end` is taken from i_ and
  // `next` from the present node count. In `[1,2]` the array is node 0 and its elements nodes 1
  // and 2, so the array gets next = 3 and can be stepped over in one move.
  void close(std::uint32_t index, Kind kind) {
    if constexpr (!kKeep) return;
    Node& node = tape_.nodes[index];
    node.kind = kind;
    node.end = static_cast<std::uint32_t>(i_);
    node.next = static_cast<std::uint32_t>(tape_.nodes.size());
  }

  // Where strings with escapes are decoded: the tape's buffer, or a scratch
  // buffer for one string at a time.
  std::string& string_buffer() {
    if constexpr (kKeep) return tape_.buffer;
    // A span into the scratch buffer goes stale at the next string; nothing reads such spans in
    // checking mode.
    scratch_.clear();
    return scratch_;
  }

  // i_ must be on the value's first byte, with whitespace already skipped. The value's own node is
  // pushed before those of its children, and member() relies on that to find it. Only containers
  // use up `remaining`.
  bool value(int remaining) {
    if (i_ == len_) return fail("EOF while parsing a value", i_);
    switch (s_[i_]) {
      case 'n':
        return ident("null", Kind::Null, false);
      case 't':
        return ident("true", Kind::Bool, true);
      case 'f':
        return ident("false", Kind::Bool, false);
      case '"': {
        Span text;
        if (!string(text)) return false;
        const std::uint32_t index = push(Kind::String);
        if constexpr (kKeep) tape_.nodes[index].set_text(text);
        close(index, Kind::String);
        return true;
      }
      case '[':
        return array(remaining);
      case '{':
        return object(remaining);
      default:
        if (s_[i_] == '-' || is_digit(s_[i_])) return number();
        return fail("expected value", i_);
    }
  }

  // value() has already matched the first letter, so the comparison starts at 1. The byte after
  // the word is not looked at: in `nullx` the word passes and the caller stops on the x, at the
  // root with "trailing characters".
  bool ident(std::string_view word, Kind kind, bool boolean) {
    for (std::size_t k = 1; k < word.size(); ++k) {
      const std::size_t j = i_ + k;
      if (j >= len_) return fail("EOF while parsing a value", j);
      if (s_[j] != static_cast<unsigned char>(word[k])) return fail("expected ident", j);
    }
    i_ += word.size();
    const std::uint32_t index = push(kind);
    if constexpr (kKeep) tape_.nodes[index].boolean = boolean;
    close(index, kind);
    return true;
  }

  bool array(int remaining) {
    // Counting down from 128, the 127th nested container leaves 1 and is accepted; the 128th
    // reaches 0 and fails before a node is pushed for it. object() and JsonConverter::container
    // count the same way.
    if (--remaining == 0) return fail("recursion limit exceeded", i_);
    ++i_;
    // The array's node has to come before its elements, though its size and `next` are only known
    // at the end. They are filled in through the index, since the nodes may have moved by then.
    const std::uint32_t index = push(Kind::Array);
    std::uint32_t count = 0;
    for (;;) {
      skip_whitespace();
      if (i_ == len_) return fail("EOF while parsing a list", i_);
      if (s_[i_] == ']') break;
      // A `]` is tested above before any comma is read, so one found after the comma can only mean
      // a trailing comma. In `[,` the count is still 0, so the comma goes to value() and fails as
      // "expected value".
      if (count > 0) {
        if (s_[i_] != ',') return fail("expected `,` or `]`", i_);
        ++i_;
        skip_whitespace();
        if (i_ == len_) return fail("EOF while parsing a value", i_);
        if (s_[i_] == ']') return fail("trailing comma", i_);
      }
      if (!value(remaining)) return false;
      ++count;
    }
    ++i_;
    if constexpr (kKeep) tape_.nodes[index].size = count;
    close(index, Kind::Array);
    return true;
  }

  bool object(int remaining) {
    if (--remaining == 0) return fail("recursion limit exceeded", i_);
    ++i_;
    const std::uint32_t index = push(Kind::Object);
    // Counts members, not distinct keys: `{"a":1,"a":2}` gets size 2 and a node for each value.
    std::uint32_t count = 0;
    for (;;) {
      skip_whitespace();
      if (i_ == len_) return fail("EOF while parsing an object", i_);
      if (s_[i_] == '}') break;
      if (count > 0) {
        if (s_[i_] != ',') return fail("expected `,` or `}`", i_);
        ++i_;
        skip_whitespace();
        if (i_ == len_) return fail("EOF while parsing a value", i_);
        if (s_[i_] == '}') return fail("trailing comma", i_);
      }
      if (!member(remaining)) return false;
      ++count;
    }
    ++i_;
    if constexpr (kKeep) tape_.nodes[index].size = count;
    close(index, Kind::Object);
    return true;
  }

  bool member(int remaining) {
    if (s_[i_] != '"') return fail("key must be a string", i_);
    Span key;
    if (!string(key)) return false;
    // Noted before the whitespace and colon are skipped, so that it marks the byte after the
    // closing quote: 3 for a key `"a"` that starts at offset 0, even if a space follows.
    const std::size_t key_end = i_;
    skip_whitespace();
    if (i_ == len_) return fail("EOF while parsing an object", i_);
    if (s_[i_] != ':') return fail("expected `:`", i_);
    ++i_;
    skip_whitespace();
    // The value's node will be the next one pushed, so its index is known before the node exists.
    // The key can only be stored once value() has made that node; its span survives the wait
    // because it holds offsets, and the buffer only grows.
    const auto index = static_cast<std::uint32_t>(tape_.nodes.size());
    if (!value(remaining)) return false;
    if constexpr (kKeep) {
      tape_.nodes[index].set_key(key);
      tape_.nodes[index].key_end = static_cast<std::uint32_t>(key_end);
    }
    return true;
  }

  // i_ stands on the opening quote; leaves it after the closing one.
  bool string(Span& out) {
    // Without escapes the result is a span of the input and no byte is copied. From the first
    // escape on, the text is gathered in the buffer instead: for `"ab\n"` the run `ab` is copied,
    // the newline decoded, and an owned span of length 3 comes out.
    const std::size_t start = ++i_;
    std::size_t run = start;  // start of the verbatim run not yet copied
    bool owned = false;
    // Fetched once per string, because in checking mode each call empties the buffer.
    std::string& buffer = string_buffer();
    for (;;) {
      while (i_ < len_ && !kStringStops[s_[i_]]) ++i_;
      if (i_ == len_) return fail("EOF while parsing a string", i_);
      const unsigned char c = s_[i_];
      if (c == '"') break;
      if (c == '\\') {
        if (!owned) {
          owned = true;
          // The tape's buffer may already hold earlier strings, so this one's start is noted
          // before its first byte is appended.
          out.offset = static_cast<std::uint32_t>(buffer.size());
        }
        buffer.append(reinterpret_cast<const char*>(s_) + run, i_ - run);
        if (!escape(buffer)) return false;
        // Only an escape starts a new run. Non-ASCII characters, once validated, stay in the
        // current run and are copied with it or left in the input.
        run = i_;
      } else if (c < 0x20) {
        return fail("control character (\\u0000-\\u001F) found while parsing a string", i_);
      } else if (!utf8_sequence()) {
        return false;
      }
    }
    if (owned) {
      buffer.append(reinterpret_cast<const char*>(s_) + run, i_ - run);
      out.length = static_cast<std::uint32_t>(buffer.size() - out.offset);
      out.owned = true;
    } else {
      out.offset = static_cast<std::uint32_t>(start);
      out.length = static_cast<std::uint32_t>(i_ - start);
    }
    ++i_;
    return true;
  }

  // i_ stands on the first byte of a non-ASCII character.
  bool utf8_sequence() {
    const unsigned char b0 = s_[i_];
    int need = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, which UTF-8 forbids. They end in the
    // last branch, like a stray continuation byte from 0x80 to 0xBF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      // A lower second byte would spell a character below U+0800, which has a shorter form. The
      // 0x90 limit after 0xF0 does the same for characters below U+10000.
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;  // no UTF-16 surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return fail("invalid unicode code point", i_);
    }
    for (int k = 1; k <= need; ++k) {
      // Bytes are checked in order, so a cut-off character counts as end of input only if the
      // bytes present are valid. A wrong byte is reported at the character's first byte, not at
      // its own place.
      if (i_ + k >= len_) return fail("EOF while parsing a string", len_);
      const unsigned char b = s_[i_ + k];
      const bool in_range = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      if (!in_range) return fail("invalid unicode code point", i_);
    }
    i_ += need + 1;
    return true;
  }

  // i_ stands on the backslash; leaves it after the escape.
  bool escape(std::string& out) {
    const std::size_t j = i_ + 1;
    if (j >= len_) return fail("EOF while parsing a string", j);
    // Moved on before the switch so that unicode_escape finds its digits at i_. An unknown escape
    // is still reported at its letter, through j.
    i_ = j + 1;
    switch (s_[j]) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': return unicode_escape(out);
      default: return fail("invalid escape", j);
    }
  }

  // Four hex digits at i_.
  bool hex4(std::uint32_t& unit) {
    // i_ never passes len_, so the subtraction cannot wrap. With fewer than four bytes left this
    // is end of input, even if one of them is no hex digit.
    if (len_ - i_ < 4) return fail("EOF while parsing a string", len_);
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(s_[i_ + k]);
      if (h < 0) return fail("invalid escape", i_ + k);
      unit = unit * 16 + static_cast<std::uint32_t>(h);
    }
    i_ += 4;
    return true;
  }

  // i_ stands after "\u".
  bool unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!hex4(unit)) return false;
    // A trailing surrogate with no leading one before it. hex4 has moved i_ past the digits, so i_
    // already is the offset to report; fail() would add one more.
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail_after("lone leading surrogate in hex escape", i_);
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(out, unit);
      return true;
    }
    for (const unsigned char expected : {'\\', 'u'}) {
      if (i_ == len_) return fail("EOF while parsing a string", i_);
      if (s_[i_] != expected) return fail("unexpected end of hex escape", i_);
      ++i_;
    }
    std::uint32_t trail = 0;
    if (!hex4(trail)) return false;
    if (trail < 0xDC00 || trail > 0xDFFF) {
      return fail_after("lone leading surrogate in hex escape", i_);
    }
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
    return true;
  }

  bool digits_at(std::size_t i) const { return i < len_ && is_digit(s_[i]); }

  // A run of digits that must hold at least one digit (after '.', 'e').
  bool required_digits() {
    if (i_ == len_) return fail("EOF while parsing a value", i_);
    if (!is_digit(s_[i_])) return fail("invalid number", i_);
    while (digits_at(i_)) ++i_;
    return true;
  }

  bool number() {
    const std::size_t start = i_;
    const bool negative = s_[i_] == '-';
    if (negative) ++i_;
    if (i_ == len_) return fail("EOF while parsing a value", i_);
    const std::size_t int_start = i_;
    // A leading zero has to be the whole integer part: `01` fails on the 1, while `0.5` and `0e1`
    // go on.
    if (s_[i_] == '0') {
      ++i_;
      if (digits_at(i_)) return fail("invalid number", i_);
    } else if (is_digit(s_[i_])) {
      while (digits_at(i_)) ++i_;
    } else {
      return fail("invalid number", i_);
    }
    const std::size_t int_end = i_;
    bool is_float = false;
    if (i_ < len_ && s_[i_] == '.') {
      ++i_;
      is_float = true;
      if (!required_digits()) return false;
    }
    // 0 can stand for "no exponent", because a real one comes after at least a digit and the `e`.
    std::size_t exp_start = 0;
    if (i_ < len_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      is_float = true;
      exp_start = i_;
      if (i_ < len_ && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!required_digits()) return false;
    }
    // The syntax is settled before a node is pushed. Float is provisional: integer() overwrites
    // the kind when the literal fits an integer.
    const std::uint32_t index = push(Kind::Float);
    Node scratch;
    // Checking mode has no node to index, so the same steps run on a throwaway one. The conversion
    // cannot be left out there, since it is what finds a number out of range.
    Node& node = kKeep ? tape_.nodes[index] : scratch;
    if (!is_float && integer(negative, int_start, int_end, node)) {
      close(index, node.kind);
      return true;
    }
    // `-0` stays the double -0.0, as any reader of JSON takes it, but is
    // marked so that an integer field can still take it as 0.
    node.integral = !is_float;
    double d = 0;
    const char* first = reinterpret_cast<const char*>(s_) + start;
    const char* last = reinterpret_cast<const char*>(s_) + i_;
    // from_chars leaves d untouched when the literal is out of range, so an underflow is given its
    // signed zero by hand: `-1e-400` becomes -0.0, whereas `1e400` fails.
    if (std::from_chars(first, last, d).ec == std::errc::result_out_of_range) {
      if (overflows(int_start, int_end, exp_start)) return fail_after("number out of range", i_);
      d = negative ? -0.0 : 0.0;
    }
    node.number.d = d;
    close(index, Kind::Float);
    return true;
  }

  // An integer literal that fits u64 (non-negative) or i64 (negative, not
  // -0); anything else reads as a double.
  bool integer(bool negative, std::size_t first, std::size_t last, Node& node) {
    std::uint64_t magnitude = 0;
    for (std::size_t k = first; k < last; ++k) {
      const unsigned digit = s_[k] - '0';
      // Tested before multiplying, so that magnitude never wraps. For 18446744073709551615 the
      // last step has magnitude 1844674407370955161 and digit 5, just at the limit; a final 6
      // lowers the limit by one and the literal is left to the double path. Both failing returns
      // come before node is written, so it keeps its provisional kind.
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
      node.kind = Kind::UInt;
      node.number.u = magnitude;
      return true;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude == 0 || magnitude > kMinMagnitude) return false;
    node.kind = Kind::NegInt;
    // The lowest i64 is written directly, because 2^63 has no positive counterpart in an i64 to
    // negate.
    node.number.i = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude);
    return true;
  }

  // A literal out of a double's range either overflows or underflows; the
  // sign of its decimal exponent tells which.
  bool overflows(std::size_t int_start, std::size_t int_end, std::size_t exp_start) const {
    // The power of ten of the first significant digit: 123 gives 2 and 0.001 gives -3, before the
    // written exponent is added. The caller only asks about literals that from_chars found out of
    // range, which lie so far from 1 that the sign is enough.
    std::int64_t e10 = 0;
    if (s_[int_start] != '0') {
      e10 = static_cast<std::int64_t>(int_end - int_start) - 1;
    } else {
      std::size_t k = int_end + 1;  // first fractional digit
      while (k < len_ && s_[k] == '0') ++k;
      e10 = -static_cast<std::int64_t>(k - int_end);
    }
    if (exp_start != 0) {
      std::size_t k = exp_start;
      const bool exp_negative = s_[k] == '-';
      if (s_[k] == '+' || s_[k] == '-') ++k;
      std::int64_t exp = 0;
      // The cap keeps a long run of exponent digits from overflowing, yet is still far larger than
      // any digit count in a text whose length fits 32 bits, so it cannot change the sign of the
      // sum.
      for (; digits_at(k); ++k) exp = std::min<std::int64_t>(exp * 10 + (s_[k] - '0'), 1'000'000'000'000);
      e10 += exp_negative ? -exp : exp;
    }
    return e10 > 0;
  }

  const unsigned char* s_;
  std::size_t len_;
  std::size_t i_ = 0;
  Tape& tape_;
  Failure& failure_;
  std::string scratch_;
};

class JsonConverter {
 public:
  JsonConverter(Tape& tape, Failure& failure) : tape_(tape), failure_(failure) {}

  // Follows the parser's order, a value's node first and its children after it, so readers can
  // walk both tapes alike. Nodes are reached by index each time because adding children can move
  // them. `end` and `key_end` keep kNoOffset.
  bool add(const nlohmann::json& v, int remaining) {
    using Type = nlohmann::json::value_t;
    const std::uint32_t index = push();
    switch (v.type()) {
      case Type::boolean:
        node(index).kind = Kind::Bool;
        node(index).boolean = v.get<bool>();
        break;
      case Type::number_integer: {
        const auto i = v.get<std::int64_t>();
        // A signed value may well be zero or more; it is then stored as UInt, the kind the parser
        // gives the same number, so NegInt always means below zero.
        if (i < 0) {
          node(index).kind = Kind::NegInt;
          node(index).number.i = i;
        } else {
          node(index).kind = Kind::UInt;
          node(index).number.u = static_cast<std::uint64_t>(i);
        }
        break;
      }
      case Type::number_unsigned:
        node(index).kind = Kind::UInt;
        node(index).number.u = v.get<std::uint64_t>();
        break;
      case Type::number_float:
        // JSON has no infinity or NaN: such a value reads as null, so that
        // it can never reach the state file.
        if (std::isfinite(v.get<double>())) {
          node(index).kind = Kind::Float;
          node(index).number.d = v.get<double>();
        }
        break;
      case Type::string:
        node(index).kind = Kind::String;
        node(index).set_text(own(v.get_ref<const std::string&>()));
        break;
      case Type::array:
        return container(index, Kind::Array, v, remaining);
      case Type::object:
        return container(index, Kind::Object, v, remaining);
      // Bytes 1 and 255 read like `[1,255]`. The temporary array can go afterwards, since the
      // nodes hold copies of its numbers, and it uses one level of depth like any other array.
      case Type::binary: {
        nlohmann::json bytes = nlohmann::json::array();
        for (const std::uint8_t byte : v.get_binary()) bytes.push_back(byte);
        return container(index, Kind::Array, bytes, remaining);
      }
      default:  // null, discarded
        break;
    }
    // Holds for scalars, which have no children. Containers have returned above, with `next` set
    // by container().
    node(index).next = index + 1;
    return true;
  }

 private:
  Node& node(std::uint32_t index) { return tape_.nodes[index]; }

  std::uint32_t push() {
    tape_.nodes.emplace_back();
    return static_cast<std::uint32_t>(tape_.nodes.size() - 1);
  }

  // Text is copied into the tape's buffer, so the tape does not depend on the JSON value once it
  // is built. The offset is taken before the append.
  Span own(std::string_view text) {
    Span span{static_cast<std::uint32_t>(tape_.buffer.size()), static_cast<std::uint32_t>(text.size()),
              true};
    tape_.buffer.append(text);
    return span;
  }

  bool container(std::uint32_t index, Kind kind, const nlohmann::json& v, int remaining) {
    if (--remaining == 0) {
      failure_.message = "recursion limit exceeded";
      return false;
    }
    node(index).kind = kind;
    node(index).size = static_cast<std::uint32_t>(v.size());
    if (kind == Kind::Object) {
      for (const auto& [key, child] : v.items()) {
        // The key's text goes into the buffer ahead of the child's. Its span waits in key_span
        // until add() has pushed the child's node, whose index is the node count at this moment.
        const Span key_span = own(key);
        const auto child_index = static_cast<std::uint32_t>(tape_.nodes.size());
        if (!add(child, remaining)) return false;
        node(child_index).set_key(key_span);
      }
    } else {
      for (const auto& child : v) {
        if (!add(child, remaining)) return false;
      }
    }
    node(index).next = static_cast<std::uint32_t>(tape_.nodes.size());
    return true;
  }

  Tape& tape_;
  Failure& failure_;
};

}  // namespace

bool parse_tape(std::string_view text, Tape& tape, Failure& failure) {
  tape.nodes.clear();
  tape.buffer.clear();
  tape.input = text;
  if (text.size() >= kNoOffset) {
    failure.message = "input too large";
    failure.offset = kNoOffset;
    return false;
  }
  tape.nodes.reserve(text.size() / 24 + 1);
  return Parser<true>(text, tape, failure).run();
}

bool check_json(std::string_view text, Failure& failure) {
  if (text.size() >= kNoOffset) {
    failure.message = "input too large";
    failure.offset = kNoOffset;
    return false;
  }
  // Parser takes a tape in both modes; in this one it adds nothing to it.
  Tape unused;
  return Parser<false>(text, unused, failure).run();
}

// i must be on the first byte of a value. Syntax is not tested again, and the string scan has no
// bounds check: it relies on check_json having found a closing quote.
std::size_t skip_checked_value(std::string_view text, std::size_t i) {
  // i on an opening quote; answers the offset after the closing one.
  const auto skip_string = [&text](std::size_t j) {
    for (++j; text[j] != '"'; ++j) {
      if (text[j] == '\\') ++j;
    }
    return j + 1;
  };
  if (text[i] == '"') return skip_string(i);
  if (text[i] != '[' && text[i] != '{') {
    // A number or a literal runs up to the next delimiter.
    while (i < text.size() && text[i] != ',' && text[i] != ']' && text[i] != '}' &&
           text[i] != ' ' && text[i] != '\n' && text[i] != '\t' && text[i] != '\r') {
      ++i;
    }
    return i;
  }
  // One counter serves both kinds of bracket, because the checked text is known to pair them.
  // Strings are jumped over whole so that brackets inside them do not count: `["]",1]` gets back
  // to depth 0 on its last byte and answers 7.
  int depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = skip_string(i);
      continue;
    }
    ++i;
    if (c == '[' || c == '{') ++depth;
    else if ((c == ']' || c == '}') && --depth == 0) return i;
  }
  return i;
}

bool tape_from_json(const nlohmann::json& value, Tape& tape, Failure& failure) {
  tape.nodes.clear();
  tape.buffer.clear();
  tape.input = {};
  // Set before the walk, so that a failure here does not carry an offset left from an earlier
  // read.
  failure.offset = kNoOffset;
  return JsonConverter(tape, failure).add(value, kMaxDepth);
}

std::string position_suffix(std::string_view text, std::uint32_t offset) {
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t column =
      last_newline == std::string_view::npos ? before.size() : before.size() - last_newline - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace verandel::json_detail
