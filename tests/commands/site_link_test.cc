/*
 * Feeds texts that hold a token, in many spellings, to the masking functions and compares the
 * whole result, where a match becomes [token]. mask_token() handles plain text, an overload of
 * mask_token_in() walks a JSON value, and mask_site_text() chooses between decoded JSON strings
 * and raw text. read_site_value() joins masking to parsing and turns unreadable answers into
 * messages.
 */
#include "commands/site_link.h"

#include <gtest/gtest.h>

#include <string>

namespace verandel {
namespace {

using nlohmann::json;

TEST(MaskTokenTest, EveryFormOfTheTokenIsMasked) {
  struct Case {
    std::string token;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"tok-123", "tok-123", "[token]"},
      {"tok-123", "avant TOK-123 après Tok-123.", "avant [token] après [token]."},
      {"tok-123", "a=tok%2D123&b=tok%2d123", "a=[token]&b=[token]"},
      {"tok-123", "%74%6F%6b%2D%31%32%33", "[token]"},   // every byte encoded, mixed case
      {"tok-123", "%54%4F%4B-123", "[token]"},           // encoded capitals
      {"tok-123", "tok-123tok-123", "[token][token]"},
      {"tok-123", "tok-12", "tok-12"},
      {"tok-123", "tok-1234", "[token]4"},
      {"tok-123", "to k-123, tok_123, tok%2E123", "to k-123, tok_123, tok%2E123"},
      {"a%b", "a%b a%25b A%25B a%2", "[token] [token] [token] a%2"},  // a % in the token
      {"a b", "a b a+b a%20b", "[token] [token] [token]"},
      {"", "rien à masquer", "rien à masquer"},
      {"é", "é É", "[token] É"},  // only ASCII letters are folded
      {"tok-123", R"(\u0074ok\u002d123 \u0054OK-123 \u00741)", "[token] [token] \\u00741"},  // JSON escapes
      {"a/b", R"(a\/b a/b)", "[token] [token]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mask_token(c.text, c.token), c.expected) << c.token << " | " << c.text;
    std::string in_place = c.text;
    // The return value tells whether the text was changed.
    EXPECT_EQ(mask_token_in(in_place, c.token), c.text != c.expected) << c.text;
    EXPECT_EQ(in_place, c.expected);
  }
}

TEST(MaskTokenTest, ValuesAreMaskedInEveryTextKeysNever) {
  json value = {{"TOK", {"tok", 1, nullptr, {{"x", "un tOk"}}}}, {"n", 2}};
  mask_token_in(value, "tok");
  EXPECT_EQ(value, json({{"TOK", {"[token]", 1, nullptr, {{"x", "un [token]"}}}}, {"n", 2}}));
}

// A failure's body: its JSON values are masked once decoded, written back
// in place; keys, numbers and layout stay; other text is masked as it is.
TEST(MaskTokenTest, ASitesMessageIsMaskedInItsValuesOnceDecoded) {
  struct Case {
    std::string token;
    std::string text;
    std::string expected;
  };
  // In the third case the same digits are masked inside the string and kept as a number, so the
  // JSON still parses. "<p>texte</p>" is not JSON and is masked as plain text.
  const Case cases[] = {
      {"e", R"({"error": "expired", "e": 1})", R"({"error": "[token]xpir[token]d", "e": 1})"},
      {"t", R"({"a":"\u0074","b":["t",{"t":"x"}]})", R"({"a":"[token]","b":["[token]",{"t":"x"}]})"},
      {"2025", R"({"d":"2025-01-01","n":2025})", R"({"d":"[token]-01-01","n":2025})"},
      {"t", "<p>texte</p>", "<p>[token]ex[token]e</p>"},
      {"tok", R"({"m":"sans"})", R"({"m":"sans"})"},
      {"", R"({"m":"tok"})", R"({"m":"tok"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_site_text(c.text, c.token), c.expected) << c.text;
}

TEST(ReadSiteValueTest, ReadsOneDocumentMasksItAndNamesWhatIsWrong) {
  EXPECT_EQ(*read_site_value(R"({"r":"Tok a"})", "tok"), json({{"r", "[token] a"}}));
  // A byte that is not valid UTF-8 becomes U+FFFD instead of failing the read.
  EXPECT_EQ(*read_site_value("\"\xff\"", "tok"), json("\uFFFD"));  // as it always read
  EXPECT_EQ(read_site_value("<html>", "tok").error(), "JSON: expected value at line 1 column 1");
  // Nesting has its own limit and message: 300 open brackets are refused for their depth, not as a
  // syntax error.
  EXPECT_EQ(read_site_value(std::string(300, '['), "tok").error(),
            "Réponse du site trop imbriquée : elle n’a pas été lue.");
  EXPECT_EQ(answer_too_large_text(kPingAnswerBytes),
            "Réponse du site trop volumineuse (plus de 64 Kio) : elle n’a pas été lue.");
  EXPECT_EQ(answer_too_large_text(kSnapshotAnswerBytes),
            "Réponse du site trop volumineuse (plus de 16 Mio) : elle n’a pas été lue.");
}

}  // namespace
}  // namespace verandel
