#include "store/text_cursor.h"

#include <algorithm>

#include "store/json_number.h"
#include "store/json_writer.h"

namespace verandel {

void TextCursor::grow(std::size_t n) {
  // A step at a time, so the bytes resize() clears are still in the cache
  // when they are written over.
  constexpr std::size_t kStep = 64 * 1024;
  written_ = offset();
  out_.resize(std::max(written_ + n, std::min(out_.size() + kStep, out_.capacity())));
  rebase();
}

void TextCursor::escaped_string(std::string_view text) {
  std::string escaped;
  append_json_string(escaped, text);
  put(escaped);
}

void TextCursor::number(double value) {
  if (json_detail::is_plain_whole(value)) {  // written in place
    room(json_detail::kWholeMax);
    p_ = json_detail::write_whole(p_, value);
    return;
  }
  std::string text;
  append_json_number(text, value);
  put(text);
}

}  // namespace verandel
