/*
 * Pins the exact text that the JSON writer gives for numbers, strings and whole states, in the
 * indented state file and in the compact form. Tables of inputs cover number notation and escapes,
 * while files under fixtures hold whole expected outputs. full_state() feeds one of those
 * comparisons in both directions: it is written and compared with its fixture, then the fixture is
 * read and compared with it. Several tests parse the written text again, so a change to the writer
 * must stay in step with the reader.
 */
#include "store/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "store/json_reader.h"
#include "support/temp_dir.h"

namespace verandel {
namespace {

// The path starts at the VERANDEL_SOURCE_DIR macro, so the expected text comes from the source
// tree.
std::string fixture(const std::string& name) {
  return testing::read_file(std::filesystem::path(VERANDEL_SOURCE_DIR) / "tests/store/fixtures" / name);
}

// Every record kind, every escape the file uses, numbers in both notations.
AppState full_state() {
  // This state and full_state.json go together: a value changed here needs the same change in the
  // fixture.
  AppState s;
  s.sync = {"https://exemple.fr/api", "tok-123", "2026-01-05 10:00 UTC", "Réseau: délai dépassé", ""};
  // The second record holds the edge numbers: a zero surface, a negative zero price and 1e16, the
  // first power of ten written with an exponent.
  s.biens = {
      {"b1", "Studio \"Les Tilleuls\"", "appartement", "12 rue des Lilas\nBâtiment B", "Lyon", "69003",
       42, 185000, 812.35, "clé chez\tle gardien / code\\porte \x01\x1f\b\f\r"},
      {"b2", "Maison", "", "", "", "", 0.0, -0.0, 1e16, ""},
  };
  s.locataires = {
      {"l1", "b1", "Émile Dupont", "emile@example.fr", 650, 45.5, true},
      {"l2", "b2", "Zoé", "", 0.001234, 123456789012345680000.0, false},
  };
  // 4294967295 is the largest 32-bit unsigned value and -1 a negative year, so the writer must
  // neither wrap the month nor drop the sign.
  s.paiements = {
      {"p1", "b1", "l1", 3, 2026, 695.5, "paye"},
      {"p2", "b2", "l2", 4294967295u, -1, 1e15, ""},
  };
  s.charges = {
      {"c1", "b1", "taxe foncière", "Taxe 2025", 0.00001},
      {"c2", "b2", "", "", 1.5e-7},
  };
  s.chat = {{"user", "Bonjour Velisse\r\n…"}, {"velisse", "Bonjour · 😀"}};
  return s;
}

TEST(FormatDouble, ShortestDigitsInPlainOrExponentForm) {
  const double inf = std::numeric_limits<double>::infinity();
  // The cases stand on both sides of each change of notation: 0.00001 stays plain while 1e-6 takes
  // an exponent, and 1e15 stays plain while 1e16 takes one. Plain whole numbers keep a ".0", so
  // 750 gives "750.0". JSON has no infinity or NaN, so these become null.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {750, "750.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1, "1.0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {812.35, "812.35"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e+16"},
      {-1e16, "-1e+16"},
      {123456789012345680000.0, "1.2345678901234568e+20"},
      {1e21, "1e+21"},
      {0.001234, "0.001234"},
      {0.00001, "0.00001"},
      {-0.000012345, "-0.000012345"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {inf, "null"},
      {-inf, "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.value), c.text) << c.text;
  }
}

TEST(FormatDouble, ReadsBackToTheSameDouble) {
  // The comparison below is exact, with no tolerance: a text one digit too short, such as
  // 0.333333333333333 for 1.0 / 3, would fail. 4.9e-324 is the smallest positive double.
  for (double v : {0.1, 1.0 / 3, 2.0 / 3 * 1e-9, 6.02214076e23, 4.9e-324, 1e300, 123456.789e-3}) {
    auto parsed = parse_json(format_double(v));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->get<double>(), v);
  }
}

TEST(WriteState, EmptyWorkspaceMatchesFixture) {
  AppState empty;
  // Set here so that the fixture does not depend on the default address.
  empty.sync.base_url = "https://verandel.example";
  EXPECT_EQ(write_state(empty), fixture("empty_state.json"));
}

TEST(WriteState, FullWorkspaceMatchesFixtureAndReadsBack) {
  const std::string expected = fixture("full_state.json");
  EXPECT_EQ(write_state(full_state()), expected);
  auto read = read_state(expected);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, full_state());
  // -0.0 == 0.0 is true, so the comparison of states above cannot notice a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(read->biens[1].prix_achat));
}

TEST(WriteState, PartialRecordIsWrittenWithEveryField) {
  // The record gives three known fields and one unknown one. Absent texts come back as "" and
  // absent amounts as 0.0, the integer 42 is written as 42.0, and "extra" is dropped with all it
  // nests.
  auto read = read_state(R"({"sync":{},"biens":[{"id":"x","nom":"n","extra":[1,{"a":null}],"surface":42}]})");
  ASSERT_TRUE(read.ok()) << read.error();
  const std::string text = write_state(*read);
  EXPECT_NE(text.find(R"(    {
      "id": "x",
      "nom": "n",
      "type_bien": "",
      "adresse": "",
      "ville": "",
      "code_postal": "",
      "surface": 42.0,
      "prix_achat": 0.0,
      "credit_mensualite": 0.0,
      "notes": ""
    }
  ],)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("extra"), std::string::npos);
}

TEST(WriteCompact, EscapesOnlyWhatJsonRequires) {
  const struct {
    // A std::string and not a char pointer, because one input begins with a NUL byte: its length
    // of 4 is given explicitly, or the text would end before its first character.
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"/é…·😀", "\"/é…·😀\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_compact(c.in), c.out) << c.out;
  }
}

// Long texts are scanned by blocks: every byte, at every place in and
// around a block, must still be escaped exactly when JSON requires it.
TEST(WriteCompact, EscapesAnyByteAtAnyPlaceOfALongText) {
  const auto expected_escape = [](unsigned char c) -> std::string {
    switch (c) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case '\b': return "\\b";
      case '\t': return "\\t";
      case '\n': return "\\n";
      case '\f': return "\\f";
      case '\r': return "\\r";
    }
    if (c >= 0x20) return std::string(1, static_cast<char>(c));
    // Six characters and the closing NUL need 7 bytes.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", c);
    return hex;
  };
  // The lengths fall on and beside 8, 16 and 32, where a block may end and a shorter tail begin.
  // They add up to 228 places, so 256 byte values give 58368 strings.
  for (const std::size_t length : {1, 7, 8, 15, 16, 17, 21, 31, 32, 33, 47}) {
    for (int c = 0; c < 256; ++c) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'x');
        text[at] = static_cast<char>(c);
        const std::string want = "\"" + std::string(at, 'x') +
                                 expected_escape(static_cast<unsigned char>(c)) +
                                 std::string(length - 1 - at, 'x') + "\"";
        std::string got;
        append_json_string(got, text);
        // ASSERT stops at the first mismatch, which keeps one broken byte from printing thousands
        // of failures.
        ASSERT_EQ(got, want) << "byte " << c << " at " << at << " of " << length;
      }
    }
  }
  // One text with the 256 byte values side by side: here escapes follow one another, where the
  // loop above had a single one per text.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string want = "\"";
  for (int c = 0; c < 256; ++c) want += expected_escape(static_cast<unsigned char>(c));
  EXPECT_EQ(write_compact(all), want + "\"");
}

TEST(WriteCompact, ValuesWithoutSpacesAndFileNumberForms) {
  // The json object sorts its keys, so "a" comes out first although "b" is given first. The two
  // integer limits must keep every digit and get no ".0", unlike the double 2.0.
  nlohmann::json value = {{"b", {1, -2, 2.0, 1e16, nullptr, true, false}},
                          {"a", nlohmann::json::object()},
                          {"c", nlohmann::json::array()},
                          {"d", std::numeric_limits<std::uint64_t>::max()},
                          {"e", std::numeric_limits<std::int64_t>::min()},
                          {"f", std::nan("")}};
  EXPECT_EQ(write_compact(value),
            R"({"a":{},"b":[1,-2,2.0,1e+16,null,true,false],"c":[],"d":18446744073709551615,)"
            R"("e":-9223372036854775808,"f":null})");
  EXPECT_EQ(write_compact(nlohmann::json()), "null");
  EXPECT_EQ(write_compact(-0.0), "-0.0");
}

TEST(WriteCompact, WholeNumbersNearTheExactLimitKeepTheirDigits) {
  // Up to 2^53 = 9007199254740992 each whole number has its own double; beyond it only even ones
  // do, hence the step to ...994. Both entry points are checked on each value, since they must
  // give the same text.
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {850.0, "850.0"},
      {-850.0, "-850.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {9007199254740991.0, "9007199254740991.0"},
      {-9007199254740991.0, "-9007199254740991.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {9007199254740994.0, "9007199254740994.0"},
      {1e16, "1e+16"},
      {912.5, "912.5"},
      {-0.5, "-0.5"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_number(out, c.in);
    EXPECT_EQ(out, c.out) << c.out;
    EXPECT_EQ(format_double(c.in), c.out) << c.out;
  }
}

TEST(WriteCompact, RoundTripsParsedText) {
  // These texts are already in the writer's own form, with sorted keys and no spaces; only such a
  // text can come back byte for byte.
  for (const char* text : {R"({"a":[1,2.5,-3,"x\n"],"b":{"c":null}})", R"([])", R"("é\\")", "-0.0",
                           "1e-7", "18446744073709551615"}) {
    auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(write_compact(*parsed), text);
  }
}

}  // namespace
}  // namespace verandel
