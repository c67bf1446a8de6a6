#include "ui/channel/SubChannelViews.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelUiNotifications.h"
#include "ui/widgets/StringSize.h"

namespace {

const platform::Color kHereColor = platform::Color::rgba(52 / 255.f, 155 / 255.f, 217 / 255.f, 1);
const platform::Color kNameColor = platform::Color::rgba(60 / 255.f, 60 / 255.f, 60 / 255.f, 1);
const platform::Color kCountColor = platform::Color::rgba(150 / 255.f, 150 / 255.f, 150 / 255.f, 1);
const platform::Color kNormalBackground = platform::Color::rgba(243 / 255.f, 245 / 255.f, 248 / 255.f, 1);
const platform::Color kHighlightBackground = platform::Color::rgba(222 / 255.f, 224 / 255.f, 228 / 255.f, 1);
const platform::Color kSelectedRowBackground = platform::Color::rgba(214 / 255.f, 216 / 255.f, 221 / 255.f, 1);

constexpr float kRowNameX = 46;
constexpr float kHeaderNameX = 47;
constexpr float kRowRight = 286;
constexpr float kMarkerGap = 8;

// The name's left edge: after the marker when it shows.
float nameX(const platform::ImageView* marker, float base) {
  if (!marker || marker->isHidden()) return base;
  return std::floor(marker->frame().size.width) + kMarkerGap + base;
}

void placeName(platform::Label* label, float x, float width) {
  if (!label) return;
  auto frame = label->frame();
  frame.origin.x = x;
  frame.size.width = width;
  label->setFrame(frame);
  SubChannelLabels::setLableTextFont(*label);
}

// The count keeps under the name, starting where the name starts.
void placeCount(platform::Label* count, const platform::Label* name) {
  if (!count || !name) return;
  auto frame = count->frame();
  frame.origin.x = name->frame().origin.x;
  frame.size.width = name->frame().size.width;
  count->setFrame(frame);
}

// The picture of a user's local portrait file, when there is one.
std::shared_ptr<platform::Image> portraitOf(uint32_t uid) {
  if (uid == 0) return nullptr;
  auto path = ChannelUiModel::sharedObject().getAnyPhoto(uid);
  if (!path || path->empty()) return nullptr;
  return platform::Image::imageWithContentsOfFile(*path);
}

// The portrait slides in from the right edge of the screen while the name makes room for it.
template <class V>
void slideInPortrait(V& owner, const std::shared_ptr<platform::Image>& image) {
  if (!owner.touxiang) return;
  owner.touxiang->setImage(image);
  const auto home = owner.touxiang->frame();
  auto start = home;
  start.origin.x = 320;
  owner.touxiang->setFrame(start);
  platform::Animations::beginAnimations(SubChannelLabels::kPortraitSlideAnimation);
  platform::Animations::setAnimationDuration(SubChannelLabels::kPortraitSlideSeconds);
  owner.touxiang->setFrame(home);
  owner.setLableToImgFrame();
  platform::Animations::commitAnimations();
}

template <class V>
void onPhotoFetched(V& owner, const platform::Value& info) {
  if (static_cast<uint32_t>(info[kUserPhotoFetchedUidKey].asInt()) != owner.topMicUid) return;
  const std::string path = info[kUserPhotoFetchedPathKey].asString();
  if (path.empty()) return;
  if (auto image = platform::Image::imageWithContentsOfFile(path)) owner.showTouxiangImgAnimation(image);
}

}  // namespace

void SubChannelLabels::setLableTextFont(platform::Label& label) {
  const auto font = label.font();
  const float measured = safeSizeWithFont(label.text(), font).width;
  const float width = label.frame().size.width;
  if (measured <= width - 4 || measured <= 0) return;
  const float size = std::max(kMinFontSize, std::floor(width * font.pointSize / measured));
  label.setFont(platform::Font::systemFontOfSize(size));
}

// ---- Header ----

SubViewSectionView::SubViewSectionView() { observe(); }
SubViewSectionView::SubViewSectionView(const platform::Rect& frame) : platform::View(frame) { observe(); }
SubViewSectionView::~SubViewSectionView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void SubViewSectionView::observe() {
  setBackgroundColor(kNormalBackground);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserPhotoFetchedNotification, [this](const platform::Notification& n) { onPhotoFetched(*this, n.userInfo); });
}

void SubViewSectionView::setCellShowStateWithSubChannelName(const std::string& name, const std::string& num,
                                                            bool extend, bool opened, bool locked, int index,
                                                            uint32_t micUid, uint32_t sid) {
  indentity = index;
  topMicUid = micUid;
  channelSid = sid;
  if (subChannelName) subChannelName->setText(name);
  if (subChannelNum) subChannelNum->setText(num);
  canExtend = extend;
  isSectionOpen = opened;
  if (touxiang) touxiang->setHidden(locked);
  if (lockImg) lockImg->setHidden(!locked);
}

void SubViewSectionView::showInchannelState(bool inChild) {
  if (weizhiImg) weizhiImg->setHidden(inChild);
  curCloseView = inChild ? sectionCloseRed.get() : sectionClose.get();
  if (auto* other = inChild ? sectionClose.get() : sectionCloseRed.get()) other->setHidden(true);
  if (subChannelName) subChannelName->setTextColor(inChild ? kNameColor : kHereColor);
  layoutName();
}

void SubViewSectionView::showNormalState() {
  if (weizhiImg) weizhiImg->setHidden(true);
  curCloseView = sectionClose.get();
  if (sectionCloseRed) sectionCloseRed->setHidden(true);
  if (subChannelName) subChannelName->setTextColor(kNameColor);
  layoutName();
}

void SubViewSectionView::layoutName() {
  if (subChannelNum) subChannelNum->setTextColor(kCountColor);
  portraitStep();
  if (canExtend) {
    setOpenCloseImg(isSectionOpen);
  } else {
    if (extendButton) extendButton->setHidden(true);
    if (curCloseView) curCloseView->setHidden(true);
    if (sectionOpen) sectionOpen->setHidden(true);
  }
}

void SubViewSectionView::portraitStep() {
  if (!touxiang || touxiang->isHidden()) {
    setLableToLockedFrame();
    return;
  }
  if (auto image = portraitOf(topMicUid)) {
    setLableToImgFrame();
    touxiang->setImage(image);
  } else {
    setLabelToMaxFrame();
  }
}

void SubViewSectionView::setOpenCloseImg(bool open) {
  if (curCloseView) curCloseView->setHidden(open);
  if (sectionOpen) sectionOpen->setHidden(!open);
}

void SubViewSectionView::onOpenCloseBtn() {
  if (canExtend) {
    isSectionOpen = !isSectionOpen;
    setOpenCloseImg(isSectionOpen);
  }
  platform::Value info;
  info.set(kSubChannelSectionIndexKey, platform::Value(int64_t{indentity}));
  platform::NotificationCenter::defaultCenter().post(kSubChannelSectionOpenCloseNotification, nullptr, info);
}

void SubViewSectionView::onSectionView() {
  setBackgroundColor(kNormalBackground);
  platform::Value info;
  info.set(kSubChannelSectionIndexKey, platform::Value(int64_t{indentity}));
  platform::NotificationCenter::defaultCenter().post(kSubChannelSectionSelectNotification, nullptr, info);
}

void SubViewSectionView::onSectionViewDown() { setBackgroundColor(kHighlightBackground); }
void SubViewSectionView::onSectionViewCancell() { setBackgroundColor(kNormalBackground); }

void SubViewSectionView::imageNotification(const platform::Value& info) { onPhotoFetched(*this, info); }
void SubViewSectionView::showTouxiangImgAnimation(const std::shared_ptr<platform::Image>& image) {
  slideInPortrait(*this, image);
}

// The header's name ends 4 points before the lock or the portrait, whichever starts first.
void SubViewSectionView::setLabelToMaxFrame() {
  const float x = nameX(weizhiImg.get(), kHeaderNameX);
  const float right = std::min(lockImg ? lockImg->frame().origin.x : kRowRight,
                               touxiang ? touxiang->frame().origin.x : kRowRight);
  placeName(subChannelName.get(), x, right - 4 - x);
  placeCount(subChannelNum.get(), subChannelName.get());
}
void SubViewSectionView::setLableToLockedFrame() { setLabelToMaxFrame(); }
void SubViewSectionView::setLableToImgFrame() { setLabelToMaxFrame(); }

// ---- Row ----

SubChannelCell::SubChannelCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  auto selected = std::make_shared<platform::View>();
  selected->setBackgroundColor(kSelectedRowBackground);
  setSelectedBackgroundView(selected);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kUserPhotoFetchedNotification, [this](const platform::Notification& n) { onPhotoFetched(*this, n.userInfo); });
}

SubChannelCell::~SubChannelCell() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void SubChannelCell::showInchannelState() {
  if (weizhiImg) weizhiImg->setHidden(false);
  if (subChannelName) subChannelName->setTextColor(kHereColor);
  if (subChannelNum) subChannelNum->setTextColor(kCountColor);
  portraitStep();
}

void SubChannelCell::showNormalState() {
  if (weizhiImg) weizhiImg->setHidden(true);
  if (subChannelName) subChannelName->setTextColor(kNameColor);
  if (subChannelNum) subChannelNum->setTextColor(kCountColor);
  portraitStep();
}

void SubChannelCell::portraitStep() {
  if (!touxiang || touxiang->isHidden()) {
    setLableToLockedFrame();
    return;
  }
  if (auto image = portraitOf(topMicUid)) {
    setLableToImgFrame();
    touxiang->setImage(image);
  } else {
    setLabelToMaxFrame();
  }
}

void SubChannelCell::imageNotification(const platform::Value& info) { onPhotoFetched(*this, info); }
void SubChannelCell::showTouxiangImgAnimation(const std::shared_ptr<platform::Image>& image) {
  slideInPortrait(*this, image);
}

void SubChannelCell::setLabelToMaxFrame() {
  const float x = nameX(weizhiImg.get(), kRowNameX);
  placeName(subChannelName.get(), x, kRowRight - x);
  placeCount(subChannelNum.get(), subChannelName.get());
}
void SubChannelCell::setLableToLockedFrame() {
  const float x = nameX(weizhiImg.get(), kRowNameX);
  placeName(subChannelName.get(), x, kRowRight - (lockImg ? lockImg->frame().size.width : 0) - x);
  placeCount(subChannelNum.get(), subChannelName.get());
}
void SubChannelCell::setLableToImgFrame() {
  const float x = nameX(weizhiImg.get(), kRowNameX);
  placeName(subChannelName.get(), x, kRowRight - (touxiang ? touxiang->frame().size.width : 0) - x);
  placeCount(subChannelNum.get(), subChannelName.get());
}

// ---- Remaining time ----

RemainTimeView::RemainTimeView(const platform::Rect& frame) : platform::View(frame) {
  platform::Layouts::loadNibNamed("RemainTimeView", this);
  if (contentView) addSubview(contentView);
}

void RemainTimeView::setStr(const std::string& text) {
  if (timeLabel) timeLabel->setText(text);
}
