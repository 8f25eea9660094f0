#include "shell/bridge_gtk.h"

#include <string>
#include <string_view>

namespace verandel {
namespace {

// Placed before the page's own script on every load. The window answers in
// an envelope (see page_channel.h): views come as changes from the last view
// this page received, which is kept here and shared by the views built from
// it, so the page only reads the views it is given. Requests go by fetch to
// the page's own scheme: the window then never holds script values of its
// own, and the engine's script runtime stays out of its process.
constexpr std::string_view kBridgeScript = R"JS((function () {
  'use strict';
  if (window.verandel) return;
  var KEY = '@KEY@';
  var PATH = '@PATH@';
  var held = { id: 0, view: {} };
  var UNANSWERED = 'Erreur interne : la fenêtre n’a pas répondu à la page. Rechargez la page.';
  function spliced(old, head, tail, items) {
    var list = Array.isArray(old) ? old : [];
    return list.slice(0, head).concat(items, list.slice(list.length - tail));
  }
  function patched(reply) {
    if (reply.base !== held.id) {
      throw 'Erreur interne : la vue reçue ne suit pas la vue affichée. Rechargez la page.';
    }
    var view = {};
    reply.patch.forEach(function (entry) {
      var key = entry[0];
      view[key] = entry.length === 1 ? held.view[key]
        : entry.length === 2 ? entry[1]
        : spliced(held.view[key], entry[1], entry[2], entry[3]);
    });
    return view;
  }
  function opened(text) {
    var reply = JSON.parse(text);
    if ('error' in reply) throw reply.error;
    if ('value' in reply) return reply.value;
    var view = 'patch' in reply ? patched(reply) : reply.view;
    held = { id: reply.id, view: view };
    return view;
  }
  function received(response) {
    if (!response.ok) throw UNANSWERED;
    return response.text();
  }
  function send(name, args) {
    var request = {
      name: String(name),
      args: args === undefined || args === null ? {} : args,
      base: held.id
    };
    var body;
    try { body = JSON.stringify(request); } catch (e) { return Promise.reject(String(e)); }
    return fetch(PATH, {
      method: 'POST', body: body, cache: 'no-store', headers: { 'X-Verandel-Bridge': KEY }
    }).then(received, function () { throw UNANSWERED; }).then(opened);
  }
  // The page's first request is for the workspace: it leaves now, while the
  // page's own files load, and the page's first load_workspace takes its
  // answer, unless another request went before.
  function noArguments(args) {
    if (args === undefined || args === null) return true;
    try { return JSON.stringify(args) === '{}'; } catch (e) { return false; }
  }
  var firstView = send('load_workspace', {});
  firstView.catch(function () {});
  function invoke(name, args) {
    var first = firstView;
    firstView = null;
    if (first && name === 'load_workspace' && noArguments(args)) return first;
    return send(name, args);
  }
  Object.defineProperty(window, 'verandel', {
    value: Object.freeze({ invoke: invoke }), enumerable: false, configurable: false, writable: false
  });
})();)JS";

std::string bridge_script(const CommandBridge& bridge) {
  std::string script(kBridgeScript);
  const auto put = [&script](std::string_view mark, std::string_view value) {
    script.replace(script.find(mark), mark.size(), value);
  };
  put("@KEY@", bridge.key);  // a UUID: nothing to escape
  put("@PATH@", kBridgePath);
  return script;
}

void finish_refused(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Requête refusée");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Only the bridge script of a page shown in this window knows the key.
bool is_from_bridge_script(WebKitURISchemeRequest* request, const CommandBridge& bridge) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, "X-Verandel-Bridge") : nullptr;
  return webkit_uri_scheme_request_get_web_view(request) != nullptr && method != nullptr &&
         std::string_view(method) == "POST" && key != nullptr && key == bridge.key;
}

// The body is in memory already: the engine hands it over whole.
bool read_body(WebKitURISchemeRequest* request, std::string& body) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return true;
  char buffer[16384];
  gssize count = 0;
  while ((count = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
    body.append(buffer, static_cast<std::size_t>(count));
  }
  g_object_unref(stream);
  return count == 0;
}

void finish_with_text(WebKitURISchemeRequest* request, std::string text) {
  auto* owned = new std::string(std::move(text));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); },
                                            owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_set_content_type(headers, "application/json", nullptr);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void install_bridge_script(WebKitUserContentManager* manager, const CommandBridge& bridge) {
  const std::string script = bridge_script(bridge);
  WebKitUserScript* user_script = webkit_user_script_new(
      script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
}

// Runs on the main loop's thread, inline, one request at a time.
void answer_bridge_request(WebKitURISchemeRequest* request, CommandBridge& bridge) {
  std::string body;
  if (!is_from_bridge_script(request, bridge) || !read_body(request, body)) {
    return finish_refused(request);
  }
  Result<std::string> answer = bridge.channel.answer(body, bridge.ctx);
  finish_with_text(request, answer ? std::move(*answer) : error_reply(answer.error()));
}

}  // namespace verandel
