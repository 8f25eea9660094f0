/*
 * Checks the table of Brotli-compressed page files: resolving request paths to entries, looking up
 * an exact key, choosing content types and decompressing. Most tests use a small table packed by
 * the fixture, and one reads the table built into the program. Request lookup falls back to the
 * page when nothing fits, while exact lookup returns null, and the bridge script can be reached
 * only through the latter.
 */
#include "shell/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verandel {
namespace {

// Owns the compressed bytes that an EmbeddedAsset merely points to, so it must stay alive and
// unchanged while such an entry is in use.
struct Packed {
  std::string key;
  std::string plain;
  std::vector<unsigned char> bytes;
};

Packed pack(std::string key, std::string plain) {
  Packed packed{std::move(key), std::move(plain), {}};
  // Room for the worst case. size goes in as the buffer's capacity and comes back as the
  // compressed length, to which the vector is then cut.
  packed.bytes.resize(BrotliEncoderMaxCompressedSize(packed.plain.size()) + 16);
  std::size_t size = packed.bytes.size();
  BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, packed.plain.size(),
                        reinterpret_cast<const uint8_t*>(packed.plain.data()), &size,
                        packed.bytes.data());
  packed.bytes.resize(size);
  return packed;
}

// The last field is the uncompressed length, against which decompression is checked.
EmbeddedAsset asset_of(const Packed& packed) {
  return {packed.key, packed.bytes.data(), packed.bytes.size(), packed.plain.size()};
}

class AssetTableTest : public ::testing::Test {
 protected:
  std::vector<Packed> files = {
      pack("/index.html", "<!doctype html><title>Verandel Desktop</title>"),
      pack("/main.js", "console.log('é · …');"),
      pack("/styles.css", "body{margin:0}"),
      pack("/aide.html", "aide"),
      pack("/docs/index.html", "docs"),
      pack("/views/today.js", "export const render = () => {};"),
      pack("/bridge.js", "var KEY = '%BRIDGE_KEY%';"),
  };
  // Filled in the order of files, and tests rely on matching positions: table[1] is /main.js, as
  // is files[1].
  std::vector<EmbeddedAsset> table;
  void SetUp() override {
    for (const Packed& file : files) table.push_back(asset_of(file));
  }
};

TEST_F(AssetTableTest, RequestPathsFindTheirFileOrFallBackToThePage) {
  struct Case {
    std::string path;
    std::string key;
  };
  // A path may give its key exactly, leave out .html or the leading slash, or name a directory
  // holding an index.html. Anything else gets the page; case counts, so /MAIN.JS does too.
  const Case cases[] = {
      {"", "/index.html"},          {"/", "/index.html"},
      {"/index.html", "/index.html"}, {"/main.js", "/main.js"},
      {"/styles.css", "/styles.css"}, {"/aide", "/aide.html"},
      {"/docs", "/docs/index.html"},  {"/docs/", "/docs/index.html"},
      {"/absent.js", "/index.html"},  {"/deep/er/path", "/index.html"},
      {"main.js", "/main.js"},        {"/MAIN.JS", "/index.html"},
      {"/views/today.js", "/views/today.js"},
      // The bridge script is placed by the window, never served.
      {"/bridge.js", "/index.html"},  {"/bridge", "/index.html"},
  };
  for (const Case& c : cases) {
    const EmbeddedAsset* found = find_asset(table, c.path);
    ASSERT_NE(found, nullptr) << c.path;
    EXPECT_EQ(found->key, c.key) << c.path;
  }
}

TEST_F(AssetTableTest, ATableWithoutThePageAnswersNothingForUnknownPaths) {
  std::vector<EmbeddedAsset> scripts_only = {table[1]};
  // The fallback is itself looked up in the table, so without /index.html the result is null and
  // callers must be ready for it.
  EXPECT_EQ(find_asset(scripts_only, "/"), nullptr);
  EXPECT_EQ(find_asset(scripts_only, "/main.js")->key, "/main.js");
}

TEST_F(AssetTableTest, TheBridgeScriptIsFoundOnlyByItsExactKey) {
  const EmbeddedAsset* bridge = asset_with_key(table, kBridgeScriptKey);
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(*decompress_asset(*bridge), "var KEY = '%BRIDGE_KEY%';");
  EXPECT_EQ(asset_with_key(table, "/main.js")->key, "/main.js");
  EXPECT_EQ(asset_with_key(table, "/"), nullptr);
  EXPECT_EQ(asset_with_key(table, "/absent.js"), nullptr);
  // Even as the only entry, the bridge script is not returned: the request lookup itself leaves it
  // out, whatever else the table holds.
  EXPECT_EQ(find_asset(std::vector<EmbeddedAsset>{*bridge}, kBridgeScriptKey), nullptr);
}

// The table built into the program: every page file, the bridge script with
// the marks the window fills in, and no file the build left unconfigured.
TEST(EmbeddedAssetsTest, TheProgramCarriesThePageModulesAndTheBridgeScript) {
  for (std::string_view key : {"/index.html", "/styles.css", "/main.js", "/store.js", "/ui.js",
                               "/views/today.js", "/views/bien.js", "/views/paiements.js", "/views/charges.js",
                               "/views/velisse.js", "/views/sync.js", "/bridge.js"}) {
    const EmbeddedAsset* asset = asset_with_key(embedded_assets(), key);
    // Stops the test here on a missing file, before the pointer is dereferenced below.
    ASSERT_NE(asset, nullptr) << key;
    Result<std::string> bytes = decompress_asset(*asset);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes->find("@VERANDEL_"), std::string::npos) << key;
  }
  const std::string bridge = *decompress_asset(*asset_with_key(embedded_assets(), kBridgeScriptKey));
  EXPECT_NE(bridge.find("var KEY = '%BRIDGE_KEY%';"), std::string::npos);
  EXPECT_NE(bridge.find("var PATH = '%BRIDGE_PATH%';"), std::string::npos);
  // Goes through the request lookup with "/", so it checks the page as a window would receive it.
  const std::string page = *decompress_asset(*find_asset(embedded_assets(), "/"));
  EXPECT_NE(page.find("<script type=\"module\" src=\"./main.js\"></script>"), std::string::npos);
}

TEST_F(AssetTableTest, ContentTypesFollowTheExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/main.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/styles.css"), "text/css");
  EXPECT_EQ(content_type_for("/data.json"), "application/json");
  EXPECT_EQ(content_type_for("/icon.png"), "image/png");
  // Without an extension the type falls back to generic binary.
  EXPECT_EQ(content_type_for("/LICENSE"), "application/octet-stream");
}

TEST_F(AssetTableTest, FilesDecompressToTheirExactBytes) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    Result<std::string> bytes = decompress_asset(table[i]);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    // /main.js contains "é" and "…", which take several bytes each in UTF-8: sizes count bytes,
    // not characters.
    EXPECT_EQ(*bytes, files[i].plain);
  }
}

TEST_F(AssetTableTest, AnEmptyFileDecompresses) {
  // Brotli encodes empty input as a stream that is not itself empty, so a result of zero bytes
  // must count as success.
  Packed empty = pack("/empty.txt", "");
  Result<std::string> bytes = decompress_asset(asset_of(empty));
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, "");
}

TEST_F(AssetTableTest, DamagedOrMissizedFilesAreRefused) {
  // Works on a copy cut to half its compressed bytes, so the decoder runs out of input before the
  // end of the stream.
  Packed damaged = files[1];
  damaged.bytes.resize(damaged.bytes.size() / 2);
  Result<std::string> truncated = decompress_asset(asset_of(damaged));
  ASSERT_FALSE(truncated.ok());
  // The message names the key, which tells which file is unreadable.
  EXPECT_EQ(truncated.error(), "Brotli: fichier de page illisible /main.js");

  // Here the compressed bytes are intact and only the declared size is off by one. Both directions
  // are refused, so the size must match exactly and is not just an upper limit.
  EmbeddedAsset longer = asset_of(files[1]);
  longer.served_size += 1;
  EXPECT_FALSE(decompress_asset(longer).ok());
  EmbeddedAsset shorter = asset_of(files[1]);
  shorter.served_size -= 1;
  EXPECT_FALSE(decompress_asset(shorter).ok());
}

}  // namespace
}  // namespace verandel
