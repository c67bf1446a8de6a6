/*
 * Lays out one table line in one of two ways. A gift notice gets a hidden title and red text
 * followed by a picture with its count; other lines go through a shared routine that takes an
 * optional heading and an optional leading icon. Each layout hands its content to the rich text
 * view first, then reads back the view's size and derives the cell's own frame from it. Taps on
 * links come back through the rich text view's delegate calls and are passed on to the cell's
 * delegate.
 */
#include "ui/channel/ChannelTextCell.h"

#include <cmath>
#include <cstdio>

#include "platform/core/MainThread.h"
#include "platform/ui/TextMetrics.h"
#include "service/types/channel/ChannelText.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/shop/GiftConfigModel.h"
#include "ui/shell/AppModel.h"
#include "ui/widgets/richtext/RichTextParser.h"

namespace {

constexpr float kLeft = 5;
constexpr float kTop = 10;
constexpr float kTitleGap = 5;
constexpr float kFontSize = 12;

// The height of one line of the cell's font, measured once.
float lineHeight() {
  static const float height =
      platform::TextMetrics::current().sizeOfText("1", platform::Font::systemFontOfSize(kFontSize)).height;
  return height;
}

}  // namespace

// The cell starts with an empty frame and gets its size from the layout methods. The title's frame
// is set here to one line of text and not resized later, so layoutWithText can use its height as
// the heading's height.
ChannelTextCell::ChannelTextCell() : platform::View(platform::Rect(0, 0, 0, 0)) {
  setBackgroundColor(platform::Color::clear());
  text = std::make_shared<RichTextView>(10, 310);
  text->setLeftPadding(0);
  text->setRightPadding(0);
  text->setTopPadding(0);
  text->setBottomPadding(0);
  text->setNoDefaultBackgroundImage(true);
  text->setDelegate(this);
  text->addParser(VipEmotionParser::sharedObject());
  text->setParseUrl(true);
  title = std::make_shared<platform::Label>(platform::Rect(kLeft, kTop, 310, lineHeight()));
  title->setBackgroundColor(platform::Color::clear());
  title->setAdjustsFontSizeToFitWidth(false);
  title->setFont(platform::Font::systemFontOfSize(kFontSize));
  title->setTextColor(titleColor);
  addSubview(text);
  addSubview(title);
}

const char* ChannelTextCell::iconNameOfCategory(int category) {
  switch (category) {
    case ChannelText::kCategoryWarning: return "icon_channel_alert.png";
    case ChannelText::kCategoryTextOn: return "icon_pindao_gp_kwz.png";
    case ChannelText::kCategoryTextOff: return "icon_pindao_gp_gwz.png";
    case ChannelText::kCategorySoundOn: return "icon_pindao_gp_ksy.png";
    case ChannelText::kCategorySoundOff: return "icon_pindao_gp_gsy.png";
    case ChannelText::kCategorySuspended: return "icon_pindao_gp_ksgj.png";
    case ChannelText::kCategoryResumed: return "icon_pindao_gp_tzgj.png";
    // Chat, bulletin and gift lines have no case here, so they end up without a head icon.
    default: return nullptr;
  }
}

std::shared_ptr<platform::ImageView> ChannelTextCell::getIconFromTextCategory(int category) {
  const char* name = iconNameOfCategory(category);
  if (!name) return nullptr;
  return std::make_shared<platform::ImageView>(platform::imageNamed(name));
}

void ChannelTextCell::setupForMsg(const ChannelText& line) {
  platform::assertMainThread();
  if (line.category == ChannelText::kCategoryGift) {
    layoutGiftText(line);
    return;
  }
  std::shared_ptr<platform::View> head = getIconFromTextCategory(line.category);
  std::string heading;
  // Null means no heading at all. Otherwise it points at the local string above, which outlives
  // the layout call. An empty sender name still gives the heading ":".
  const std::string* shown = nullptr;
  if (line.category == ChannelText::kCategoryChat) {
    heading = line.name + ":";
    shown = &heading;
  } else if (line.category == ChannelText::kCategoryBulletin) {
    heading = line.name;
    shown = &heading;
  }
  layoutWithText(line.content, shown, std::move(head), line.category);
}

// Sets the title's visibility, the text color and link parsing on every path, so a cell that
// showed another kind of line before keeps nothing of it.
void ChannelTextCell::layoutWithText(const std::string& content, const std::string* heading,
                                     std::shared_ptr<platform::View> head, int category) {
  platform::assertMainThread();
  float h = 0;
  if (heading) {
    title->setText(*heading);
    title->setHidden(false);
    title->setTextColor(titleColor);
    // The height comes from the label's frame, not from the string, so an empty heading still
    // takes up a line.
    h = std::floor(title->frame().size.height);
  } else {
    title->setHidden(true);
  }
  if (category == ChannelText::kCategoryChat) {
    text->setTextColor(userTextColor);
    text->setParseUrl(true);
    text->setUrlParsingMask(kChatLinkMask);
  } else if (category == ChannelText::kCategoryBulletin) {
    // The link mask is left as it was, since parsing is off here; the chat branch sets it again
    // before it is needed.
    text->setParseUrl(false);
    text->setTextColor(userTextColor);
  } else {
    text->setTextColor(systemTextColor);
    text->setParseUrl(false);
  }
  text->setText(content, std::move(head), nullptr);
  // With a 14.5 high title, h is 14 and o is 19, so the text starts at 29 and the cell is the
  // text's height plus 29. Without a heading the text starts at 10.
  const float o = h != 0 ? h + kTitleGap : 0;
  const platform::Size size = text->frame().size;
  text->setFrame(platform::Rect(kLeft, o + kTop, size.width, size.height));
  setFrame(platform::Rect(0, 0, kWidth, size.height + o + kTop));
}

void ChannelTextCell::layoutGiftText(const ChannelText& line) {
  platform::assertMainThread();
  title->setHidden(true);
  // A line without gift info is still laid out, with an empty sender name and no picture after the
  // text.
  std::string from = line.giftInfo ? line.giftInfo->fromNickName : std::string();
  std::shared_ptr<platform::View> tail;
  if (line.giftInfo) tail = getIconFromPropsInfo(*line.giftInfo);
  text->setParseUrl(false);
  text->setTextColor(platform::Color::redColor());
  text->setText(from + "送", nullptr, std::move(tail));
  const platform::Size size = text->frame().size;
  text->setFrame(platform::Rect(kLeft, kTop, size.width, size.height));
  setFrame(platform::Rect(0, 0, kWidth, size.height + kTop));
}

std::shared_ptr<platform::View> ChannelTextCell::getIconFromPropsInfo(const PropsGiftInfo& gift) const {
  platform::assertMainThread();
  std::shared_ptr<GiftConfigItem> item;
  if (const auto& gifts = AppModel::sharedObject().giftConfigModel())
    item = gifts->giftConfitItemWithGiftType(gift.giftType, gift.isFree);
  auto picture = std::make_shared<platform::ImageView>(platform::Rect(0, 0, kGiftIconSize, kGiftIconSize));
  // The default picture stands in when there is no gift configuration, no entry for this gift, or
  // an entry without an icon.
  picture->setImage(item && item->icon() ? item->icon() : platform::imageNamed(kGiftDefaultImage));
  auto count = std::make_shared<platform::Label>(platform::Rect(0, 0, 0, 0));
  count->setBackgroundColor(platform::Color::clear());
  count->setTextColor(platform::Color::redColor());
  count->setText(std::to_string(gift.count));
  count->sizeToFit();
  const platform::Size c = count->frame().size;
  auto box = std::make_shared<platform::View>(platform::Rect(0, 0, kGiftIconSize + c.width, kGiftIconSize));
  box->addSubview(picture);
  // Puts the count right of the picture with their bottom edges level: a 20 by 14 label lands at
  // (45, 31) in a box 65 wide and 45 high.
  count->setFrame(platform::Rect(kGiftIconSize, kGiftIconSize - c.height, c.width, c.height));
  box->addSubview(count);
  return box;
}

void ChannelTextCell::richTextViewDidClickedURL(RichTextView&, const std::string& url) {
  platform::assertMainThread();
  // The delegate is a plain pointer the cell does not own, so it must be cleared before its target
  // goes away. With none set, the tap is dropped.
  if (delegate_) delegate_->channelTextCellDidClickedURL(*this, url);
}

void ChannelTextCell::richTextViewDidClickedChannelTicket(RichTextView&, const std::string& ticket) {
  platform::assertMainThread();
  if (delegate_) delegate_->channelTextCellDidClickChannelTicket(*this, ticket);
}
