#include "shell/bridge_gtk.h"

#include <string>

#include "shell/page_channel.h"

namespace verandel {
namespace {

constexpr const char* kHandlerName = "verandel";

// Placed before the page's own script on every load. The window answers in
// an envelope (see page_channel.h): views come as changes from the last view
// this page received, which is kept here and shared by the views built from
// it, so the page only reads the views it is given. WebKit rejects a reply
// with an Error object; the page expects the plain French text.
constexpr const char* kBridgeScript = R"JS((function () {
  'use strict';
  if (window.verandel) return;
  var handler = window.webkit.messageHandlers.verandel;
  var held = { id: 0, view: {} };
  function textOf(error) {
    return error && typeof error.message === 'string' ? error.message : String(error);
  }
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
    if ('value' in reply) return reply.value;
    var view = 'patch' in reply ? patched(reply) : reply.view;
    held = { id: reply.id, view: view };
    return view;
  }
  function invoke(name, args) {
    var request = {
      name: String(name),
      args: args === undefined || args === null ? {} : args,
      base: held.id
    };
    return handler.postMessage(request).then(opened, function (error) { throw textOf(error); });
  }
  Object.defineProperty(window, 'verandel', {
    value: Object.freeze({ invoke: invoke }), enumerable: false, configurable: false, writable: false
  });
})();)JS";

struct PageBridge {
  Context& ctx;
  PageChannel channel;
};

void reply_with(WebKitScriptMessageReply* reply, JSCValue* request, const Result<std::string>& answer) {
  if (!answer) {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    return;
  }
  // The reply is ASCII JSON text: no NUL byte (escaped as \u0000).
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(request), answer->c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Runs on the main loop's thread, inline, one request at a time.
gboolean on_command(WebKitUserContentManager*, JSCValue* request, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& bridge = *static_cast<PageBridge*>(data);
  gchar* json = jsc_value_to_json(request, 0);
  std::string text = json ? json : "null";
  g_free(json);
  reply_with(reply, request, bridge.channel.answer(text, bridge.ctx));
  return TRUE;
}

}  // namespace

void install_command_bridge(WebKitUserContentManager* manager, Context& ctx) {
  WebKitUserScript* script = webkit_user_script_new(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  auto* bridge = new PageBridge{ctx, {}};
  g_object_set_data_full(G_OBJECT(manager), "verandel-page-bridge", bridge,
                         [](gpointer data) { delete static_cast<PageBridge*>(data); });
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_command), bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
}

}  // namespace verandel
