/*
 * Writes an answer as one JSON text, splicing in the view's existing text instead of serialising
 * it again.
 */
#include "commands/answer.h"

#include "store/json_writer.h"

namespace verandel {

std::string Answer::text() const {
  if (!view) return write_compact(value);
  if (view_member.empty()) return view->text;
  // The value's members in their sorted order, the view's among them.
  std::string out = "{";
  bool placed = false;
  const auto put_view = [&] {
    if (out.size() > 1) out += ',';
    append_json_string(out, view_member);
    out += ':';
    out += view->text;
    placed = true;
  };
  for (const auto& [key, member] : value.items()) {
    // Inserts the view before the first greater key; the call after the loop covers a view that
    // sorts last.
    if (!placed && view_member < key) put_view();
    if (out.size() > 1) out += ',';
    append_json_string(out, key);
    out += ':';
    out += write_compact(member);
  }
  if (!placed) put_view();
  out += '}';
  return out;
}

}  // namespace verandel
