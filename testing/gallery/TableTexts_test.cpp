#include "testing/gallery/TableTexts.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

TEST(TableTexts, AScreenShowsAnEntryAsAWholeTextOrAsAPhraseInsideOne) {
  const Value::Dictionary english{{"favorite_channel", Value("Save")},
                                  {"call_status_incoming", Value(" is calling you")},
                                  {"minute", Value(" min")},
                                  {"online_count", Value("%d online")},
                                  {"app_name", Value("Kivo")},
                                  {"cancel", Value("Cancel")},
                                  {"confirm", Value("OK")},
                                  {"year", Value("/")},
                                  {"VisitorTalkTooLong", Value("Guests may send at most %d characters at a time")}};
  const Value::Dictionary chinese{{"favorite_channel", Value("收藏")}, {"call_status_incoming", Value("邀请您语音通话")},
                                  {"minute", Value("分钟")},           {"online_count", Value("%d人在线")},
                                  {"app_name", Value("Kivo")},         {"cancel", Value("取消")},
                                  {"confirm", Value("确定")},
                                  {"year", Value("年")}};
  struct Case {
    const char* text;
    const char* shown;  // the entry it shows, or none
  };
  const Case cases[] = {
      {"☆ Save", "Save"},
      {"alice is calling you", " is calling you"},
      {"3 online", "%d online"},
      {"Guests may send at most 20 characters at a time", "Guests may send at most %d characters at a time"},
      {"15 min", nullptr},            // a fixed text of the screens, not the table's unit alone
      {"Kivo", nullptr},              // the same in both tables
      {"Cancelled by bob", nullptr},  // one word counts only as the whole text
      {"Saved", nullptr},
      {"OK", nullptr},                // also a fixed button text of the screens
      {"2026/12/30", nullptr},        // no word
      {"收藏", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = kivotest::tableTextsShown({c.text}, english, chinese);
    if (c.shown) EXPECT_EQ(found, std::vector<std::string>{c.shown}) << c.text;
    else EXPECT_TRUE(found.empty()) << c.text << ": " << (found.empty() ? "" : found.front());
  }
}

}  // namespace
