/*
 * Resolves request paths to embedded files, gives their content type and decompresses them with
 * Brotli. find_asset goes through `served`, which hides the bridge script, whereas asset_with_key
 * can still reach it.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <utility>

namespace verandel {
namespace {

const EmbeddedAsset* served(std::span<const EmbeddedAsset> table, std::string_view key) {
  // A request for the bridge script looks like an unknown path and so ends at "/index.html".
  return key == kBridgeScriptKey ? nullptr : asset_with_key(table, key);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const EmbeddedAsset* asset_with_key(std::span<const EmbeddedAsset> table, std::string_view key) {
  for (const EmbeddedAsset& asset : table) {
    if (asset.key == key) return &asset;
  }
  return nullptr;
}

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  std::string wanted(path.empty() || path == "/" ? "/index.html" : path);
  // front() is valid because an empty path has already become "/index.html".
  if (wanted.front() != '/') wanted.insert(wanted.begin(), '/');
  if (const EmbeddedAsset* exact = served(table, wanted)) return exact;
  if (const EmbeddedAsset* page = served(table, wanted + ".html")) return page;
  // The trailing slash is dropped so that "/aide/" and "/aide" both look for "/aide/index.html".
  std::string folder = ends_with(wanted, "/") ? wanted.substr(0, wanted.size() - 1) : wanted;
  if (const EmbeddedAsset* index = served(table, folder + "/index.html")) return index;
  return served(table, "/index.html");
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes = {{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  // Extensions are matched case-sensitively; a key with none of them gets the generic binary type.
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(key, extension)) return type;
  }
  return "application/octet-stream";
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  // An empty file still needs one byte of output room for the decoder.
  std::string out(asset.served_size == 0 ? 1 : asset.served_size, '\0');
  // Holds the buffer's capacity going in and the number of bytes written coming out.
  std::size_t decoded = out.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // The size check also rejects a valid stream shorter than declared; a longer one already fails
  // for lack of room.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.served_size) {
    return fail("Brotli: fichier de page illisible " + std::string(asset.key));
  }
  // Removes the spare byte given to an empty file.
  out.resize(decoded);
  return out;
}

}  // namespace verandel
