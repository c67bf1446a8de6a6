/*
 * Shows two lists of channels in a table, the visit history in section 0 and the user's guild and
 * favourite channels in section 1, and lets the user join, delete or leave them. The controller
 * asks the category model to read or query; a list-read notification then makes it take over both
 * model lists and reload the table. Each record goes to a content view inside a reusable cell,
 * which sets the texts, icon, colours and logo afresh. Edits go back to the model by channel sid,
 * and leaving a guild first passes through an action sheet whose tag holds that sid.
 */
#include "ui/directory/ChannelCategoryController.h"

#include "platform/core/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/im/model/ImModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "utils/files/FileUtils.h"

using platform::Color;
using platform::IndexPath;

// Components are given out of 255 and divided by a float, so 120 becomes about 0.47; an integer
// division would cut each of them to 0.
Color channelRowOrange() { return Color::rgba(238 / 255.f, 120 / 255.f, 20 / 255.f); }
Color channelRowBlue() { return Color::rgba(76 / 255.f, 150 / 255.f, 226 / 255.f); }
Color channelRowGrey() { return Color::rgba(60 / 255.f, 60 / 255.f, 60 / 255.f); }

namespace {

// Falls back to a plain near-white when the background picture cannot be loaded, so callers get a
// usable colour either way.
Color tiledBackground() {
  auto image = platform::imageNamed(kCommonBackgroundImage);
  return image ? Color::withPatternImage(image) : Color::white(0.95f);
}

// The logo the local file of the address holds: none for a name the logo folder refuses, a missing file or
// one that is not a picture.
std::shared_ptr<platform::Image> localLogo(const std::string& url, std::string* pathOut) {
  const std::string path = FileUtils::getLocalFileName(kChannelLogoDirectoryKind, url);
  if (path.empty() || !FileUtils::isFileExists(path)) return nullptr;
  auto image = platform::Image::imageWithContentsOfFile(path);
  // The path is written only once the picture has loaded, so on failure the caller's string keeps
  // what it held.
  if (image && pathOut) *pathOut = path;
  return image;
}

}  // namespace

// ---- ChannelItemContentView

ChannelItemContentView::ChannelItemContentView(const platform::Rect& frame) : View(frame) {
  // The layouts are registered before one is loaded by name. Loading with this view as owner fills
  // the outlets, and the loaded contentView must then be added by hand to become visible.
  registerDirectoryLayouts();
  platform::Layouts::loadNibNamed(kChannelItemLayout, this);
  if (contentView) addSubview(contentView);
}

void ChannelItemContentView::setChannelInfo(const std::shared_ptr<MyChannelInfo>& info) {
  channelInfo_ = info;
  refreshViewWithData();
}

bool ChannelItemContentView::isCurrentChannel() const {
  return channelInfo_ && static_cast<int64_t>(ChannelModel::sharedObject().topSid()) == channelInfo_->sid().value_or(0);
}

// Gives an empty text for a missing record or a count below 1, the same limit that hides countImg,
// so a row never shows a bare 0.
std::string ChannelItemContentView::onlineCountText() const {
  const int32_t count = channelInfo_ ? channelInfo_->count().value_or(0) : 0;
  return count < 1 ? std::string() : std::to_string(count);
}

void ChannelItemContentView::refreshViewWithData() {
  if (!channelInfo_ || !descriptionLabel || !listeningIcon) return;
  // The name's width is set from constants further down, which undoes any narrowing. Clearing the
  // amount here keeps a later restoreNameWidth from adding it again, for instance making a 210
  // point name 270.
  narrowedBy_ = 0;
  const auto& c = *channelInfo_;
  if (idLabel) idLabel->setText(std::to_string(c.asid().value_or(0)));
  if (countImg) countImg->setHidden(c.count().value_or(0) < 1);
  if (countLabel) countLabel->setText(onlineCountText());
  // A desc that is set wins even if its text is empty. Otherwise the first positive number is
  // shown: with no desc, asid 0 and sid 123, the name reads "123".
  if (c.desc()) {
    descriptionLabel->setText(*c.desc());
  } else if (c.asid().value_or(0) > 0) {
    descriptionLabel->setText(std::to_string(*c.asid()));
  } else if (c.sid().value_or(0) > 0) {
    descriptionLabel->setText(std::to_string(*c.sid()));
  } else {
    descriptionLabel->setText("");
  }
  // The view is reused for other channels, so the previous logo and its path are dropped first; a
  // channel without a local logo then shows the default picture.
  logoPath_.clear();
  if (imageView) imageView->setImage(platform::imageNamed(kChannelDefaultLogoImage));

  const platform::Rect icon = listeningIcon->frame();
  platform::Rect name = descriptionLabel->frame();
  // One icon stands for three states, in this order: the channel the user is in, a role above 0, a
  // favourite. A favourite in which the user has a role therefore shows the role picture.
  const bool withIcon = isCurrentChannel() || c.role().value_or(0) > 0 || c.isFavorite().value_or(0) > 0;
  if (isCurrentChannel()) {
    iconName_ = kListeningImage;
  } else if (withIcon) {
    if (c.role().value_or(0) < 1) {
      iconName_ = kFavoriteImage;
    } else {
      const auto im = ImModel::sharedObject();
      const auto me = im ? im->myInfo() : nullptr;
      // Without the user's own info the gender flag passed is false.
      iconName_ = ChannelUiModel::getMajia24ImageByRole(c.role().value_or(0), me && me->gender().value_or(0) != 0);
    }
  } else {
    iconName_.clear();
  }
  listeningIcon->setHidden(!withIcon);
  if (withIcon) {
    listeningIcon->setImage(platform::imageNamed(iconName_));
    // The name starts after the icon and loses the same room from its width, so its right edge
    // stays put. With an icon at x 70 and 16 wide, the name runs from 90 for 210 points, ending at
    // 300; without an icon it runs from 70 for 230, also ending at 300.
    name.origin.x = icon.origin.x + icon.size.width + kIconGap;
    name.size.width = kNameAreaWidth - (icon.size.width + kIconGap);
  } else {
    name.origin.x = icon.origin.x;
    name.size.width = kNameAreaWidth;
  }
  descriptionLabel->setFrame(name);
  applyColours(false);

  // Only a file already downloaded is shown: this list never fetches logos.
  if (c.iconUrl() && imageView) {
    if (auto logo = localLogo(*c.iconUrl(), &logoPath_)) imageView->setImage(logo);
  }
}

// Selection beats the current channel's orange, which beats the default blue and grey. The current
// channel is looked up on each call, so unselecting a row brings back the colour that fits at that
// moment.
void ChannelItemContentView::applyColours(bool selected) {
  Color id = channelRowBlue(), nameColour = channelRowGrey(), count = channelRowBlue();
  if (selected) {
    id = nameColour = count = Color::whiteColor();
  } else if (isCurrentChannel()) {
    id = nameColour = count = channelRowOrange();
  }
  if (idLabel) idLabel->setTextColor(id);
  if (descriptionLabel) descriptionLabel->setTextColor(nameColour);
  if (countLabel) countLabel->setTextColor(count);
}

void ChannelItemContentView::setSelectState(bool selected) { applyColours(selected); }

// Does nothing while a narrowing is in force, so repeated calls take the room away only once: 210
// less 60 is 150, and a second call leaves it at 150.
void ChannelItemContentView::narrowNameBy(float points) {
  if (!descriptionLabel || narrowedBy_ != 0) return;
  platform::Rect f = descriptionLabel->frame();
  f.size.width -= points;
  descriptionLabel->setFrame(f);
  narrowedBy_ = points;
}

// Adds back exactly the amount taken, and does nothing if the row was not narrowed or has been
// refreshed since.
void ChannelItemContentView::restoreNameWidth() {
  if (!descriptionLabel || narrowedBy_ == 0) return;
  platform::Rect f = descriptionLabel->frame();
  f.size.width += narrowedBy_;
  descriptionLabel->setFrame(f);
  narrowedBy_ = 0;
}

// ---- ChannelItemCell

ChannelItemCell::ChannelItemCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

// The pointer is not owning: the view lives as long as the cell keeps it as a subview. It is
// nullptr until one has been added, so callers check it.
ChannelItemContentView* ChannelItemCell::itemContentView() const {
  for (const auto& v : contentView()->subviews())
    if (auto* item = dynamic_cast<ChannelItemContentView*>(v.get())) return item;
  return nullptr;
}

void ChannelItemCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  if (auto* item = itemContentView()) item->setSelectState(selected);
}

// Highlight and selection drive the same colours, so whichever call comes later decides how the
// row looks.
void ChannelItemCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  if (auto* item = itemContentView()) item->setSelectState(highlighted);
}

// ---- ChannelCategoryController

ChannelCategoryController::ChannelCategoryController() : ViewController("ChannelCategoryController") {
  // The page takes its lists from the model only when one of these two notifications arrives. The
  // handlers capture this, so the destructor has to remove them.
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name : {kRecentChannelListReadNotification, kMyChannelListReadNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { reloadMyChannelsByArray(); });
}

ChannelCategoryController::~ChannelCategoryController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The table is shared and may outlive the controller, so its plain pointers back to this object
  // are cleared.
  if (myTableView) {
    myTableView->setDelegate(nullptr);
    myTableView->setDataSource(nullptr);
  }
  if (currentSheet_) {
    // The delegate is cleared before the sheet is dismissed, so that the dismissal cannot call
    // back into an object being destroyed.
    currentSheet_->setDelegate(nullptr);
    if (currentSheet_->isVisible()) currentSheet_->dismissWithClickedButtonIndex(-1, false);
  }
}

void ChannelCategoryController::loadView() {
  registerDirectoryLayouts();
  ViewController::loadView();
}

void ChannelCategoryController::viewDidLoad() {
  view()->setBackgroundColor(tiledBackground());
  if (myTableView) {
    myTableView->setBackgroundColor(tiledBackground());
    myTableView->setDataSource(this);
    myTableView->setDelegate(this);
  }
  if (meNoChannelTableCell) meNoChannelTableCell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  // Guilds and favourites are queried once per view load, while viewWillAppear repeats only the
  // local reads.
  queryFavoritesAndGuilds();
}

void ChannelCategoryController::viewWillAppear(bool animated) {
  refreshViewByLocalData();
  ViewController::viewWillAppear(animated);
}

void ChannelCategoryController::refreshViewByLocalData() {
  auto& model = ChannelCategoryModel::sharedObject();
  model.readHistoryChannels();
  model.readMyChannels();
}

void ChannelCategoryController::queryFavoritesAndGuilds() {
  auto& model = ChannelCategoryModel::sharedObject();
  model.queryMyGuild();
  model.queryFavorite();
  refreshViewByLocalData();
}

// Both lists are replaced before the table reloads, because its row counts, heights and cells are
// all worked out from them. A list the model does not have yet counts as empty.
void ChannelCategoryController::reloadMyChannelsByArray() {
  const auto& model = ChannelCategoryModel::sharedObject();
  favAndGuildAry_ = model.myChannels().value_or(ChannelCategoryModel::ChannelList{});
  historyChannelAry_ = model.historyChannels().value_or(ChannelCategoryModel::ChannelList{});
  narrowedRow_.reset();
  if (myTableView) myTableView->reloadData();
}

// Gives nullptr for a row outside its list, which is also how the placeholder row is recognised:
// with both lists empty, section 0 has a row 0 but no record.
std::shared_ptr<MyChannelInfo> ChannelCategoryController::recordAt(const IndexPath& indexPath) const {
  const auto& list = indexPath.section == 0 ? historyChannelAry_ : favAndGuildAry_;
  if (indexPath.section > 1 || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= list.size()) return nullptr;
  return list[indexPath.row];
}

int ChannelCategoryController::numberOfRowsInSection(platform::TableView&, int section) {
  if (section == 0) {
    // The one placeholder row appears only when both lists are empty. With an empty history but
    // some guilds, section 0 has no rows at all.
    if (historyChannelAry_.empty() && favAndGuildAry_.empty()) return 1;
    return static_cast<int>(historyChannelAry_.size());
  }
  return static_cast<int>(favAndGuildAry_.size());
}

std::shared_ptr<platform::TableViewCell> ChannelCategoryController::cellForRowAtIndexPath(
    platform::TableView& table, const IndexPath& indexPath) {
  auto record = recordAt(indexPath);
  if (!record) {
    if (indexPath.section == 0 && meNoChannelTableCell) return meNoChannelTableCell;
    // A blank cell is returned rather than nullptr, so the table gets a cell for any index it asks
    // about.
    return std::make_shared<platform::TableViewCell>();
  }
  const std::string identifier = indexPath.section == 0 ? kHistoryCellIdentifier : kMyChannelCellIdentifier;
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = std::make_shared<ChannelItemCell>(identifier);
    // Only a new cell gets a content view; a dequeued one still has its own, and adding another
    // would stack them. Its height of 64 leaves one point of the 65 point row uncovered.
    cell->contentView()->addSubview(std::make_shared<ChannelItemContentView>(platform::Rect(0, 0, 320, 64)));
  }
  if (auto* item = dynamic_cast<ChannelItemCell*>(cell.get()) ? static_cast<ChannelItemCell*>(cell.get())->itemContentView()
                                                               : nullptr) {
    item->setChannelInfo(record);
    item->setBackgroundColor(tiledBackground());
  }
  return cell;
}

float ChannelCategoryController::heightForRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
  // This test must match the placeholder test in numberOfRowsInSection, or a channel row would get
  // the placeholder's 240 points.
  if (indexPath.section == 0 && historyChannelAry_.empty() && favAndGuildAry_.empty()) return kPlaceholderHeight;
  return kRowHeight;
}

// An empty section has a header of height 0, so no title stands above the placeholder or above a
// missing list.
float ChannelCategoryController::heightForHeaderInSection(platform::TableView&, int section) {
  const bool empty = section == 0 ? historyChannelAry_.empty() : favAndGuildAry_.empty();
  return empty ? 0 : kHeaderHeight;
}

std::shared_ptr<platform::View> ChannelCategoryController::viewForHeaderInSection(platform::TableView&, int section) {
  auto header = platform::Layouts::last<HistoryHeaderView>(platform::Layouts::loadNibNamed(kHistoryHeaderLayout, nullptr));
  if (!header) return nullptr;
  if (header->typeTitle) header->typeTitle->setText(section == 0 ? kHistoryTitle : kMyChannelTitle);
  if (header->bgImage) header->bgImage->setBackgroundColor(tiledBackground());
  header->setBackgroundColor(tiledBackground());
  return header;
}

void ChannelCategoryController::didSelectRowAtIndexPath(platform::TableView& table, const IndexPath& indexPath) {
  // The row is deselected before the record check, so a tap on the placeholder does not leave it
  // selected either.
  table.deselectRowAtIndexPath(indexPath, true);
  auto record = recordAt(indexPath);
  if (!record) return;
  // The join source, 103 for history or 104 for the user's channels, is set before the join
  // starts.
  StatisticModel::sharedObject().setChannelStatForJoinSource(indexPath.section == 0 ? kHistoryJoinSource
                                                                                    : kMyChannelJoinSource);
  if (auto* navigator = ShellNavigator::current()) navigator->joinChannel(record->sid().value_or(0));
}

// Every history entry can be deleted. In section 1 a role above 0 is needed, so a channel that is
// merely a favourite offers nothing, and an owner cannot leave his own guild here.
bool ChannelCategoryController::isEditable(const IndexPath& indexPath) const {
  auto record = recordAt(indexPath);
  if (!record) return false;
  if (indexPath.section == 0) return true;
  const int32_t role = record->role().value_or(0);
  return role > 0 && role != ChannelCategoryModel::kOwnerRole;
}

bool ChannelCategoryController::canEditRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
  return isEditable(indexPath);
}

platform::TableViewCellEditingStyle ChannelCategoryController::editingStyleForRowAtIndexPath(
    platform::TableView&, const IndexPath& indexPath) {
  return isEditable(indexPath) ? platform::TableViewCellEditingStyle::Delete : platform::TableViewCellEditingStyle::None;
}

std::string ChannelCategoryController::titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView&,
                                                                                         const IndexPath& indexPath) {
  return indexPath.section == 0 ? kDeleteTitle : kQuitGuildTitle;
}

// Gives nullptr for the placeholder, which is not a ChannelItemCell, and when the table has no
// cell for the row.
ChannelItemContentView* ChannelCategoryController::contentViewAt(const IndexPath& indexPath) const {
  if (!myTableView) return nullptr;
  auto* cell = dynamic_cast<ChannelItemCell*>(myTableView->cellForRowAtIndexPath(indexPath));
  return cell ? cell->itemContentView() : nullptr;
}

void ChannelCategoryController::willBeginEditingRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
  if (auto* item = contentViewAt(indexPath)) {
    // The button's title is longer for leaving a guild than for deleting an entry, so the name
    // gives up 60 points instead of 30.
    item->narrowNameBy(indexPath.section == 0 ? kHistoryNarrowing : kMyChannelNarrowing);
    narrowedRow_ = indexPath;
  }
}

void ChannelCategoryController::didEndEditingRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
  if (auto* item = contentViewAt(indexPath)) item->restoreNameWidth();
  narrowedRow_.reset();
}

void ChannelCategoryController::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                                   const IndexPath& indexPath) {
  // isEditable is true only when there is a record, which is why the record is used below without
  // a null check.
  if (style != platform::TableViewCellEditingStyle::Delete || !isEditable(indexPath)) return;
  auto record = recordAt(indexPath);
  const int32_t sid = record->sid().value_or(0);
  if (indexPath.section == 0) {
    // The page's own list is not touched here; the row goes when the lists are next taken from the
    // model.
    ChannelCategoryModel::sharedObject().removeChannelHistory(sid);
    return;
  }
  // Only one sheet is kept. An earlier one is detached before it is dismissed, so its closing is
  // not taken for an answer.
  if (currentSheet_) {
    currentSheet_->setDelegate(nullptr);
    if (currentSheet_->isVisible()) currentSheet_->dismissWithClickedButtonIndex(-1, false);
  }
  const std::string cancel = platform::Bundle::mainBundle().localizedStringForKey("cancel", "");
  currentSheet_ = std::make_shared<platform::ActionSheet>(kQuitGuildSheetTitle, this, cancel, kQuitGuildConfirm);
  // The tag carries the sid to clickedButtonAtIndex. A row index would not do, as the lists may be
  // reloaded while the sheet is open.
  currentSheet_->setTag(sid);
  auto windows = platform::Window::windows();
  if (!windows.empty()) {
    currentSheet_->showInView(windows.back());
  } else {
    currentSheet_->showInWindow();
  }
}

void ChannelCategoryController::clickedButtonAtIndex(platform::ActionSheet& sheet, int index) {
  // Only index 0 leaves the guild; with any other index the sheet is just released.
  if (index == 0) ChannelCategoryModel::sharedObject().leaveGuild(sheet.tag());
  // Released once the sheet's own call has returned.
  if (currentSheet_.get() == &sheet) {
    // The move empties currentSheet_ at once, while the queued block holds a reference of its own.
    // The sheet thus survives this callback, which it is itself making, and a sheet that has
    // already been replaced is left alone.
    auto held = std::move(currentSheet_);
    platform::DispatchQueue::main()->async([held] {});
  }
}
