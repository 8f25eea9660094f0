/*
 * Answers WebKit's requests for the program's own scheme out of memory. register_page_scheme gives
 * the web context serve_page_file together with a heap PageHost, and WebKit calls it back for
 * requests on that scheme. The bridge's path is passed on to the CommandBridge; other paths are
 * looked up in the asset table, decompressed and sent with the security headers. A failed lookup
 * or decompression ends the request with an error instead of a response.
 */
#include "shell/page_server_gtk.h"

#include <string>
#include <string_view>

#include "shell/asset_table.h"

namespace verandel {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The headers replace the response's own, content type included.
SoupMessageHeaders* page_headers(const ShellConfig& config, const std::string& type) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, type.c_str(), nullptr);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              config.content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  return headers;
}

// On the heap because requests arrive after register_page_scheme has returned; the context's
// destroy callback deletes it.
struct PageHost {
  const ShellConfig& config;
  CommandBridge& bridge;
};

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<PageHost*>(data);
  const ShellConfig& config = host.config;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path != nullptr && std::string_view(path) == kBridgePath) {
    return answer_bridge_request(request, host.bridge);
  }
  const EmbeddedAsset* asset = find_asset(config.assets, path ? path : "/");
  if (asset == nullptr) return finish_with_error(request, "Page introuvable");
  Result<std::string> bytes = decompress_asset(*asset);
  if (!bytes) return finish_with_error(request, bytes.error());

  // g_bytes_new copies, since `bytes` dies on return while WebKit may still be reading the stream.
  GBytes* body = g_bytes_new(bytes->data(), bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The type comes from the key of the asset found, not from the requested path, since "/" leads
  // to /index.html and has no extension itself.
  std::string type(content_type_for(asset->key));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The response takes over the headers, so unlike the objects below they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, page_headers(config, type));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const ShellConfig& config,
                          CommandBridge& bridge) {
  webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), serve_page_file,
                                         new PageHost{config, bridge},
                                         [](gpointer data) { delete static_cast<PageHost*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
}

}  // namespace verandel
