// The link parser over a table of links into the service, and the number reader.
#include "ui/shell/KivoURLParser.h"

#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace {

class KivoURLParserTest : public kivotest::KivoTest {
 protected:
  void useDomain(const std::string& domain) {
    platform::Value shell;
    shell.set("webSiteDomain", domain);
    platform::Value root;
    root.set("shell", shell);
    platform::Configuration::sharedObject().setRoot(root);
  }
};

struct Expected {
  int32_t kind;
  uint32_t a;  // channel, IM id or show id
  uint32_t b;  // sub-channel
};

Expected parse(const std::string& text, int32_t hint = kURLTypeNone) {
  KivoURLParser parser(hint);
  parser.parseString(text);
  Expected e{parser.URLType(), 0, 0};
  if (auto c = std::dynamic_pointer_cast<KivoURLParserChannelResult>(parser.result())) {
    e.a = c->channelId();
    e.b = c->subchannelId();
  } else if (auto u = std::dynamic_pointer_cast<KivoURLParserKivoerResult>(parser.result())) {
    e.a = u->imId();
  } else if (auto s = std::dynamic_pointer_cast<KivoURLParserShowResult>(parser.result())) {
    e.a = s->showId();
  } else if (parser.result()) {
    e.kind = -1;  // a result of no known class
  }
  if (e.kind == kURLTypeNone && parser.result()) e.kind = -1;  // a result without a kind
  return e;
}

}  // namespace

TEST_F(KivoURLParserTest, RecognisesEachKindOfLinkAfterTheSitePrefix) {
  useDomain("kivo.example");
  struct Case {
    const char* text;
    int32_t hint;
    Expected expected;
  } cases[] = {
      {"http://kivo.example/#123/456", kURLTypeNone, {kURLTypeChannel, 123, 456}},
      {"https://www.kivo.example/#1/2", kURLTypeNone, {kURLTypeChannel, 1, 2}},
      {"kivo.example/u/10001", kURLTypeNone, {kURLTypeUser, 10001, 0}},
      {"HTTP://WWW.KIVO.EXAMPLE/p/77", kURLTypeNone, {kURLTypeShow, 77, 0}},
      {"www.kivo.example/p/4294967295", kURLTypeNone, {kURLTypeShow, 4294967295u, 0}},
      // The hint only changes the order of trying.
      {"http://kivo.example/u/42", kURLTypeChannel, {kURLTypeUser, 42, 0}},
      {"http://kivo.example/u/42", kURLTypeUser, {kURLTypeUser, 42, 0}},
      {"http://kivo.example/#9/8", kURLTypeShow, {kURLTypeChannel, 9, 8}},
      {"http://kivo.example/p/5", 17, {kURLTypeShow, 5, 0}},
      // No site prefix, or the prefix elsewhere than at the start.
      {"#123/456", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"see http://kivo.example/#123/456", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://other.example/#123/456", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivoXexample/#123/456", kURLTypeNone, {kURLTypeNone, 0, 0}},  // the dot is literal
      {"ftp://kivo.example/#123/456", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example", kURLTypeNone, {kURLTypeNone, 0, 0}},
      // Anything after the number.
      {"http://kivo.example/#123/456/", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/u/42?x=1", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/u/42\n", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/#123", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/U/42", kURLTypeNone, {kURLTypeNone, 0, 0}},
      // Leading zeros, eleven digits, a number past 32 bits (matches, does not read, stops the search).
      {"http://kivo.example/#0123/456", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/#123/0", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/u/12345678901", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/u/4294967296", kURLTypeNone, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/#4294967296/1", kURLTypeUser, {kURLTypeNone, 0, 0}},
      {"http://kivo.example/p/9999999999", kURLTypeShow, {kURLTypeNone, 0, 0}},
  };
  for (const auto& c : cases) {
    const Expected got = parse(c.text, c.hint);
    EXPECT_EQ(got.kind, c.expected.kind) << c.text;
    EXPECT_EQ(got.a, c.expected.a) << c.text;
    EXPECT_EQ(got.b, c.expected.b) << c.text;
  }
}

TEST_F(KivoURLParserTest, AParseStartsAfreshAndTheDefaultDomainIsTheLoopbackSite) {
  KivoURLParser parser;
  EXPECT_EQ(parser.URLType(), kURLTypeNone);
  EXPECT_EQ(parser.result(), nullptr);
  parser.parseString("http://127.0.0.1:18080/u/7");
  EXPECT_EQ(parser.URLType(), kURLTypeUser);
  parser.parseString("http://127.0.0.1:18080/u/07");
  EXPECT_EQ(parser.URLType(), kURLTypeNone);
  EXPECT_EQ(parser.result(), nullptr);
  // A configured domain replaces the default one.
  useDomain("kivo.example");
  parser.parseString("http://127.0.0.1:18080/u/7");
  EXPECT_EQ(parser.URLType(), kURLTypeNone);
  parser.parseString("http://kivo.example/u/7");
  EXPECT_EQ(parser.URLType(), kURLTypeUser);
}

TEST(KivoURLParserIds, ReadsDecimalNumbersUpToTheLargestUnsigned32BitValue) {
  struct Case {
    const char* text;
    std::optional<int64_t> expected;
  } cases[] = {
      {"4294967295", 4294967295LL},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0", 0},
      {"007", 7},
      {"-12", -12},  // no minimum
      {"+12", 12},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {" 12", std::nullopt},
      {"1.5", std::nullopt},
      {"1,000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(KivoURLParser::idFromString(c.text), c.expected) << c.text;
}

TEST(KivoURLParserLong, LongAndHostileTextsAreReadInBoundedTime) {
  KivoURLParser parser;
  parser.parseString("http://127.0.0.1:18080/u/" + std::string(200000, '1'));
  EXPECT_EQ(parser.URLType(), kURLTypeNone);
  parser.parseString(std::string(200000, 'h') + "http://127.0.0.1:18080/u/1");
  EXPECT_EQ(parser.URLType(), kURLTypeNone);
  parser.parseString("http://127.0.0.1:18080/#" + std::string(100000, '#') + "1/1");
  EXPECT_EQ(parser.URLType(), kURLTypeNone);
}
