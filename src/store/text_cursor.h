#pragma once
// Writes JSON text into a string sized ahead. The state file and the view
// are written whole on every save, some hundred thousand small pieces; each
// piece here is one bounds check and a copy the compiler can inline, where
// std::string::append is a library call that checks its capacity again.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verandel {

inline bool needs_json_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

#if defined(__SSE2__)
// Bytes of a 16-byte block that are below 0x20, a quote or a backslash, one
// bit each.
inline unsigned json_escape_mask(const char* block) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#endif

// Where the next byte needing an escape (quote, backslash, control) stands
// from `i` on; text.size() when none. Sixteen bytes at a time, as most texts
// need none.
inline std::size_t next_json_escape(std::string_view text, std::size_t i) {
  const std::size_t size = text.size();
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    if (const unsigned mask = json_escape_mask(text.data() + i)) return i + __builtin_ctz(mask);
  }
  if (i >= size) return size;
  if (size >= 16) {
    // The last bytes, read as the block that ends the text; the bytes
    // before i in it were passed already.
    const unsigned mask = json_escape_mask(text.data() + size - 16) >> (i - (size - 16));
    return mask ? i + __builtin_ctz(mask) : size;
  }
#endif
  for (; i < size; ++i) {
    if (needs_json_escape(static_cast<unsigned char>(text[i]))) return i;
  }
  return size;
}

class TextCursor {
 public:
  // Writes over `out` from its start, with room for `expected` bytes made at
  // once (a buffer used again is not cleared first); it grows past that if
  // needed. The cursor owns `out` until finish().
  TextCursor(std::string& out, std::size_t expected) : out_(out) {
    out.reserve(expected);
    rebase();
  }
  TextCursor(const TextCursor&) = delete;
  TextCursor& operator=(const TextCursor&) = delete;
  ~TextCursor() { finish(); }

  // Gives `out` back holding exactly what was written.
  void finish() {
    if (p_) out_.resize(offset());
    p_ = nullptr;
  }

  std::size_t offset() const { return static_cast<std::size_t>(p_ - out_.data()); }
  // What was written from offset `from` to offset `to`.
  std::string_view written(std::size_t from, std::size_t to) const {
    return std::string_view(out_.data() + from, to - from);
  }

  void put(char c) {
    room(1);
    *p_++ = c;
  }
  void put(std::string_view text) {
    room(text.size());
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
  }

  // A JSON string with its quotes; most texts need no escape.
  void string(std::string_view text) {
    if (next_json_escape(text, 0) != text.size()) return escaped_string(text);
    room(text.size() + 2);
    *p_++ = '"';
    std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
    *p_++ = '"';
  }

  template <class Int>
  void integer(Int value) {
    room(24);  // any 64-bit integer
    p_ = std::to_chars(p_, p_ + 24, value).ptr;
  }

  // Shortest round-trip form, "null" when not finite, as format_double.
  void number(double value);

  void boolean(bool value) { put(value ? std::string_view("true") : std::string_view("false")); }

 private:
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
  }
  void grow(std::size_t n);
  void rebase() {
    p_ = out_.data() + written_;
    end_ = out_.data() + out_.size();
  }
  void escaped_string(std::string_view text);

  std::string& out_;
  std::size_t written_ = 0;  // where p_ stands, kept across a reallocation
  char* p_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace verandel
