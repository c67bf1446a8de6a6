// Table helpers of the screen benchmarks: the plain twin of a list (one label per row, nothing else) and
// the end-to-end scroll both sides of a list benchmark run.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/TableView.h"

namespace kivobench {

// The same rows without the screen: one label per row.
class PlainRows : public platform::TableViewDataSource {
 public:
  PlainRows() = default;
  explicit PlainRows(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  std::vector<std::string>& texts() { return texts_; }
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(texts_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("plain");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "plain");
    cell->textLabel()->setText(texts_[static_cast<size_t>(path.row)]);
    return cell;
  }

 private:
  std::vector<std::string> texts_;
};

// Scrolls `table` from its top to its end one row height at a time, laying it out and running the main
// loop at each step, as a finger dragging through the list would.
inline void scrollToEnd(platform::TableView& table) {
  for (float y = 0; y + table.frame().height() <= table.contentSize().height; y += table.rowHeight) {
    table.setContentOffset(platform::Point{0, y});
    table.layoutIfNeeded();
    platform::RunLoop::main().runUntilIdle();
  }
}

}  // namespace kivobench
