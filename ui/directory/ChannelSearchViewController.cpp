/*
 * Runs the channel search page: typed input either joins a channel by number or searches by name.
 * One table shows the results, or the past keywords while channelArray_ is empty, and row counts,
 * heights, cells, taps and deletion all follow that test. A search sets isSearching_, starts a
 * time-out and sends the query; the answer arrives as a notification and is dropped unless
 * isSearching_ is still set. fetchingMore_ tells a further page, pulled from the footer, from a
 * new search. A second tab shows a child controller with the user's own channels.
 */
#include "ui/directory/ChannelSearchViewController.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/live/LiveModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/directory/ChannelCategoryController.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/StringSize.h"
#include "utils/files/FileUtils.h"

using platform::Color;
using platform::IndexPath;
using platform::Rect;

namespace {

// Scheduling and cancelling must use the same name, since the run loop finds the pending call by
// it.
constexpr const char* kTimeoutSelector = "onSearchTimeout";

// Falls back to a light grey when the background image cannot be loaded.
Color tiledBackground() {
  auto image = platform::imageNamed(kCommonBackgroundImage);
  return image ? Color::withPatternImage(image) : Color::white(0.95f);
}

// A code point with its byte range in the text it came from.
struct CodePoint {
  // The byte range refers to the original text, so a match found on folded characters can still be
  // cut out of the unfolded name.
  char32_t c;
  size_t begin;
  size_t end;
};

// The text's code points, folded for comparison: full-width forms and the ideographic space become their
// ASCII forms, ASCII capitals small. Bytes that are not UTF-8 stand for themselves.
std::vector<CodePoint> foldedCodePoints(const std::string& text) {
  std::vector<CodePoint> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte give the length of the sequence: 0xEF starts with 1110 and
    // so announces three bytes. A byte that fits no pattern counts as one.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is read as a single byte, which keeps the loop
    // below inside the string.
    if (i + len > text.size()) len = 1;
    char32_t c = len == 1 ? b : (b & (0xFF >> (len + 1)));
    for (size_t k = 1; k < len; ++k) {
      const auto n = static_cast<unsigned char>(text[i + k]);
      // A byte that does not continue the sequence voids it: only the first byte is taken, and
      // reading resumes at the very next one, so a valid character right behind a broken one is
      // not swallowed.
      if ((n & 0xC0) != 0x80) {
        len = 1;
        c = b;
        break;
      }
      c = (c << 6) | (n & 0x3F);
    }
    // The order of these steps matters: full-width A, U+FF21, first becomes U+0041 and only then
    // the small a. With the capitals handled first it would stay a capital and miss its match.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000) c = U' ';
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    out.push_back({c, i, i + len});
    i += len;
  }
  return out;
}

// Where `needle` first occurs in `text` regardless of case and of full or half width: the byte range in
// `text`, or none.
std::optional<std::pair<size_t, size_t>> findInsensitive(const std::string& text, const std::string& needle) {
  const auto hay = foldedCodePoints(text);
  const auto pin = foldedCodePoints(needle);
  // An empty needle matches nothing here; filterKeywordsByInput() therefore handles empty input
  // itself before it calls this.
  if (pin.empty() || pin.size() > hay.size()) return std::nullopt;
  for (size_t start = 0; start + pin.size() <= hay.size(); ++start) {
    bool same = true;
    for (size_t k = 0; k < pin.size() && same; ++k) same = hay[start + k].c == pin[k].c;
    // The range runs from the first byte of the first matching character to the end of the last.
    // Searching "AB" for a full-width "ａｂ" gives 0 to 2, while the reverse gives 0 to 6, as each
    // full-width letter takes three bytes.
    if (same) return std::make_pair(hay[start].begin, hay[start + pin.size() - 1].end);
  }
  return std::nullopt;
}

// The integer value of a text as the phone's string reading gives it: leading spaces, an optional sign and
// the digits that follow, clamped to the 32-bit range; 0 when there are none.
int32_t intValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  // Either sign is consumed, but only a minus sets the flag.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stops before a long run of digits can overflow the 64-bit value; what is left would be
    // clamped anyway. The extra 1 lets 2147483648 through, which with a minus sign is exactly
    // INT32_MIN.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  value = negative ? -value : value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- ChannelLogoRequests

bool ChannelLogoRequests::mayRequest(const std::string& url) {
  // The first question about an address creates its count at 0. Refused requests are not counted,
  // so the count stops at the limit.
  int& n = counts_[url];
  if (n >= kMaxRequestsPerLogo) return false;
  ++n;
  return true;
}

// Looks the address up without creating an entry, so asking leaves the counts as they are.
int ChannelLogoRequests::requestsOf(const std::string& url) const {
  auto it = counts_.find(url);
  return it == counts_.end() ? 0 : it->second;
}

// ---- ChannelHistoryCell

void ChannelHistoryCell::setKeyword(const std::string& keyword) {
  if (asidLabel) asidLabel->setText(keyword);
  // The icon tells in advance what a tap will do, because didSelectRowAtIndexPath() applies the
  // same number test to choose between joining and searching.
  iconName_ = ChannelSearchViewController::isChannelNumber(keyword) ? kNumberImage : kNameImage;
  if (icon) icon->setImage(platform::imageNamed(iconName_));
}

// ---- ChannelSearchCell

ChannelSearchCell::ChannelSearchCell() : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {
  // Logos arrive later than the row is filled, and by then the cell may have been reused for
  // another channel. The observer therefore compares the address with that of the channel shown
  // now and ignores the rest. It captures the bare pointer, which is why the destructor has to
  // remove it.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kChannelLogoDownloadedNotification, [this](const platform::Notification& n) {
        if (!myChannelInfo_ || !myChannelInfo_->url()) return;
        if (n.userInfo[kChannelLogoDownloadedUrlKey].asString() != *myChannelInfo_->url()) return;
        showLocalLogo();
      });
}

ChannelSearchCell::~ChannelSearchCell() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void ChannelSearchCell::setChannelInfo(const std::shared_ptr<ChannelSearchInfo>& info) {
  myChannelInfo_ = info;
  refreshView();
}

// Needs a channel with an address, which both callers check. It returns false when the name is
// refused, the file is missing or the file is not a readable image, and then leaves the icon and
// logoPath_ untouched.
bool ChannelSearchCell::showLocalLogo() {
  const std::string& url = *myChannelInfo_->url();
  // The one name check of downloaded files: an address naming anything outside the logo folder gives no path.
  const std::string path = FileUtils::getLocalFileName(kChannelLogoDirectoryKind, url);
  if (path.empty() || !FileUtils::isFileExists(path)) return false;
  auto image = platform::Image::imageWithContentsOfFile(path);
  if (!image) return false;
  if (channelIcon) channelIcon->setImage(image);
  logoPath_ = path;
  return true;
}

void ChannelSearchCell::refreshView() {
  if (!myChannelInfo_) return;
  const auto& c = *myChannelInfo_;
  // An asid of 0 means there is none, and the sid stands in: asid 0 with sid 34 shows "34".
  if (asidLabel) asidLabel->setText(std::to_string(c.asid() != 0 ? c.asid() : c.sid()));
  if (descriptionLabel) descriptionLabel->setText(c.name().value_or(""));
  if (onlineCountLabel) onlineCountLabel->setHidden(true);
  if (onlineCountImg) onlineCountImg->setHidden(true);

  logoPath_.clear();
  // The default logo is set before the local file is tried, so a reused cell does not keep the
  // picture of its former channel while a download is under way.
  if (channelIcon) channelIcon->setImage(platform::imageNamed(kChannelDefaultLogoImage));
  if (c.url() && !c.url()->empty() && !showLocalLogo()) {
    // A name the logo folder refuses has nowhere to be written: it is not fetched at all.
    const bool writable = !FileUtils::getLocalFileName(kChannelLogoDirectoryKind, *c.url()).empty();
    // The counter is asked last because asking uses up one request; an address that cannot be
    // stored does not spend any. Without a counter the number of requests is not limited here.
    if (writable && (!logoRequests_ || logoRequests_->mayRequest(*c.url())))
      ChannelModel::sharedObject().downloadChannelLogo(*c.url());
  }

  const bool current = ChannelModel::sharedObject().topSid() == c.sid();
  if (listeningIcon) listeningIcon->setHidden(!current);
  if (descriptionLabel && channelIcon) {
    Rect name = descriptionLabel->frame();
    const Rect icon = listeningIcon ? listeningIcon->frame() : Rect();
    // The current channel shows the listening icon in front of its name. The name moves right by
    // the icon and the gap and loses the same width, so its right edge stays where it was. The
    // other branch restores both values, as the cell may have shown the current channel before.
    if (current) {
      name.origin.x = icon.origin.x + icon.size.width + kIconGap;
      name.size.width = kNameWidth - (icon.size.width + kIconGap);
    } else {
      name.origin.x = icon.origin.x;
      name.size.width = kNameWidth;
    }
    descriptionLabel->setFrame(name);
  }
  const Color number = current ? channelRowOrange() : channelRowBlue();
  if (asidLabel) asidLabel->setTextColor(number);
  if (onlineCountLabel) onlineCountLabel->setTextColor(number);
  if (descriptionLabel) descriptionLabel->setTextColor(current ? channelRowOrange() : channelRowGrey());
}

// Lays a second label with the matched characters in red over the name. It reads the name's text,
// font and frame, so it must run after refreshView(), which may move the name.
void ChannelSearchCell::highlightKeywords(const std::optional<std::string>& keyword) {
  if (!keyword || keyword->empty() || !keywordsLabel || !descriptionLabel) return;
  keywordsLabel->setHidden(true);
  const std::string name = descriptionLabel->text();
  const auto match = findInsensitive(name, *keyword);
  if (!match) return;
  const std::string prefix = name.substr(0, match->first);
  // The piece is cut from the name and not from the keyword, so the overlay keeps the name's own
  // case and width: searching "kivo" in "KIVO hall" overlays "KIVO".
  const std::string matched = name.substr(match->first, match->second - match->first);
  const platform::Font nameFont = descriptionLabel->font();
  const Rect nameFrame = descriptionLabel->frame();
  const float prefixWidth = safeSizeWithFont(prefix, nameFont).width;
  keywordsLabel->setText(matched);
  float available = std::trunc(nameFrame.size.width - prefixWidth);
  // At full width the room for an ellipsis is held back as well, so the overlay does not cover the
  // dots of a shortened name. With a name 200 wide, a prefix of 150 and dots of 12, the overlay
  // may take at most 38.
  if (nameFrame.size.width >= kNameWidth) available = std::trunc(available - safeSizeWithFont(std::string("..."), nameFont).width);
  // The match begins beyond the visible part of the name, so the overlay stays hidden.
  if (available < 0) return;
  const float matchedWidth = safeSizeWithFont(matched, keywordsLabel->font()).width;
  keywordsLabel->setFrame(Rect(nameFrame.origin.x + prefixWidth, nameFrame.origin.y, std::min(matchedWidth, available),
                               nameFrame.size.height));
  keywordsLabel->setTextColor(Color::rgba(217 / 255.f, 0, 0));
  keywordsLabel->setBackgroundColor(Color::clear());
  keywordsLabel->setHidden(false);
}

// ---- ChannelSearchViewController

ChannelSearchViewController::ChannelSearchViewController()
    : ChannelSearchViewController(AppModel::sharedObject().liveModel()) {}

ChannelSearchViewController::ChannelSearchViewController(std::shared_ptr<LiveModel> liveModel)
    : ViewController("ChannelSearchViewController"), liveModel_(std::move(liveModel)) {
  // Results are observed from construction on, whereas the join and quit observers wait for
  // viewDidLoad(). The callbacks hold the bare pointer, and the destructor removes all of them
  // with one call.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kChannelSearchResultsNotification, [this](const platform::Notification& n) { handleSearchChannelResult(n); });
}

ChannelSearchViewController::~ChannelSearchViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The pending time-out also refers to this object, so it is cancelled here; the delegates below
  // are cleared for the same reason, as the views may outlive the controller.
  cancelSearchTimeout();
  if (contentTableView) {
    contentTableView->setDelegate(nullptr);
    contentTableView->setDataSource(nullptr);
  }
  if (searchTextField) searchTextField->setDelegate(nullptr);
  if (fetchMoreFooterView_) fetchMoreFooterView_->setDelegate(nullptr);
}

void ChannelSearchViewController::loadView() {
  // The layouts must be registered before the base class loads the view, and the table's cells are
  // loaded by name from layouts too.
  registerDirectoryLayouts();
  ViewController::loadView();
}

void ChannelSearchViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(kTitle);
  if (contentTableView) {
    contentTableView->separatorColor = Color::clear();
    contentTableView->setDataSource(this);
    contentTableView->setDelegate(this);
    const Rect t = contentTableView->frame();
    // The footer starts just below the visible table. showFooterView() moves it to the end of the
    // content once there are rows to follow.
    fetchMoreFooterView_ = std::make_shared<TavoRefreshTableHeaderView>(Rect(0, t.maxY(), t.size.width, kFooterHeight));
    fetchMoreFooterView_->setDelegate(this);
    fetchMoreFooterView_->setMRefeshWhenBottomBuncing(true);
    fetchMoreFooterView_->setMTextReleaseToUpdate(kFooterReleaseText);
    fetchMoreFooterView_->setMTextFetchingUpdate(kFooterLoadingText);
    fetchMoreFooterView_->setMTextPullDownToUpdate(kFooterPullText);
    fetchMoreFooterView_->setBackgroundColor(tiledBackground());
    contentTableView->addSubview(fetchMoreFooterView_);
    fetchMoreFooterView_->setState(TavoPullRefreshNormal);
  }
  refreshSearchView();
  if (searchTextField) {
    searchTextField->keyboardType = platform::KeyboardType::NumbersAndPunctuation;
    searchTextField->setDelegate(this);
    searchTextField->addTarget(this, platform::Selector("onSearchTextEditingChanged", [this] { onSearchTextEditingChanged(); }),
                               platform::ControlEventEditingChanged);
    // The field can refuse the focus while the view is not yet in a window. The refusal is
    // remembered, and viewDidAppear() tries again.
    keyboardPending_ = !searchTextField->becomeFirstResponder();
  }
  myChannelViewController_ = std::make_shared<ChannelCategoryController>();
  if (myChannelView) {
    // The order follows the containment rules: the child is added, its view is put in place, and
    // then it is told that the move is complete.
    addChildViewController(myChannelViewController_);
    auto pane = myChannelViewController_->view();
    pane->setFrame(myChannelView->bounds());
    pane->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    myChannelView->addSubview(pane);
    myChannelViewController_->didMoveToParentViewController(this);
    // The pane starts hidden to match the button states set below. onSwitchToMine() does nothing
    // when the pane is already visible, so this also lets viewWillAppear() restore the stored tab.
    myChannelView->setHidden(true);
  }
  if (searchChannelButton) searchChannelButton->setSelected(true);
  if (myChannelButton) myChannelButton->setSelected(false);
  if (mainPane) mainPane->setBackgroundColor(tiledBackground());

  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelJoinSuccessedNotification, [this](const platform::Notification&) { onChannelJoined(); });
  center.addObserver(this, kChannelQuitNotification, [this](const platform::Notification&) { onChannelQuited(); });
}

void ChannelSearchViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (myChannelViewController_) myChannelViewController_->refreshViewByLocalData();
  // Restores the tab stored by the last switch. Both switch methods return at once when their tab
  // is already showing, so coming back to the page does not animate again.
  if (platform::UserDefaults::standard().integerForKey(kChannelSearchTabIndexKey) != 0) {
    onSwitchToMine();
  } else {
    onSwitchToSearch();
  }
  inputKeyword_.clear();
  // The keywords are read asynchronously and the page may be gone when they arrive, so the block
  // holds a weak reference and does nothing in that case.
  std::weak_ptr<platform::ViewController> weak = sharedController();
  ChannelCategoryModel::sharedObject().readSearchChannelKeywordsWithBlock(
      [weak](std::vector<std::string>) {
        if (auto self = std::static_pointer_cast<ChannelSearchViewController>(weak.lock())) self->refreshSearchView();
      },
      platform::DispatchQueue::main());
  if (contentTableView && !channelArray_.empty()) {
    // The current channel may have changed while the page was away, so the visible results are
    // redrawn. The highlight comes second because it is placed by the name's new frame.
    for (const auto& cell : contentTableView->visibleCells()) {
      if (auto* result = dynamic_cast<ChannelSearchCell*>(cell.get())) {
        result->refreshView();
        result->highlightKeywords(searchingKeyword_);
      }
    }
  }
}

void ChannelSearchViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // The focus is retried only while the search tab is showing; otherwise the keyboard would rise
  // over the user's own channels.
  if (keyboardPending_ && searchTextField && myChannelView && myChannelView->isHidden())
    searchTextField->becomeFirstResponder();
  keyboardPending_ = false;
}

// ---- Tabs and input

void ChannelSearchViewController::onSearchTextEditingChanged() {
  if (searchTextField) inputKeyword_ = searchTextField->text();
  refreshSearchView();
}

void ChannelSearchViewController::onSwitchToSearch() {
  // A hidden pane means the search tab is already showing, so neither the setting nor the keyboard
  // is touched.
  if (!myChannelView || myChannelView->isHidden()) return;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setInteger(kChannelSearchTabIndexKey, 0);
  defaults.synchronize();
  myChannelView->setHidden(true);
  if (searchTextField) searchTextField->becomeFirstResponder();
  refreshSearchView();
  if (tabIndicatorArrow) {
    // The animation block keeps its own reference to the arrow, so it does not depend on this
    // controller still being alive.
    auto arrow = tabIndicatorArrow;
    platform::Animations::animateWithDuration(kTabAnimationDuration, [arrow] {
      Rect f = arrow->frame();
      f.origin.x = kSearchTabArrowX;
      arrow->setFrame(f);
    });
  }
  if (searchChannelButton) searchChannelButton->setSelected(true);
  if (myChannelButton) myChannelButton->setSelected(false);
}

void ChannelSearchViewController::onSwitchToMine() {
  if (!myChannelView || !myChannelView->isHidden()) return;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setInteger(kChannelSearchTabIndexKey, 1);
  defaults.synchronize();
  closeKeyboard();
  myChannelView->setHidden(false);
  if (tabIndicatorArrow) {
    auto arrow = tabIndicatorArrow;
    platform::Animations::animateWithDuration(kTabAnimationDuration, [arrow] {
      Rect f = arrow->frame();
      f.origin.x = kMineTabArrowX;
      arrow->setFrame(f);
    });
  }
  if (myChannelButton) myChannelButton->setSelected(true);
  if (searchChannelButton) searchChannelButton->setSelected(false);
  if (myChannelViewController_) myChannelViewController_->refreshViewByLocalData();
}

void ChannelSearchViewController::onLeftButtonPressed() {
  closeKeyboard();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(this, true);
}

void ChannelSearchViewController::closeKeyboard() {
  if (searchTextField && searchTextField->isFirstResponder()) searchTextField->resignFirstResponder();
}

bool ChannelSearchViewController::isChannelNumber(const std::string& keyword) {
  // Reading the text as a number and printing it again must give the same text. "123" passes;
  // "012" comes back as "12", "12a" as "12", and "2147483648" is clamped to "2147483647", so these
  // three are treated as names.
  return !keyword.empty() && std::to_string(intValue(keyword)) == keyword;
}

// ---- What the table shows

void ChannelSearchViewController::filterKeywordsByInput(const std::string& input) {
  // Filtering starts from the full cached list each time, so deleting a typed character brings
  // keywords back. With nothing cached the list is empty.
  const auto& cached = ChannelCategoryModel::sharedObject().getChannelSearchKeywords();
  keywordsArray_ = cached.value_or(std::vector<std::string>{});
  if (input.empty()) return;
  // Goes from the last entry to the first, so that erasing one does not shift those still to be
  // checked.
  for (size_t i = keywordsArray_.size(); i-- > 0;)
    if (!findInsensitive(keywordsArray_[i], input)) keywordsArray_.erase(keywordsArray_.begin() + static_cast<long>(i));
}

// Brings the table, the header and the footer in line with the current state; it is called after
// each change to the input, the keywords or the results. The footer is hidden here and comes back
// when the last result row is displayed.
void ChannelSearchViewController::refreshSearchView() {
  filterKeywordsByInput(inputKeyword_);
  if (contentTableView) contentTableView->reloadData();
  if (!channelArray_.empty()) {
    if (contentLabel) {
      char text[96];
      std::snprintf(text, sizeof text, kResultCountFormat, searchedTotalCount_);
      contentLabel->setText(text);
    }
    setHeaderShown(true);
  } else {
    setHeaderShown(false);
  }
  if (fetchMoreFooterView_) fetchMoreFooterView_->setHidden(true);
}

void ChannelSearchViewController::setHeaderShown(bool shown) {
  // Hiding an already hidden header is skipped, which spares an animation on every typed
  // character. Showing it again is let through and sets the same frame.
  if (!shown && !headerShown_) return;
  headerShown_ = shown;
  if (tableHeaderView) tableHeaderView->setHidden(!shown);
  if (!contentTableView || !mainPane) return;
  const float header = shown && tableHeaderView ? tableHeaderView->frame().size.height : 0;
  auto table = contentTableView;
  const float paneHeight = mainPane->frame().size.height;
  platform::Animations::animateWithDuration(kHeaderAnimationDuration, 0, platform::AnimationOptionCurveEaseInOut,
                                            [table, header, paneHeight] {
                                              Rect f = table->frame();
                                              // The top and the height add up to the height of the
                                              // pane, so the table's lower edge stays at the
                                              // bottom whether the header shows or not.
                                              f.origin.y = header + kSearchBarHeight;
                                              f.size.height = paneHeight - kSearchBarHeight - header;
                                              table->setFrame(f);
                                            },
                                            nullptr);
}

int ChannelSearchViewController::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(channelArray_.empty() ? keywordsArray_.size() : channelArray_.size());
}

float ChannelSearchViewController::heightForRowAtIndexPath(platform::TableView&, const IndexPath&) {
  return channelArray_.empty() ? kKeywordRowHeight : kResultRowHeight;
}

std::shared_ptr<platform::TableViewCell> ChannelSearchViewController::cellForRowAtIndexPath(platform::TableView& table,
                                                                                           const IndexPath& indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  if (!channelArray_.empty()) {
    auto cell = std::dynamic_pointer_cast<ChannelSearchCell>(table.dequeueReusableCellWithIdentifier(ChannelSearchCell::kIdentifier));
    if (!cell)
      cell = platform::Layouts::first<ChannelSearchCell>(platform::Layouts::loadNibNamed(ChannelSearchCell::kIdentifier, nullptr));
    // A plain cell stands in when the layout gives none, as the table needs a cell for every row.
    if (!cell) return std::make_shared<platform::TableViewCell>();
    // The counter must be in place before setChannelInfo(), which may start a logo download at
    // once. Every result cell gets the controller's own counter, so the limit for an address holds
    // across rows and reuse.
    cell->setLogoRequests(logoRequests_);
    if (row < channelArray_.size()) {
      cell->setChannelInfo(channelArray_[row]);
      cell->highlightKeywords(searchingKeyword_);
    }
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<ChannelHistoryCell>(table.dequeueReusableCellWithIdentifier(ChannelHistoryCell::kIdentifier));
  if (!cell) cell = platform::Layouts::last<ChannelHistoryCell>(platform::Layouts::loadNibNamed(ChannelHistoryCell::kIdentifier, nullptr));
  if (!cell) return std::make_shared<platform::TableViewCell>();
  if (row < keywordsArray_.size()) cell->setKeyword(keywordsArray_[row]);
  return cell;
}

void ChannelSearchViewController::willDisplayCell(platform::TableView&, platform::TableViewCell&, const IndexPath& indexPath) {
  // Displaying the last result row is the sign that the user has reached the end of what is
  // loaded.
  if (!channelArray_.empty() && static_cast<size_t>(indexPath.row) + 1 == channelArray_.size()) showFooterView();
}

void ChannelSearchViewController::showFooterView() {
  if (!fetchMoreFooterView_ || !contentTableView) return;
  // Fewer results than one page means that the first page was also the last.
  if (channelArray_.size() < static_cast<size_t>(kPageLength)) return;
  // With 45 of 45 results held there is nothing left to ask for. A total of 0 is taken as unknown
  // and does not stop the footer.
  if (searchedTotalCount_ > 0 && channelArray_.size() >= static_cast<size_t>(searchedTotalCount_)) return;
  fetchMoreFooterView_->setFrame(
      Rect(0, contentTableView->contentSize().height, contentTableView->frame().size.width, kFooterHeight));
  fetchMoreFooterView_->setHidden(false);
}

void ChannelSearchViewController::hideFooterView() {
  if (!fetchMoreFooterView_) return;
  if (contentTableView) fetchMoreFooterView_->tavoRefreshScrollViewDataSourceDidFinishedLoading(*contentTableView);
  fetchMoreFooterView_->setHidden(true);
}

void ChannelSearchViewController::endFooterLoading() {
  if (fetchMoreFooterView_ && contentTableView)
    fetchMoreFooterView_->tavoRefreshScrollViewDataSourceDidFinishedLoading(*contentTableView);
}

bool ChannelSearchViewController::footerTakesScrolling(const platform::ScrollView& scrollView) const {
  // The footer sees scrolling only while it is visible and the end of the content is in view. With
  // 400 visible and content of 1000 that starts at an offset of 600; content shorter than the view
  // counts as 400, so it already applies at 0.
  if (!fetchMoreFooterView_ || fetchMoreFooterView_->isHidden()) return false;
  const float visible = scrollView.frame().size.height;
  return visible + scrollView.contentOffset().y >= std::max(scrollView.contentSize().height, visible);
}

void ChannelSearchViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  if (footerTakesScrolling(scrollView)) fetchMoreFooterView_->tavoRefreshScrollViewDidScroll(scrollView);
}

void ChannelSearchViewController::scrollViewWillBeginDragging(platform::ScrollView&) { closeKeyboard(); }

void ChannelSearchViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool) {
  if (footerTakesScrolling(scrollView)) fetchMoreFooterView_->tavoRefreshScrollViewDidEndDragging(scrollView);
}

// ---- Searching

bool ChannelSearchViewController::textFieldShouldReturn(platform::TextField& field) {
  // While a search or a further page is under way, Return does nothing, so a second query cannot
  // mix its results with the first.
  if (isSearching_) return false;
  auto* navigator = ShellNavigator::current();
  if (!navigator || !navigator->isOnline(true)) return false;
  if (isChannelNumber(inputKeyword_)) {
    // A typed number is remembered before joining, since no search result will follow to do it. A
    // name is stored only once its search has found something.
    ChannelCategoryModel::sharedObject().insertChannelSearchKeyword(inputKeyword_);
    // The source is recorded before the join it describes.
    StatisticModel::sharedObject().setChannelStatForJoinSource(kTypedNumberJoinSource);
    joinChannel(intValue(inputKeyword_));
  } else {
    searchChannels(field.text());
  }
  return true;
}

void ChannelSearchViewController::searchChannels(const std::string& keyword) {
  if (keyword.empty()) return;
  // Repeating the keyword whose results are on display changes nothing. After a search that failed
  // or found nothing the list is empty, so the same keyword is sent again.
  if (searchingKeyword_ && !searchingKeyword_->empty() && *searchingKeyword_ == keyword && !channelArray_.empty()) return;
  closeKeyboard();
  isSearching_ = true;
  fetchingMore_ = false;
  searchedTotalCount_ = 0;
  // The old results go before the refresh below, which makes the table fall back to the keywords
  // while the search runs.
  channelArray_.clear();
  searchingKeyword_ = keyword;
  refreshSearchView();
  showProgress();
  // The time-out is set before the query goes out. An answer cancels it, so scheduling it
  // afterwards could leave it running behind a search that has already ended.
  scheduleSearchTimeout();
  sendSearch(keyword, 0);
}

void ChannelSearchViewController::sendSearch(const std::string& keyword, int index) {
  // The index is the number of results already held: 0 for a new search, and 20 when 20 rows are
  // loaded and the next page is wanted.
  ChannelModel::sharedObject().queryChannelInfoByName(keyword, index, kPageLength);
  if (liveModel_) liveModel_->requestSearchLive(keyword);
}

void ChannelSearchViewController::tavoRefreshTableHeaderDidTriggerRefresh(TavoRefreshTableHeaderView&) {
  if (!searchingKeyword_ || searchingKeyword_->empty()) return;
  isSearching_ = true;
  fetchingMore_ = true;
  // A page that never comes must not hold the search for good: the same time-out as a new search, without
  // the progress indicator.
  scheduleSearchTimeout();
  sendSearch(*searchingKeyword_, static_cast<int>(channelArray_.size()));
}

void ChannelSearchViewController::showProgress() {
  // Takes down an earlier indicator first, because only the latest one is remembered and an older
  // one could no longer be hidden.
  hideProgress();
  if (!isViewLoaded()) return;
  waitingViewController_ = platform::ProgressHud::showHudAddedTo(view().get(), true);
  waitingViewController_->dimBackground = true;
  waitingViewController_->setLabelText(kSearchingText);
}

void ChannelSearchViewController::hideProgress() {
  if (!waitingViewController_) return;
  waitingViewController_->hide(true);
  waitingViewController_.reset();
}

void ChannelSearchViewController::scheduleSearchTimeout() {
  // Cancelling first leaves a single pending time-out, counted from the latest request.
  cancelSearchTimeout();
  platform::RunLoop::main().performAfter(this, platform::Selector(kTimeoutSelector, [this] { onSearchTimeout(); }),
                                         kSearchTimeout);
}

void ChannelSearchViewController::cancelSearchTimeout() {
  platform::RunLoop::main().cancelPerforms(this, kTimeoutSelector);
  platform::RunLoop::main().cancelPerforms(this);
}

void ChannelSearchViewController::onSearchTimeout() {
  MessageBox::show(kTimeoutText);
  // Clearing the flag lets the user search again and also makes handleSearchChannelResult() ignore
  // an answer that comes after the time-out.
  isSearching_ = false;
  if (fetchingMore_) {
    // A further page: the results held stay, and so do the keyword and the footer, so that pulling again
    // asks once more.
    fetchingMore_ = false;
    endFooterLoading();
    return;
  }
  hideProgress();
  // A new search that timed out has no results, so its keyword is dropped along with it.
  searchingKeyword_.reset();
}

void ChannelSearchViewController::handleSearchChannelResult(const platform::Notification& notification) {
  cancelSearchTimeout();
  if (!isSearching_) return;
  const auto& info = notification.userInfo;
  const int64_t result = info[kChannelSearchResultsResult].asInt();
  const int64_t total = info[kChannelSearchResultsTotalCount].asInt();
  std::vector<std::shared_ptr<ChannelSearchInfo>> entries;
  // Entries of another type are skipped, so the list holds no null pointers and the rows can use
  // it without checking.
  for (const auto& v : info[kChannelSearchResultsInfos].asArray())
    if (auto entry = std::dynamic_pointer_cast<ChannelSearchInfo>(v.asObject())) entries.push_back(entry);
  hideProgress();
  isSearching_ = false;
  // The flag is copied before it is cleared, because the end of this method still needs to know
  // which kind of request was answered.
  const bool furtherPage = fetchingMore_;
  fetchingMore_ = false;
  if (result != 0) {
    MessageBox::show(kFailedText);
  } else if (!entries.empty()) {
    // The list is still empty only for the first page, so a keyword is remembered once per search
    // and not again for each further page. This has to come before the insertion below.
    if (channelArray_.empty() && searchingKeyword_)
      ChannelCategoryModel::sharedObject().insertChannelSearchKeyword(*searchingKeyword_);
    channelArray_.insert(channelArray_.end(), entries.begin(), entries.end());
    // The total arrives as 64 bits and is held as an int; a negative one becomes 0, which
    // showFooterView() reads as unknown.
    searchedTotalCount_ = static_cast<int>(std::clamp<int64_t>(total, 0, INT32_MAX));
    refreshSearchView();
    // Ends the footer's loading and hides it after the new rows are in; it returns when the new
    // last row is displayed, if more results remain.
    hideFooterView();
    return;
  } else {
    MessageBox::show(kNoMatchText);
  }
  // A further page that failed or found nothing ends the footer's loading too.
  if (furtherPage) endFooterLoading();
}

void ChannelSearchViewController::joinChannel(int32_t sid) {
  if (auto* navigator = ShellNavigator::current()) navigator->joinChannel(sid);
  closeKeyboard();
}

// ---- Taps and deletion

void ChannelSearchViewController::didSelectRowAtIndexPath(platform::TableView& table, const IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  const auto row = static_cast<size_t>(indexPath.row);
  if (!channelArray_.empty()) {
    // A tap may refer to a row that the list no longer has, so the index is checked before use.
    if (row >= channelArray_.size()) return;
    StatisticModel::sharedObject().setChannelStatForJoinSource(kResultJoinSource);
    joinChannel(static_cast<int32_t>(channelArray_[row]->sid()));
    return;
  }
  if (row >= keywordsArray_.size()) return;
  // A copy is needed: searchChannels() refreshes the page, which rebuilds keywordsArray_ and would
  // invalidate a reference into it.
  const std::string keyword = keywordsArray_[row];
  inputKeyword_ = keyword;
  if (isChannelNumber(keyword)) {
    StatisticModel::sharedObject().setChannelStatForJoinSource(kKeywordNumberJoinSource);
    joinChannel(intValue(keyword));
  } else {
    searchChannels(keyword);
  }
}

bool ChannelSearchViewController::canEditRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
  // Only remembered keywords can be deleted, not search results. The range check here is also what
  // commitEditingStyle() relies on when it indexes the array.
  return channelArray_.empty() && static_cast<size_t>(indexPath.row) < keywordsArray_.size();
}

platform::TableViewCellEditingStyle ChannelSearchViewController::editingStyleForRowAtIndexPath(platform::TableView& table,
                                                                                               const IndexPath& indexPath) {
  return canEditRowAtIndexPath(table, indexPath) ? platform::TableViewCellEditingStyle::Delete
                                                 : platform::TableViewCellEditingStyle::None;
}

std::string ChannelSearchViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(platform::TableView&,
                                                                                           const IndexPath&) {
  return kDeleteTitle;
}

void ChannelSearchViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                                                     const IndexPath& indexPath) {
  if (style != platform::TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(table, indexPath)) return;
  ChannelCategoryModel::sharedObject().deleteChannelSearchKeyword(keywordsArray_[indexPath.row]);
  // The refresh reads the keywords from the model again, so the row disappears without the array
  // being edited here.
  refreshSearchView();
}

// ---- The listening bar

void ChannelSearchViewController::onChannelJoined() {
  // The bar is created at the first join and kept, so later joins show the same one again.
  if (!channelListeningBarController_) channelListeningBarController_ = std::make_shared<ChannelListeningBarController>();
  navigationItem().rightBarButtonItem =
      Kivo2NavigationBarButtonItem::barButtonItemWithView(channelListeningBarController_->view());
  tellNavigationItemChanged();
}

void ChannelSearchViewController::onChannelQuited() {
  // An open info pane is collapsed before the bar's button is removed. The controller itself stays
  // for the next join.
  if (channelListeningBarController_) channelListeningBarController_->collapseChannelInfoPane();
  navigationItem().rightBarButtonItem.reset();
  tellNavigationItemChanged();
}

void ChannelSearchViewController::tellNavigationItemChanged() {
  // Changing the item alone does not reach the navigation bar; the delegate has to be told, and
  // there may be none.
  if (auto* delegate = navigationItemDelegate()) delegate->viewControllerDidUpdatedNavigationItem(*this);
}
