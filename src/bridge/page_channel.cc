/*
 * Turns a command's answer into the reply text the page receives, and sends a view as a patch when
 * the page holds the last one sent. Ordinary commands go from decoding through PageChannel::answer
 * and run to dispatch; a site command is dispatched on its own queue and comes back through
 * reply_to. Both paths end in view_reply when the answer is a view; it compares the new view with
 * the stored one, then stores the new one under the next number. That number and view are shared
 * by successive replies, so channel calls must stay on one thread, in order.
 */
#include "bridge/page_channel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "bridge/dispatcher.h"
#include "bridge/page_request.h"
#include "store/json_writer.h"
#include "store/text.h"

namespace verandel {
namespace {

// Spans are half-open byte offsets into the text they were laid out from; the result borrows from
// that text.
std::string_view part(std::string_view text, ViewLayout::Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

// A patch pairs members by position, so both views need the same keys in the same order. Otherwise
// patch_reply would index the wrong old member, or run past the end.
bool same_members(const ViewLayout& a, std::string_view a_text, const ViewLayout& b,
                  std::string_view b_text) {
  if (a.members.size() != b.members.size()) return false;
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (part(a_text, a.members[i].key) != part(b_text, b.members[i].key)) return false;
  }
  return true;
}

// One list member as a splice: the elements both lists share at their start
// and at their end are kept on the page's side.
void append_splice(std::string& out, const ViewLayout::Member& old_member, std::string_view old_text,
                   const ViewLayout::Member& new_member, std::string_view new_text) {
  const auto& before = old_member.items;
  const auto& after = new_member.items;
  const std::size_t shortest = std::min(before.size(), after.size());
  const auto same = [&](std::size_t i, std::size_t j) {
    return part(old_text, before[i]) == part(new_text, after[j]);
  };
  std::size_t head = 0;
  while (head < shortest && same(head, head)) ++head;
  // Bounding the tail by what the head left keeps an element from counting twice. From [A,A] to
  // [A], head is 1 and tail 0; without the bound both would be 1 and the page would rebuild two
  // elements. From [A,B,C] to [A,X,C] it writes ,1,1,[X].
  std::size_t tail = 0;
  while (tail < shortest - head && same(before.size() - 1 - tail, after.size() - 1 - tail)) ++tail;
  out += ',' + std::to_string(head) + ',' + std::to_string(tail) + ",[";
  for (std::size_t j = head; j < after.size() - tail; ++j) {
    if (j > head) out += ',';
    out += part(new_text, after[j]);
  }
  out += ']';
}

std::string patch_reply(std::uint64_t base, std::uint64_t id, std::string_view old_text,
                        const ViewLayout& old_layout, std::string_view new_text,
                        const ViewLayout& new_layout) {
  std::string out = "{\"base\":" + std::to_string(base) + ",\"id\":" + std::to_string(id) +
                    ",\"patch\":[";
  for (std::size_t i = 0; i < new_layout.members.size(); ++i) {
    const ViewLayout::Member& before = old_layout.members[i];
    const ViewLayout::Member& after = new_layout.members[i];
    if (i > 0) out += ',';
    out += "[\"";
    out += part(new_text, after.key);
    out += '"';
    // Values are compared as text, without parsing. A member that is a list on one side only goes
    // as a whole value, since a splice needs elements on both.
    if (part(old_text, before.value) != part(new_text, after.value)) {
      if (before.is_list && after.is_list) {
        append_splice(out, before, old_text, after, new_text);
      } else {
        out += ',';
        out += part(new_text, after.value);
      }
    }
    out += ']';
  }
  out += "]}";
  return out;
}

void append_u_escape(std::string& out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                         kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

}  // namespace

std::string ascii_json(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  append_ascii_json(out, text);
  return out;
}

void append_ascii_json(std::string& out, std::string_view text) {
  // Start of the ASCII bytes passed over but not yet copied; they go out in one append when an
  // escape interrupts them, or at the end.
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Eight plain ASCII bytes at a time: most of a view is.
    if (i + 8 <= text.size()) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + i, 8);
      // A byte outside ASCII has its top bit set, so one mask tests all eight, whatever the
      // machine's byte order.
      if ((block & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    // Invalid UTF-8 is written as U+FFFD, one byte at a time.
    const auto [cp, length] = decode_utf8(text, i).value_or(Utf8Char{0xFFFD, 1});
    if (cp > 0xFFFF) {
      // Surrogate pair: U+1F600 less 0x10000 is 0xF600, whose high part 0x3D gives d83d and low
      // ten bits 0x200 give de00.
      append_u_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_u_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      append_u_escape(out, cp);
    }
    i += length;
    run = i;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string error_reply(std::string_view text) {
  std::string reply = "{\"error\":";
  append_json_string(reply, text);
  reply += '}';
  return ascii_json(reply);
}

namespace {

bool is_first_view_request(const PageRequest& request) {
  return request.name == "load_workspace" && request.base == 0 &&
         (!request.args || request.args->is_empty_object());
}

bool same_month(YearMonth a, YearMonth b) { return a.mois == b.mois && a.annee == b.annee; }

}  // namespace

void PageChannel::prepare_first_view(Context& ctx) {
  // The month is read before the view is made. If it turns in between, the stored month is the old
  // one and answer() makes the view again rather than give a doubtful one.
  const YearMonth month = ctx.today().month();
  Result<std::string> reply = run(PageRequest::make("load_workspace"), ctx);
  if (reply) prepared_ = Prepared{std::move(*reply), month};
}

Result<std::string> PageChannel::answer(std::string_view request_json, Context& ctx) {
  Result<PageRequest> request = decode_page_request(request_json);
  if (!request) return fail(request.error());
  return answer(*request, ctx);
}

Result<std::string> PageChannel::answer(const PageRequest& request, Context& ctx) {
  // Emptied before the test, so the prepared reply serves one request at most. Given after a later
  // view, it would take the page back to an older number.
  std::optional<Prepared> prepared = std::exchange(prepared_, std::nullopt);
  if (prepared && is_first_view_request(request) &&
      same_month(prepared->month, ctx.today().month())) {
    return std::move(prepared->reply);
  }
  return run(request, ctx);
}

Result<std::string> PageChannel::reply_to(const PageRequest& request, CommandResult answer,
                                          Context& ctx) {
  prepared_.reset();
  if (!answer) return fail(answer.error());
  if (answer->view) {
    const Today today = ctx.today();
    // The view the command brought back may predate commands answered while it waited for the
    // queue. Sending it would undo their changes on the page, so it serves only as a sign that a
    // view is due.
    Result<ViewText> fresh = ctx.held.with_lock(
        [&](Workspace& ws) -> Result<ViewText> { return workspace_view_answer(ws, today); });
    if (!fresh) return fail(fresh.error());
    answer->view = std::move(*fresh);
  }
  if (answer->is_view()) return view_reply(std::move(*answer->view), request.base);
  // The text is spliced in unquoted, so it must already be JSON.
  return ascii_json("{\"value\":" + answer->text() + '}');
}

void answer_page_request(std::string_view request_json, Context& ctx, PageChannel& channel,
                         CommandQueue& commands, CommandQueue& site_commands,
                         std::function<void(std::string)> reply) {
  const auto replied = [](Result<std::string> text) {
    return text ? std::move(*text) : error_reply(text.error());
  };
  Result<PageRequest> request = decode_page_request(request_json);
  if (!request) return reply(error_reply(request.error()));
  if (!talks_to_site(request->name)) return reply(replied(channel.answer(*request, ctx)));
  // The request moves into the task with the document its arguments point into. The context,
  // channel and queue are held by reference and must outlive the posted tasks.
  site_commands.post([&ctx, &channel, &commands, request = std::move(*request),
                      reply = std::move(reply), replied]() mutable {
    CommandResult answer = dispatch(request, ctx);
    // Back to the command thread before touching the channel, whose number and last view have no
    // lock.
    commands.post([&ctx, &channel, request = std::move(request), answer = std::move(answer),
                   reply = std::move(reply), replied]() mutable {
      reply(replied(channel.reply_to(request, std::move(answer), ctx)));
    });
  });
}

Result<std::string> PageChannel::run(const PageRequest& request, Context& ctx) {
  CommandResult answer = dispatch(request, ctx);
  if (!answer) return fail(answer.error());
  if (answer->is_view()) return view_reply(std::move(*answer->view), request.base);
  return ascii_json("{\"value\":" + answer->text() + '}');
}

std::string PageChannel::view_reply(ViewText view, std::uint64_t base) {
  const std::uint64_t id = last_id_ + 1;
  const std::string_view text = view.text;
  const std::string_view last_text = last_view_.text;
  const ViewLayout& layout = view.layout;
  const ViewLayout& last_layout = last_view_.layout;
  std::string reply;
  // A patch is right only against the exact view the page holds. With last_id_ at 7, base 7 gets a
  // patch numbered 8, while base 6 gets the whole view 8. Base 0 is excluded because last_id_ is
  // also 0 before any view is sent.
  if (base != 0 && base == last_id_ && same_members(last_layout, last_text, layout, text)) {
    reply = ascii_json(patch_reply(base, id, last_text, last_layout, text, layout));
  } else {
    // Written once, straight into the reply: a whole view is large.
    reply.reserve(text.size() + text.size() / 16 + 32);
    reply += "{\"id\":" + std::to_string(id) + ",\"view\":";
    append_ascii_json(reply, text);
    reply += '}';
  }
  // Done last: the layouts and texts above refer into view and last_view_, which this move
  // changes.
  last_id_ = id;
  last_view_ = std::move(view);
  return reply;
}

}  // namespace verandel
