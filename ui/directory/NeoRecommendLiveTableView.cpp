/*
 * Shows the programmes of one category as a timeline: picture rows first, then one row per start
 * time holding the programmes of that slot. A loaded or cached list goes through
 * arrangeProgrammes, which fills the picture array, the slot map and the sorted keys together; the
 * table callbacks then turn a row number into one or the other. A slot row draws its names and
 * repeat texts itself, while a ProgrammeItem per programme supplies the subscribe controls. Each
 * item observes its programme, so a change of the subscription reaches the controls without a
 * reload. A login or a failed request lays the rows out again.
 */
#include "ui/directory/NeoRecommendLiveTableView.h"

#include <algorithm>
#include <array>

#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layouts.h"
#include "service/types/account/AuthNotifications.h"
#include "service/statistics/StatisticModel.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

using platform::Color;
using platform::Font;
using platform::Notification;
using platform::Rect;
using platform::Value;

namespace {

// The categories for which cachedDataWithCategoryId can return the model's stored programmes;
// other ids have no cached list here.
constexpr int64_t kSoundOfMusicCategory = 8001;
constexpr int64_t kSoundNovelCategory = 9001;
constexpr int64_t kHotDanceCategory = 10001;

// Keeps empty parts and returns at least one: "1,2" gives "1" and "2", "1," gives "1" and an empty
// part, and an empty text gives one empty part. Callers can therefore read the first part
// unchecked.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A day number of a repeat text: an optional sign and digits with blanks around, as an integer reads it.
std::optional<int> dayNumber(const std::string& part) {
  size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) ++i;
  // The sign is read so that "-1" becomes -1 and is refused by the caller's range check, not
  // mistaken for day 1.
  bool negative = false;
  if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
  long value = 0;
  size_t digits = 0;
  // Nine digits at most, so the largest value, 999999999, fits an int. Reading stops at the first
  // other character: "3x" gives 3 and "x" gives no number.
  while (i < part.size() && part[i] >= '0' && part[i] <= '9' && digits < 9) {
    value = value * 10 + (part[i++] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}

// A missing count shows as "0".
std::string formatted(std::optional<int64_t> value) { return std::to_string(static_cast<int32_t>(value.value_or(0))); }

std::shared_ptr<platform::Label> clearLabel(float fontSize) {
  auto label = std::make_shared<platform::Label>();
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clear());
  label->setFont(Font::systemFontOfSize(fontSize));
  return label;
}

}  // namespace

// Turns a comma-separated list of days, 0 for Sunday to 6 for Saturday, into a readable text.
// "1,3,5" gives 每周一、三、五, and all seven days in whatever order give 每天. Duplicates count once, and
// parts that are not a number from 0 to 6 are skipped. A missing or empty list leaves the bare 每周.
std::string programmeRepeatText(const std::optional<std::string>& cycleDate) {
  static constexpr const char* kEveryDay = "每天";
  const std::string text = cycleDate.value_or("");
  if (text == "1,2,3,4,5,6,0") return kEveryDay;
  std::array<bool, 7> marked{};
  for (const auto& part : splitAt(text, ',')) {
    const auto day = dayNumber(part);
    if (day && *day >= 0 && *day <= 6) marked[*day] = true;
  }
  // Catches full weeks written in another order, such as "0,1,2,3,4,5,6", which the direct
  // comparison above does not match.
  if (std::all_of(marked.begin(), marked.end(), [](bool m) { return m; })) return kEveryDay;
  static constexpr std::array<const char*, 7> kNames = {"日", "一", "二", "三", "四", "五", "六"};
  std::string out = "每周";
  bool first = true;
  // The week is read out from Monday, with Sunday last although its index is 0: "0,6" gives 每周六、日.
  for (int day : {1, 2, 3, 4, 5, 6, 0}) {
    if (!marked[day]) continue;
    if (!first) out += "、";
    out += kNames[day];
    first = false;
  }
  return out;
}

// Cuts the seconds: "20:30:00" gives "20:30". A text without a colon comes back unchanged.
std::string programmeSlotTimeText(const std::string& fromTime) {
  const auto parts = splitAt(fromTime, ':');
  if (parts.size() < 2) return fromTime;
  return parts[0] + ":" + parts[1];
}

// ---------------------------------------------------------------------------------------------------------
// Picture row.

void NeoRecommendFocalizeProgrammeCell::setProgramme(const std::shared_ptr<NeoRecommendProgramInfo>& programme) {
  programme_ = programme;
  if (programmeNameLabel) programmeNameLabel->setText(programme ? programme->name().value_or("") : "");
  // No default picture; off Wi-Fi only a picture already in the cache shows.
  if (programmePostImageView) programmePostImageView->setImageUrl(programme ? programme->thumb() : std::nullopt, "", true);
}

// Hands over the whole cell, from which the delegate reads the programme. Without a delegate the
// tap does nothing.
void NeoRecommendFocalizeProgrammeCell::onItemClicked() {
  if (delegate_) delegate_->neoRecommendFocalizeProgrammeCellDidTouched(*this);
}

// ---------------------------------------------------------------------------------------------------------
// Subscribe controls.

ProgrammeItem::ProgrammeItem()
    : operationButton_(std::make_shared<platform::Button>(platform::ButtonType::Custom)),
      operationTitleLabel_(clearLabel(15)),
      headerImageView_(std::make_shared<platform::ImageView>()),
      subscribeNumberLabel_(clearLabel(13)),
      subscribedLabel_(clearLabel(11)),
      subscribingSpinner_(std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray)) {
  // Starts in the unsubscribed look with a count of 0; layoutInCell replaces both once there is a
  // programme.
  operationTitleLabel_->setText(kSubscribeTitle);
  subscribeNumberLabel_->setText("0");
  subscribedLabel_->setText(kSubscribedText);
  subscribedLabel_->setHidden(true);
  subscribingSpinner_->setHidesWhenStopped(true);
  // The button keeps a callback to this item. It may outlive the item, since the cell can hold it
  // as a subview, so the destructor has to take the target off.
  operationButton_->addTarget(this, platform::Selector("onOperationButton:", [this] { onOperationButton(); }),
                              platform::ControlEventTouchUpInside);
}

ProgrammeItem::~ProgrammeItem() {
  operationButton_->removeTarget(this);
  removeFromCell();
}

// The model keeps the pending state by aid, so it survives reuse of the row. Without a model or a
// programme the answer is false.
bool ProgrammeItem::requesting() const {
  return model_ && programme_ && model_->isSubscribeNeoRecommendProgramRequesting(programme_->aid().value_or(0));
}

// The spinner takes the place of the title, so one of the two is hidden at a time.
void ProgrammeItem::showRequesting(bool requesting) {
  if (requesting) subscribingSpinner_->startAnimating();
  else subscribingSpinner_->stopAnimating();
  operationTitleLabel_->setHidden(requesting);
}

// Binds the item to one programme in one band of the cell; topBase is the band's upper edge. The
// cell's category and model are read here, so they must be set before. A null programme leaves the
// band without controls.
void ProgrammeItem::layoutInCell(NeoRecommendProgrammeCell& cell, float topBase,
                                 const std::shared_ptr<NeoRecommendProgramInfo>& programme) {
  // The old observer has to go before programme_ is replaced, because it is removed through that
  // pointer.
  if (programme_) removeFromCell();
  categoryId_ = cell.categoryId();
  model_ = cell.liveModel();
  programme_ = programme;
  layoutTopBase_ = topBase;
  if (!programme_) return;
  // The observer reports changes only, so the present state and count are applied by hand right
  // after. It captures this and therefore must not outlast the item; removeFromCell ends it.
  observerId_ = programme_->addObserver(
      [this](const std::string& key, NeoRecommendProgramInfo& info) { observedChange(key, info); });
  setProgrammeSubscribeState(static_cast<int>(programme_->sub().value_or(0)));
  subscribeNumberLabel_->setText(formatted(programme_->subNum()));
  const float t = topBase;
  operationButton_->setFrame(Rect(200, t + 14, 110, 48));
  operationTitleLabel_->setFrame(Rect(270, t + 28, 31, 21));
  subscribingSpinner_->setFrame(Rect(275, t + 28, 20, 20));
  // The button is added first, so that the labels, the picture and the spinner lie on top of it.
  for (const auto& control : std::initializer_list<std::shared_ptr<platform::View>>{
           operationButton_, operationTitleLabel_, subscribeNumberLabel_, headerImageView_, subscribedLabel_,
           subscribingSpinner_})
    cell.addSubview(control);
  // Brings the spinner back for a request that was already running when the row was laid out
  // again.
  showRequesting(requesting());
  // Carries out a press remembered by onOperationButton when that programme is laid out again, as
  // happens in the reload after a login.
  if (pendingSubscribeAid_ && programme_->aid() == pendingSubscribeAid_) doSubscribe();
}

// Undoes layoutInCell: stops observing, drops the programme and takes the controls off the cell. A
// second call finds nothing left to do. The remembered press is kept on purpose of layoutInCell,
// which looks at it after this has run.
void ProgrammeItem::removeFromCell() {
  if (programme_) {
    programme_->removeObserver(observerId_);
    observerId_ = 0;
    programme_.reset();
  }
  for (const auto& control : std::initializer_list<std::shared_ptr<platform::View>>{
           operationButton_, operationTitleLabel_, subscribeNumberLabel_, headerImageView_, subscribedLabel_,
           subscribingSpinner_})
    if (control->superview()) control->removeFromSuperview();
}

// Only state 1 counts as subscribed. That look needs two lines of text, so the count moves up from
// t + 27 to t + 20 and shrinks from 13 to 11 points, which makes room for the subscribed label at
// t + 35. layoutTopBase_ must be current, since the frames are set from it.
void ProgrammeItem::setProgrammeSubscribeState(int state) {
  const float t = layoutTopBase_;
  const bool subscribed = state == 1;
  operationButton_->setBackgroundImage(
      platform::imageNamed(subscribed ? "wonderworld_newrecommend_cancelsubscribe_button.png"
                                      : "wonderworld_newrecommend_subscribe_button.png"),
      platform::ControlStateNormal);
  headerImageView_->setImage(platform::imageNamed(subscribed ? "wonderworld_newrecommend_cancelsubscribe_head.png"
                                                             : "wonderworld_newrecommend_subscribe_head.png"));
  operationTitleLabel_->setText(subscribed ? kCancelTitle : kSubscribeTitle);
  subscribeNumberLabel_->setFrame(subscribed ? Rect(224, t + 20, 45, 21) : Rect(225, t + 27, 45, 21));
  headerImageView_->setFrame(subscribed ? Rect(214, t + 26.5f, 7, 9) : Rect(214, t + 33.5f, 7, 9));
  subscribedLabel_->setFrame(Rect(214, t + 35, 40, 20));
  subscribedLabel_->setHidden(!subscribed);
  subscribeNumberLabel_->setFont(Font::systemFontOfSize(subscribed ? 11 : 13));
}

void ProgrammeItem::onOperationButton() {
  if (!programme_) return;
  auto* navigator = ShellNavigator::current();
  // A guest's press sends nothing; the programme's aid is kept so that the subscription can follow
  // later.
  if (!navigator || navigator->isGuest()) {
    pendingSubscribeAid_ = programme_->aid();
    return;
  }
  // 0 stands for no category, for which nothing is counted.
  if (categoryId_ != 0) StatisticModel::sharedObject().joinLiveCategoryChannelForCategory(static_cast<int32_t>(categoryId_));
  if (programme_->sub().value_or(0) == 1) doCancelSubscribe();
  else doSubscribe();
}

void ProgrammeItem::doSubscribe() {
  if (!programme_ || !model_) return;
  // The remembered press is cleared before anything is sent, so a later layout does not subscribe
  // a second time.
  if (pendingSubscribeAid_ && programme_->aid() == pendingSubscribeAid_) pendingSubscribeAid_.reset();
  if (!requesting()) {
    // A remembered press may concern a programme the account already has; then there is nothing to
    // send and no spinner to start.
    if (programme_->sub().value_or(0) == 1) return;
    model_->requsetNeoRecommendSubscribeProgram(static_cast<int>(programme_->aid().value_or(0)),
                                                static_cast<int>(programme_->sid().value_or(0)));
  }
  // Runs also when a request was already pending. The spinner ends when "sub" changes, or when a
  // failed request makes the list lay its rows out again.
  showRequesting(true);
}

// The mirror of doSubscribe: it sends nothing unless the programme is subscribed, and a request in
// flight is not repeated.
void ProgrammeItem::doCancelSubscribe() {
  if (!programme_ || !model_) return;
  if (!requesting()) {
    if (programme_->sub().value_or(0) != 1) return;
    model_->requestNeoRecommendUnSubscribeProgram(static_cast<int>(programme_->aid().value_or(0)),
                                                  static_cast<int>(programme_->sid().value_or(0)));
  }
  showRequesting(true);
}

// A change of "sub" is taken as the answer to the request, so it also ends the spinner. "subNum"
// touches the number alone, and other keys are ignored.
void ProgrammeItem::observedChange(const std::string& key, NeoRecommendProgramInfo& programme) {
  if (key == "sub") {
    setProgrammeSubscribeState(static_cast<int>(programme.sub().value_or(0)));
    showRequesting(false);
  } else if (key == "subNum") {
    subscribeNumberLabel_->setText(formatted(programme.subNum()));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Slot row.

NeoRecommendProgrammeCell::NeoRecommendProgrammeCell()
    : TableViewCell(platform::TableViewCellStyle::Default, kIdentifier) {
  // Room for the usual case only; setProgrammes grows the array beyond five when a slot needs it.
  programmeItemArray_.reserve(5);
}

NeoRecommendProgrammeCell::~NeoRecommendProgrammeCell() {
  // The programmes can outlive the cell, so the items stop observing them here.
  for (const auto& item : programmeItemArray_) item->removeFromCell();
}

std::string NeoRecommendProgrammeCell::time() const {
  // time_ is replaced under the same lock, so the copy returned is a whole one.
  platform::MutexLock hold(mutex_);
  return time_;
}

// Fills the slot row. The model and category must be set before, since the items read them from
// the cell while they are laid out.
void NeoRecommendProgrammeCell::setProgrammes(const std::vector<std::shared_ptr<NeoRecommendProgramInfo>>& programmes,
                                              const std::string& fromTime) {
  // All items are detached first, including those the new list does not need: going from three
  // programmes to one leaves items 1 and 2 without controls, ready for later use.
  for (const auto& item : programmeItemArray_) item->removeFromCell();
  {
    // Covers just the two fields that drawRect reads, so a drawing sees programmes and time of the
    // same call. The layout below runs outside the lock.
    platform::MutexLock hold(mutex_);
    programmes_ = programmes;
    time_ = programmeSlotTimeText(fromTime);
  }
  for (size_t k = 0; k < programmes.size(); ++k) {
    // Items are created when first needed and kept, so item k serves programme k across reuses.
    if (k == programmeItemArray_.size()) programmeItemArray_.push_back(std::make_shared<ProgrammeItem>());
    programmeItemArray_[k]->layoutInCell(*this, ProgrammeItem::kBandHeight * static_cast<float>(k), programmes[k]);
  }
  // Names and repeat texts are drawn, not held in labels, so without this the old ones would stay
  // on screen.
  setNeedsDisplay();
}

// Copies the data under the lock and draws from the copy, so the lock is not held while drawing.
void NeoRecommendProgrammeCell::drawRect(platform::GraphicsContext& context, const Rect& rect) {
  std::vector<std::shared_ptr<NeoRecommendProgramInfo>> programmes;
  std::string time;
  {
    platform::MutexLock hold(mutex_);
    programmes = programmes_;
    time = time_;
  }
  // Made once and shared by the cells; a missing picture gives null.
  static const auto bubble = [] {
    auto image = platform::imageNamed(kBubbleImage);
    return image ? image->stretchableImage(30, 60) : nullptr;
  }();
  const auto timeline = platform::imageNamed(kTimelineImage);
  const float h = rect.height();
  context.drawImage(timeline, Rect(21, 0, 6, shouldTruncateTimeline_ ? kTruncatedTimelineHeight : h));
  // The order of drawing matters: the line first, then a white box that interrupts it, then the
  // time on that box. Drawn earlier, the text would be covered.
  context.setFillColor(Color::whiteColor());
  context.fillRect(Rect(3, 26, 41, 18));
  // The time is coloured with the timeline picture itself, or black when that picture is missing.
  context.setFillColor(timeline ? Color::withPatternImage(timeline) : Color::black());
  context.drawText(time, Rect(3.5f, 25, 41, 14), Font::fontWithName(kTimeFontName, 16),
                   platform::LineBreakMode::Clip, platform::TextAlignment::Center);
  context.drawImage(bubble, Rect(46, 3, 270, h + 2));
  for (size_t k = 0; k < programmes.size(); ++k) {
    const float top = ProgrammeItem::kBandHeight * static_cast<float>(k);
    const auto& p = programmes[k];
    context.setFillColor(Color::black());
    // Text starts at 60 and is 140 wide, so it ends at 200, where the ProgrammeItem button begins.
    // Longer names are cut there.
    context.drawText(p ? p->name().value_or("") : "", Rect(60, 16 + top, 140, 22), Font::boldSystemFontOfSize(16),
                     platform::LineBreakMode::TruncateTail, platform::TextAlignment::Left);
    context.setFillColor(Color::white(0.33f));
    context.drawText(programmeRepeatText(p ? p->cycleDate() : std::nullopt), Rect(60, 40 + top, 140, 20),
                     Font::systemFontOfSize(14), platform::LineBreakMode::TruncateTail, platform::TextAlignment::Left);
  }
  context.setStrokeColor(Color::white(0.85f));
  context.setLineWidth(1);
  // One line between neighbours: three programmes get two. Writing k + 1 < size() avoids size() -
  // 1, which would wrap round for an empty list.
  for (size_t k = 0; k + 1 < programmes.size(); ++k) {
    const float y = 68 + ProgrammeItem::kBandHeight * static_cast<float>(k);
    context.strokeLine(platform::Point{53, y}, platform::Point{313, y});
  }
}

// ---------------------------------------------------------------------------------------------------------
// The list.

NeoRecommendLiveTableView::NeoRecommendLiveTableView(const Rect& frame, std::shared_ptr<LiveModel> model)
    : RecommendChannelTableView(frame), model_(std::move(model)) {}

// The table and the notification centre refer to this list, so both are told to forget it before
// it goes.
NeoRecommendLiveTableView::~NeoRecommendLiveTableView() {
  if (auto* table = tableView()) {
    table->setDelegate(nullptr);
    table->setDataSource(nullptr);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void NeoRecommendLiveTableView::setup() {
  RecommendChannelTableView::setup();
  if (auto* table = tableView()) {
    // Comes after the base setup, so that this list is the one that answers for the table.
    table->setDelegate(this);
    table->setDataSource(this);
    table->separatorColor = Color::clear();
    table->showsVerticalScrollIndicator = false;
    table->showsHorizontalScrollIndicator = false;
  }
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kNeoRecommendInfoByCategoryIdRequestNotification,
                     [this](const Notification& n) { onProgrammeInfoLoaded(n); });
  center.addObserver(this, kLoginSucceededNotification, [this](const Notification& n) { onLoginEvent(n); });
  // A failed subscribe or cancel leaves the programme unchanged; laying the rows out again ends the
  // spinner that would otherwise run until the next reload.
  for (const char* name : {kSubscribeNeoRecommendProgramNotification, kUnsubscribeNeoRecommendProgramNotification})
    center.addObserver(this, name, [this](const Notification& n) {
      // Success needs no reload, because the items observe their programme and redraw themselves.
      if (n.userInfo.has(kLiveRequestError)) reloadRows();
    });
}

void NeoRecommendLiveTableView::reloadRows() {
  if (auto* table = tableView()) table->reloadData();
}

// Gives 0 when there is no category or it has no parent; the items take 0 as nothing to count.
int32_t NeoRecommendLiveTableView::parentCategoryId() const {
  return liveCategory_ ? static_cast<int32_t>(liveCategory_->parentId().value_or(0)) : 0;
}

void NeoRecommendLiveTableView::setLiveCategory(const std::shared_ptr<LiveCategory>& category) {
  // Clears the state of the former category before the new one is stored.
  reset();
  if (auto* table = tableView()) table->setUserInteractionEnabled(true);
  liveCategory_ = category;
  const auto cached = category && category->cateId()
                          ? cachedDataWithCategoryId(static_cast<uint32_t>(*category->cateId()))
                          : std::nullopt;
  // Cached programmes are shown without a request. An empty cached list is treated like none and
  // leads to a load.
  if (cached && !cached->empty()) {
    arrangeProgrammes(*cached);
    reloadRows();
  } else {
    autoReload();
  }
}

// Asks for the shown category; without one it does nothing.
void NeoRecommendLiveTableView::refresh() {
  if (!liveCategory_) return;
  // The request is left unenforced only when an automatic reload finds both pictures and slots
  // already held. A first load has empty arrays and is enforced, and so is a refresh that was not
  // automatic. The flag set by a login forces one request and is then cleared.
  const bool heldBoth = !focalizeProgrammeArray_.empty() && !sortedKeyArray_.empty();
  const bool enforced = enforceNextRefresh_ || !(heldBoth && isAutoReloadSet());
  enforceNextRefresh_ = false;
  model_->requestNeoRecommendProgramByCategory(liveCategory_, enforced);
}

std::optional<NeoRecommendLiveTableView::Timeline> NeoRecommendLiveTableView::cachedDataWithCategoryId(
    uint32_t categoryId) const {
  switch (categoryId) {
    case kSoundOfMusicCategory:
      return model_->categorySoundOfMusicPrograms();
    case kSoundNovelCategory:
      return model_->categorySoundNovelPrograms();
    case kHotDanceCategory:
      return model_->categoryHotDancePrograms();
    default:
      return std::nullopt;
  }
}

// Builds the picture rows and the slots from one flat list. A programme with status 1 and a valid
// start time appears in both.
void NeoRecommendLiveTableView::arrangeProgrammes(const Timeline& programmes) {
  Timeline pictures;
  std::map<std::string, Timeline> slots;
  for (const auto& p : programmes) {
    if (!p) continue;
    if (p->status().value_or(0) == 1) pictures.push_back(p);
    // A start time without hours and minutes has no slot to show it in.
    if (p->fromTime() && p->fromTime()->find(':') != std::string::npos) slots[*p->fromTime()].push_back(p);
  }
  // The most subscribed programme comes first in its slot; a stable sort keeps ties in the order
  // they were received. This runs before the fallback below, which takes the first of a slot.
  for (auto& [time, list] : slots)
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->subNum().value_or(0) > b->subNum().value_or(0); });
  // With no programme marked for a picture, the first of the next slot stands in. At 19:45:00,
  // with slots 18:00:00, 20:00:00 and 21:00:00, it is the first one of 20:00:00. The texts are
  // compared as strings, which follows the clock as long as hours have two digits. When the last
  // slot of the day has begun, there is no picture.
  if (pictures.empty()) {
    const std::string now = platform::DateFormatter("HH:mm:ss").stringFromDate(platform::Date::now());
    for (const auto& [time, list] : slots) {
      if (time > now && !list.empty()) {
        pictures.push_back(list.front());
        break;
      }
    }
  }
  std::stable_sort(pictures.begin(), pictures.end(),
                   [](const auto& a, const auto& b) { return a->users().value_or(0) > b->users().value_or(0); });
  focalizeProgrammeArray_ = std::move(pictures);
  programmeDictionaryByTime_ = std::move(slots);
  // The keys are rebuilt from the map, which is ordered, so they run from the earliest slot to the
  // latest. They must match the map, because rows find their slot through them.
  sortedKeyArray_.clear();
  for (const auto& [time, list] : programmeDictionaryByTime_) sortedKeyArray_.push_back(time);
}

void NeoRecommendLiveTableView::onProgrammeInfoLoaded(const Notification& n) {
  if (!n.userInfo.isDictionary()) return;
  const Value& info = n.userInfo;
  if (info.has(kLiveRequestError)) {
    if (!isAutoReloadSet()) MessageBox::error(kRefreshFailedText);
    stopLoading();
    return;
  }
  // The answer names its category. One that belongs to a category the user has since left is
  // dropped, so it cannot replace the rows now shown.
  if (!liveCategory_ || !liveCategory_->cateId() || !info.has(kNeoRecommendCategoryID) ||
      static_cast<int32_t>(info[kNeoRecommendCategoryID].asInt()) != static_cast<int32_t>(*liveCategory_->cateId()))
    return;
  Timeline programmes;
  // Entries that are not programmes are left out.
  for (const auto& v : info[kCategoryNeoRecommendPrograms].asArray())
    if (auto p = std::dynamic_pointer_cast<NeoRecommendProgramInfo>(v.asObject())) programmes.push_back(p);
  arrangeProgrammes(programmes);
  const std::string from = info[kDataFrom].asString();
  // An answer from the network also ends the loading state and checks for more. One from the cache
  // only redraws the rows.
  if (from == kDataFromNet) {
    reloadRows();
    stopLoading();
    checkHasMore();
  } else if (from == kDataFromCache) {
    reloadRows();
  }
}

void NeoRecommendLiveTableView::onLoginEvent(const Notification&) {
  auto* table = tableView();
  if (!table || !liveCategory_) return;
  // Read before the reload starts, because that scrolls the table to show its header.
  const platform::Point offset = table->contentOffset();
  // What the account has subscribed differs from the guest's: the reload asks past the freshness rule.
  enforceNextRefresh_ = true;
  autoReload();
  table->setContentOffset(offset);
  // Putting the reading position back ends the refresh header's scroll, so the reload starts here.
  if (!isReloading()) reloadTableViewDataSource();
}

// Pictures come first, then slots: with 2 pictures and 5 slots there are 7 rows, and row 2 is the
// first slot. The cell and height callbacks rely on the same order.
int NeoRecommendLiveTableView::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(focalizeProgrammeArray_.size() + sortedKeyArray_.size());
}

std::shared_ptr<platform::TableViewCell> NeoRecommendLiveTableView::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  const size_t row = indexPath.row < 0 ? 0 : static_cast<size_t>(indexPath.row);
  const size_t pictures = focalizeProgrammeArray_.size();
  if (row < pictures) {
    auto cell = std::dynamic_pointer_cast<NeoRecommendFocalizeProgrammeCell>(
        table.dequeueReusableCellWithIdentifier(NeoRecommendFocalizeProgrammeCell::kIdentifier));
    if (!cell) {
      registerDirectoryLayouts();
      cell = platform::Layouts::first<NeoRecommendFocalizeProgrammeCell>(
          platform::Layouts::loadNibNamed(NeoRecommendFocalizeProgrammeCell::kIdentifier, nullptr));
      if (!cell) cell = std::make_shared<NeoRecommendFocalizeProgrammeCell>();
    }
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    // The last picture row alone shows its piece of the timeline, which leads into the slot rows
    // below.
    if (cell->timelineImageView()) cell->timelineImageView()->setHidden(row + 1 != pictures);
    cell->setProgramme(focalizeProgrammeArray_[row]);
    cell->setDelegate(this);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<NeoRecommendProgrammeCell>(
      table.dequeueReusableCellWithIdentifier(NeoRecommendProgrammeCell::kIdentifier));
  if (!cell) {
    registerDirectoryLayouts();
    cell = platform::Layouts::first<NeoRecommendProgrammeCell>(
        platform::Layouts::loadNibNamed(NeoRecommendProgrammeCell::kIdentifier, nullptr));
    if (!cell) cell = std::make_shared<NeoRecommendProgrammeCell>();
  }
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  const size_t slot = row - pictures;
  if (slot >= sortedKeyArray_.size()) return cell;
  const std::string& key = sortedKeyArray_[slot];
  // These three come before setProgrammes, which hands the model and the category on to the items.
  cell->setLiveModel(model_.get());
  // The last slot gets the short timeline, as no row follows it.
  cell->setShouldTruncateTimeline(slot + 1 == sortedKeyArray_.size());
  cell->setCategoryId(static_cast<uint32_t>(parentCategoryId()));
  // The key is the full start time; setProgrammes shortens it for display.
  cell->setProgrammes(programmeDictionaryByTime_[key], key);
  return cell;
}

// Splits the row number just as cellForRowAtIndexPath does, and the two must stay in step. A
// slot's height grows with its programmes, which the cell places in bands one below the other.
float NeoRecommendLiveTableView::heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  const size_t row = indexPath.row < 0 ? 0 : static_cast<size_t>(indexPath.row);
  const size_t pictures = focalizeProgrammeArray_.size();
  if (row < pictures) return NeoRecommendFocalizeProgrammeCell::kHeight;
  const size_t slot = row - pictures;
  if (slot >= sortedKeyArray_.size()) return 0;
  const auto it = programmeDictionaryByTime_.find(sortedKeyArray_[slot]);
  return NeoRecommendProgrammeCell::heightForProgrammeCount(it == programmeDictionaryByTime_.end() ? 0 : it->second.size());
}

void NeoRecommendLiveTableView::neoRecommendFocalizeProgrammeCellDidTouched(NeoRecommendFocalizeProgrammeCell& cell) {
  const auto programme = cell.programme();
  if (!programme) return;
  // The visit is counted under the parent category, and counted even when there is no navigator to
  // join with.
  StatisticModel::sharedObject().joinLiveCategoryChannelForCategory(parentCategoryId());
  if (auto* navigator = ShellNavigator::current())
    navigator->joinChannel(static_cast<int32_t>(programme->sid().value_or(0)));
}
