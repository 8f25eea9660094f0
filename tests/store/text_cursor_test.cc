/*
 * Checks a cursor that writes text into a caller's string, comparing its output with the exact
 * text or with the plain writers append_json_string and format_double. Room hints are mostly too
 * small, often zero, so growth is exercised along with formatting.
 */
#include "store/text_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "store/json_writer.h"

namespace verandel {
namespace {

// finish() has to come before the return: the cursor is destroyed only after the return value has
// been taken from buffer.
std::string written(std::string buffer, std::size_t expected, void (*write)(TextCursor&)) {
  TextCursor cursor(buffer, expected);
  write(cursor);
  cursor.finish();
  return buffer;
}

TEST(TextCursorTest, GrowsPastTheRoomItWasGiven) {
  const std::string text = written({}, 0, [](TextCursor& c) {
    for (int i = 0; i < 20000; ++i) c.put("0123456789");
    c.put('!');
  });
  // 20000 rounds of 10 bytes plus the final '!' make 200001, so the tail from 199990 is the last
  // round and the mark.
  ASSERT_EQ(text.size(), 200001u);
  EXPECT_EQ(text.substr(199990), "0123456789!");
}

TEST(TextCursorTest, WritesOverAReusedBufferAndKeepsOnlyItsOwnText) {
  const std::string text =
      written(std::string(5000, 'x'), 16, [](TextCursor& c) { c.string("court"); });
  EXPECT_EQ(text, "\"court\"");
}

TEST(TextCursorTest, StringsAreEscapedAsTheWriterDoes) {
  for (const std::string& value :
       {std::string(""), std::string("plain text of more than sixteen bytes"),
        std::string("\"\\\n\t\x01\x1f"), std::string("Émile \"Lyon\"\r\n") + std::string(40, 'a') + "\\",
        std::string("é")}) {
    std::string expected;
    append_json_string(expected, value);
    std::string out;
    {
      // No finish() here: the inner scope destroys the cursor before out is compared.
      TextCursor cursor(out, 2);  // too small for any escape
      cursor.string(value);
    }
    EXPECT_EQ(out, expected) << value;
  }
}

TEST(TextCursorTest, NumbersAreWrittenAsFormatDouble) {
  // The large integers straddle 2^53 = 9007199254740992, above which a double can't hold every
  // integer; -9007199254740993.0 is itself stored as -9007199254740992.
  for (const double value :
       {0.0, -0.0, 750.0, -12.0, 812.35, 1e15, 1e16, 9007199254740991.0, 9007199254740992.0,
        -9007199254740993.0, 0.00001, 1.5e-7, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(), std::nan("")}) {
    std::string out;
    {
      TextCursor cursor(out, 0);
      cursor.number(value);
    }
    EXPECT_EQ(out, format_double(value)) << value;
  }
}

TEST(TextCursorTest, IntegersAndBooleans) {
  const std::string text = written({}, 0, [](TextCursor& c) {
    c.integer(std::numeric_limits<std::int64_t>::min());
    c.put(' ');
    c.integer(std::numeric_limits<std::uint64_t>::max());
    c.put(' ');
    c.boolean(true);
    c.boolean(false);
  });
  EXPECT_EQ(text, "-9223372036854775808 18446744073709551615 truefalse");
}

}  // namespace
}  // namespace verandel
