/*
 * Checks the form and uniqueness of new identifiers, and that parsing accepts either case but no
 * other layout.
 */
#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using platform::Uuid;

TEST(UuidTest, NewIdentifiersAreRandomVersionFourInUpperCase) {
  // The literal 4 and the [89AB] are the version and variant bits as they appear in the text.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = Uuid().UUIDString();
    ASSERT_TRUE(std::regex_match(text, form)) << text;
    seen.insert(text);
  }
  // The set drops duplicates, so a repeated identifier would make it smaller.
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(UuidTest, TextRoundTripsInEitherCaseAndOtherFormsAreRefused) {
  auto parsed = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->UUIDString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(parsed->bytes()[0], 0xE6);
  EXPECT_EQ(parsed->bytes()[15], 0x5F);
  EXPECT_EQ(Uuid::fromString(parsed->UUIDString()), parsed);
  // The G and + cases have the right length and so reach the digit and hyphen checks; the others
  // already fail on length.
  for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                          "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                          "E621E1F8-C36C+495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}"})
    EXPECT_FALSE(Uuid::fromString(bad).has_value()) << bad;
}
