#pragma once
// The page's files, stored compressed in the program, and the rules that map
// a request path to one of them.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "store/result.h"

namespace verandel {

struct EmbeddedAsset {
  std::string_view key;           // "/index.html"
  const unsigned char* data;      // Brotli stream
  std::size_t size;               // stored size
  std::size_t served_size;        // size once decompressed
};

// The table compiled into the desktop program (generated at build time).
std::span<const EmbeddedAsset> embedded_assets();

// The bridge script: stored with the page but never served, as the window
// places it in every page itself with the key of its requests.
inline constexpr std::string_view kBridgeScriptKey = "/bridge.js";

// The asset stored under exactly `key`, served or not; null when absent.
const EmbeddedAsset* asset_with_key(std::span<const EmbeddedAsset> table, std::string_view key);

// The asset that answers `path`: the root and unknown paths give
// "/index.html"; otherwise the key, then path + ".html", then
// path + "/index.html", never the bridge script. Null only when the table
// has no "/index.html".
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// "text/html", "text/css", "text/javascript", ... from the key's extension.
std::string_view content_type_for(std::string_view key);

// The file's bytes as served. Errors: "Brotli: ..." in French.
Result<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace verandel
