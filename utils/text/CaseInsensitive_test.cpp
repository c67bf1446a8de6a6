#include "utils/text/CaseInsensitive.h"

#include <gtest/gtest.h>

namespace {

struct Pair {
  const char* a;
  const char* b;
  bool equal;
};

TEST(CaseInsensitiveTest, ComparesAsciiLettersWithoutRegardToCase) {
  const Pair rows[] = {
      {"alice", "alice", true},
      {"Alice", "aLICE", true},
      {"", "", true},
      {"alice", "alic", false},    // a prefix is not the same name
      {"alic", "alice", false},
      {"alice", "alicf", false},
      {"a_1", "A_1", true},
      {"a_1", "a-1", false},       // only letters fold
      {"\xc3\xa9", "\xc3\x89", false},  // bytes above ASCII are compared as they are
  };
  for (const Pair& row : rows) {
    EXPECT_EQ(equalsIgnoringCase(row.a, row.b), row.equal) << row.a << " / " << row.b;
  }
  // Embedded zero bytes count like any other byte.
  EXPECT_FALSE(equalsIgnoringCase(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
  EXPECT_TRUE(equalsIgnoringCase(std::string_view("a\0B", 3), std::string_view("A\0b", 3)));
}

}  // namespace
