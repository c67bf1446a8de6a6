#include "platform/text/Utf16.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Utf16, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a é 中 😀 z
  const std::u16string units = utf16FromUtf8(text);
  EXPECT_EQ(units, (std::u16string{u'a', 0x00E9, 0x4E2D, 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(utf16Length(text), 6u);
  EXPECT_EQ(utf8FromUtf16(units), text);
}

TEST(Utf16, MalformedBytesBecomeOneReplacementEach) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\x80", u"\uFFFD"},                                // stray continuation byte
      {"\xE4\xB8", u"\uFFFD\uFFFD"},                      // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong slash
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xFFz", u"a\uFFFDz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16FromUtf8(c.in), c.out);
    EXPECT_EQ(utf16Length(c.in), c.out.size());
  }
  EXPECT_EQ(utf8FromUtf16(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");  // unpaired surrogate
}

TEST(Utf16, RandomBytesNeverBreakTheDecoder) {
  std::mt19937 rng(7);
  for (int n = 0; n < 100000; ++n) {
    std::string s(rng() % 12, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    const std::u16string u = utf16FromUtf8(s);
    ASSERT_EQ(u.size(), utf16Length(s));
    // What comes out again is valid UTF-8 that converts back to the same units.
    ASSERT_EQ(utf16FromUtf8(utf8FromUtf16(u)), u);
  }
}

}  // namespace
