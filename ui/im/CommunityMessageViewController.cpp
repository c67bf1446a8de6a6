/*
 * Shows the notices held by the shared CommunityMessageModel as a table of chat bubbles. The
 * screen keeps no list of its own: the table callbacks read the model's list afresh, and
 * notifications make the table reload. Showing a row and measuring it both go through makeCell and
 * layoutCell, so the two agree on the height. loadView finds the table, viewDidLoad connects it to
 * this object, and viewDidUnload or the destructor disconnects it; without a table, refresh does
 * nothing.
 */
#include "ui/im/CommunityMessageViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/storage/community/CommunityMessage.h"
#include "ui/im/UIMsgCell.h"
#include "utils/date/DateUtils.h"
#include "utils/files/FileUtils.h"

namespace {

// A row outside the list, an empty entry and a notice without a time all count as time 0, so
// timeTextForRow can ask for the row before the first.
int32_t timeOf(const CommunityMessageModel::MessageList& list, int row) {
  if (row < 0 || row >= static_cast<int>(list.size()) || !list[row]) return 0;
  return list[row]->time().value_or(0);
}

// A notice's pictures stand on lines of their own, so that a picture never cuts a sentence in two.
std::string withPicturesOnTheirOwnLines(const std::string& content) {
  // With S and E for the two tags, "see SuE now" becomes "see \nSuE\n now": the spaces stay and
  // only line breaks are added.
  const std::string_view open = CommunityMessageModel::kPictureStartTag;
  const std::string_view close = CommunityMessageModel::kPictureEndTag;
  std::string out;
  out.reserve(content.size() + 8);
  size_t pos = 0;
  for (size_t at = content.find(open); at != std::string::npos; at = content.find(open, pos)) {
    const size_t end = content.find(close, at + open.size());
    // A start tag without an end tag stops the search; pos still stands after the last whole
    // picture, so the rest is copied unchanged below.
    if (end == std::string::npos) break;
    out.append(content, pos, at - pos);
    // Two pictures in a row get a single break: the first adds it after itself, and the second
    // finds it here.
    if (!out.empty() && out.back() != '\n') out += '\n';
    out.append(content, at, end + close.size() - at);
    pos = end + close.size();
    if (pos < content.size() && content[pos] != '\n') out += '\n';
  }
  out.append(content, pos, std::string::npos);
  return out;
}

}  // namespace

void CommunityMessageViewController::registerLayouts() {
  // Each loadView calls this, so a second screen finds the layout already registered.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
    root->setBackgroundColor(platform::Color::white(0.95f));
    auto table = std::make_shared<platform::TableView>(root->bounds());
    table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    table->setBackgroundColor(platform::Color::clear());
    table->separatorColor = platform::Color::clear();
    table->setTag(1);
    root->addSubview(table);
    return platform::Layouts::Objects{root};
  });
}

CommunityMessageViewController::CommunityMessageViewController()
    : imageParser_(std::make_shared<ImageParser>(kLocalDirectoryCommunityMsg)) {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Both handlers capture this object, so the destructor has to remove them. A downloaded picture
  // only reloads the table; it neither scrolls nor marks anything read.
  center.addObserver(this, kCommunityMessageNotification, [this](const platform::Notification&) { refresh(); });
  center.addObserver(this, kCommunityMessageImageDownloadedNotification, [this](const platform::Notification&) {
    if (tableView_) tableView_->reloadData();
  });
}

CommunityMessageViewController::~CommunityMessageViewController() {
  // The table has shared owners and may outlive this screen, but it was given the screen as a
  // plain pointer, so that link is cut first.
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CommunityMessageViewController::loadView() {
  registerLayouts();
  auto root = platform::Layouts::first<platform::View>(platform::Layouts::loadNibNamed(kLayoutName, this));
  if (!root) root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  // Sharing the ownership the view tree already has keeps the table to one reference count. If tag
  // 1 is not found, tableView_ stays empty, which the other methods check for.
  if (auto* table = dynamic_cast<platform::TableView*>(root->viewWithTag(1)))
    tableView_ = std::static_pointer_cast<platform::TableView>(table->sharedFromThis());
  setView(root);
}

void CommunityMessageViewController::viewDidLoad() {
  if (tableView_) {
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    auto inset = tableView_->contentInset();
    inset.top = 12;
    inset.bottom = 12;
    tableView_->setContentInset(inset);
  }
  navigationItem().title = kTitle;
}

void CommunityMessageViewController::viewWillAppear(bool) { refresh(); }

void CommunityMessageViewController::viewDidUnload() {
  if (tableView_) {
    tableView_->setDataSource(nullptr);
    tableView_->setDelegate(nullptr);
  }
  tableView_.reset();
}

void CommunityMessageViewController::refresh() {
  if (!tableView_) return;
  // The rows are reloaded before scrolling, so that the last index, taken from the model, exists
  // in the table too.
  tableView_->reloadData();
  auto& model = CommunityMessageModel::sharedObject();
  const int rows = static_cast<int>(model.messageArray().size());
  if (rows > 0) tableView_->scrollToRowAtIndexPath({0, rows - 1}, platform::TableViewScrollPosition::Bottom, false);
  // A refresh that follows from the marking itself finds the count at 0 and does not mark again.
  if (model.unReadMessageCount() > 0) model.setCommunityMessageRead();
}

std::optional<std::string> CommunityMessageViewController::timeTextForRow(int row) const {
  const auto list = CommunityMessageModel::sharedObject().messageArray();
  const int32_t t = timeOf(list, row);
  // Times 1000, 1059 and 1119 give no text for the second row (59 s) and one for the third (60 s).
  // The comparison is with the row just before, not with the last time shown, so notices 50 s
  // apart share the first one's text. The wide type keeps the subtraction from overflowing.
  if (static_cast<int64_t>(t) - timeOf(list, row - 1) < 60) return std::nullopt;
  return DateUtils::getDisplayTime(t, false);
}

int CommunityMessageViewController::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(CommunityMessageModel::sharedObject().messageArray().size());
}

// The cells share one image parser. Parsing of community markup is switched on here, before
// layoutCell hands over any text.
std::shared_ptr<platform::TableViewCell> CommunityMessageViewController::makeCell() const {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kReuseIdentifier);
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  cell->setBackgroundColor(platform::Color::clear());
  auto msg = std::make_shared<UIMsgCell>(24, 220, false, std::vector<std::shared_ptr<RichTextParser>>{imageParser_});
  msg->setTag(kMsgCellTag);
  msg->mBubbleText().setParseCommunityMessage(true);
  cell->contentView()->addSubview(msg);
  return cell;
}

void CommunityMessageViewController::layoutCell(platform::TableViewCell& cell, int row) const {
  auto* msg = dynamic_cast<UIMsgCell*>(cell.contentView()->viewWithTag(kMsgCellTag));
  const auto list = CommunityMessageModel::sharedObject().messageArray();
  if (!msg || row < 0 || row >= static_cast<int>(list.size())) return;
  msg->layoutWithText(withPicturesOnTheirOwnLines(list[row]->content().value_or("")), timeTextForRow(row), nullptr,
                      std::nullopt, false, false);
}

std::shared_ptr<platform::TableViewCell> CommunityMessageViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier);
  if (!cell) cell = makeCell();
  layoutCell(*cell, indexPath.row);
  return cell;
}

float CommunityMessageViewController::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  const auto list = CommunityMessageModel::sharedObject().messageArray();
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list.size())) return 0;
  // Measures by laying out a throwaway cell just as the shown one is, then adds 20 for the gap
  // between rows: a message 100 high gives 120. Layout changes belong in layoutCell, or the
  // heights drift apart.
  auto cell = makeCell();
  layoutCell(*cell, indexPath.row);
  return cell->contentView()->viewWithTag(kMsgCellTag)->frame().height() + 20;
}

void CommunityMessageViewController::commitEditingStyle(platform::TableView& tableView,
                                                        platform::TableViewCellEditingStyle style,
                                                        const platform::IndexPath& indexPath) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  auto& model = CommunityMessageModel::sharedObject();
  const auto list = model.messageArray();
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list.size())) return;
  // The model goes first, because numberOfRowsInSection takes its count from there when the table
  // removes the row. The local list keeps the entry alive meanwhile.
  model.deleteMessage(list[indexPath.row]);
  tableView.deleteRowsAtIndexPaths({indexPath}, platform::TableViewRowAnimation::Fade);
}
