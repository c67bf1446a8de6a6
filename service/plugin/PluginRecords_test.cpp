// The plug-in records as the service's JSON fills them: each field from its key, and a missing key, JSON
// null, a value of another kind or a number sent as a text left absent.
#include <gtest/gtest.h>

#include "service/plugin/PluginRecords.h"
#include "testing/fixture/KivoTest.h"

namespace {

using platform::Value;

Value json(const std::string& text) {
  auto v = Value::fromJson(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Value();
}

class PluginRecordsTest : public kivotest::KivoTest {};

TEST_F(PluginRecordsTest, DirectoryEntryFillsEveryField) {
  auto item = PluginItem::fromJson(json(
      R"({"appId":7,"name":"Kivo news","logo":"http://h/l.png","describe":"News","subscribe":1,"interval":300})"));
  EXPECT_EQ(7, item->appId());
  EXPECT_EQ("Kivo news", item->name());
  EXPECT_EQ("http://h/l.png", item->logoUrl());
  EXPECT_EQ("News", item->describe());
  EXPECT_EQ(1, item->scribe());
  EXPECT_EQ(300, item->interval());
  EXPECT_TRUE(item->isScribed());
}

TEST_F(PluginRecordsTest, WrongKindsNullsTextsAndMissingKeysAreAbsent) {
  for (const char* body : {R"({"appId":"7","name":7,"logo":null,"describe":[],"subscribe":"1","interval":{}})",
                           R"({})", R"([1,2])", R"("text")", R"(null)"}) {
    auto item = PluginItem::fromJson(json(body));
    EXPECT_FALSE(item->appId()) << body;
    EXPECT_FALSE(item->name()) << body;
    EXPECT_FALSE(item->logoUrl()) << body;
    EXPECT_FALSE(item->describe()) << body;
    EXPECT_FALSE(item->scribe()) << body;
    EXPECT_FALSE(item->interval()) << body;
    EXPECT_FALSE(item->isScribed()) << body;
  }
}

TEST_F(PluginRecordsTest, OnlySubscribeOneIsSubscribed) {
  EXPECT_FALSE(PluginItem::fromJson(json(R"({"subscribe":2})"))->isScribed());
  EXPECT_FALSE(PluginItem::fromJson(json(R"({"subscribe":0})"))->isScribed());
  EXPECT_TRUE(PluginItem::fromJson(json(R"({"subscribe":1.0})"))->isScribed());
}

TEST_F(PluginRecordsTest, OutlineWithItemFillsBothRecordsAndTakesTheTimeNow) {
  clock().setNow(1767225600.25);
  auto outline = PluginOutlineItem::fromJson(json(
      R"({"appId":7,"contentId":101,"title":"Hello","isArticle":1,"quantity":4,"pubDate":"2026-01-01",
          "item":{"itemId":3,"preText":"pre","image":"http://h/p.png","postText":"post","ding":9}})"));
  EXPECT_EQ(7, outline->appId());
  EXPECT_EQ(101, outline->contentId());
  EXPECT_EQ("Hello", outline->title());
  EXPECT_EQ(1, outline->articleType());
  EXPECT_TRUE(outline->isArticle());
  EXPECT_EQ(4, outline->quantity());
  EXPECT_EQ("2026-01-01", outline->pubDate());
  EXPECT_EQ(0, outline->readState());
  EXPECT_DOUBLE_EQ(1767225600.25, outline->timestamp());
  ASSERT_TRUE(outline->contentItem());
  EXPECT_EQ(3, outline->contentItem()->itemId());
  EXPECT_EQ("pre", outline->contentItem()->preText());
  EXPECT_EQ("http://h/p.png", outline->contentItem()->imageUrl());
  EXPECT_EQ("post", outline->contentItem()->postText());
  EXPECT_EQ(9, outline->contentItem()->ding());
}

TEST_F(PluginRecordsTest, OutlineArticleTextAndItemThatIsNoObject) {
  auto outline = PluginOutlineItem::fromJson(json(R"({"appId":7,"isArticle":"1","item":[{"itemId":1}]})"));
  EXPECT_FALSE(outline->articleType());
  EXPECT_FALSE(outline->isArticle());
  EXPECT_FALSE(outline->contentItem());
  EXPECT_FALSE(PluginOutlineItem::fromJson(json(R"({"appId":7})"))->contentItem());
  EXPECT_FALSE(PluginOutlineItem::fromJson(json(R"({"item":null})"))->contentItem());
}

TEST_F(PluginRecordsTest, ContentItemsEqualByItemIdAlone) {
  auto a = PluginContentItem::fromJson(json(R"({"itemId":5,"preText":"a"})"));
  auto b = PluginContentItem::fromJson(json(R"({"itemId":5,"preText":"b","ding":3})"));
  auto c = PluginContentItem::fromJson(json(R"({"itemId":6,"preText":"a"})"));
  auto none = PluginContentItem::fromJson(json(R"({"itemId":"0"})"));
  auto zero = PluginContentItem::fromJson(json(R"({"itemId":0})"));
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_TRUE(*a == *b);
  EXPECT_FALSE(a->isEqual(c.get()));
  EXPECT_TRUE(none->isEqual(zero.get()));  // an absent id counts as 0
  PluginItem other;
  EXPECT_FALSE(a->isEqual(&other));
  EXPECT_FALSE(a->isEqual(nullptr));
}

TEST_F(PluginRecordsTest, ContentPageKeepsItsItemsInOrderAndNoneWithoutContent) {
  auto content = PluginAppContent::fromJson(json(
      R"({"contentId":101,"title":"T","subTitle":"S","pubDate":"D","quantity":2,
          "content":[{"itemId":2,"postText":"two"},{"itemId":1},"junk"]})"));
  EXPECT_EQ(101, content->contentId());
  EXPECT_EQ("T", content->title());
  EXPECT_EQ("S", content->subTitle());
  EXPECT_EQ("D", content->pubDate());
  EXPECT_EQ(2, content->quantity());
  ASSERT_EQ(3u, content->pluginAppItems().size());
  EXPECT_EQ(2, content->pluginAppItems()[0]->itemId());
  EXPECT_EQ("two", content->pluginAppItems()[0]->postText());
  EXPECT_EQ(1, content->pluginAppItems()[1]->itemId());
  EXPECT_FALSE(content->pluginAppItems()[2]->itemId());
  EXPECT_TRUE(PluginAppContent::fromJson(json(R"({"contentId":101})"))->pluginAppItems().empty());
  EXPECT_TRUE(PluginAppContent::fromJson(json(R"({"content":{"itemId":1}})"))->pluginAppItems().empty());
}

TEST_F(PluginRecordsTest, CopyOfAnOutlineSharesNothing) {
  auto outline = PluginOutlineItem::fromJson(json(R"({"appId":7,"contentId":1,"item":{"itemId":3}})"));
  auto copy = outline->copy();
  outline->setTitle("changed");
  outline->contentItem()->setItemId(4);
  EXPECT_FALSE(copy->title());
  EXPECT_EQ(3, copy->contentItem()->itemId());
}

}  // namespace
