/*
 * Exercises the live cache against real SQLite files, from the opening step that builds the tables
 * to saves, queries and deletes for each list. Small builders make records with predictable
 * values, the fixture opens a store and waits for its migration, and the tests compare returned
 * ids or names with what was saved. Some tests also read the file directly or plant tables, a view
 * or a trigger in it, to check what is stored and to force failures.
 */
#include "service/storage/live/LivePublicStorage.h"

#include "testing/support/service/storage/base/StorageTestSupport.h"
#include "utils/files/FileUtils.h"

namespace {

using CategoryList = LivePublicStorage::CategoryList;
using LiveList = LivePublicStorage::LiveList;
using ProgramList = LivePublicStorage::ProgramList;

// liveCount is ten times the id, so a value read back can be tied to its category. The icon stays
// unset to show that a missing text comes back as no value.
std::shared_ptr<LiveCategory> category(int64_t id, const std::string& name, int64_t level = 0,
                                       int64_t parent = 0, CategoryList subs = {}) {
  auto c = std::make_shared<LiveCategory>();
  c->setCateId(id);
  c->setCateName(name);
  c->setParentLevel(level);
  c->setParentId(parent);
  c->setLiveCount(id * 10);
  c->setSubCates(std::move(subs));
  return c;
}

// Passing std::nullopt for cateId makes a show the table refuses. sid is a hundred times liveId,
// which would expose mixed-up columns, and the record URL is set although no column holds it.
std::shared_ptr<LiveInfo> live(int64_t liveId, std::optional<int64_t> cateId = 1) {
  auto l = std::make_shared<LiveInfo>();
  l->setLiveId(liveId);
  l->setCateId(cateId);
  l->setSid(liveId * 100);
  l->setLiveName("show" + std::to_string(liveId));
  l->setLimit(1);
  l->setRecordUrl("not stored");
  return l;
}

std::shared_ptr<ProgramInfo> program(int64_t aid) {
  auto p = std::make_shared<ProgramInfo>();
  p->setAid(aid);
  p->setName("p" + std::to_string(aid));
  p->setReserved(1);
  return p;
}

// A missing id becomes -1, so a lost value shows up in the comparison instead of throwing.
std::vector<int64_t> liveIds(const LiveList& list) {
  std::vector<int64_t> out;
  for (const auto& l : list) out.push_back(l->liveId().value_or(-1));
  return out;
}
std::vector<int64_t> programIds(const ProgramList& list) {
  std::vector<int64_t> out;
  for (const auto& p : list) out.push_back(p->aid().value_or(-1));
  return out;
}
std::vector<std::string> names(const CategoryList& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c->cateName().value_or("?"));
  return out;
}

class LivePublicStorageTest : public storagetest::StorageTest {
 protected:
  // The directory has to exist before a store is opened, since SQLite creates a missing file but
  // not its folder.
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
    path_ = FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "live.db";
  }
  // Waits for the migration so that its report, the log and the file are settled before a test
  // looks at them.
  std::shared_ptr<LivePublicStorage> open() {
    auto store = std::make_shared<LivePublicStorage>();
    EXPECT_EQ(store->path(), path_);
    waitForMigration(*store);
    return store;
  }
  // Counts the failed drops: deleteLiveTable logs one line with its own name for every table it
  // could not drop.
  size_t emptyDropLines() const {
    size_t n = 0;
    for (const auto& line : log_->lines())
      if (line.find("deleteLiveTable") != std::string::npos) ++n;
    return n;
  }

  std::string path_;
};

TEST_F(LivePublicStorageTest, NewFileGetsFourTablesOnce) {
  auto store = open();
  EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::Migrated);
  EXPECT_EQ(emptyDropLines(), 4u);  // nothing to drop yet
  EXPECT_EQ(fileVersion(path_), 1);
  EXPECT_EQ(tables(path_),
            std::set<std::string>({"live_category", "live_list", "program_list", "follow_list"}));
  // The first store has to be gone before the second opens the file, and the log is cleared so
  // that only drops of the second opening are counted.
  store.reset();
  settle();
  log_->clear();
  auto again = open();
  // Version 1 is already recorded, so the step must not run again; no drop line means the tables
  // were left alone.
  EXPECT_EQ(again->migrationReport().outcome, MigrationOutcome::Current);
  EXPECT_EQ(emptyDropLines(), 0u);
}

TEST_F(LivePublicStorageTest, UnversionedCacheIsRebuiltFromNothing) {
  makeFile(path_,
           "CREATE TABLE live_category(cateId INTEGER NOT NULL PRIMARY KEY, cateName TEXT, parentId INTEGER "
           "DEFAULT "
           "'0' NOT NULL, parentLevel INTEGER DEFAULT '0' NOT NULL, cateIcon TEXT, liveCount INTEGER DEFAULT "
           "'0' NOT "
           "NULL);"
           "CREATE TABLE live_list(id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER DEFAULT '0' NOT NULL);"
           "INSERT INTO live_category(cateId, cateName) VALUES (1, 'old');");
  auto store = open();
  EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::Migrated);
  // Two of the four tables were planted, so only two drops fail.
  EXPECT_EQ(emptyDropLines(), 2u);  // program_list and follow_list did not exist
  EXPECT_TRUE(store->queryCategory().empty());
  // The planted table lacked categoryIndex and the planted live_list had two columns, so these
  // checks fail if an old table survives.
  EXPECT_EQ(columns(path_, "live_category").back(), "categoryIndex");
  EXPECT_EQ(columns(path_, "live_list").size(), 15u);
  EXPECT_EQ(fileVersion(path_), 1);
}

TEST_F(LivePublicStorageTest, VersionIsNotRecordedWhenTheTablesCannotBeMade) {
  // A view cannot be dropped as a table and blocks the creation of follow_list.
  makeFile(path_,
           "CREATE TABLE live_category(cateId INTEGER PRIMARY KEY, cateName TEXT);"
           "INSERT INTO live_category VALUES (1, 'kept');"
           "CREATE VIEW follow_list AS SELECT 1;");
  auto store = open();
  // The drop of live_category succeeds, then creating follow_list fails because the view holds
  // that name, so the step answers false.
  EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::StepFailed);
  EXPECT_TRUE(logged("Failed to create table follow_list, error:"));
  store.reset();
  settle();
  EXPECT_EQ(fileVersion(path_), 0);
  // The planted row can only still be there if the drop of its table was undone with the rest of
  // the step.
  EXPECT_EQ(rows(path_, "SELECT cateName FROM live_category"), std::vector<std::string>({"kept"}));
}

TEST_F(LivePublicStorageTest, CategoryTreeIsStoredDepthFirst) {
  auto store = open();
  store->saveCategory(
      {category(1, "A", 0, 0, {category(11, "A1", 1, 1), category(12, "A2", 1, 1)}), category(2, "B")});
  CategoryList list = store->queryCategory();
  // Sub-categories are listed beside their parents, so two top categories and two sub-categories
  // make four entries.
  ASSERT_EQ(names(list), std::vector<std::string>({"A", "A1", "A2", "B"}));
  EXPECT_EQ(names(list[0]->subCates()), std::vector<std::string>({"A1", "A2"}));
  EXPECT_TRUE(list[1]->subCates().empty());
  EXPECT_TRUE(list[3]->subCates().empty());
  EXPECT_EQ(list[0]->liveCount(), 10);
  EXPECT_EQ(list[0]->cateIcon(), std::nullopt);
  EXPECT_EQ(rows(path_, "SELECT cateName, categoryIndex FROM live_category ORDER BY categoryIndex"),
            std::vector<std::string>({"A|0", "A1|1", "A2|2", "B|3"}));

  store->saveCategory({category(3, "C")});
  EXPECT_EQ(names(store->queryCategory()), std::vector<std::string>({"C"}));
  // A refused category leaves the stored tree as it was (the file refuses one name, as a disk-full or
  // constraint failure would).
  makeFile(path_,
           "CREATE TRIGGER refuse BEFORE INSERT ON live_category WHEN NEW.cateName = 'D' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // E comes first and is accepted, then the trigger refuses D. The roll-back has to undo both the
  // insert of E and the delete of C.
  store->saveCategory({category(5, "E"), category(4, "D")});
  EXPECT_EQ(names(store->queryCategory()), std::vector<std::string>({"C"}));
  EXPECT_TRUE(logged("Failed to insert data to live_category, error:"));
  store->deleteCategory();
  EXPECT_TRUE(store->queryCategory().empty());
}

TEST_F(LivePublicStorageTest, HottestListIsReplacedWholeAndKeptWhenAShowIsRefused) {
  auto store = open();
  store->saveHottestLives({live(1), live(2)});
  LiveList hot = store->queryHottestLives();
  ASSERT_EQ(liveIds(hot), std::vector<int64_t>({1, 2}));
  EXPECT_EQ(hot[0]->limit(), 1);
  EXPECT_EQ(hot[0]->sid(), 100);
  // The builder never sets subSid, so NULL must come back as no value rather than 0. recordUrl was
  // set, but it is not stored.
  EXPECT_EQ(hot[0]->subSid(), std::nullopt);
  EXPECT_EQ(hot[0]->recordUrl(), std::nullopt);
  store->saveHottestLives({live(3)});
  EXPECT_EQ(liveIds(store->queryHottestLives()), std::vector<int64_t>({3}));

  // Show 5 has no cateId and is refused. Shows 4 and 6 are fine on their own, yet neither may
  // stay, and show 3 from the previous save must survive.
  store->saveHottestLives({live(4), live(5, std::nullopt), live(6)});
  EXPECT_EQ(liveIds(store->queryHottestLives()), std::vector<int64_t>({3}));
  EXPECT_TRUE(logged("Failed to insert data to live_list, error:"));
  store->deleteHottestLives();
  EXPECT_TRUE(store->queryHottestLives().empty());
}

TEST_F(LivePublicStorageTest, ListsOfACategoryAUserAndTheHottestStayApart) {
  auto store = open();
  // The hottest show and the user's show carry category 7 as well, so only the hot mark and the
  // uid keep them out of that category's list.
  store->saveHottestLives({live(1, 7)});
  store->saveMyLives({live(2, 7)}, 42);
  store->saveCategoryLives({live(3, 7), live(4, 7)}, 7);
  store->saveCategoryLives({live(5, 8)}, 8);
  EXPECT_EQ(liveIds(store->queryCategoryLives(7)), std::vector<int64_t>({3, 4}));
  // Replaces 3 and 4 with 6; the checks that follow make sure the other three lists were not
  // touched.
  store->saveCategoryLives({live(6, 7)}, 7);
  EXPECT_EQ(liveIds(store->queryCategoryLives(7)), std::vector<int64_t>({6}));
  EXPECT_EQ(liveIds(store->queryHottestLives()), std::vector<int64_t>({1}));
  EXPECT_EQ(liveIds(store->queryMyLives(42)), std::vector<int64_t>({2}));
  EXPECT_EQ(liveIds(store->queryCategoryLives(8)), std::vector<int64_t>({5}));

  store->saveLives({live(9, 8)}, 0, false);  // appends
  EXPECT_EQ(liveIds(store->queryCategoryLives(8)), std::vector<int64_t>({5, 9}));
  store->deleteCategoryLives(8);
  EXPECT_TRUE(store->queryCategoryLives(8).empty());
  store->deleteMyLives(42);
  EXPECT_TRUE(store->queryMyLives(42).empty());
  EXPECT_EQ(liveIds(store->queryHottestLives()), std::vector<int64_t>({1}));
}

TEST_F(LivePublicStorageTest, PreviewAndSubscribedProgrammesNeverMix) {
  auto store = open();
  store->savePreviewProgram({program(1), program(2)});
  store->saveMySubscribeProgram({program(3)}, 42);
  // Users 42 and 43 share one programme type, so replacing or deleting the list of 42 must leave
  // programme 4 in place.
  store->saveMySubscribeProgram({program(4)}, 43);
  ProgramList preview = store->queryPreviewProgram();
  ASSERT_EQ(programIds(preview), std::vector<int64_t>({1, 2}));
  EXPECT_EQ(preview[0]->name(), "p1");
  EXPECT_EQ(preview[0]->reserved(), 1);
  EXPECT_EQ(preview[0]->info(), std::nullopt);
  EXPECT_EQ(programIds(store->queryMySubscribeProgram(42)), std::vector<int64_t>({3}));

  store->saveMySubscribeProgram({program(5), program(6)}, 42);
  EXPECT_EQ(programIds(store->queryMySubscribeProgram(42)), std::vector<int64_t>({5, 6}));
  EXPECT_EQ(programIds(store->queryMySubscribeProgram(43)), std::vector<int64_t>({4}));
  EXPECT_EQ(programIds(store->queryPreviewProgram()), std::vector<int64_t>({1, 2}));
  // Appends to the preview list by using its type and uid 0, so 7 follows 1 and 2. The next line
  // queries with the bare number 101, which pins the constant's stored value.
  store->saveProgrames({program(7)}, LivePublicStorage::kPreviewProgramType, 0);
  EXPECT_EQ(programIds(store->queryProgramByType(101, 0)), std::vector<int64_t>({1, 2, 7}));
  store->deletePreviewProgram();
  EXPECT_TRUE(store->queryPreviewProgram().empty());
  store->deleteMySubscribeProgram(42);
  EXPECT_TRUE(store->queryMySubscribeProgram(42).empty());
  EXPECT_EQ(programIds(store->queryMySubscribeProgram(43)), std::vector<int64_t>({4}));
}

TEST_F(LivePublicStorageTest, WithoutADatabaseReadsAnswerEmptyAtOnce) {
  // The parent directories don't exist, so the database can't be opened. The save is dropped, and
  // the queries must return an empty list instead of waiting for a block that never runs.
  auto store = std::make_shared<LivePublicStorage>(home() + "/missing/dir/live.db");
  EXPECT_FALSE(store->hasDatabase());
  store->saveHottestLives({live(1)});
  EXPECT_TRUE(store->queryHottestLives().empty());
  EXPECT_TRUE(store->queryCategory().empty());
  EXPECT_TRUE(store->queryPreviewProgram().empty());
}

TEST_F(LivePublicStorageTest, ReadFromABackgroundQueueSeesEarlierWrites) {
  auto store = open();
  store->saveHottestLives({live(1), live(2)});
  std::atomic<bool> done{false};
  LiveList seen;
  // The save was queued before this read was issued, so the read has to see both shows without any
  // explicit wait.
  platform::DispatchQueue::global()->async([&] {
    seen = store->queryHottestLives();
    // Set after `seen` is assigned; the atomic store makes the finished list visible to the test
    // thread once it loads true.
    done = true;
  });
  ASSERT_TRUE(runUntil([&] { return done.load(); }));
  EXPECT_EQ(liveIds(seen), std::vector<int64_t>({1, 2}));
}

}  // namespace
