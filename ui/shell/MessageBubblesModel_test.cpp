// The chat-bubble style table: lookups, the default style, permissions and the order of ids across a table
// of configuration files, the unreadable resource, and the file the application ships.
#include "ui/shell/MessageBubblesModel.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

class MessageBubblesModelTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    model.reset();  // before the singletons it reads go
    KivoTest::TearDown();
  }
  std::shared_ptr<MessageBubblesModel> model = std::make_shared<MessageBubblesModel>();
};

std::string element(const std::string& id, int type, const std::string& extra = "") {
  return R"({"bubbleId": ")" + id + R"(", "bubbleName": "b)" + id + R"(", "bubbleType": )" + std::to_string(type) +
         extra + "}";
}
std::string file(std::initializer_list<std::string> elements) {
  std::string out = R"({"data": [)";
  bool first = true;
  for (const auto& e : elements) {
    out += (first ? "" : ",") + e;
    first = false;
  }
  return out + "]}";
}

TEST_F(MessageBubblesModelTest, LookupsDefaultsPermissionsAndOrderFollowTheFile) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string json;
    std::optional<std::string> defaultId;
    Ids sorted;
    std::vector<std::pair<std::string, uint32_t>> permissions;
    std::vector<std::pair<std::optional<std::string>, bool>> isDefault;
    std::optional<std::string> defaultStyle;  // the id getDefaultMessageBubble answers
  } cases[] = {
      {"the first default kind gives the default id, style 0 stays the fallback",
       file({element("5", 0), element("0", 0), element("2", 1)}), "5", {"0", "2", "5"},
       {{"5", kBubblePermissionOK}, {"2", kBubblePermissionOK}},
       {{"5", true}, {"0", false}, {std::nullopt, true}, {"", true}}, "0"},
      {"no default kind: only none and the empty id are default",
       file({element("1", 1)}), std::nullopt, {"1"}, {{"1", kBubblePermissionOK}},
       {{"1", false}, {std::nullopt, true}, {"", true}}, std::nullopt},
      {"VIP-only styles are skipped, other kinds are shown but locked",
       file({element("0", 0), element("3", 3), element("4", 2)}), "0", {"0", "4"},
       {{"3", kBubblePermissionNotFound}, {"4", kBubblePermissionDenied}, {"0", kBubblePermissionOK},
        {"9", kBubblePermissionNotFound}},
       {{"0", true}}, "0"},
      {"an id of a wrong type cannot be kept; a wrong-typed kind reads as 0",
       file({R"({"bubbleId": 7, "bubbleType": 1})", R"({"bubbleId": "1", "bubbleType": "1"})"}), "1", {"1"},
       {{"1", kBubblePermissionOK}}, {{"1", true}}, std::nullopt},
      {"text that is no JSON gives an empty table", "{not json", std::nullopt, {},
       {{"0", kBubblePermissionNotFound}}, {{std::nullopt, true}}, std::nullopt},
      {"a file without an array under data gives an empty table", R"({"data": {"bubbleId": "0"}})", std::nullopt,
       {}, {{"0", kBubblePermissionNotFound}}, {}, std::nullopt},
      {"a later element with the same id replaces the earlier one",
       file({element("2", 1), element("2", 2)}), std::nullopt, {"2"}, {{"2", kBubblePermissionDenied}}, {},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    model->parseJsonData(c.json);
    model->sortMessageBubblesDictionaryKey();
    EXPECT_EQ(model->defaultBubbleId(), c.defaultId);
    EXPECT_EQ(model->sortedKeyArry(), c.sorted);
    for (const auto& [id, code] : c.permissions) EXPECT_EQ(model->checkPermissionWithBubbleId(id), code) << id;
    for (const auto& [id, expected] : c.isDefault) EXPECT_EQ(model->isDefaultBubble(id), expected) << id.value_or("none");
    auto style = model->getDefaultMessageBubble();
    EXPECT_EQ(style ? std::optional<std::string>(style->bubbleId) : std::nullopt, c.defaultStyle);
  }
}

TEST_F(MessageBubblesModelTest, IdsThatAreNoNumberSortFirstAndNumbersByValue) {
  model->parseJsonData(file({element("b", 1), element("10", 1), element("a", 1), element("2", 1)}));
  model->sortMessageBubblesDictionaryKey();
  const auto& ids = model->sortedKeyArry();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ((std::set<std::string>{ids[0], ids[1]}), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(ids[2], "2");
  EXPECT_EQ(ids[3], "10");
}

TEST_F(MessageBubblesModelTest, EveryFieldIsReadWithTheTypedReads) {
  model->parseJsonData(file({element("6", 1, R"(, "frameCount": 4, "animated": 1, "animatedStart": 2,
      "animatedEnd": 5, "stretchTop": 21, "stretchLeft": 17, "colorRed": 255, "colorGreen": 51, "colorBlue": 0,
      "headPadding": 12.5, "tailPadding": 8, "topPadding": 6, "bottomPadding": 7, "minHeight": 33)"),
                             element("7", 1, R"(, "frameCount": "4", "animated": null, "minHeight": "30",
      "colorRed": "255", "stretchTop": true)")}));
  auto six = model->getMessageBubbleWithBubbleId("6");
  ASSERT_TRUE(six);
  EXPECT_EQ(six->bubbleName, "b6");
  EXPECT_EQ(model->getBubbleName("6"), std::optional<std::string>("b6"));
  EXPECT_EQ(model->getBubbleType("6"), 1);
  EXPECT_EQ(six->frameCount, std::optional<double>(4));
  EXPECT_TRUE(six->animated);
  EXPECT_EQ(six->animateRange.location, 2u);
  EXPECT_EQ(six->animateRange.length, 4u) << "the end frame is included";
  EXPECT_EQ(six->stretchTopCapHeight, 21);
  EXPECT_EQ(six->stretchLeftCapWidth, 17);
  EXPECT_EQ(six->textColor, platform::Color::rgba(1, 0.2f, 0, 1));
  EXPECT_EQ(six->headPadding, 12.5f);
  EXPECT_EQ(six->bottomPadding, 7);
  EXPECT_EQ(six->minHeight, 33);

  // Values of the wrong JSON type count as absent: 0 where a number is read, absent where it is kept.
  auto seven = model->getMessageBubbleWithBubbleId("7");
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->frameCount, std::nullopt);
  EXPECT_FALSE(seven->animated);
  EXPECT_EQ(seven->minHeight, 0);
  EXPECT_EQ(seven->textColor, platform::Color::rgba(0, 0, 0, 1));
  EXPECT_EQ(seven->stretchTopCapHeight, 1) << "a boolean counts as a number";
  EXPECT_EQ(model->getBubbleType("nope"), 0);
  EXPECT_EQ(model->getBubbleName("nope"), std::nullopt);
  MessageBubble sameId;
  sameId.bubbleId = "6";
  EXPECT_EQ(*six, sameId) << "styles are equal by id";
}

TEST_F(MessageBubblesModelTest, EveryPrefixOfTheShippedFileIsReadSafelyAndOnlyTheWholeGivesTheTable) {
  std::string text;
  ASSERT_TRUE(platform::readFile(platform::Bundle::mainBundle().pathForResource(kMessageBubblesConfigResource, ""), &text));
  // Every prefix that cuts the closing brace is no JSON object.
  const size_t close = text.rfind('}');
  ASSERT_NE(close, std::string::npos);
  for (size_t n = 0; n <= close; ++n) {
    const auto parsed = MessageBubblesModel::parseStyleTable(text.substr(0, n));
    EXPECT_TRUE(parsed.styles.empty()) << n;
  }
  EXPECT_EQ(MessageBubblesModel::parseStyleTable(text).styles.size(), 5u);
}

TEST_F(MessageBubblesModelTest, AnUnreadableResourceLeavesAnEmptyTableAndTheErrorLine) {
  kivotest::LogCapture log;
  platform::Bundle::setMainBundlePath(kivotest::makeTempDir("no-bubbles"));
  MessageBubblesModel empty;
  EXPECT_TRUE(empty.messageBubblesDictionary().empty());
  EXPECT_EQ(empty.getDefaultMessageBubble(), nullptr);
  EXPECT_EQ(empty.checkPermissionWithBubbleId("0"), kBubblePermissionNotFound);
  EXPECT_TRUE(log.contains("pemba read dat file failed"));
}

TEST_F(MessageBubblesModelTest, TheShippedTableHasTheDefaultFreeAndLockedStylesButNoVipOne) {
  EXPECT_EQ(model->defaultBubbleId(), std::optional<std::string>("0"));
  EXPECT_EQ(model->sortedKeyArry(), (std::vector<std::string>{"0", "1", "2", "4", "5"}));
  EXPECT_EQ(model->getMessageBubbleWithBubbleId("3"), nullptr);
  EXPECT_EQ(model->checkPermissionWithBubbleId("1"), kBubblePermissionOK);
  EXPECT_EQ(model->checkPermissionWithBubbleId("5"), kBubblePermissionDenied);
  // Every style has its pictures in the bundle.
  for (const auto& id : model->sortedKeyArry()) {
    const std::string name = *model->getBubbleName(id);
    for (const std::string& picture : {name + "_01_left@2x", name + "_01_right@2x", name + "@2x"})
      EXPECT_FALSE(platform::Bundle::mainBundle().pathForResource(picture, "png").empty()) << picture;
  }
  // Without a signed-in user the flags read false and nothing is stored.
  EXPECT_FALSE(model->hasDisplayedMessageBubbleSetting());
  model->setHasDisplayedMessageBubbleSetting();
  EXPECT_TRUE(model->hasDisplayedMessageBubbleSetting());
  MessageBubblesModel again;
  EXPECT_FALSE(again.hasDisplayedMessageBubbleSetting());
}

}  // namespace
