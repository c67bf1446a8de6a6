// The version file reader and the link parser on truncated, malformed and generated input.
#include "ui/shell/VersionFile.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/fixture/KivoTest.h"
#include "ui/shell/KivoURLParser.h"

namespace {

platform::Bytes bytes(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

const std::string kGolden =
    R"({"ikivo_version": "2.1.0", "ikivo_down_url": "http://down.example/kivo", "ikivo_update_txt": "\u65b0"})";

}  // namespace

TEST(VersionFile, ReadsTheThreeTextsOfAnObject) {
  const auto file = parseVersionFile(bytes(kGolden));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->version, "2.1.0");
  EXPECT_EQ(file->installUrl, "http://down.example/kivo");
  EXPECT_EQ(file->updateText, "\xE6\x96\xB0");
}

TEST(VersionFile, OnlyTopLevelTextsCount) {
  struct Case {
    const char* body;
    bool object;
    std::optional<std::string> version;
  } cases[] = {
      {R"({})", true, std::nullopt},
      {R"({"ikivo_version": null})", true, std::nullopt},
      {R"({"ikivo_version": ["1.0"]})", true, std::nullopt},
      {R"({"x": {"ikivo_version": "1.0"}})", true, std::nullopt},
      {R"({"ikivo_version": "1", "ikivo_version": "2"})", true, "2"},
      {R"([{"ikivo_version": "1.0"}])", false, std::nullopt},
      {R"("1.0")", false, std::nullopt},
      {"", false, std::nullopt},
      {"\xFF\xFE{", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto file = parseVersionFile(bytes(c.body));
    EXPECT_EQ(file.has_value(), c.object) << c.body;
    if (file) {
      EXPECT_EQ(file->version, c.version) << c.body;
    }
  }
}

TEST(VersionFile, EveryPrefixOfAFileIsRefusedAndNestingCostsNothing) {
  for (size_t n = 0; n < kGolden.size(); ++n)
    EXPECT_FALSE(parseVersionFile(bytes(kGolden.substr(0, n))).has_value()) << n;
  const std::string deep = R"({"ikivo_version": "3", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  const auto file = parseVersionFile(bytes(deep));
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->version, "3");
}

TEST(VersionFile, GeneratedFilesAndLinksNeitherCrashNorHang) {
  std::mt19937 random(61);
  const std::string alphabet = R"({}[]":,. 0123456789ikvo_ersntdwlu/#ph\)";
  for (int i = 0; i < 20000; ++i) {
    std::string text = kGolden;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, 1, static_cast<char>(random() % 256)); break;
      }
    }
    if (auto file = parseVersionFile(bytes(text))) {
      EXPECT_LE(file->version.value_or("").size(), text.size());
    }
  }
  const std::string link = "https://www.127.0.0.1:18080/#4294967295/1";
  for (int i = 0; i < 2000; ++i) {
    std::string text = link;
    const size_t at = random() % text.size();
    text[at] = alphabet[random() % alphabet.size()];
    if (random() % 2) text.insert(random() % text.size(), 1, static_cast<char>(random() % 256));
    KivoURLParser parser(static_cast<int32_t>(random() % 5));
    parser.parseString(text);
    EXPECT_EQ(parser.URLType() == kURLTypeNone, parser.result() == nullptr) << text;
  }
}
