/*
 * Fills the live row and the programme row from their data objects and fits both to their text.
 * setLiveInfo() writes the texts, picks the picture and then places the strips under the name;
 * setProgramInfo() chooses between the on-air, requesting and idle looks of the subscribe button.
 * Both rows read liveModel_, so it has to be set before they are filled. A subscribe tap only goes
 * out through the delegate, and the row's look changes when it is filled again.
 */
#include "ui/directory/RecommendChannelTableViewCell.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TextMetrics.h"
#include "service/link/NetworkInfo.h"
#include "service/live/LiveModel.h"
#include "ui/widgets/ResourceLoader.h"

using platform::Rect;

bool downloadPicOnlyInWifi() { return platform::UserDefaults::standard().boolForKey(kUDKeyDownloadPicOnlyInWifi); }

// Asks the model for the name first, then looks for the id among the sub-categories and takes
// their parent's name: id 12 filed under a top category "Music" gives "Music". A missing model, id
// or name falls back to the fixed text.
std::string liveCategoryText(const LiveModel* model, const std::optional<int64_t>& cateId) {
  if (!model || !cateId) return kUnnamedLiveCategoryText;
  std::string name = model->getCateNameByID(cateId);
  // The service files a live under a sub-category: the top category it belongs to names it.
  if (name.empty() && model->liveCategorys()) {
    for (const auto& top : *model->liveCategorys()) {
      if (!top) continue;
      for (const auto& sub : top->subCates())
        if (sub && sub->cateId() && static_cast<int32_t>(*sub->cateId()) == static_cast<int32_t>(*cateId)) {
          name = top->cateName().value_or("");
          break;
        }
      if (!name.empty()) break;
    }
  }
  return name.empty() ? kUnnamedLiveCategoryText : name;
}

std::string integerText(const std::optional<int64_t>& value) {
  return value ? std::to_string(static_cast<int32_t>(*value)) : std::string();
}

namespace {

bool usableUrl(const std::optional<std::string>& url) { return url && !url->empty(); }

bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Live row.

void RecommendChannelTableViewCell::setShowCatView(bool show) {
  // Changes visibility only; the strips move at the next layoutStrips(), which setLiveInfo() runs,
  // so set this before filling the row.
  showCatView_ = show;
  if (catView) catView->setHidden(!show);
}

void RecommendChannelTableViewCell::setLiveInfo(const std::shared_ptr<LiveInfo>& info) {
  liveInfo_ = info;
  if (!info) return;
  setLiveImage();
  if (anchorName) anchorName->setText(info->liveName().value_or(""));
  if (catName) catName->setText(liveCategoryText(liveModel_, info->cateId()));
  if (onlineUserCount) onlineUserCount->setText(std::to_string(static_cast<int32_t>(info->users().value_or(0))));
  if (liveTime) liveTime->setText(std::to_string(static_cast<int32_t>(info->liveTime().value_or(0))) + " min");
  if (recommendView) recommendView->setHidden(info->specificType().value_or(0) != 1);
  layoutStrips();
}

// The picture path last recorded for the channel serves as the placeholder when its file still
// exists. Off Wi-Fi, with the Wi-Fi-only setting off, such a file is shown alone, with no address
// to load; in the other cases a usable address is passed on.
void RecommendChannelTableViewCell::setLiveImage() {
  if (!liveInfo_ || !httpImageView) return;
  const bool wifiOnly = downloadPicOnlyInWifi();
  const int32_t network = NetworkInfo::sharedObject().networkState();
  const std::optional<std::string>& thumb = liveInfo_->thumb();
  const bool usable = usableUrl(thumb);
  const std::string channel = std::to_string(liveInfo_->sid().value_or(0));

  std::string previous;
  std::optional<std::string> current;
  if (liveModel_) {
    auto& map = liveModel_->channelImagePath();
    if (auto it = map.find(channel); it != map.end()) previous = it->second;
  }
  if (usable) current = ResourceLoader::getResourceCachePathByURL(*thumb);
  const bool previousExists = fileExists(previous);
  const std::string placeholder = previousExists ? previous : kLivePlaceholderImage;
  if (usable && liveModel_) {
    auto& map = liveModel_->channelImagePath();
    // Emptied only when already past the limit, so a limit of 100 allows 101 entries before the
    // next usable picture clears them. The earlier path was copied out above, so the placeholder
    // survives this.
    if (map.size() > kChannelImageMapLimit) map.clear();
    // An address that names nothing inside the cache folder keeps no entry.
    if (current) map[channel] = *current;
    else map.erase(channel);
  }
  if (network != kNetworkStateWifi && !wifiOnly) {
    if (previousExists) {
      httpImageView->setImageUrl(std::nullopt, previous, false);
      return;
    }
    httpImageView->setImageUrl(usable ? thumb : std::nullopt, placeholder, false);
    return;
  }
  httpImageView->setImageUrl(usable ? thumb : std::nullopt, placeholder, wifiOnly);
}

void RecommendChannelTableViewCell::layoutStrips() {
  if (!anchorName || !userCountAndLiveTimeView) return;
  const float width = anchorName->frame().size.width;
  const platform::Size size = platform::TextMetrics::current().sizeOfTextInBox(
      anchorName->text(), platform::Font::systemFontOfSize(kNameFontSize), platform::Size{width, 1000},
      platform::LineBreakMode::WordWrap);
  Rect name = anchorName->frame();
  // A measured height above 19 means that the name wraps: 17 gives one line, 34 gives two, and
  // longer names are still held to two.
  name.size.height = size.height > 19 ? 2 * kNameLineHeight : kNameLineHeight;
  anchorName->setFrame(name);
  anchorName->setNumberOfLines(2);
  Rect counts = userCountAndLiveTimeView->frame();
  // A name ending at y 120 puts the category strip at 126; if that strip is 20 high, the counts
  // start at 150. Without the strip the counts move up to 126.
  if (showCatView_ && catView) {
    Rect cat = catView->frame();
    cat.origin.y = name.origin.y + name.size.height + 6;
    catView->setFrame(cat);
    counts.origin.y = cat.origin.y + cat.size.height + 4;
  } else {
    counts.origin.y = name.origin.y + name.size.height + 6;
  }
  userCountAndLiveTimeView->setFrame(counts);
}

// ---------------------------------------------------------------------------------------------------------
// Programme row.

bool RecommendChannelTableViewPreviewCell::requesting() const {
  return programInfo_ && liveModel_ && liveModel_->isSubscribeProgramRequesting(programInfo_->aid().value_or(0));
}

void RecommendChannelTableViewPreviewCell::setProgramInfo(const std::shared_ptr<ProgramInfo>& info) {
  programInfo_ = info;
  if (!info) return;
  if (httpImageView) {
    httpImageView->setImageUrl(usableUrl(info->thumb()) ? info->thumb() : std::nullopt, kProgramPlaceholderImage,
                               downloadPicOnlyInWifi());
  }
  if (liveName) liveName->setText(info->name().value_or(""));
  if (subscribeCount) subscribeCount->setText(integerText(info->reserveCount()));
  if (description) description->setText(info->info().value_or(""));
  std::string date, time;
  if (info->start()) {
    // The start is in milliseconds and is cut to whole seconds before it is formatted:
    // 1766030000999 becomes 1766030000.
    const auto when = platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(*info->start() / 1000));
    date = platform::DateFormatter("MM月d日").stringFromDate(when);
    time = platform::DateFormatter("HH:mm").stringFromDate(when);
  }
  if (liveDate) liveDate->setText(date);
  if (liveTime) liveTime->setText(time);
  const bool onAir = info->status().value_or(0) == 2;
  // On air wins over a request in flight: the spinner stops, and the enter label shows while the
  // title and count are hidden. The return skips the subscription looks below.
  if (onAir) {
    if (subscribeTipEnter) subscribeTipEnter->setHidden(false);
    if (subscribeTip) subscribeTip->setHidden(true);
    if (subscribeCount) subscribeCount->setHidden(true);
    if (spinner) spinner->stopAnimating();
    if (subscribeStatusBg) subscribeStatusBg->setImage(platform::imageNamed("recommendchannelcell_jinruxianchang"));
    return;
  }
  // Undoes what the on-air branch hid, as the same cell may have shown an on-air programme before.
  if (subscribeTipEnter) subscribeTipEnter->setHidden(true);
  if (subscribeTip) subscribeTip->setHidden(false);
  if (subscribeCount) subscribeCount->setHidden(false);
  if (requesting()) {
    if (spinner) spinner->startAnimating();
    if (subscribeTip) subscribeTip->setHidden(true);
    return;
  }
  if (spinner) spinner->stopAnimating();
  if (subscribeTip) subscribeTip->setHidden(false);
  const bool reserved = info->reserved().value_or(0) != 0;
  if (subscribeStatusBg) {
    subscribeStatusBg->setImage(
        platform::imageNamed(reserved ? "recommendchannelcell_quxiaodingyue" : "recommendchannelcell_dingyue"));
  }
  if (subscribeTip) subscribeTip->setText(reserved ? "取消" : "订阅");
}

// Measures the text at the label's width, or at the cell's width without a label, and never goes
// under the standard height. The label must already have its final width, as a narrower one would
// wrap the text into more lines.
float RecommendChannelTableViewPreviewCell::contentHeight() const {
  if (!programInfo_ || !programInfo_->info()) return kPreviewViewCellHeight;
  const std::string& text = *programInfo_->info();
  const float width = description ? description->frame().size.width : bounds().size.width;
  const float height = text.empty() ? 0
                                    : platform::TextMetrics::current()
                                          .sizeOfTextInBox(text, platform::Font::systemFontOfSize(kDescriptionFontSize),
                                                           platform::Size{width, 1000}, platform::LineBreakMode::WordWrap)
                                          .height;
  return std::max(kPreviewViewCellHeight, height + kDescriptionBase);
}

// Taps are dropped while the model reports a request for this programme, which keeps a second tap
// from sending another. The on-air state is not looked at here: an on-air row is also sorted by
// reserved alone, and the rest is left to the delegate.
void RecommendChannelTableViewPreviewCell::onSubscribeButtonClicked() {
  if (!programInfo_ || requesting() || !delegate_) return;
  if (programInfo_->reserved().value_or(0) != 0) delegate_->didUnSubscribeButtonClicked(*this);
  else delegate_->didSubscribeButtonClicked(*this);
}

void RecommendChannelTableViewPreviewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  if (!description) return;
  Rect f = description->frame();
  // Matches contentHeight(): text 90 high can make the row kDescriptionBase + 90, and the label
  // then gets 92. In a low row the label still keeps 15.
  f.size.height = std::max(15.0f, bounds().size.height - kDescriptionBase + 2);
  description->setFrame(f);
}
