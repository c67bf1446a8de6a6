#pragma once
// The table of rows in sections that most list screens are made of: cells asked of the data source as rows
// come into view and reused by identifier, selection, editing, and batched row updates kept for tests.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

namespace platform {

struct IndexPath {
  int section = 0;
  int row = 0;
  static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }
  auto operator<=>(const IndexPath&) const = default;
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableView;

// A row's view: a content view holding the text, detail and image views (made when first asked for), an
// accessory, a background and a selection look. Cells with an identifier are reused.
class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");
  std::string className() const override { return "TableViewCell"; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }

  View* contentView() const { return contentView_.get(); }
  Label* textLabel();
  Label* detailTextLabel();
  ImageView* imageView();
  // Room kept on the right for the accessory (the content narrower by it).
  Look<TableViewCellAccessoryType> accessoryType{*this, TableViewCellAccessoryType::None, true};
  void setAccessoryView(std::shared_ptr<View> view);
  View* accessoryView() const { return accessoryView_.get(); }
  TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Blue;
  void setBackgroundView(std::shared_ptr<View> view);
  View* backgroundView() const { return backgroundView_.get(); }
  void setSelectedBackgroundView(std::shared_ptr<View> view) { selectedBackgroundView_ = std::move(view); }
  View* selectedBackgroundView() const { return selectedBackgroundView_.get(); }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated);
  // The separator line along the bottom.
  void drawRect(GraphicsContext& context, const Rect& rect) override;
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated);
  // The delete button of swipe-to-delete, while shown.
  Button* deleteConfirmationButton() const { return deleteButton_.get(); }
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }

  virtual void prepareForReuse() {}
  void layoutSubviews() override;
  std::string stateDescription() const override;

 private:
  friend class TableView;
  void showDeleteConfirmation(const std::string& title, std::function<void()> commit);
  void hideDeleteConfirmation();
  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  std::shared_ptr<Button> deleteButton_;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView& /*tableView*/) { return 1; }
  virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
  virtual std::string titleForHeaderInSection(TableView& /*tableView*/, int /*section*/) { return {}; }
  virtual std::string titleForFooterInSection(TableView& /*tableView*/, int /*section*/) { return {}; }
  virtual bool canEditRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) { return false; }
  virtual void commitEditingStyle(TableView& /*tableView*/, TableViewCellEditingStyle /*style*/,
                                  const IndexPath& /*indexPath*/) {}
};

// Negative heights mean "the table's own": its row, header or footer height.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual float heightForRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) { return -1; }
  virtual float heightForHeaderInSection(TableView& /*tableView*/, int /*section*/) { return -1; }
  virtual float heightForFooterInSection(TableView& /*tableView*/, int /*section*/) { return -1; }
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView& /*tableView*/, int /*section*/) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView& /*tableView*/, int /*section*/) { return nullptr; }
  virtual void willDisplayCell(TableView& /*tableView*/, TableViewCell& /*cell*/, const IndexPath& /*indexPath*/) {}
  // nullopt refuses the selection; another index path selects that row instead.
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void didSelectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
  virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void didDeselectRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
  virtual void accessoryButtonTappedForRowWithIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView& /*tableView*/,
                                                                         const IndexPath& /*indexPath*/) {
    return "Delete";
  }
  virtual void willBeginEditingRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
  virtual void didEndEditingRowAtIndexPath(TableView& /*tableView*/, const IndexPath& /*indexPath*/) {}
};

// One change of a batch, kept for tests.
struct TableUpdate {
  enum class Kind { InsertRows, DeleteRows, ReloadRows, InsertSections, DeleteSections, ReloadSections };
  Kind kind;
  std::vector<IndexPath> indexPaths;
  std::vector<int> sections;
  TableViewRowAnimation animation;
};

// Rows in sections, in a scroll view. The data source is asked for a row's cell only when the row comes
// into view; cells leaving the view go to a reuse queue by identifier.
class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;
  std::string className() const override { return "TableView"; }
  TableViewStyle style() const { return style_; }

  void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
  TableViewDataSource* dataSource() const { return dataSource_; }
  void setDelegate(TableViewDelegate* delegate);
  TableViewDelegate* tableDelegate() const { return tableDelegate_; }

  float rowHeight = 44;
  float sectionHeaderHeight = 22;
  float sectionFooterHeight = 22;
  Look<Color> separatorColor{*this, Color::white(0.88f)};  // drawn by its cells
  bool allowsSelection = true;
  bool allowsSelectionDuringEditing = false;
  void setTableHeaderView(std::shared_ptr<View> view);
  View* tableHeaderView() const { return headerView_.get(); }
  void setTableFooterView(std::shared_ptr<View> view);
  View* tableFooterView() const { return footerView_.get(); }

  void reloadData();
  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRowsInSection(int section) const;
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  size_t reuseQueueSize(const std::string& identifier) const;

  Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
  Rect rectForSection(int section) const;
  Rect rectForHeaderInSection(int section) const;
  Rect rectForFooterInSection(int section) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;  // content coordinates
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  // The cell of a visible row, or nullptr.
  TableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
  View* headerViewForSection(int section) const;
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

  // Changes, batched between beginUpdates and endUpdates (each alone is a batch). Deletions use the
  // index paths before the batch, insertions those after it.
  void beginUpdates();
  void endUpdates();
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
  void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  // The changes of the last batch applied, and how many batches were refused.
  const std::vector<TableUpdate>& lastUpdates() const { return lastUpdates_; }
  int refusedBatches() const { return refusedBatches_; }
  static constexpr double kUpdateAnimationDuration = 0.3;

  // Selection by code (the delegate is not told) and by a user's tap (it is).
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
  bool userSelectRow(const IndexPath& indexPath);

  // Editing: swipe to delete shows the delete button on a row; tapping it commits.
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated);
  bool swipeToDelete(const IndexPath& indexPath);
  void hideDeleteConfirmation();

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;

 protected:
  void contentOffsetDidChange() override;

 private:
  struct Section {
    int rows = 0;
    float header = 0;
    float footer = 0;
    float top = 0;  // content y of the header
    std::vector<float> rowTops;  // content y of each row
    std::vector<float> rowHeights;
  };
  void computeGeometry();
  void layoutVisibleRows();
  void enqueue(const std::shared_ptr<TableViewCell>& cell);
  void applyBatch();
  bool batchConsistent(const std::vector<Section>& before, std::string* why) const;
  std::optional<IndexPath> touchedRow(const Touch& touch) const;
  float headerHeightFor(int section, bool hasContent) const;
  float footerHeightFor(int section, bool hasContent) const;

  TableViewStyle style_;
  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* tableDelegate_ = nullptr;
  std::shared_ptr<View> headerView_;
  std::shared_ptr<View> footerView_;
  std::vector<Section> sections_;
  bool loaded_ = false;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<int, std::shared_ptr<View>> sectionHeaders_;
  std::map<int, std::shared_ptr<View>> sectionFooters_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
  std::optional<IndexPath> selected_;
  bool editing_ = false;
  std::optional<IndexPath> deleteShownAt_;
  int updateDepth_ = 0;
  std::vector<TableUpdate> pendingUpdates_;
  std::vector<TableUpdate> lastUpdates_;
  int refusedBatches_ = 0;
  std::optional<IndexPath> touchRow_;
  Point touchStart_;
  bool swiped_ = false;
};

}  // namespace platform
