/*
 * Pins the text status_line gives for a code: the number and its registered phrase, or a fixed
 * "unknown" text for numbers without one, such as 306, 418 and 509, and for 0 and 600, which are
 * no HTTP statuses.
 */
#include "site/reason_phrase.h"

#include <gtest/gtest.h>

namespace verandel {
namespace {

TEST(StatusLineTest, RegisteredCodesCarryTheirPhraseOthersAreUnknown) {
  const std::pair<long, const char*> cases[] = {
      {200, "200 OK"},
      {204, "204 No Content"},
      {302, "302 Found"},
      {404, "404 Not Found"},
      {413, "413 Content Too Large"},
      {422, "422 Unprocessable Content"},
      {500, "500 Internal Server Error"},
      {511, "511 Network Authentication Required"},
      {306, "306 <unknown status code>"},
      {418, "418 <unknown status code>"},
      {509, "509 <unknown status code>"},
      {600, "600 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(status_line(code), expected);
}

}  // namespace
}  // namespace verandel
