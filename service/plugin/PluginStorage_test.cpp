// The per-user plug-in store on its database queue: the file and its version rule, what each operation
// reads and writes, callbacks on the main queue in call order, and saves that keep what they were given.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "service/plugin/PluginStorage.h"
#include "testing/support/plugin/PluginTestSupport.h"
#include "testing/fixture/LogCapture.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMResultSet.h"

namespace plugintest {
namespace {

using Outlines = PluginStorage::Outlines;

std::shared_ptr<PluginOutlineItem> outline(int64_t appId, int64_t contentId, std::optional<int64_t> itemId = 1) {
  auto o = std::make_shared<PluginOutlineItem>();
  o->setAppId(appId);
  o->setContentId(contentId);
  o->setTitle("title " + std::to_string(contentId));
  o->setArticleType(contentId % 2);
  o->setQuantity(3);
  o->setPubDate("2026-01-0" + std::to_string(contentId % 9 + 1));
  o->setTimestamp(1767225600.5 + static_cast<double>(contentId));
  if (itemId) {
    auto c = std::make_shared<PluginContentItem>();
    c->setItemId(*itemId);
    c->setPreText("pre");
    c->setImageUrl("http://h/" + std::to_string(contentId) + ".png");
    c->setDing(4);
    o->setContentItem(c);
  }
  return o;
}

std::shared_ptr<PluginContentItem> item(int64_t itemId, const std::string& text = "") {
  auto c = std::make_shared<PluginContentItem>();
  c->setItemId(itemId);
  c->setPostText(text.empty() ? "item " + std::to_string(itemId) : text);
  return c;
}

std::vector<int64_t> contentIds(const Outlines& list) {
  std::vector<int64_t> ids;
  for (const auto& o : list) ids.push_back(o->contentId().value_or(-1));
  return ids;
}

std::vector<int64_t> itemIds(const PluginStorage::Items& list) {
  std::vector<int64_t> ids;
  for (const auto& c : list) ids.push_back(c->itemId().value_or(-1));
  return ids;
}

class PluginStorageTest : public PluginTest {
 protected:
  static constexpr uint32_t kUid = 10001;

  std::string path() const { return FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "10001_plugin.db"; }

  void open(PluginStorage& store) {
    store.setUid(kUid);
    bool done = false;
    store.initDatabase([&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
  }
  std::unique_ptr<PluginStorage> opened() {
    auto store = std::make_unique<PluginStorage>();
    open(*store);
    return store;
  }
  // Every callback-taking read, waited for.
  template <class Result, class Call>
  Result wait(Call call) {
    std::optional<Result> result;
    call([&](Result r) { result = std::move(r); });
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
    return result.value_or(Result{});
  }
  void waitBlock(const std::function<void(platform::Block)>& call) {
    bool done = false;
    call([&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
  }
  Outlines messages(PluginStorage& store) {
    return wait<Outlines>([&](auto cb) { store.loadPluginMessageListWithCallback(cb); });
  }
  Outlines outlines(PluginStorage& store, int64_t appId, int64_t start, bool include, int32_t count) {
    return wait<Outlines>([&](auto cb) { store.loadOutlineList(appId, start, include, count, cb); });
  }
  PluginStorage::Counts counts(PluginStorage& store, const PluginStorage::AppIds& appIds) {
    return wait<PluginStorage::Counts>([&](auto cb) { store.loadUnreadMessageCountWithAppIds(appIds, cb); });
  }
  PluginStorage::Items items(PluginStorage& store, int64_t contentId, int64_t start, int32_t count) {
    return wait<PluginStorage::Items>([&](auto cb) { store.loadContentList(contentId, start, count, cb); });
  }
  int fileVersion() {
    FMDatabase db(path());
    EXPECT_TRUE(db.open());
    return db.userVersion();
  }
  // A file at `version` holding one message row.
  void prepareFile(int version) {
    auto store = opened();
    store->savePluginMessageList({outline(7, 55)});
    ASSERT_EQ(1u, messages(*store).size());
    store.reset();
    FMDatabase db(path());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.setUserVersion(version));
  }
};

TEST_F(PluginStorageTest, ANewUsersFileIsCreatedBuiltAndMarkedCurrent) {
  kivotest::LogCapture log;
  auto store = opened();
  EXPECT_EQ(path(), store->getDatabasePath());
  EXPECT_TRUE(FileUtils::isFileExists(path()));
  EXPECT_EQ(201310171, fileVersion());
  // The five drops of the rebuild found no table and were logged.
  size_t drops = 0;
  for (const auto& line : log.lines()) drops += line.find("DROP TABLE") != std::string::npos;
  EXPECT_EQ(5u, drops);
  FMDatabase db(path());
  ASSERT_TRUE(db.open());
  auto rs = db.executeQuery("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  std::vector<std::string> tables;
  while (rs && rs->next()) tables.push_back(rs->stringForColumnIndex(0));
  EXPECT_EQ(std::vector<std::string>({"content_item_table", "content_table", "latest_outline_table",
                                      "outline_item_table", "plugin_message_table"}),
            tables);
  EXPECT_TRUE(messages(*store).empty());
}

TEST_F(PluginStorageTest, AnOlderFileIsRebuiltAndANewerOneKept) {
  struct Case {
    int version;
    size_t rows;
    int after;
  };
  for (const Case c : {Case{201310170, 0, 201310171}, Case{1, 0, 201310171}, Case{201310171, 1, 201310171},
                       Case{201310172, 1, 201310172}}) {
    prepareFile(c.version);
    auto store = opened();
    EXPECT_EQ(c.rows, messages(*store).size()) << c.version;
    store.reset();
    EXPECT_EQ(c.after, fileVersion()) << c.version;
    std::remove(path().c_str());
  }
}

TEST_F(PluginStorageTest, EachUserHasAFileOfItsOwn) {
  auto store = opened();
  store->savePluginMessageList({outline(7, 55)});
  ASSERT_EQ(1u, messages(*store).size());
  PluginStorage other;
  other.setUid(10002);
  waitBlock([&](platform::Block done) { other.initDatabase(done); });
  EXPECT_EQ(FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "10002_plugin.db", other.getDatabasePath());
  EXPECT_TRUE(messages(other).empty());
}

TEST_F(PluginStorageTest, OutlinesLoadFromAContentIdDownNewestFirst) {
  auto store = opened();
  Outlines list;
  for (int64_t id = 110; id <= 125; ++id) list.push_back(outline(7, id));
  list.push_back(outline(9, 130));
  store->saveOutlineItems(list);
  EXPECT_EQ(std::vector<int64_t>({120, 119, 118, 117, 116}), contentIds(outlines(*store, 7, 120, true, 5)));
  EXPECT_EQ(std::vector<int64_t>({119, 118, 117, 116, 115}), contentIds(outlines(*store, 7, 120, false, 5)));
  EXPECT_EQ(std::vector<int64_t>({111, 110}), contentIds(outlines(*store, 7, 112, false, 5)));
  EXPECT_TRUE(outlines(*store, 8, 200, true, 5).empty());
  // Every field comes back.
  const auto back = outlines(*store, 7, 111, true, 1);
  ASSERT_EQ(1u, back.size());
  const auto& o = *back[0];
  const auto sent = outline(7, 111);
  EXPECT_EQ(7, o.appId());
  EXPECT_EQ(sent->title(), o.title());
  EXPECT_EQ(1, o.articleType());
  EXPECT_EQ(3, o.quantity());
  EXPECT_EQ(sent->pubDate(), o.pubDate());
  EXPECT_DOUBLE_EQ(sent->timestamp(), o.timestamp());  // kept with its fraction
  EXPECT_EQ(0, o.readState());
  ASSERT_TRUE(o.contentItem());
  EXPECT_EQ(1, o.contentItem()->itemId());
  EXPECT_EQ("pre", o.contentItem()->preText());
  EXPECT_EQ(sent->contentItem()->imageUrl(), o.contentItem()->imageUrl());
  EXPECT_FALSE(o.contentItem()->postText());  // NULL stays absent
  EXPECT_EQ(4, o.contentItem()->ding());
}

TEST_F(PluginStorageTest, AnOutlineWithoutContentItemStopsTheRestOfItsSave) {
  kivotest::LogCapture log;
  auto store = opened();
  store->saveOutlineItems({outline(7, 1), outline(7, 2, std::nullopt), outline(7, 3)});
  EXPECT_EQ(std::vector<int64_t>({1}), contentIds(outlines(*store, 7, 10, true, 10)));
  EXPECT_TRUE(log.contains("outline_item_table"));
}

TEST_F(PluginStorageTest, UnreadCountsPerPluginAndTheReadMark) {
  auto store = opened();
  store->saveOutlineItems({outline(7, 1), outline(7, 2), outline(9, 3)});
  EXPECT_EQ((PluginStorage::Counts{{7, 2}, {9, 1}, {11, 0}}), counts(*store, {7, 9, 11}));
  waitBlock([&](platform::Block done) { store->markMessageStateToReadStateForAppId(7, done); });
  EXPECT_EQ((PluginStorage::Counts{{7, 0}, {9, 1}}), counts(*store, {7, 9}));
  EXPECT_EQ(1, outlines(*store, 7, 10, true, 10)[0]->readState());
  store->saveOutlineItems({outline(7, 4)});
  EXPECT_EQ((PluginStorage::Counts{{7, 1}}), counts(*store, {7}));
}

TEST_F(PluginStorageTest, TheSameContentIdOfTwoPluginsKeepsTheLastRow) {
  auto store = opened();
  store->saveOutlineItems({outline(7, 5)});
  store->saveOutlineItems({outline(9, 5)});
  EXPECT_TRUE(outlines(*store, 7, 10, true, 10).empty());
  EXPECT_EQ(std::vector<int64_t>({5}), contentIds(outlines(*store, 9, 10, true, 10)));
  store->saveContentList({item(1, "first")}, 100, nullptr);
  store->saveContentList({item(1, "second")}, 200, nullptr);
  EXPECT_TRUE(items(*store, 100, -1, 10).empty());
  const auto kept = items(*store, 200, -1, 10);
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ("second", kept[0]->postText());
}

TEST_F(PluginStorageTest, ContentItemsLoadInAscendingIdAfterTheStart) {
  auto store = opened();
  PluginStorage::Items list;
  for (int64_t id : {40, 10, 30, 20, 50}) list.push_back(item(id));
  waitBlock([&](platform::Block done) { store->saveContentList(list, 101, done); });
  EXPECT_EQ(std::vector<int64_t>({10, 20, 30}), itemIds(items(*store, 101, -1, 3)));
  EXPECT_EQ(std::vector<int64_t>({40, 50}), itemIds(items(*store, 101, 30, 10)));
  EXPECT_EQ("item 40", items(*store, 101, 30, 1)[0]->postText());
  EXPECT_TRUE(items(*store, 102, -1, 10).empty());
}

TEST_F(PluginStorageTest, ASingleContentItemOnAnOpenDatabase) {
  auto store = opened();
  bool saved = false, refused = true;
  waitBlock([&](platform::Block done) {
    FMDatabase db(path());
    ASSERT_TRUE(db.open());
    saved = PluginStorage::saveContentItem(item(3), &db, 101);
    refused = PluginStorage::saveContentItem(nullptr, &db, 101);
    done();
  });
  EXPECT_TRUE(saved);
  EXPECT_FALSE(refused);
  EXPECT_EQ(std::vector<int64_t>({3}), itemIds(items(*store, 101, -1, 10)));
}

TEST_F(PluginStorageTest, MessageListAndNewestOutlinesAreRewrittenAsAWhole) {
  auto store = opened();
  // Rows come back in the table's order, which is the content id's.
  store->savePluginMessageList({outline(9, 30), outline(7, 20)});
  EXPECT_EQ(std::vector<int64_t>({20, 30}), contentIds(messages(*store)));
  store->savePluginMessageList({outline(7, 21)});
  EXPECT_EQ(std::vector<int64_t>({21}), contentIds(messages(*store)));

  waitBlock([&](platform::Block done) {
    store->saveLatestOutlines({{7, outline(7, 20)}, {9, outline(9, 30)}}, done);
  });
  waitBlock([&](platform::Block done) { store->saveLatestOutlines({{7, outline(7, 21)}}, done); });
  const auto latest =
      wait<PluginStorage::OutlineDic>([&](auto cb) { store->loadLatestOutlineList({7, 9, 11}, cb); });
  ASSERT_EQ(1u, latest.size());
  EXPECT_EQ(21, latest.at(7)->contentId());
}

TEST_F(PluginStorageTest, ClearingAPluginKeepsItsNewestOutlineAndMessageRow) {
  auto store = opened();
  store->saveOutlineItems({outline(7, 1), outline(7, 2), outline(9, 3)});
  store->saveContentList({item(10)}, 1, nullptr);
  store->saveContentList({item(20)}, 2, nullptr);
  store->saveContentList({item(30)}, 3, nullptr);
  store->savePluginMessageList({outline(7, 2)});
  store->saveLatestOutlines({{7, outline(7, 2)}}, nullptr);
  waitBlock([&](platform::Block done) { store->clearAllDataWithAppId(7, done); });
  EXPECT_TRUE(outlines(*store, 7, 10, true, 10).empty());
  EXPECT_TRUE(items(*store, 1, -1, 10).empty());
  EXPECT_TRUE(items(*store, 2, -1, 10).empty());
  EXPECT_EQ(std::vector<int64_t>({30}), itemIds(items(*store, 3, -1, 10)));
  EXPECT_EQ(std::vector<int64_t>({3}), contentIds(outlines(*store, 9, 10, true, 10)));
  EXPECT_EQ(std::vector<int64_t>({2}), contentIds(messages(*store)));
  const auto latest = wait<PluginStorage::OutlineDic>([&](auto cb) { store->loadLatestOutlineList({7}, cb); });
  EXPECT_EQ(1u, latest.size());
}

TEST_F(PluginStorageTest, CallbacksComeOnTheMainQueueInCallOrder) {
  auto store = opened();
  std::vector<std::string> order;
  bool allOnMain = true;
  auto note = [&](const std::string& what) {
    allOnMain = allOnMain && platform::RunLoop::isMainThread();
    order.push_back(what);
  };
  store->saveOutlineItems({outline(7, 1)});
  store->loadUnreadMessageCountWithAppIds({7}, [&](PluginStorage::Counts) { note("counts"); });
  store->loadLatestOutlineList({7}, [&](PluginStorage::OutlineDic) { note("latest"); });
  store->markMessageStateToReadStateForAppId(7, [&] { note("mark"); });
  store->loadOutlineList(7, 10, true, 10, [&](Outlines) { note("outlines"); });
  store->saveContentList({item(1)}, 1, [&] { note("contents"); });
  store->loadContentList(1, -1, 10, [&](PluginStorage::Items) { note("items"); });
  store->saveLatestOutlines({}, [&] { note("saveLatest"); });
  store->loadPluginMessageListWithCallback([&](Outlines) { note("messages"); });
  store->clearAllDataWithAppId(7, [&] { note("clear"); });
  ASSERT_TRUE(runUntil([&] { return order.size() == 9; }));
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(std::vector<std::string>({"counts", "latest", "mark", "outlines", "contents", "items", "saveLatest",
                                      "messages", "clear"}),
            std::vector<std::string>(order.begin(), order.end()));
}

TEST_F(PluginStorageTest, ASaveKeepsTheListAsItWasWhenCalled) {
  auto store = opened();
  Outlines list = {outline(7, 1), outline(9, 2)};
  PluginStorage::OutlineDic latest = {{7, list[0]}};
  store->savePluginMessageList(list);
  store->saveOutlineItems(list);
  store->saveLatestOutlines(latest, nullptr);
  // The caller goes on changing its own list and records at once.
  list[0]->setTitle("changed");
  list[0]->contentItem()->setItemId(99);
  list.push_back(outline(11, 3));
  latest[9] = list[1];
  EXPECT_EQ(std::vector<int64_t>({1, 2}), contentIds(messages(*store)));
  EXPECT_EQ("title 1", messages(*store)[0]->title());
  EXPECT_EQ(1, outlines(*store, 7, 10, true, 10)[0]->contentItem()->itemId());
  EXPECT_EQ(1u, wait<PluginStorage::OutlineDic>([&](auto cb) { store->loadLatestOutlineList({7, 9}, cb); }).size());
}

}  // namespace
}  // namespace plugintest
