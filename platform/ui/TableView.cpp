/*
 * Lays out a scrolling list of rows in sections, keeping cells just for the rows that intersect
 * the visible bounds. Row, header and footer positions are computed from the data source and
 * delegate into sections_, and each layout pass compares them with the bounds to recycle cells
 * that left and request those that entered. Batched changes are checked against the new row counts
 * and then re-key the live cells, or fall back to a full reload. Touches turn into highlighting,
 * selection or a swipe that shows a delete button. The data source must already hold the new data
 * when a reload or batch is applied.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/Log.h"
#include "platform/ui/Animation.h"

namespace platform {
namespace {

// The title of a section header or footer, drawn with the table's margin on both sides.
class SectionTitleLabel : public Label {
 public:
  explicit SectionTitleLabel(float margin) : margin_(margin) {}
  void drawRect(GraphicsContext& context, const Rect& bounds) override {
    // With a margin of 20 and bounds 320 wide the text gets 280 starting 20 in; the max keeps the
    // width from going negative when the bounds are narrower than both margins.
    Label::drawRect(context, Rect(bounds.x() + margin_, bounds.y(), std::max(0.0f, bounds.width() - 2 * margin_),
                                  bounds.height()));
  }

 private:
  float margin_;
};

}  // namespace
}  // namespace platform

namespace platform {

// ---- TableViewCell ----

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  // The 320 by 44 size is just a starting frame; TableView::layoutVisibleRows sets the real one
  // before the cell is shown.
  setBackgroundColor(Color::whiteColor());
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  addSubview(contentView_);
}

// Creates the label on first use, so a cell whose text is never asked for has none. The cell keeps
// ownership; the pointer is valid as long as the cell holds the label.
Label* TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::boldSystemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 18 : 20));
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_.get();
}

// Callers must expect nullptr for the Default style, which has no second label. For the other
// styles the label is made on first use, with font, colour and alignment picked by style.
Label* TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setFont(Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 14 : 17));
    detailTextLabel_->setTextColor(style_ == TableViewCellStyle::Value1 ? Color::rgba(0.22f, 0.33f, 0.53f)
                                                                        : Color::gray());
    if (style_ == TableViewCellStyle::Value1) detailTextLabel_->setTextAlignment(TextAlignment::Right);
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_.get();
}

// The accessory is a child of the cell and not of contentView_, because layoutSubviews shrinks
// contentView_ to end where the accessory begins. Passing null just removes the current one.
void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  // Index 0 keeps the background behind contentView_ and behind the selection look, which
  // setSelected inserts directly below contentView_.
  if (backgroundView_) insertSubviewAtIndex(backgroundView_, 0);
  setNeedsLayout();
}

namespace {

// The selected background a cell of the grey style shows when it has none of its own.
class GreySelectionView : public View {
 public:
  GreySelectionView() {
    setBackgroundColor(Color::white(0.85f));
    setUserInteractionEnabled(false);
  }
};

}  // namespace

// Picks the view that shows the selection: the cell's own selectedBackgroundView_ if set, else a
// grey one for the Gray style. The grey view has no member of its own, so it is found again among
// the subviews by its type.
void TableViewCell::setSelected(bool selected, bool) {
  setDrawn(selected_, selected);
  std::shared_ptr<View> grey;
  for (const auto& v : subviews())
    if (std::dynamic_pointer_cast<GreySelectionView>(v)) grey = v;
  std::shared_ptr<View> look = selectedBackgroundView_;
  if (!look && selectionStyle == TableViewCellSelectionStyle::Gray)
    look = grey ? grey : std::make_shared<GreySelectionView>();
  // A selectedBackgroundView_ set while the grey view was showing replaces it here; otherwise both
  // would stay in the cell.
  if (grey && grey != look) grey->removeFromSuperview();
  if (look) {
    if (selected && selectionStyle != TableViewCellSelectionStyle::None) {
      // Below contentView_ but above an existing background view, so the labels remain readable
      // and the selection covers the normal background.
      insertSubviewBelowSubview(look, contentView_.get());
      look->setFrame(bounds());
    } else {
      look->removeFromSuperview();
    }
  }
  if (textLabel_) textLabel_->setHighlighted(selected && selectionStyle != TableViewCellSelectionStyle::None);
}

void TableViewCell::setHighlighted(bool highlighted, bool) { setDrawn(highlighted_, highlighted); }

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> commit) {
  // A second call replaces the button and its commit action instead of stacking another button on
  // the first.
  hideDeleteConfirmation();
  deleteButton_ = std::make_shared<Button>(ButtonType::Custom);
  deleteButton_->setTitle(title, ControlStateNormal);
  deleteButton_->setBackgroundColor(Color::redColor());
  deleteButton_->addTarget(this, Selector("commitDelete", std::move(commit)), ControlEventTouchUpInside);
  addSubview(deleteButton_);
  setNeedsLayout();
  // Laid out at once so that the button has its frame, and the content has made room for it, when
  // this returns; setNeedsLayout alone would leave that to the next pass.
  layoutSubviews();
}

void TableViewCell::hideDeleteConfirmation() {
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  setNeedsLayout();
}

// Works from the right edge inwards: first the delete button or accessory claims its space, then
// contentView_ gets what is left, and last the image and labels are placed inside contentView_.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  float right = b.width();
  if (deleteButton_) {
    Size s = deleteButton_->sizeThatFits(Size{0, 0});
    // The button is at least 64 wide. In a 320 by 44 cell a title 40 wide gives max(60, 64) = 64,
    // so the button starts at x 246, y 7, and the content ends at 246.
    float w = std::max(s.width + 20, 64.0f);
    deleteButton_->setFrame(Rect(b.width() - w - 10, (b.height() - 30) / 2, w, 30));
    // The delete button takes precedence over an accessory view, which is not repositioned while
    // the button is there.
    right = deleteButton_->frame().minX();
  } else if (accessoryView_) {
    Rect f = accessoryView_->frame();
    accessoryView_->setFrame(Rect(b.width() - 10 - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
    right = accessoryView_->frame().minX();
  } else if (accessoryType != TableViewCellAccessoryType::None) {
    // An accessory type without a view has no frame to measure, so a fixed 30 points stay free:
    // the content of a 320 wide cell ends at 290.
    right = b.width() - 30;
  }
  if (backgroundView_) backgroundView_->setFrame(b);
  contentView_->setFrame(Rect(0, 0, right, b.height()));
  Rect c = contentView_->bounds();
  float x = 10;
  // An image view that exists but has no image takes no space, so the text still starts at x 10.
  // An image 30 wide moves it to x 50.
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    imageView_->setFrame(Rect(x, (c.height() - s.height) / 2, s.width, s.height));
    x += s.width + 10;
  }
  // Leaves 10 points on the right, so a 320 wide cell with no image or accessory has 300 for text.
  // The max stops a very narrow cell from producing a negative width.
  float w = std::max(0.0f, c.width() - x - 10);
  // The title gives up space only when there is detail text to show; an empty detail label leaves
  // it the full area.
  bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
  if (textLabel_) {
    // In a cell 44 high the title spans y 2 to 24 and the detail y 22 to 42. For Value1 with 300
    // points of text width, each label gets 150 side by side.
    if (style_ == TableViewCellStyle::Subtitle && hasDetail) {
      textLabel_->setFrame(Rect(x, 2, w, c.height() / 2));
    } else if (style_ == TableViewCellStyle::Value1 && hasDetail) {
      textLabel_->setFrame(Rect(x, 0, w / 2, c.height()));
    } else {
      textLabel_->setFrame(Rect(x, 0, w, c.height()));
    }
  }
  if (detailTextLabel_) {
    if (style_ == TableViewCellStyle::Subtitle) {
      detailTextLabel_->setFrame(Rect(x, c.height() / 2, w, c.height() / 2 - 2));
    } else {
      detailTextLabel_->setFrame(Rect(x + w / 2, 0, w / 2, c.height()));
    }
  }
}

std::string TableViewCell::stateDescription() const {
  std::string s;
  if (selected_) s += "selected ";
  if (accessoryType == TableViewCellAccessoryType::Checkmark) s += "checked ";
  if (editing_) s += "editing ";
  // Every word is added with a trailing space, and the last one is dropped, giving for example
  // "selected editing".
  if (!s.empty()) s.pop_back();
  return s;
}

// ---- TableView ----

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  alwaysBounceVertical = true;
  // Grouped tables use these 10 point heights as the gap around sections without a title; titled
  // ones take the fixed heights in headerHeightFor and footerHeightFor.
  if (style == TableViewStyle::Grouped) {
    setBackgroundColor(Color::rgba(0.84f, 0.85f, 0.87f));
    sectionHeaderHeight = 10;
    sectionFooterHeight = 10;
  } else {
    setBackgroundColor(Color::whiteColor());
  }
}

TableView::~TableView() = default;

// One object serves both roles, so it is stored here for the table calls and passed on to
// ScrollView for the scrolling ones.
void TableView::setDelegate(TableViewDelegate* delegate) {
  tableDelegate_ = delegate;
  ScrollView::setDelegate(delegate);
}

// The view's height is read from its frame when the geometry is computed, so it should be sized
// before it is passed in. Every row shifts by that height, hence the recompute; before the first
// load there is nothing to shift yet.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = std::move(view);
  if (headerView_) addSubview(headerView_);
  if (loaded_) {
    computeGeometry();
    layoutVisibleRows();
  }
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = std::move(view);
  if (footerView_) addSubview(footerView_);
  if (loaded_) {
    computeGeometry();
    layoutVisibleRows();
  }
}

// A height of zero or more from the delegate wins, so 0 hides the header; a negative value means
// no preference and selects the style's default. A Plain section without a title gets no header at
// all. The const_cast is needed because the delegate takes a non-const table.
float TableView::headerHeightFor(int section, bool hasTitle) const {
  float h = tableDelegate_ ? tableDelegate_->heightForHeaderInSection(const_cast<TableView&>(*this), section) : -1;
  if (h >= 0) return h;
  if (style_ == TableViewStyle::Grouped) return hasTitle ? 46 : sectionHeaderHeight;
  return hasTitle ? sectionHeaderHeight : 0;
}

float TableView::footerHeightFor(int section, bool hasTitle) const {
  float h = tableDelegate_ ? tableDelegate_->heightForFooterInSection(const_cast<TableView&>(*this), section) : -1;
  if (h >= 0) return h;
  if (style_ == TableViewStyle::Grouped) return hasTitle ? 38 : sectionFooterHeight;
  return hasTitle ? sectionFooterHeight : 0;
}

// Walks the sections from top to bottom with a running y and records where everything starts. With
// no table header, a section header of 10 and rows of 44, the row tops are 10, 54, 98. It asks the
// data source and delegate about every row, visible or not, but creates no cells. All rect and
// hit-test methods read these results, so they are only as fresh as the last call.
void TableView::computeGeometry() {
  sections_.clear();
  float y = headerView_ ? headerView_->frame().height() : 0;
  if (dataSource_) {
    int n = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    for (int s = 0; s < n; ++s) {
      Section sec;
      // Negative counts from the data source are treated as zero, which keeps the reserve and the
      // loops below valid.
      sec.rows = std::max(0, dataSource_->numberOfRowsInSection(*this, s));
      sec.top = y;
      sec.header = headerHeightFor(s, !dataSource_->titleForHeaderInSection(*this, s).empty());
      y += sec.header;
      sec.rowTops.reserve(static_cast<size_t>(sec.rows));
      for (int r = 0; r < sec.rows; ++r) {
        float h = tableDelegate_ ? tableDelegate_->heightForRowAtIndexPath(*this, IndexPath{s, r}) : -1;
        // As with headers, a negative height from the delegate means the table's rowHeight.
        if (h < 0) h = rowHeight;
        sec.rowTops.push_back(y);
        sec.rowHeights.push_back(h);
        y += h;
      }
      sec.footer = footerHeightFor(s, !dataSource_->titleForFooterInSection(*this, s).empty());
      y += sec.footer;
      sections_.push_back(std::move(sec));
    }
  }
  if (footerView_) y += footerView_->frame().height();
  ScrollView::setContentSize(Size{bounds().width(), y});
}

int TableView::numberOfRowsInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return sections_[static_cast<size_t>(section)].rows;
}

// Gives an empty Rect for an index path outside the last computed geometry, which
// scrollToRowAtIndexPath uses to detect a missing row.
Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
  if (ip.section < 0 || ip.section >= numberOfSections()) return Rect();
  const Section& s = sections_[static_cast<size_t>(ip.section)];
  if (ip.row < 0 || ip.row >= s.rows) return Rect();
  return Rect(0, s.rowTops[static_cast<size_t>(ip.row)], bounds().width(), s.rowHeights[static_cast<size_t>(ip.row)]);
}

Rect TableView::rectForSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  const Section& s = sections_[static_cast<size_t>(section)];
  float h = s.header + s.footer;
  for (float r : s.rowHeights) h += r;
  return Rect(0, s.top, bounds().width(), h);
}

Rect TableView::rectForHeaderInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  const Section& s = sections_[static_cast<size_t>(section)];
  return Rect(0, s.top, bounds().width(), s.header);
}

Rect TableView::rectForFooterInSection(int section) const {
  Rect r = rectForSection(section);
  // Covers a section out of range as well, so sections_ is indexed below only with a valid one.
  if (r.isEmpty()) return Rect();
  float f = sections_[static_cast<size_t>(section)].footer;
  return Rect(0, r.maxY() - f, r.width(), f);
}

// Returns nullopt over headers, footers and outside the width. Each row includes its top edge but
// not its bottom, so a point on the border of two rows belongs to the lower one.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& sec = sections_[s];
    if (sec.rowTops.empty() || p.y < sec.rowTops.front()) continue;
    // The row tops are ascending, so the candidate is the one before the first top greater than y:
    // with tops 0, 44, 88 and y 50 that is row 1. The front check above ensures there is such a
    // row. A point in the section's footer picks the last row and then fails the height test.
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), p.y);
    size_t r = static_cast<size_t>(it - sec.rowTops.begin()) - 1;
    if (p.y < sec.rowTops[r] + sec.rowHeights[r] && p.x >= 0 && p.x < bounds().width())
      return IndexPath{static_cast<int>(s), static_cast<int>(r)};
  }
  return std::nullopt;
}

// Searches visible cells only; a cell waiting in the reuse queue has no index path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
  for (auto& [ip, c] : visible_)
    if (c.get() == cell) return ip;
  return std::nullopt;
}

// visible_ is a map keyed by index path, so the cells come out in that order and not in the order
// they were created.
std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

// A null result means the row has no cell on screen now, not that the row does not exist.
TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second.get();
}

View* TableView::headerViewForSection(int section) const {
  auto it = sectionHeaders_.find(section);
  return it == sectionHeaders_.end() ? nullptr : it->second.get();
}

// Takes the cell off the screen and keeps it for its identifier; with an empty identifier the
// table simply lets go of it. It does not touch visible_, so callers may use it while iterating
// and must remove the entry themselves.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false, false);
  if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

// Returns nullptr when nothing is waiting, in which case the data source has to create a cell. The
// most recently queued cell is handed out first.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = reuse_.find(identifier);
  if (it == reuse_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  // enqueue clears only the highlight, so a delete button or selection left from the previous row
  // is removed here, before prepareForReuse.
  cell->hideDeleteConfirmation();
  cell->setSelected(false, false);
  cell->prepareForReuse();
  return cell;
}

size_t TableView::reuseQueueSize(const std::string& identifier) const {
  auto it = reuse_.find(identifier);
  return it == reuse_.end() ? 0 : it->second.size();
}

// Discards every cell and section view, recomputes the geometry and builds the visible part again.
// Off the main thread it changes nothing. The cells go to the reuse queue first, so the layout at
// the end can get them back through the data source.
void TableView::reloadData() {
  if (!checkMainThread("TableView::reloadData")) return;
  for (auto& [ip, cell] : visible_) enqueue(cell);
  visible_.clear();
  for (auto& [s, v] : sectionHeaders_) v->removeFromSuperview();
  for (auto& [s, v] : sectionFooters_) v->removeFromSuperview();
  sectionHeaders_.clear();
  sectionFooters_.clear();
  deleteShownAt_.reset();
  computeGeometry();
  // Until this is set, contentOffsetDidChange ignores scrolling and layoutSubviews comes here
  // instead of laying out rows.
  loaded_ = true;
  // The selection is kept by position: it survives if its index path still exists, whatever that
  // row now shows. Row 5 is dropped when its section now has 5 rows, since the last one is row 4.
  if (selected_ && (selected_->section >= numberOfSections() || selected_->row >= numberOfRowsInSection(selected_->section)))
    selected_.reset();
  Point o = contentOffset();
  Point hi = maximumContentOffset();
  // If the content became shorter, the old offset could lie past its end and show nothing but
  // empty space.
  if (o.y > hi.y) ScrollView::setContentOffset(Point{o.x, hi.y});
  layoutVisibleRows();
}

void TableView::layoutSubviews() {
  if (!loaded_) {
    reloadData();
    return;
  }
  layoutVisibleRows();
}

void TableView::contentOffsetDidChange() {
  if (loaded_) layoutVisibleRows();
}

// Brings the subviews in line with the current bounds and geometry. It collects what should be
// visible, recycles what no longer is, then moves or creates the rest. It runs on each offset
// change, so cells that stay visible are only given their frame again.
void TableView::layoutVisibleRows() {
  const Rect b = bounds();
  // The origin of the bounds is the scroll offset, so y0 and y1 are the visible range in content
  // coordinates.
  const float y0 = b.y(), y1 = b.y() + b.height();
  if (headerView_) {
    Rect f = headerView_->frame();
    headerView_->setFrame(Rect(0, 0, b.width(), f.height()));
  }
  if (footerView_) {
    Rect f = footerView_->frame();
    footerView_->setFrame(Rect(0, contentSize().height - f.height(), b.width(), f.height()));
  }
  std::set<IndexPath> wanted;
  std::set<int> wantedHeaders, wantedFooters;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& sec = sections_[s];
    int si = static_cast<int>(s);
    if (sec.header > 0 && sec.top < y1 && sec.top + sec.header > y0) wantedHeaders.insert(si);
    Rect footer = rectForFooterInSection(si);
    if (footer.height() > 0 && footer.y() < y1 && footer.maxY() > y0) wantedFooters.insert(si);
    if (sec.rows == 0) continue;
    // Starts at the last row whose top is at or above y0. With rows of 44, y0 100 and y1 580, that
    // is row 2 (88 to 132), and the loop stops after row 13, whose top is 572.
    auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), y0);
    size_t r = first == sec.rowTops.begin() ? 0 : static_cast<size_t>(first - sec.rowTops.begin()) - 1;
    for (; r < sec.rowTops.size() && sec.rowTops[r] < y1; ++r) {
      // The starting row can already end above y0 when the view begins in the section's footer.
      // Rows of height 0 never get a cell.
      if (sec.rowTops[r] + sec.rowHeights[r] > y0 && sec.rowHeights[r] > 0) wanted.insert(IndexPath{si, static_cast<int>(r)});
    }
  }
  // Recycling comes before creation so that the data source can dequeue the very cells that just
  // scrolled off, instead of making new ones.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (!wanted.count(it->first)) {
      if (deleteShownAt_ == it->first) deleteShownAt_.reset();
      enqueue(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  for (const IndexPath& ip : wanted) {
    auto it = visible_.find(ip);
    if (it != visible_.end()) {
      // When applyBatch calls this inside its animation, this line is what makes surviving rows
      // slide to their new places.
      it->second->setFrame(rectForRowAtIndexPath(ip));
      continue;
    }
    if (!dataSource_) break;
    auto cell = dataSource_->cellForRowAtIndexPath(*this, ip);
    if (!cell) {
      logAssert("TableView::layoutVisibleRows", "the data source gave no cell for row %d of section %d", ip.row, ip.section);
      // The row stays blank and is not recorded in visible_, so the next layout pass asks for it
      // again.
      continue;
    }
    // A new or reused cell must appear in place; inside a batch animation it would otherwise glide
    // in from its previous frame.
    Animations::performWithoutAnimation([&] { cell->setFrame(rectForRowAtIndexPath(ip)); });
    cell->setEditing(editing_, false);
    cell->setSelected(selected_ && *selected_ == ip, false);
    // Called after the editing and selection state is set, so the delegate's changes to the look
    // come last. The cell is not in visible_ yet, so cellForRowAtIndexPath does not find it during
    // this call.
    if (tableDelegate_) tableDelegate_->willDisplayCell(*this, *cell, ip);
    // Index 0 puts cells behind the section headers and footers, which are added on top.
    insertSubviewAtIndex(cell, 0);
    cell->layoutIfNeeded();
    visible_[ip] = cell;
  }
  // Shared by headers and footers. Views that scroll away are dropped rather than queued, and
  // views still wanted are kept and only repositioned, so a changed title shows up only after the
  // maps are cleared by a reload or a batch.
  auto sectionViews = [&](std::map<int, std::shared_ptr<View>>& views, const std::set<int>& want, bool header) {
    for (auto it = views.begin(); it != views.end();) {
      if (!want.count(it->first)) {
        it->second->removeFromSuperview();
        it = views.erase(it);
      } else {
        ++it;
      }
    }
    for (int s : want) {
      Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
      auto& v = views[s];
      if (!v) {
        // The delegate's own view has priority; the data source's title is used only when there is
        // none.
        if (tableDelegate_) v = header ? tableDelegate_->viewForHeaderInSection(*this, s) : tableDelegate_->viewForFooterInSection(*this, s);
        if (!v) {
          std::string title = header ? dataSource_->titleForHeaderInSection(*this, s) : dataSource_->titleForFooterInSection(*this, s);
          auto label = std::make_shared<SectionTitleLabel>(style_ == TableViewStyle::Plain ? 10.0f : 20.0f);
          label->setText(title);
          label->setFont(header ? Font::boldSystemFontOfSize(style_ == TableViewStyle::Plain ? 18 : 17)
                                : Font::systemFontOfSize(15));
          if (style_ == TableViewStyle::Plain && header) label->setBackgroundColor(Color::rgba(0.6f, 0.65f, 0.7f));
          v = label;
        }
        addSubview(v);
      }
      v->setFrame(r);
    }
  };
  sectionViews(sectionHeaders_, wantedHeaders, true);
  sectionViews(sectionFooters_, wantedFooters, false);
}

// Loads the table first if needed, because the row's position comes from the computed geometry.
void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
  if (!loaded_) reloadData();
  Rect r = rectForRowAtIndexPath(ip);
  if (r.isEmpty()) {
    logAssert("TableView::scrollToRowAtIndexPath", "row %d of section %d does not exist", ip.row, ip.section);
    return;
  }
  Rect b = bounds();
  float y = b.y();
  switch (position) {
    case TableViewScrollPosition::Top: y = r.y(); break;
    case TableViewScrollPosition::Middle: y = r.midY() - b.height() / 2; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - b.height(); break;
    // Scrolls as little as possible: with 480 points showing from 0, a row at 440 to 484 moves the
    // offset to 4, and a fully visible row leaves it alone. The top is checked last so that a row
    // taller than the view shows its beginning.
    case TableViewScrollPosition::None:
      if (r.maxY() > b.maxY()) y = r.maxY() - b.height();
      if (r.y() < y) y = r.y();
      break;
  }
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  // Rows near either end cannot reach the requested position, so the offset stops at the scroll
  // limits.
  setContentOffset(Point{b.x(), std::clamp(y, lo.y, hi.y)}, animated);
}

// ---- batched changes ----

void TableView::beginUpdates() {
  // Calls may nest: only the outermost one starts a fresh list, and only the matching endUpdates
  // applies it. An endUpdates without a begin is ignored.
  if (updateDepth_++ == 0) pendingUpdates_.clear();
}

void TableView::endUpdates() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) applyBatch();
}

namespace {
void addUpdate(std::vector<TableUpdate>& list, TableUpdate u) { list.push_back(std::move(u)); }
}  // namespace

// Records one change under the caller's animation parameter. Outside beginUpdates and endUpdates
// the change forms a batch of its own and is applied before the call returns. The alone flag has
// to be read first, since beginUpdates raises updateDepth_.
#define KIVO_TABLE_CHANGE(kindName, field, value)                        \
  do {                                                                   \
    bool alone = updateDepth_ == 0;                                      \
    if (alone) beginUpdates();                                           \
    TableUpdate u{TableUpdate::Kind::kindName, {}, {}, animation};       \
    u.field = value;                                                     \
    addUpdate(pendingUpdates_, std::move(u));                            \
    if (alone) endUpdates();                                             \
  } while (0)

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  KIVO_TABLE_CHANGE(InsertRows, indexPaths, paths);
}
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  KIVO_TABLE_CHANGE(DeleteRows, indexPaths, paths);
}
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
  KIVO_TABLE_CHANGE(ReloadRows, indexPaths, paths);
}
void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  KIVO_TABLE_CHANGE(InsertSections, sections, sections);
}
void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  KIVO_TABLE_CHANGE(DeleteSections, sections, sections);
}
void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  KIVO_TABLE_CHANGE(ReloadSections, sections, sections);
}
#undef KIVO_TABLE_CHANGE

namespace {

// Using sets means a row or section named twice counts once, and gives mapIndex and unmapIndex the
// ascending order they depend on.
struct BatchSets {
  std::set<int> insSec, delSec, relSec;
  std::map<int, std::set<int>> insRows, delRows, relRows;  // by section (new for inserts, old otherwise)
};

BatchSets collect(const std::vector<TableUpdate>& updates) {
  BatchSets b;
  for (auto& u : updates) {
    switch (u.kind) {
      case TableUpdate::Kind::InsertSections: b.insSec.insert(u.sections.begin(), u.sections.end()); break;
      case TableUpdate::Kind::DeleteSections: b.delSec.insert(u.sections.begin(), u.sections.end()); break;
      case TableUpdate::Kind::ReloadSections: b.relSec.insert(u.sections.begin(), u.sections.end()); break;
      case TableUpdate::Kind::InsertRows:
        for (auto& ip : u.indexPaths) b.insRows[ip.section].insert(ip.row);
        break;
      case TableUpdate::Kind::DeleteRows:
        for (auto& ip : u.indexPaths) b.delRows[ip.section].insert(ip.row);
        break;
      case TableUpdate::Kind::ReloadRows:
        for (auto& ip : u.indexPaths) b.relRows[ip.section].insert(ip.row);
        break;
    }
  }
  return b;
}

// An index before the batch to its index after: deletions are counted in old indices, insertions in new.
std::optional<int> mapIndex(int old, const std::set<int>& deleted, const std::set<int>& inserted) {
  // Old index 3 with 1 deleted and 0 and 3 inserted: the deletion makes it 2, the insertion at 0
  // makes it 3, the one at 3 makes it 4. The insertions must be visited in ascending order,
  // because each is compared with the index as already shifted.
  if (deleted.count(old)) return std::nullopt;
  int mid = old;
  for (int d : deleted)
    if (d < old) --mid;
  int n = mid;
  for (int i : inserted) {
    if (i <= n) ++n;
  }
  return n;
}

// An index after the batch back to its index before, or nullopt for an inserted one.
std::optional<int> unmapIndex(int now, const std::set<int>& deleted, const std::set<int>& inserted) {
  // Undoes mapIndex in reverse: index 4 with 0 and 3 inserted drops to 2, and the deletion of 1
  // raises it to 3. Here it is the deletions that need ascending order.
  if (inserted.count(now)) return std::nullopt;
  int mid = now;
  for (int i : inserted)
    if (i < now) --mid;
  int old = mid;
  for (int d : deleted) {
    if (d <= old) ++old;
  }
  return old;
}

}  // namespace

// Compares the recorded changes with the data source's new counts before altering anything, then
// moves the visible cells, selection and geometry to the new index paths. sections_ still
// describes the old state until computeGeometry runs.
void TableView::applyBatch() {
  std::vector<TableUpdate> updates = std::move(pendingUpdates_);
  pendingUpdates_.clear();
  if (updates.empty()) return;
  // Without an earlier load there is no old state to compare with, so the first load simply shows
  // the current data.
  if (!loaded_) {
    lastUpdates_ = updates;
    reloadData();
    return;
  }
  const BatchSets b = collect(updates);
  const std::vector<Section> before = sections_;
  const int oldSections = static_cast<int>(before.size());
  const int newSections = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(*this)) : 0;
  std::string why;
  // Keeps the first problem found; later ones are often consequences of it.
  auto bad = [&](std::string text) {
    if (why.empty()) why = std::move(text);
  };
  for (int s : b.delSec)
    if (s < 0 || s >= oldSections) bad("deleted section " + std::to_string(s) + " does not exist");
  for (int s : b.relSec)
    if (s < 0 || s >= oldSections) bad("reloaded section " + std::to_string(s) + " does not exist");
  for (int s : b.insSec)
    if (s < 0 || s >= newSections) bad("inserted section " + std::to_string(s) + " is out of range");
  // For example, 3 sections with 1 deleted and 2 inserted must now be 4.
  if (newSections != oldSections - static_cast<int>(b.delSec.size()) + static_cast<int>(b.insSec.size()))
    bad("the number of sections after the update (" + std::to_string(newSections) + ") must equal the number before (" +
        std::to_string(oldSections) + ") plus inserted minus deleted");
  std::vector<int> newRows(static_cast<size_t>(std::max(0, newSections)), 0);
  for (int s = 0; s < newSections; ++s) newRows[static_cast<size_t>(s)] = std::max(0, dataSource_->numberOfRowsInSection(*this, s));
  for (auto& [s, rows] : b.delRows) {
    for (int r : rows)
      if (s < 0 || s >= oldSections || r < 0 || r >= before[static_cast<size_t>(s)].rows)
        bad("deleted row " + std::to_string(r) + " of section " + std::to_string(s) + " does not exist");
  }
  for (auto& [s, rows] : b.relRows) {
    for (int r : rows)
      if (s < 0 || s >= oldSections || r < 0 || r >= before[static_cast<size_t>(s)].rows)
        bad("reloaded row " + std::to_string(r) + " of section " + std::to_string(s) + " does not exist");
  }
  for (auto& [s, rows] : b.insRows) {
    for (int r : rows)
      if (s < 0 || s >= newSections || r < 0 || r >= newRows[static_cast<size_t>(s)])
        bad("inserted row " + std::to_string(r) + " of section " + std::to_string(s) + " is out of range");
  }
  // Runs only when all indices and the section count are valid, because unmapIndex can then be
  // relied on to give an index inside before. Inserted and reloaded sections may have any number
  // of rows; any other section of 5 rows with 2 deleted and 1 inserted must now have 4.
  if (why.empty()) {
    for (int s = 0; s < newSections; ++s) {
      auto old = unmapIndex(s, b.delSec, b.insSec);
      if (!old || b.relSec.count(*old)) continue;
      auto del = b.delRows.find(*old);
      auto ins = b.insRows.find(s);
      int expected = before[static_cast<size_t>(*old)].rows - (del == b.delRows.end() ? 0 : static_cast<int>(del->second.size())) +
                     (ins == b.insRows.end() ? 0 : static_cast<int>(ins->second.size()));
      if (newRows[static_cast<size_t>(s)] != expected) {
        bad("invalid number of rows in section " + std::to_string(s) + ": " + std::to_string(newRows[static_cast<size_t>(s)]) +
            " after the update, " + std::to_string(before[static_cast<size_t>(*old)].rows) +
            " before plus inserted minus deleted is " + std::to_string(expected));
        break;
      }
    }
  }
  if (!why.empty()) {
    // The platform refuses such a batch; the table shows the data source afresh.
    logAssert("TableView::endUpdates", "invalid update: %s", why.c_str());
    ++refusedBatches_;
    reloadData();
    return;
  }
  // Cells of surviving rows move to their new index paths; the rest go to the reuse queue.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
  static const std::set<int> kNone;
  // Deleted and reloaded rows are looked up by old section, inserted ones by new section *s,
  // matching how collect keys them. A visible cell in row 4 moves to row 3 when row 2 is deleted.
  // A reloaded row counts as gone, so that layoutVisibleRows asks the data source for its cell
  // again.
  for (auto& [ip, cell] : visible_) {
    auto s = mapIndex(ip.section, b.delSec, b.insSec);
    bool gone = !s || b.relSec.count(ip.section);
    std::optional<int> r;
    if (!gone) {
      auto del = b.delRows.find(ip.section);
      auto ins = b.insRows.find(*s);
      auto rel = b.relRows.find(ip.section);
      if (rel != b.relRows.end() && rel->second.count(ip.row)) gone = true;
      if (!gone) r = mapIndex(ip.row, del == b.delRows.end() ? kNone : del->second, ins == b.insRows.end() ? kNone : ins->second);
      if (!r) gone = true;
    }
    if (gone) {
      enqueue(cell);
    } else {
      moved[IndexPath{*s, *r}] = cell;
    }
  }
  // The selection follows its row and is cleared if the row or its section was deleted. Reloading
  // a row does not clear it, as relRows is not consulted here.
  if (selected_) {
    auto s = mapIndex(selected_->section, b.delSec, b.insSec);
    std::optional<int> r;
    if (s) {
      auto del = b.delRows.find(selected_->section);
      auto ins = b.insRows.find(*s);
      r = mapIndex(selected_->row, del == b.delRows.end() ? kNone : del->second, ins == b.insRows.end() ? kNone : ins->second);
    }
    selected_ = (s && r) ? std::optional<IndexPath>(IndexPath{*s, *r}) : std::nullopt;
  }
  // Must happen before layoutVisibleRows, which matches cells to the new geometry by key; with the
  // old keys cells would land on the wrong rows.
  visible_ = std::move(moved);
  // These maps are keyed by old section numbers and their titles may have changed, so they are
  // rebuilt instead of re-keyed.
  for (auto& [s, v] : sectionHeaders_) v->removeFromSuperview();
  for (auto& [s, v] : sectionFooters_) v->removeFromSuperview();
  sectionHeaders_.clear();
  sectionFooters_.clear();
  deleteShownAt_.reset();
  computeGeometry();
  // One change with an animation other than None animates the whole batch.
  bool animate = std::any_of(updates.begin(), updates.end(), [](auto& u) { return u.animation != TableViewRowAnimation::None; });
  Point o = contentOffset();
  Point hi = maximumContentOffset();
  // Pulls the offset back if the content became shorter, before this method's animation begins, so
  // that the layout below works with the final visible range.
  if (o.y > hi.y) {
    Rect bb = bounds();
    bb.origin.y = hi.y;
    setBounds(bb);
  }
  if (animate) {
    Animations::beginAnimations("TableViewUpdate");
    Animations::setAnimationDuration(kUpdateAnimationDuration);
  }
  layoutVisibleRows();
  if (animate) Animations::commitAnimations();
  lastUpdates_ = std::move(updates);
}

// ---- selection and editing ----

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition position) {
  if (selected_ && (!ip || *selected_ != *ip)) {
    if (auto* c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, animated);
  }
  // Set before scrolling, so that a row still off screen gets its selected look when
  // layoutVisibleRows creates its cell.
  selected_ = ip;
  if (!ip) return;
  if (auto* c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
  if (!selected_ || *selected_ != ip) return;
  selected_.reset();
  if (auto* c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

// Selection as a tap makes it, with the delegate consulted. Returns false if selection is
// disabled, the row does not exist or the delegate refuses.
bool TableView::userSelectRow(const IndexPath& ip) {
  if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return false;
  if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
    return false;
  // The delegate may refuse with nullopt or name another row, which is then the one selected and
  // reported.
  std::optional<IndexPath> target = tableDelegate_ ? tableDelegate_->willSelectRowAtIndexPath(*this, ip) : ip;
  if (!target) return false;
  if (selected_ && *selected_ != *target) {
    std::optional<IndexPath> old = tableDelegate_ ? tableDelegate_->willDeselectRowAtIndexPath(*this, *selected_) : selected_;
    if (old) {
      // A copy is needed because deselectRowAtIndexPath takes a reference and resets selected_
      // before using it again; passing *selected_ itself would leave that reference without a
      // value.
      IndexPath was = *selected_;
      deselectRowAtIndexPath(was, false);
      if (tableDelegate_) tableDelegate_->didDeselectRowAtIndexPath(*this, was);
    }
  }
  selectRowAtIndexPath(target, false, TableViewScrollPosition::None);
  if (tableDelegate_) tableDelegate_->didSelectRowAtIndexPath(*this, *target);
  return true;
}

void TableView::setEditing(bool editing, bool animated) {
  hideDeleteConfirmation();
  editing_ = editing;
  for (auto& [ip, cell] : visible_) cell->setEditing(editing, animated);
}

// Shows the delete button on a visible row if the data source allows editing and the style is
// Delete. Nothing is deleted until the button is pressed.
bool TableView::swipeToDelete(const IndexPath& ip) {
  if (!dataSource_ || !dataSource_->canEditRowAtIndexPath(*this, ip)) return false;
  TableViewCellEditingStyle style =
      tableDelegate_ ? tableDelegate_->editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
  if (style != TableViewCellEditingStyle::Delete) return false;
  TableViewCell* cell = cellForRowAtIndexPath(ip);
  if (!cell) return false;
  // Ends any earlier confirmation first, so the delegate hears the end of editing for the old row
  // before the start for this one.
  hideDeleteConfirmation();
  std::string title = tableDelegate_ ? tableDelegate_->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : "Delete";
  if (tableDelegate_) tableDelegate_->willBeginEditingRowAtIndexPath(*this, ip);
  deleteShownAt_ = ip;
  cell->showDeleteConfirmation(title, [this, ip] {
    // Holds the table alive until the callbacks return, even if the data source releases it while
    // committing.
    auto keep = sharedFromThis();
    // Cleared before the commit, so that a hideDeleteConfirmation call made during it does nothing
    // and does not report the end of editing a second time.
    deleteShownAt_.reset();
    if (dataSource_) dataSource_->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
    if (tableDelegate_) tableDelegate_->didEndEditingRowAtIndexPath(*this, ip);
  });
  return true;
}

void TableView::hideDeleteConfirmation() {
  if (!deleteShownAt_) return;
  // Copied and cleared before the callbacks, so the delegate can call back into the table without
  // ending the same confirmation twice.
  IndexPath ip = *deleteShownAt_;
  deleteShownAt_.reset();
  if (auto* cell = cellForRowAtIndexPath(ip)) cell->hideDeleteConfirmation();
  if (tableDelegate_) tableDelegate_->didEndEditingRowAtIndexPath(*this, ip);
}

std::optional<IndexPath> TableView::touchedRow(const Touch& touch) const {
  return indexPathForRowAtPoint(touch.locationInView(this));
}

void TableView::touchesBegan(const TouchSet& touches, const Event&) {
  if (touches.empty()) return;
  touchStart_ = touches.front()->locationInView(this);
  swiped_ = false;
  // Stays empty when the touch starts on a header, a footer or blank space, and the later touch
  // methods then neither swipe nor select.
  touchRow_ = touchedRow(*touches.front());
  if (touchRow_)
    if (auto* c = cellForRowAtIndexPath(*touchRow_))
      if (c->selectionStyle != TableViewCellSelectionStyle::None) c->setHighlighted(true, false);
}

void TableView::touchesMoved(const TouchSet& touches, const Event&) {
  if (touches.empty() || !touchRow_ || swiped_) return;
  Point p = touches.front()->locationInView(this);
  float dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
  // A swipe in either direction: 35 across and 5 down counts, 35 across and 25 down does not.
  // swiped_ stays set until the next touch begins, so lifting the finger does not also select the
  // row, even in editing mode where no button is shown.
  if (std::fabs(dx) > 30 && std::fabs(dy) < 20) {
    swiped_ = true;
    if (auto* c = cellForRowAtIndexPath(*touchRow_)) c->setHighlighted(false, false);
    if (!editing_) swipeToDelete(*touchRow_);
  }
}

void TableView::touchesEnded(const TouchSet& touches, const Event&) {
  if (touches.empty()) return;
  auto row = touchRow_;
  touchRow_.reset();
  if (row)
    if (auto* c = cellForRowAtIndexPath(*row)) c->setHighlighted(false, false);
  if (swiped_ || !row) return;
  // While a delete button is showing, a tap on a row only dismisses it.
  if (deleteShownAt_) {
    hideDeleteConfirmation();
    return;
  }
  // Selects only if the finger lifts over the row where it went down.
  if (touchedRow(*touches.front()) == row) userSelectRow(*row);
}

// Undoes the highlight and forgets the row, so a cancelled touch selects nothing.
void TableView::touchesCancelled(const TouchSet&, const Event&) {
  if (touchRow_)
    if (auto* c = cellForRowAtIndexPath(*touchRow_)) c->setHighlighted(false, false);
  touchRow_.reset();
}

}  // namespace platform
