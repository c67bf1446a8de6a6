/*
 * Drives a table through its own calls and through simulated taps and drags, and checks cell
 * reuse, batched updates, selection, swipe to delete and scrolling. One object is both data source
 * and delegate, and its row counts are the model: a test changes them first and then tells the
 * table, which compares what it held with what it now reads. The same object logs delegate calls
 * as strings, so the tests can check their order too. The fixture starts from one section of 300
 * rows in a table 440 points high.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

// Rows named "s.r"; counts can be changed between batches.
struct Rows : TableViewDataSource, TableViewDelegate {
  // One row count per section. It must already hold the new value when a batch is applied, or the
  // batch is refused as inconsistent.
  std::vector<int> counts{300};
  std::vector<IndexPath> asked;
  // Counts cells constructed, not cells asked for; a small value beside a growing list of requests
  // is what shows reuse.
  int made = 0;
  std::vector<std::string> calls;
  bool refuseSelection = false;
  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(counts.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return counts[static_cast<size_t>(s)]; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
    asked.push_back(ip);
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
      ++made;
    }
    cell->textLabel()->setText(std::to_string(ip.section) + "." + std::to_string(ip.row));
    return cell;
  }
  bool canEditRowAtIndexPath(TableView&, const IndexPath& ip) override { return ip.row != 0; }
  void commitEditingStyle(TableView& t, TableViewCellEditingStyle, const IndexPath& ip) override {
    calls.push_back("commit " + std::to_string(ip.row));
    // The count drops before the table is told, because a delete outside a batch is applied as its
    // own batch: 300 held minus 1 deleted must equal the 299 read back.
    counts[static_cast<size_t>(ip.section)]--;
    t.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
  }
  std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    calls.push_back("will select " + std::to_string(ip.row));
    // The refusal comes after logging, so a refused tap still leaves its "will select" entry.
    if (refuseSelection) return std::nullopt;
    return ip;
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { calls.push_back("select " + std::to_string(ip.row)); }
  void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
    calls.push_back("deselect " + std::to_string(ip.row));
  }
};

class TableViewTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    table = std::make_shared<TableView>(Rect(0, 20, 320, 440));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->addSubview(table);
    table->reloadData();
  }
  std::vector<int> visibleRows() const {
    std::vector<int> out;
    for (auto& ip : table->indexPathsForVisibleRows()) out.push_back(ip.row);
    return out;
  }
  // The table keeps plain pointers to this object as source and delegate, so it has to live as
  // long as the table may call it.
  Rows rows;
  std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, AsksForCellsOnlyAsRowsComeIntoViewAndReusesThem) {
  // 440 points show rows 0 to 9 (the tenth partly).
  EXPECT_EQ(rows.asked.size(), 10u);
  // The height is rows alone: the section has no title or header view, so no header or footer
  // height is added.
  EXPECT_EQ(table->contentSize(), (Size{320, 300 * 44}));
  // Only the requests are cleared. The count of cells made runs on from set-up, so its limit of 11
  // below covers the first ten cells and the jump together.
  rows.asked.clear();
  ASSERT_TRUE(driver.scrollToRow(table.get(), IndexPath{0, 250})) << driver.lastError();
  ASSERT_NE(table->cellForRowAtIndexPath(IndexPath{0, 250}), nullptr);
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 250})->textLabel()->text(), "0.250");
  // Only the rows in view at the far place were asked for, and their cells came from the reuse queue.
  EXPECT_LE(rows.asked.size(), 11u);
  // Ten or eleven rows fit in view, so a row further than 6 from the target would mean that cells
  // were asked for on the way there.
  for (auto& ip : rows.asked) EXPECT_NEAR(ip.row, 250, 6);
  EXPECT_LE(rows.made, 11);
  EXPECT_EQ(table->visibleCells().size(), rows.asked.size());
  EXPECT_NE(driver.findByText("0.250"), nullptr);
  EXPECT_EQ(driver.findByText("0.0"), nullptr);
}

TEST_F(TableViewTest, BatchedRowChangesAnimateAndKeepSurvivingCells) {
  // Held from before the batch, so that comparing pointers afterwards shows the same cell object
  // was kept and not a new one with equal text.
  TableViewCell* row3 = table->cellForRowAtIndexPath(IndexPath{0, 3});
  rows.counts[0] = 300 - 2 + 1;
  table->beginUpdates();
  table->deleteRowsAtIndexPaths({IndexPath{0, 0}, IndexPath{0, 1}}, TableViewRowAnimation::Fade);
  // Row 5 is a position after the batch. Old row 3 loses the two rows above it and becomes row 1,
  // ahead of the insertion, so its top ends at 1 * 44 = 44.
  table->insertRowsAtIndexPaths({IndexPath{0, 5}}, TableViewRowAnimation::Top);
  table->endUpdates();
  EXPECT_EQ(table->refusedBatches(), 0);
  ASSERT_EQ(table->lastUpdates().size(), 2u);
  EXPECT_EQ(table->lastUpdates()[0].animation, TableViewRowAnimation::Fade);
  // Row 3 moved up to 1 with its cell, and the move is an animation of its frame.
  EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath{0, 1}), row3);
  EXPECT_EQ(row3->frame(), Rect(0, 44, 320, 44));
  const AnimationRecord& rec = Animations::records().back();
  EXPECT_EQ(rec.name, "TableViewUpdate");
  EXPECT_EQ(rec.duration, TableView::kUpdateAnimationDuration);
  EXPECT_TRUE(rec.changed(row3, "frame"));
  EXPECT_EQ(table->numberOfRowsInSection(0), 299);
}

TEST_F(TableViewTest, AnInconsistentBatchIsReportedAndRefused) {
  rows.counts[0] = 305;  // says five rows more, inserts one
  table->insertRowsAtIndexPaths({IndexPath{0, 0}}, TableViewRowAnimation::Fade);
  EXPECT_EQ(table->refusedBatches(), 1);
  EXPECT_TRUE(logged("invalid number of rows in section 0: 305 after the update, 300 before plus inserted minus deleted is 301"));
  EXPECT_EQ(table->numberOfRowsInSection(0), 305);  // shown afresh from the data source
  struct Case {
    std::function<void()> change;
    const char* why;
  } cases[] = {
      {[&] { table->deleteRowsAtIndexPaths({IndexPath{0, 400}}, TableViewRowAnimation::Fade); }, "deleted row 400"},
      {[&] { table->deleteSections({3}, TableViewRowAnimation::Fade); }, "deleted section 3 does not exist"},
      {[&] {
         // The source now has two sections, while the one held plus the two inserted makes three.
         rows.counts.push_back(1);
         table->insertSections({0, 1}, TableViewRowAnimation::Fade);
       },
       "the number of sections"},
  };
  for (auto& c : cases) {
    c.change();
    EXPECT_TRUE(logged(c.why)) << c.why;
  }
  // One refusal from the first insert and one from each of the three cases.
  EXPECT_EQ(table->refusedBatches(), 4);
}

TEST_F(TableViewTest, SectionsInsertAndDelete) {
  rows.counts = {300, 2};
  table->insertSections({1}, TableViewRowAnimation::Bottom);
  EXPECT_EQ(table->refusedBatches(), 0);
  EXPECT_EQ(table->numberOfSections(), 2);
  rows.counts = {2};
  table->beginUpdates();
  // Deletions use the numbers from before the batch, so this removes the section of 300 rows, and
  // the old section 1 with its 2 rows becomes section 0.
  table->deleteSections({0}, TableViewRowAnimation::Fade);
  table->endUpdates();
  EXPECT_EQ(table->refusedBatches(), 0);
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);
  EXPECT_EQ(visibleRows(), (std::vector<int>{0, 1}));
}

TEST_F(TableViewTest, TapSelectsThroughTheDelegateWhichMayRefuse) {
  ASSERT_TRUE(driver.tapRow(table.get(), IndexPath{0, 2}));
  ASSERT_TRUE(driver.tapRow(table.get(), IndexPath{0, 4}));
  // The old row is deselected only after the new one has been accepted, which is why the refused
  // tap further down leaves row 4 selected.
  EXPECT_EQ(rows.calls, (std::vector<std::string>{"will select 2", "select 2", "will select 4", "deselect 2", "select 4"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
  EXPECT_TRUE(table->cellForRowAtIndexPath(IndexPath{0, 4})->isSelected());
  rows.calls.clear();
  rows.refuseSelection = true;
  ASSERT_TRUE(driver.tapRow(table.get(), IndexPath{0, 5}));
  EXPECT_EQ(rows.calls, (std::vector<std::string>{"will select 5"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4}));
}

TEST_F(TableViewTest, SwipeToDeleteShowsTheButtonAndCommits) {
  TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath{0, 2});
  // The drag is purely sideways, so it must be taken as a swipe on the row and not start a scroll.
  ASSERT_TRUE(driver.drag(cell, -100, 0, 0.2, 5));
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  EXPECT_FALSE(table->isDragging());
  ASSERT_TRUE(driver.tap("Delete")) << driver.lastError();
  EXPECT_EQ(rows.calls, (std::vector<std::string>{"commit 2"}));
  // Reaching 299 also shows that the batch made inside the commit call was accepted.
  EXPECT_EQ(table->numberOfRowsInSection(0), 299);
  // The first row cannot be edited.
  EXPECT_FALSE(table->swipeToDelete(IndexPath{0, 0}));
}

TEST_F(TableViewTest, DraggingScrollsAndTellsTheDelegate) {
  struct D : Rows {
    std::vector<std::string> events;
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
      events.push_back(decelerate ? "end decelerating" : "end");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("decelerate"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("stopped"); }
  } d;
  table->setDataSource(&d);
  table->setDelegate(&d);
  table->reloadData();
  // 200 points up in 0.2 s: 1000 points a second, which coasts half a second's worth further.
  ASSERT_TRUE(driver.drag(table.get(), 0, -200, 0.2, 10));
  EXPECT_EQ(d.events, (std::vector<std::string>{"begin", "end decelerating", "decelerate"}));
  // Checked while still decelerating: the offset already holds the place where the coasting will
  // end, not a point on the way.
  EXPECT_NEAR(table->contentOffset().y, 200 + 500, 1);
  EXPECT_TRUE(table->isDecelerating());
  driver.settle();
  EXPECT_EQ(d.events.back(), "stopped");
  EXPECT_FALSE(table->isDecelerating());
}

}  // namespace
}  // namespace platform
