#pragma once
// A parsed JSON document laid out flat, in document order, with the byte
// offset where each value (and each object key) ends. Duplicate keys are
// kept so that records can refuse them. Built from text by parse_tape, or
// from an in-memory value by tape_from_json (then without offsets).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace verandel::json_detail {

inline constexpr std::uint32_t kNoOffset = 0xFFFFFFFFu;

// Containers deeper than this fail, so that no input can exhaust the stack.
inline constexpr int kMaxDepth = 128;

enum class Kind : std::uint8_t { Null, Bool, UInt, NegInt, Float, String, Array, Object };

// A piece of text, either in the parsed input or in the tape's own buffer
// (strings that held escapes, strings of in-memory values).
struct Span {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool owned = false;
};

// 40 bytes: a string's text shares the place of a number, and the flags
// sit together, so that a large file's tape stays small.
struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;
  bool key_owned = false;
  bool text_owned = false;
  bool integral = false;  // Float written without fraction or exponent (`-0`, 2^64)
  std::uint32_t size = 0;       // elements or members of a container
  std::uint32_t next = 0;       // index of the node after this subtree
  std::uint32_t end = kNoOffset;      // offset just after the value
  std::uint32_t key_end = kNoOffset;  // object member: offset just after the key
  std::uint32_t key_offset = 0;       // object member: its key
  std::uint32_t key_length = 0;
  union {
    std::uint64_t u;
    std::int64_t i;
    double d;
    struct {
      std::uint32_t offset;
      std::uint32_t length;
    } text;  // String: its decoded text
  } number{0};

  Span key() const { return {key_offset, key_length, key_owned}; }
  Span text() const { return {number.text.offset, number.text.length, text_owned}; }
  void set_key(const Span& s) {
    key_offset = s.offset;
    key_length = s.length;
    key_owned = s.owned;
  }
  void set_text(const Span& s) {
    number.text.offset = s.offset;
    number.text.length = s.length;
    text_owned = s.owned;
  }
};

class Tape {
 public:
  std::vector<Node> nodes;  // nodes[0] is the root
  std::string_view input;   // the parsed text (empty for in-memory values)
  std::string buffer;       // decoded strings that are not verbatim in input

  std::string_view view(const Span& s) const {
    const char* base = s.owned ? buffer.data() : input.data();
    return {base + s.offset, s.length};
  }
  std::string_view string(std::uint32_t index) const { return view(nodes[index].text()); }
  std::string_view key(std::uint32_t index) const { return view(nodes[index].key()); }
};

// A failure: the description and, for text, the offset whose line and
// column are reported (kNoOffset for in-memory values).
struct Failure {
  std::string message;
  std::uint32_t offset = kNoOffset;
};

// Parses one JSON document; only JSON whitespace may surround it.
bool parse_tape(std::string_view text, Tape& tape, Failure& failure);

// Checks one JSON document as parse_tape reads it (same failures, same
// offsets) and keeps nothing of it.
bool check_json(std::string_view text, Failure& failure);

// In text that check_json passed: where the value starting at `at` ends.
std::size_t skip_checked_value(std::string_view text, std::size_t at);

// The same tree from an in-memory value (no offsets).
bool tape_from_json(const nlohmann::json& value, Tape& tape, Failure& failure);

// " at line L column C" for an offset into text: the line counted from 1,
// the column as the number of bytes of that line before the offset.
std::string position_suffix(std::string_view text, std::uint32_t offset);

}  // namespace verandel::json_detail
