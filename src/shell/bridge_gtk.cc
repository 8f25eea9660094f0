#include "shell/bridge_gtk.h"

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/page_request.h"
#include "shell/asset_table.h"
#include "shell/file_chooser_gtk.h"
#include "store/json_writer.h"
#include "store/persist.h"

namespace verandel {
namespace {

// The page's bridge script (page/bridge.js), as the embedded table holds it,
// with this window's request key and address written in.
Result<std::string> bridge_script(const CommandBridge& bridge) {
  const EmbeddedAsset* asset = asset_with_key(embedded_assets(), kBridgeScriptKey);
  if (asset == nullptr) return fail("script du pont absent de la page");
  Result<std::string> script = decompress_asset(*asset);
  if (!script) return script;
  const auto put = [&script](std::string_view mark, std::string_view value) {
    const std::size_t at = script->find(mark);
    if (at == std::string::npos) return false;
    script->replace(at, mark.size(), value);
    return true;
  };
  // The key is a UUID and the path a constant: nothing to escape.
  if (!put("%BRIDGE_KEY%", bridge.key) || !put("%BRIDGE_PATH%", kBridgePath)) {
    return fail("script du pont sans clé ni adresse à remplir");
  }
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

// The chooser's outcome as the page's reply: the path, or null.
std::string chosen_reply(const Result<std::optional<std::string>>& chosen) {
  if (!chosen) return error_reply(chosen.error());
  std::string reply = "{\"value\":";
  if (chosen->has_value()) append_json_string(reply, **chosen);
  else reply += "null";
  reply += '}';
  return ascii_json(reply);
}

// The request stays open until the user has chosen: the page waits, the
// window goes on.
void answer_with_chosen_file(WebKitURISchemeRequest* request, const FileChoice& choice) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(webkit_uri_scheme_request_get_web_view(request)));
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  g_object_ref(request);
  choose_file(parent, choice, [request](Result<std::optional<std::string>> chosen) {
    finish_with_text(request, chosen_reply(chosen));
    g_object_unref(request);
  });
}

// A request taken on the window's loop, its reference held until its answer
// is given there. Released on the window's loop in every case: a job dropped
// at close is destroyed on the thread that stops the queue, which is the
// window's.
struct PendingAnswer {
  explicit PendingAnswer(WebKitURISchemeRequest* taken)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(taken))) {}
  ~PendingAnswer() { g_object_unref(request); }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  WebKitURISchemeRequest* request;
  std::string reply;
};

// From the command thread: the answer is given on the window's loop, in the
// order the commands ended (sources of one priority run in the order added).
// A source is attached, never invoked here: this thread must not run it even
// when the window's loop happens to be idle.
void send_to_window_loop(std::shared_ptr<PendingAnswer> pending) {
  auto* handed = new std::shared_ptr<PendingAnswer>(std::move(pending));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        PendingAnswer& answer = **static_cast<std::shared_ptr<PendingAnswer>*>(data);
        finish_with_text(answer.request, std::move(answer.reply));
        return G_SOURCE_REMOVE;
      },
      handed, [](gpointer data) { delete static_cast<std::shared_ptr<PendingAnswer>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace

// Without its script the page has no bridge and says so itself.
void install_bridge_script(WebKitUserContentManager* manager, const CommandBridge& bridge) {
  const Result<std::string> script = bridge_script(bridge);
  if (!script) {
    std::cerr << "Verandel Desktop : " << script.error() << '\n';
    return;
  }
  WebKitUserScript* user_script = webkit_user_script_new(
      script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
}

void answer_bridge_request(WebKitURISchemeRequest* request, CommandBridge& bridge) {
  std::string body;
  if (!is_from_bridge_script(request, bridge) || !read_body(request, body)) {
    return finish_refused(request);
  }
  // Read twice only when it may be the window's own request.
  if (body.find("choisir_") != std::string::npos) {
    Result<PageRequest> page_request = decode_page_request(body);
    if (page_request && page_request->name == kChooseBackupRequest)
      return answer_with_chosen_file(request, backup_choice((data_dir() / "exports").string()));
    if (page_request && page_request->name == kChooseStatementRequest)
      return answer_with_chosen_file(request, statement_choice());
  }
  auto pending = std::make_shared<PendingAnswer>(request);
  bridge.commands.post([&bridge, pending, body = std::move(body)]() mutable {
    answer_page_request(body, bridge.ctx, bridge.channel, bridge.commands, bridge.site_commands,
                        [pending](std::string reply) mutable {
                          pending->reply = std::move(reply);
                          send_to_window_loop(std::move(pending));
                        });
  });
}

void run_on_command_thread(CommandBridge& bridge,
                           std::function<void(Context&, PageChannel&)> work) {
  bridge.commands.post([&bridge, work = std::move(work)] { work(bridge.ctx, bridge.channel); });
}

}  // namespace verandel
