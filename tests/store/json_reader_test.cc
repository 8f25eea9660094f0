/*
 * Checks the JSON readers on three routes: text to a tree (parse_json), text straight to records
 * (read_state, read_pulled_snapshot), and a tree already in memory to records (read_bien,
 * read_charges and the like). Most tests are tables of an input and the exact error text or value
 * expected, run by a loop at the end of the test, so a new case is one more row. Error texts are
 * compared whole, with line and column for text and without them for values in memory. The readers
 * differ in how they treat trouble: the state reader refuses everything for one bad record, while
 * the reader of pulled backups leaves out only the list concerned. Small helpers build valid
 * records that single cases then alter.
 */
#include "store/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "store/json_writer.h"

namespace verandel {
namespace {

using nlohmann::json;

// Sets only the two fields a record can't do without. The others keep their defaults, so comparing
// a whole record with this one also checks every default.
Bien bien(std::string id, std::string nom) {
  Bien b;
  b.id = std::move(id);
  b.nom = std::move(nom);
  return b;
}

// The text is a std::string because some rows are built at run time, such as the 401-digit number,
// and the message is matched in full, position included.
struct TextCase {
  std::string text;
  std::string message;
};

// Lines count from 1 and columns count bytes since the last newline, so a column is that of the
// last byte the parser looked at. Input that stops too soon is reported at its last byte: three
// spaces give column 3, and empty text gives column 0.
TEST(ParseJson, SyntaxErrorsNameTheProblemAndItsPosition) {
  const TextCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"<html><body>502</body></html>", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}\xEF\xBB\xBF", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\"a\":1}\n\n  }", "trailing characters at line 3 column 3"},
      {"NaN", "expected value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {"\xFF", "expected value at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[\n  1,\n  2x\n]", "expected `,` or `]` at line 3 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"trUe", "expected ident at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\t\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"caf\xE9\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC3", "EOF while parsing a string at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e400]", "number out of range at line 1 column 7"},
      {"1.7976931348623159e308", "number out of range at line 1 column 22"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
  };
  for (const auto& c : cases) {
    auto result = parse_json(c.text);
    // ASSERT leaves the test here, so error() is not asked of a result that succeeded. The input
    // is printed with each check because the row number would not show.
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.message) << c.text;
    // A site's backup is checked without a tree, with the same outcome.
    auto pulled = read_pulled_snapshot(c.text, 1u << 20);
    // The word "ok" matches no expected message, so an unexpected success shows up as a mismatch.
    // The budget of 1 << 20 bytes is far above what these inputs need, which leaves the syntax as
    // the only reason to fail.
    EXPECT_EQ(pulled.ok() ? "ok" : pulled.error(), c.message) << c.text;
  }
}

// An integer is kept as unsigned if it fits 64 bits, as signed if it is negative and fits, and
// otherwise falls back to a double. "-0" becomes a double too, since no integer can hold its sign.
// Too small a number such as 1e-400 quietly becomes zero, whereas too large a one is refused in
// the test above.
TEST(ParseJson, NumbersKeepTheirKind) {
  // As a double this literal rounds to 2^64, the same as 18446744073709551616 does. The two rows
  // therefore expect the same value, and only the type tells them apart. The pair around
  // -9223372036854775808 works the same way.
  const double max_u64 = 18446744073709551615.0;
  const struct {
    const char* text;
    json::value_t type;
    double value;
  } cases[] = {
      {"0", json::value_t::number_unsigned, 0},
      {"18446744073709551615", json::value_t::number_unsigned, max_u64},
      {"18446744073709551616", json::value_t::number_float, max_u64},
      {"-9223372036854775808", json::value_t::number_integer, -9223372036854775808.0},
      {"-9223372036854775809", json::value_t::number_float, -9223372036854775808.0},
      {"-0", json::value_t::number_float, -0.0},
      {"-0.0", json::value_t::number_float, -0.0},
      {"1E2", json::value_t::number_float, 100},
      {"123.456e-2", json::value_t::number_float, 1.23456},
      {"5e-324", json::value_t::number_float, 4.9406564584124654e-324},
      {"1e-400", json::value_t::number_float, 0.0},
      {"-1e-400", json::value_t::number_float, -0.0},
      {"0e999999999999", json::value_t::number_float, 0.0},
      {"1.7976931348623157e308", json::value_t::number_float, 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    auto result = parse_json(c.text);
    ASSERT_TRUE(result.ok()) << c.text << ": " << result.error();
    EXPECT_EQ(result->type(), c.type) << c.text;
    EXPECT_EQ(result->get<double>(), c.value) << c.text;
    // 0.0 and -0.0 compare equal, so the check above can't notice a lost minus sign.
    EXPECT_EQ(std::signbit(result->get<double>()), std::signbit(c.value)) << c.text;
  }
}

TEST(ParseJson, StringsDecodeEscapesAndKeepUtf8) {
  auto result = parse_json(R"(["\ud83d\ude00\u00e9\u0000\/\"\\\b\f\n\r\t", "é·…", ""])");
  ASSERT_TRUE(result.ok()) << result.error();
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // It adds up as 4 bytes for the emoji, 2 for é, 1 for the zero and 8 for the remaining
  // single-byte characters: 15.
  EXPECT_EQ((*result)[0], std::string("😀é\0/\"\\\b\f\n\r\t", 15));
  EXPECT_EQ((*result)[1], "é·…");
  EXPECT_EQ((*result)[2], "");
}

// The tree parser lets the later value of "a" replace the earlier one. The record readers are
// stricter and refuse a repeated key, as the ReadState tests show, so the two behaviours must not
// be merged.
TEST(ParseJson, DuplicateKeyKeepsTheLastValueAndWhitespaceSurrounds) {
  auto result = parse_json(" \t\r\n{\"a\": 1, \"b\": [true, false, null], \"a\": {\"c\": 2}}\n ");
  ASSERT_TRUE(result.ok()) << result.error();
  // The expected tree comes from the library's own parser, which makes it independent of the one
  // under test.
  EXPECT_EQ(*result, json::parse(R"({"a":{"c":2},"b":[true,false,null]})"));
}

TEST(ParseJson, NestingIsLimited) {
  // 127 open brackets are the deepest nesting accepted. The 128th is refused as soon as it is met,
  // so its column is 128.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(ok).ok());
  auto too_deep = parse_json(std::string(128, '[') + std::string(128, ']'));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  // Each level takes 5 bytes and objects count like arrays: 127 levels fill 635 bytes, and the
  // 128th brace stands at column 636. The text is never closed, yet the depth is reported first
  // because the parser gets no further.
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  auto deep_objects = parse_json(objects);
  ASSERT_FALSE(deep_objects.ok());
  EXPECT_EQ(deep_objects.error(), "recursion limit exceeded at line 1 column 636");
  // A million brackets must stop at the same column as 128 do. The depth reached depends on the
  // limit and not on the input's length.
  auto huge = parse_json(std::string(1'000'000, '['));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "recursion limit exceeded at line 1 column 128");
  // The reader that builds no tree has to keep the same limit, with the same positions.
  EXPECT_TRUE(read_pulled_snapshot(ok, 1u << 20).ok());
  EXPECT_EQ(read_pulled_snapshot(objects, 1u << 20).error(),
            "recursion limit exceeded at line 1 column 636");
}

// The error stands where the reader notices it. A missing field is noticed at the closing brace of
// its object, a repeated key at the closing quote of its second writing, and a wrong scalar at its
// last byte.
TEST(ReadState, TextFailuresCarryTheirPosition) {
  // A record may be written as an object or as an array of its fields in order, so `[]` fails on
  // its length and not on its type. Numbers in messages are shown by value and not as written: 3e0
  // is reported as `3.0`. 4294967296 is 2^32, one more than a u32 can hold.
  const TextCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `sync` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct AppState with 6 elements at line 1 column 2"},
      {"null", "invalid type: null, expected struct AppState at line 1 column 4"},
      {R"("state")", "invalid type: string \"state\", expected struct AppState at line 1 column 7"},
      {R"({"sync":{},"sync":{}})", "duplicate field `sync` at line 1 column 17"},
      {R"({"sync":{"token":null}})", "invalid type: null, expected a string at line 1 column 21"},
      {R"({"sync":{},"biens":{}})", "invalid type: map, expected a sequence at line 1 column 21"},
      {R"({"sync":[1]})", "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"({"sync":["","","","","",""]})",
       "invalid length 6, expected fewer elements in array at line 1 column 27"},
      {R"({"sync":{},"biens":[["a"]]})",
       "invalid length 1, expected struct Bien with 10 elements at line 1 column 25"},
      {R"({"sync":{},"paiements":[["p","b","l",3.0,2026,1]]})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 40"},
      {R"({"sync":{},"paiements":[["p","b","l",3e0,2026,1]]})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 40"},
      {R"({"sync":{},"paiements":[["p","b","l",-0.0,2026,1]]})",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 41"},
      {R"({"sync":{},"paiements":[["p","b","l",4294967296,2026,1]]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 47"},
      {R"({"sync":{},"chat":[{"role":"user","text":"a","role":"x"}]})",
       "duplicate field `role` at line 1 column 51"},
      {"{\n  \"sync\": {},\n  \"biens\": [\n    {\"id\": \"a\"}\n  ]\n}",
       "missing field `nom` at line 4 column 15"},
      {"{\n  \"sync\": {}\n}\n\xEF\xBB\xBF", "trailing characters at line 4 column 1"},
      {R"({"sync":{},"chat":[{"role":"user","text":"\uDE00"}]})",
       "lone leading surrogate in hex escape at line 1 column 48"},
  };
  for (const auto& c : cases) {
    auto result = read_state(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.message) << c.text;
  }
}

// `-0` is how some tools write a zero; -0.0 and -1 stay refused.
TEST(ReadState, MinusZeroIsAnIntegerZero) {
  // The three numbers are passed as raw text, so that spelling and surrounding blanks reach the
  // reader untouched. Going through a json value would lose the difference between "-0" and
  // "-0.0".
  const auto paiements = [](const char* mois, const char* annee, const char* montant) {
    return std::string(R"({"sync":{},"paiements":[{"id":"p","bien_id":"b","locataire_id":"l","mois":)") +
           mois + R"(,"annee":)" + annee + R"(,"montant":)" + montant + "}]}";
  };
  // The third input writes the same payment as an array, since both forms must treat the zero
  // alike.
  for (const auto& text : {paiements("-0", "-0", "-0"), paiements(" -0 ", "-0\n", "-0"),
                           std::string(R"({"sync":{},"paiements":[["p","b","l",-0,-0,-0]]})")}) {
    auto result = read_state(text);
    ASSERT_TRUE(result.ok()) << text << ": " << result.error();
    ASSERT_EQ(result->paiements.size(), 1u);
    EXPECT_EQ(result->paiements[0].mois, 0u) << text;
    EXPECT_EQ(result->paiements[0].annee, 0) << text;
    EXPECT_TRUE(std::signbit(result->paiements[0].montant)) << text;  // a double keeps its sign
  }

  // What matters is how the number is written: a fraction or an exponent makes it a floating point
  // number, even when its value is zero. -1 is an integer, so it fails on its value and not on its
  // type. The columns point at the last byte of the number; in the first row it starts at 75 and
  // ends at 78.
  const TextCase refused[] = {
      {paiements("-0.0", "2026", "1"),
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 78"},
      {paiements("3", "-0e0", "1"),
       "invalid type: floating point `-0.0`, expected i32 at line 1 column 88"},
      {paiements("3", "-0.0", "1"),
       "invalid type: floating point `-0.0`, expected i32 at line 1 column 88"},
      {paiements("-1", "2026", "1"), "invalid value: integer `-1`, expected u32 at line 1 column 76"},
  };
  for (const auto& c : refused) {
    auto result = read_state(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.message) << c.text;
  }
}

// A key written twice is refused in every object read as a record, known
// field or not: which of the two values was meant cannot be told.
TEST(ReadState, KeyTwiceInOneObjectFailsTheRead) {
  const TextCase cases[] = {
      {R"({"sync":{},"biens":[{"id":"b1","nom":"T2","x":1,"x":2}]})",
       "duplicate field `x` at line 1 column 51"},
      {R"({"sync":{"a":1,"a":1}})", "duplicate field `a` at line 1 column 18"},
      {R"({"x":1,"sync":{"x":2},"x":3})", "duplicate field `x` at line 1 column 25"},
      {R"({"sync":{},"chat":[{"role":"user","text":"a","\u0078":1,"x":2}]})",
       "duplicate field `x` at line 1 column 59"},
      {"{\n  \"sync\": {},\n  \"v\": 1,\n  \"v\": 1\n}", "duplicate field `v` at line 4 column 5"},
      // Inside a value no field takes, at any depth.
      {R"({"sync":{},"biens":[{"id":"b1","nom":"T2","x":{"a":1,"a":2}}]})",
       "duplicate field `a` at line 1 column 56"},
      {R"({"sync":{},"futur":[1,{"b":[{"c":1,"d":2,"c":3}]}]})",
       "duplicate field `c` at line 1 column 44"},
      {R"({"sync":{"extra":{"k":{},"k":{}}}})", "duplicate field `k` at line 1 column 28"},
  };
  for (const auto& c : cases) {
    auto result = read_state(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.message) << c.text;
  }
  // The same key in different objects is no duplicate.
  auto apart = read_state(R"({"x":1,"sync":{"x":1},"biens":[{"id":"a","nom":"A","x":1},{"id":"b","nom":"B","x":{"x":1,"y":[{"x":2},{"x":3}]}}]})");
  // Here "x" occurs in seven objects, some inside others, and once in each.
  EXPECT_TRUE(apart.ok()) << apart.error();
}

TEST(ReadState, DefaultsWhitespaceAndSkippedMembers) {
  // Unknown members are skipped whole, even when they come before the required "sync", so the
  // order of members is free. The chat entry is given as an array, the rest as objects.
  auto result = read_state(
      " \r\n\t{\"future\": {\"deep\": [1, {\"x\": null}]}, \"sync\": {\"token\": \"t\", \"extra\": 3},"
      " \"chat\": [[\"user\", \"salut\"]]}\n");
  ASSERT_TRUE(result.ok()) << result.error();
  // Starting from a default AppState makes the comparison cover the lists that the text leaves
  // out; each must come back empty and not as an error.
  AppState expected;
  expected.sync.token = "t";
  expected.chat = {{"user", "salut"}};
  EXPECT_EQ(*result, expected);
  // An absent base_url is filled with the default address, unlike most optional texts here, which
  // become empty.
  EXPECT_EQ(result->sync.base_url, kDefaultSiteUrl);

  // The escapes stand for "y" and "o". A known key must be recognised after decoding, not by its
  // raw bytes.
  auto escaped_keys = read_state(R"({"s\u0079nc":{"t\u006fken":"x"}})");
  ASSERT_TRUE(escaped_keys.ok()) << escaped_keys.error();
  EXPECT_EQ(escaped_keys->sync.token, "x");
}

// An array may end early if only optional fields are left. Here the state gives five of its six
// elements, the Bien two of ten, the Locataire stops after nom and the Paiement after montant.
TEST(ReadState, PositionalFormsStopEarlyOnlyAtOptionalFields) {
  auto result = read_state(
      R"([["https://site.example", "tok"], [["b", "Bien"]], [["l", "b", "Nom"]],)"
      R"( [["p", "b", "l", 12, -2147483648, 750]], [["c", "b", "taxe", "libellé", 0.5]]])");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->sync.base_url, "https://site.example");
  EXPECT_EQ(result->sync.token, "tok");
  EXPECT_EQ(result->biens, (std::vector<Bien>{bien("b", "Bien")}));
  ASSERT_EQ(result->locataires.size(), 1u);
  EXPECT_EQ(result->locataires[0].nom, "Nom");
  EXPECT_EQ(result->locataires[0].email, "");
  // The lowest i32 is written as a subtraction because 2147483648 alone does not fit an int. The
  // closing empty text is the field that the input leaves off.
  EXPECT_EQ(result->paiements, (std::vector<Paiement>{{"p", "b", "l", 12, -2147483647 - 1, 750.0, ""}}));
  EXPECT_EQ(result->charges, (std::vector<Charge>{{"c", "b", "taxe", "libellé", 0.5}}));
  EXPECT_TRUE(result->chat.empty());
}

TEST(ReadState, OneBadRecordFailsTheWholeWorkspace) {
  auto result = read_state(
      R"({"sync":{},"biens":[{"id":"a","nom":"A"}],"charges":[{"id":"c","bien_id":"a","montant":1},)"
      R"({"id":"d","bien_id":"a"}]})");
  // The first charge and the only bien are valid, but nothing of them is returned. Column 114 is
  // the closing brace of the second charge, the point at which montant can no longer come.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "missing field `montant` at line 1 column 114");
}

// The read is stored as a function because the cases call readers with different result types;
// turned into text, they all fit one table.
struct ValueCase {
  std::string name;
  std::function<std::string()> error;  // the read's error text, "" when it succeeded
  std::string message;
};

// Brings any Result down to its error text, so reads of different records can share a table. The
// error is only asked for when the read failed.
template <class T>
std::string error_of(const Result<T>& result) {
  return result.ok() ? "" : result.error();
}

// Starts from a payment that reads without error and changes one member, so a failure can only
// come from that member. A key outside the base record, such as "statut", is added.
json paiement_with(const char* key, json value) {
  json p = {{"id", "p"}, {"bien_id", "b"}, {"locataire_id", "l"}, {"mois", 3}, {"annee", 2026}, {"montant", 1}};
  // A discarded value is the library's marker for "no value", not a JSON value. It serves here as
  // the request to remove the key, which leaves null free to be passed as real content.
  if (value.is_discarded()) p.erase(key);
  else p[key] = std::move(value);
  return p;
}

// A value in memory has no text to point into, so the messages are those of the state reader
// without the "at line" part.
TEST(ReadRecords, InMemoryFailuresHaveNoPosition) {
  const json discarded = json(json::value_t::discarded);
  const json bien = {{"id", "a"}, {"nom", "n"}};
  // The object is taken by value, so each case alters its own copy and the shared `bien` stays
  // valid for the next one.
  auto with = [](json object, const char* key, json value) {
    object[key] = std::move(value);
    return object;
  };
  // Mind the braces when adding a case: the json library turns a list of pairs that each begin
  // with a string into an object, and other lists into an array. {{"id", "a"}} is thus one object,
  // while {"c", "b"} is an array of two texts. json::array is spelled out where an array is meant
  // and the braces could be taken otherwise.
  const ValueCase cases[] = {
      {"bien without nom", [] { return error_of(read_bien({{"id", "a"}})); }, "missing field `nom`"},
      {"null nom", [&] { return error_of(read_bien(with(bien, "nom", nullptr))); },
       "invalid type: null, expected a string"},
      {"null optional notes", [&] { return error_of(read_bien(with(bien, "notes", nullptr))); },
       "invalid type: null, expected a string"},
      {"surface as text",
       [&] { return error_of(read_bien(with(bien, "surface", "a\"b\n\x01\\"))); },
       "invalid type: string \"a\\\"b\\n\\u{1}\\\\\", expected f64"},
      {"surface as boolean", [&] { return error_of(read_bien(with(bien, "surface", true))); },
       "invalid type: boolean `true`, expected f64"},
      {"bien as text", [] { return error_of(read_bien("x")); },
       "invalid type: string \"x\", expected struct Bien"},
      {"bien positional too short", [] { return error_of(read_bien(json::array({"a"}))); },
       "invalid length 1, expected struct Bien with 10 elements"},
      {"bien positional too long",
       [] { return error_of(read_bien({"a", "n", "", "", "", "", 1, 2, 3, "", "extra"})); },
       "invalid length 11, expected fewer elements in array"},
      {"actif as integer",
       [] { return error_of(read_locataire({{"id", "l"}, {"bien_id", "b"}, {"nom", "n"}, {"actif", 1}})); },
       "invalid type: integer `1`, expected a boolean"},
      {"locataire without bien_id",
       [] { return error_of(read_locataire({{"id", "l"}, {"nom", "n"}})); },
       "missing field `bien_id`"},
      {"mois as text", [] { return error_of(read_paiement(paiement_with("mois", "3"))); },
       "invalid type: string \"3\", expected u32"},
      {"mois 3.0", [] { return error_of(read_paiement(paiement_with("mois", 3.0))); },
       "invalid type: floating point `3.0`, expected u32"},
      {"mois 1e20", [] { return error_of(read_paiement(paiement_with("mois", 1e20))); },
       "invalid type: floating point `100000000000000000000.0`, expected u32"},
      {"mois 1.5e-7", [] { return error_of(read_paiement(paiement_with("mois", 1.5e-7))); },
       "invalid type: floating point `0.00000015`, expected u32"},
      {"mois too large",
       [] { return error_of(read_paiement(paiement_with("mois", std::uint64_t{4294967296}))); },
       "invalid value: integer `4294967296`, expected u32"},
      {"mois negative", [] { return error_of(read_paiement(paiement_with("mois", -1))); },
       "invalid value: integer `-1`, expected u32"},
      {"annee too large",
       [] { return error_of(read_paiement(paiement_with("annee", std::int64_t{2147483648}))); },
       "invalid value: integer `2147483648`, expected i32"},
      {"annee too small",
       [] { return error_of(read_paiement(paiement_with("annee", std::int64_t{-2147483649}))); },
       "invalid value: integer `-2147483649`, expected i32"},
      {"annee with fraction", [] { return error_of(read_paiement(paiement_with("annee", 2026.5))); },
       "invalid type: floating point `2026.5`, expected i32"},
      {"paiement without montant",
       [&] { return error_of(read_paiement(paiement_with("montant", discarded))); },
       "missing field `montant`"},
      {"charge without montant",
       [] { return error_of(read_charge({{"id", "c"}, {"bien_id", "b"}, {"categorie", "x"}})); },
       "missing field `montant`"},
      {"charge positional stops before montant",
       [] { return error_of(read_charge({"c", "b"})); },
       "invalid length 2, expected struct Charge with 5 elements"},
      {"list as object", [] { return error_of(read_biens({{"id", "a"}})); },
       "invalid type: map, expected a sequence"},
      {"list element not a record",
       [&] { return error_of(read_biens(json::array({bien, 3}))); },
       "invalid type: integer `3`, expected struct Bien"},
      {"bad locataire in list",
       [] { return error_of(read_locataires(json::array({json::object()}))); },
       "missing field `id`"},
      {"bad paiement in list",
       [] { return error_of(read_paiements(json::array({paiement_with("annee", -0.0)}))); },
       "invalid type: floating point `-0.0`, expected i32"},
      {"bad charge in list", [] { return error_of(read_charges(json::array({nullptr}))); },
       "invalid type: null, expected struct Charge"},
      {"text as integer", [] { return error_of(read_string(3)); },
       "invalid type: integer `3`, expected a string"},
      {"text as list", [] { return error_of(read_string(json::array())); },
       "invalid type: sequence, expected a string"},
      {"text as null", [] { return error_of(read_string(nullptr)); },
       "invalid type: null, expected a string"},
      {"surface not finite",
       [&] { return error_of(read_bien(with(bien, "surface", std::numeric_limits<double>::infinity()))); },
       "invalid type: null, expected f64"},
  };
  // The lambdas run here, not when the table is built. The locals they capture by reference are
  // still alive, and a failed case does not stop the ones after it.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error(), c.message) << c.name;
  }
}

// Leaving out an optional member gives its default, whereas writing it as null is an error, as the
// "null optional notes" case above shows.
TEST(ReadRecords, OptionalFieldsTakeTheirDefaults) {
  auto short_bien = read_bien({{"id", "a"}, {"nom", "n"}});
  ASSERT_TRUE(short_bien.ok()) << short_bien.error();
  EXPECT_EQ(*short_bien, bien("a", "n"));

  // Two elements are enough because id and nom come first. One element alone is refused in the
  // table above.
  auto positional = read_bien({"a", "n"});
  ASSERT_TRUE(positional.ok()) << positional.error();
  EXPECT_EQ(*positional, bien("a", "n"));

  auto locataire = read_locataire({{"id", "l"}, {"bien_id", "b"}, {"nom", "n"}, {"loyer", 700}});
  ASSERT_TRUE(locataire.ok()) << locataire.error();
  // Without the member a tenant counts as not active: the default is false.
  EXPECT_FALSE(locataire->actif);
  EXPECT_EQ(locataire->loyer, 700.0);

  // The base payment has no "statut" to begin with, so removing it changes nothing; the call only
  // spells out which member is absent.
  auto paiement = read_paiement(paiement_with("statut", json(json::value_t::discarded)));
  ASSERT_TRUE(paiement.ok()) << paiement.error();
  EXPECT_EQ(paiement->statut, "");

  auto charge = read_charge({{"id", "c"}, {"bien_id", "b"}, {"montant", -12.5}});
  ASSERT_TRUE(charge.ok()) << charge.error();
  EXPECT_EQ(*charge, (Charge{"c", "b", "", "", -12.5}));
}

TEST(ReadRecords, NumbersAndExtraMembers) {
  // Fields of type double accept integers as well. The largest 64-bit integer rounds to 2^64, and
  // so does the literal it is compared with below. "Nom" is not "nom": keys are case-sensitive, so
  // its null is skipped as an unknown member, where a null in "nom" would be refused.
  auto bien = read_bien({{"id", "a"},
                         {"nom", "n"},
                         {"surface", 42},
                         {"prix_achat", std::numeric_limits<std::uint64_t>::max()},
                         {"credit_mensualite", -0.0},
                         {"Nom", nullptr},
                         {"autre", {{"x", {1, 2}}}}});
  ASSERT_TRUE(bien.ok()) << bien.error();
  EXPECT_EQ(bien->surface, 42.0);
  EXPECT_EQ(bien->prix_achat, 18446744073709551615.0);
  EXPECT_TRUE(std::signbit(bien->credit_mensualite));

  auto paiement = read_paiement(paiement_with("annee", -1));
  ASSERT_TRUE(paiement.ok()) << paiement.error();
  EXPECT_EQ(paiement->annee, -1);
  // 2^32 - 1 is the last value a u32 takes. The next one, 4294967296, is refused in the table of
  // failures above, so the limit is held from both sides.
  auto max_mois = read_paiement(paiement_with("mois", std::uint32_t{4294967295u}));
  ASSERT_TRUE(max_mois.ok()) << max_mois.error();
  EXPECT_EQ(max_mois->mois, 4294967295u);

  // One list may mix records written as arrays with records written as objects, since the form is
  // chosen for each record.
  auto list = read_charges(json::array({json::array({"c", "b", "", "", 1}), {{"id", "d"}, {"bien_id", "b"}, {"montant", 2}}}));
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].montant, 2.0);

  auto text = read_string("é\n");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "é\n");
}

// Text and memory must agree on the same data. The tree is made with json::parse, so neither side
// takes its input from the other.
TEST(ReadRecords, TextAndMemoryGiveTheSameRecords) {
  const char* text =
      R"({"sync":{"base_url":"u"},"biens":[{"id":"a","nom":"n","surface":42,"notes":"\u00e9"}],)"
      R"("paiements":[{"id":"p","bien_id":"a","locataire_id":"l","mois":12,"annee":-5,"montant":1.5}]})";
  auto from_text = read_state(text);
  ASSERT_TRUE(from_text.ok()) << from_text.error();
  const json value = json::parse(text);
  auto biens = read_biens(value["biens"]);
  auto paiements = read_paiements(value["paiements"]);
  ASSERT_TRUE(biens.ok() && paiements.ok());
  EXPECT_EQ(*biens, from_text->biens);
  EXPECT_EQ(*paiements, from_text->paiements);
  EXPECT_EQ(from_text->biens[0].notes, "é");
}

// ---- a backup pulled from the site ----

struct PulledCase {
  std::string text;
  bool biens, locataires, paiements, charges;  // which lists read
};

// Builds the same record as bien(), under a name that stays usable in the next test, where a local
// string called `bien` hides that function.
Bien make_bien(std::string id, std::string nom) {
  Bien b;
  b.id = std::move(id);
  b.nom = std::move(nom);
  return b;
}

TEST(ReadPulledSnapshot, EachListReadsWholeWithTheStateFileRulesOrNotAtAll) {
  // These four records are valid on their own, so a case that spoils one list shows that the other
  // three are still read. The payment writes its month as "-0", which the state reader accepts
  // too.
  const std::string bien = R"({"id":"b","nom":"T2"})";
  const std::string loc = R"({"id":"l","bien_id":"b","nom":"Léa"})";
  const std::string pay = R"({"id":"p","bien_id":"b","locataire_id":"l","mois":-0,"annee":2026,"montant":700})";
  const std::string charge = R"({"id":"c","bien_id":"b","montant":90.5})";
  // Each argument goes between the brackets as it is, so a case can add a second record by
  // appending a comma and the record's text.
  const auto lists = [&](std::string b, std::string l, std::string p, std::string c) {
    return "{\"biens\":[" + b + "],\"locataires\":[" + l + "],\"paiements\":[" + p +
           "],\"charges\":[" + c + "]}";
  };
  // Valid JSON is a success even when no list comes out of it, as with `null` or a bare array.
  // Only members of the outermost object count: the "biens" inside "x" is neither a list nor a
  // repetition. When "biens" is given twice, neither of the two is kept.
  const PulledCase cases[] = {
      {lists(bien, loc, pay, charge), true, true, true, true},
      {" \n{ \"biens\" : [ " + bien + " , [\"b2\",\"Studio\"] ] ,\"x\":{\"biens\":1}}\t", true, false,
       false, false},
      // A key twice in a record, a field or not, as a field missing: that
      // list is left out, the others are read.
      {lists(R"({"id":"b","nom":"T2","nom":"T3"})", loc, pay, charge), false, true, true, true},
      {lists(bien, R"({"id":"l","bien_id":"b","nom":"Léa","x":1,"x":1})", pay, charge), true, false,
       true, true},
      {lists(bien, loc, pay + R"(,{"id":"q","bien_id":"b","locataire_id":"l","mois":1,"annee":2026})",
             charge),
       true, true, false, true},
      {lists(bien, loc, pay, R"({"id":"c","bien_id":"b","montant":"90"})"), true, true, true, false},
      // A list given twice, or not as a list, is left out too.
      {R"({"biens":[],"biens":[)" + bien + "]," + R"("charges":{"0":)" + charge + "}}", false, false,
       false, false},
      {R"({"b\u0069ens":[)" + bien + "]}", true, false, false, false},
      {"[" + bien + "]", false, false, false, false},
      {"null", false, false, false, false},
      {R"("biens")", false, false, false, false},
  };
  for (const PulledCase& c : cases) {
    Result<PulledSnapshot> pulled = read_pulled_snapshot(c.text, 1u << 20);
    ASSERT_TRUE(pulled.ok()) << c.text << ": " << pulled.error();
    EXPECT_EQ(pulled->biens.has_value(), c.biens) << c.text;
    EXPECT_EQ(pulled->locataires.has_value(), c.locataires) << c.text;
    EXPECT_EQ(pulled->paiements.has_value(), c.paiements) << c.text;
    EXPECT_EQ(pulled->charges.has_value(), c.charges) << c.text;
    // Having no lists at all does not mean that the backup is empty; that has to be said by a
    // member of its own, tested below.
    EXPECT_FALSE(pulled->empty) << c.text;
  }
  // The first two rows are read again by index to look at their contents, so new rows belong after
  // them.
  Result<PulledSnapshot> first = read_pulled_snapshot(cases[0].text, 1u << 20);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->paiements->at(0).mois, 0u);
  EXPECT_EQ(first->locataires->at(0).nom, "Léa");
  Result<PulledSnapshot> second = read_pulled_snapshot(cases[1].text, 1u << 20);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second->biens, (std::vector<Bien>{make_bien("b", "T2"), make_bien("b2", "Studio")}));
}

TEST(ReadPulledSnapshot, OnlyEmptyTrueOnceSaysTheBackupIsEmpty) {
  // Nothing but the JSON value true counts: not the text "true", not 1, and not a member of an
  // inner object. Given twice, the word is not taken, even though both say the same. An empty list
  // beside it changes nothing.
  const std::pair<const char*, bool> cases[] = {
      {R"({"empty":true})", true},
      {R"({"empty" : true , "biens":[]})", true},
      {R"({"empty":false})", false},
      {R"({"empty":"true"})", false},
      {R"({"empty":1})", false},
      {R"({"empty":true,"empty":true})", false},
      {R"({"x":{"empty":true}})", false},
  };
  for (const auto& [text, empty] : cases) {
    Result<PulledSnapshot> pulled = read_pulled_snapshot(text, 1u << 20);
    ASSERT_TRUE(pulled.ok()) << text;
    EXPECT_EQ(pulled->empty, empty) << text;
  }
}

// The lists of a whole state file, sent as the site sends them, come back as
// the state file's reader reads them.
TEST(ReadPulledSnapshot, GivesTheRecordsTheStateReaderGives) {
  // The path starts from a macro naming the source directory, so the test does not depend on where
  // it is run. If the file can't be opened the text is empty, and the state check below fails with
  // an end-of-input error.
  std::ifstream in(std::string(VERANDEL_SOURCE_DIR) + "/tests/store/fixtures/full_state.json");
  // The extra parentheses around the first iterator are needed: without them this line would
  // declare a function and not a string.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<AppState> state = read_state(file);
  ASSERT_TRUE(state.ok()) << state.error();
  // A generic lambda, because the four lists hold different record types; to_json is picked for
  // each of them.
  const auto list = [](const auto& records) {
    json array = json::array();
    for (const auto& r : records) array.push_back(to_json(r));
    return array;
  };
  const json answer = {{"biens", list(state->biens)},
                       {"charges", list(state->charges)},
                       {"locataires", list(state->locataires)},
                       {"paiements", list(state->paiements)}};
  // The same answer is read once without blanks and once indented by two, as spacing must not
  // change the records.
  for (const std::string& text : {write_compact(answer), answer.dump(2)}) {
    Result<PulledSnapshot> pulled = read_pulled_snapshot(text, 1u << 20);
    ASSERT_TRUE(pulled.ok()) << pulled.error();
    EXPECT_EQ(*pulled->biens, state->biens);
    EXPECT_EQ(*pulled->locataires, state->locataires);
    EXPECT_EQ(*pulled->paiements, state->paiements);
    EXPECT_EQ(*pulled->charges, state->charges);
  }
}

// Records that would take more memory than allowed are refused as a whole,
// however few bytes they are written in.
TEST(ReadPulledSnapshot, RecordsBeyondTheMemoryBudgetAreRefused) {
  std::string positional = "{\"biens\":[";
  // Each record takes 7 bytes plus a comma, so the whole text is about 8 KB, much less than the
  // memory its 1000 records fill. No comma goes before the first one.
  for (int i = 0; i < 1000; ++i) positional += std::string(i ? "," : "") + R"(["",""])";
  positional += "]}";
  // The budget counts records at their size in memory. A budget of exactly 1000 times that size is
  // enough, so the limit itself is still allowed; with room for 999, the whole read fails with an
  // error and no list is returned.
  EXPECT_TRUE(read_pulled_snapshot(positional, 1000 * sizeof(Bien)).ok());
  EXPECT_EQ(read_pulled_snapshot(positional, 999 * sizeof(Bien)).error(), kPulledTooLarge);
  const std::string long_text = R"({"paiements":[{"id":")" + std::string(5000, 'x') +
                                R"(","bien_id":"","locataire_id":"","mois":1,"annee":1,"montant":1}]})";
  // The characters of a long text count as well. 5000 bytes would hold the id alone but not the
  // record around it, while 6000 leave room for both.
  EXPECT_EQ(read_pulled_snapshot(long_text, 5000).error(), kPulledTooLarge);
  EXPECT_TRUE(read_pulled_snapshot(long_text, 6000).ok());
}

}  // namespace
}  // namespace verandel
