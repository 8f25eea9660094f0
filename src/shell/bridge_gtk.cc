#include "shell/bridge_gtk.h"

#include <string>

#include "shell/bridge_request.h"
#include "store/json_writer.h"

namespace verandel {
namespace {

constexpr const char* kHandlerName = "verandel";

// Placed before the page's own script on every load. WebKit rejects a reply
// with an Error object; the page expects the plain French text.
constexpr const char* kBridgeScript = R"JS((function () {
  'use strict';
  if (window.verandel) return;
  var handler = window.webkit.messageHandlers.verandel;
  function textOf(error) {
    return error && typeof error.message === 'string' ? error.message : String(error);
  }
  function invoke(name, args) {
    var request = { name: String(name), args: args === undefined || args === null ? {} : args };
    // The answer travels as JSON text: one string crosses the process
    // boundary far faster than a large object tree.
    return handler.postMessage(request).then(
      function (text) { return JSON.parse(text); },
      function (error) { throw textOf(error); });
  }
  Object.defineProperty(window, 'verandel', {
    value: Object.freeze({ invoke: invoke }), enumerable: false, configurable: false, writable: false
  });
})();)JS";

void reply_with(WebKitScriptMessageReply* reply, JSCValue* request, const CommandResult& answer) {
  if (!answer) {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    return;
  }
  const std::string text = write_compact(*answer);
  // JSON text holds no NUL byte (the writer escapes it as \u0000).
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(request), text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Runs on the main loop's thread, inline, one request at a time.
gboolean on_command(WebKitUserContentManager*, JSCValue* request, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& ctx = *static_cast<Context*>(data);
  gchar* json = jsc_value_to_json(request, 0);
  std::string text = json ? json : "null";
  g_free(json);
  reply_with(reply, request, answer_page_request(text, ctx));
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
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_command), &ctx);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
}

}  // namespace verandel
