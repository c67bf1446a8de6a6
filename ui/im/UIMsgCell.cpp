#include "ui/im/UIMsgCell.h"

#include <cmath>

#include "platform/ui/Animation.h"
#include "ui/shell/ShellNavigator.h"

UIMsgCell::UIMsgCell(int minWidth, int maxWidth, bool hasPortrait,
                     const std::vector<std::shared_ptr<RichTextParser>>& parsers)
    : View(platform::Rect()) {
  setBackgroundColor(platform::Color::clear());
  mBubbleText_ = std::make_shared<RichTextView>(minWidth, maxWidth);
  for (const auto& parser : parsers) mBubbleText_->addParser(parser);
  mBubbleText_->setUrlParsingMask(7);
  mBubbleText_->setDelegate(this);
  // The text sits inside the bubble, clear of its edge.
  mBubbleText_->setLeftPadding(kBubblePaddingH);
  mBubbleText_->setRightPadding(kBubblePaddingH);
  mBubbleText_->setTopPadding(kBubblePaddingV);
  mBubbleText_->setBottomPadding(kBubblePaddingV);
  mStatusText_ = std::make_shared<platform::Label>();
  mStatusText_->setFont(platform::Font::systemFontOfSize(12));
  mStatusText_->setNumberOfLines(1);
  mStatusText_->setTextColor(platform::Color::rgba(0.24f, 0.24f, 0.24f));
  mStatusText_->setBackgroundColor(platform::Color::clear());
  msgFailButton_ = std::make_shared<platform::Button>(platform::Rect(0, 0, 32, 32));
  msgFailButton_->setImage(platform::imageNamed("imMessagefail"), platform::ControlStateNormal);
  msgFailButton_->setHidden(true);
  msgFailButton_->addTarget(this, platform::Selector("clickResendButton", [this] { clickResendButton(); }),
                            platform::ControlEventTouchUpInside);
  mTimeText_ = std::make_shared<platform::Label>();
  mTimeText_->setFrame(platform::Rect(0, 0, 320, 20));
  mTimeText_->setFont(platform::Font::systemFontOfSize(12));
  mTimeText_->setNumberOfLines(1);
  mTimeText_->setTextAlignment(platform::TextAlignment::Center);
  mTimeText_->setTextColor(platform::Color::rgba(0.67f, 0.68f, 0.69f));
  mTimeText_->setBackgroundColor(platform::Color::clear());
  mUnplayedAudioView_ = std::make_shared<platform::ImageView>(platform::Rect(0, 0, 10, 10));
  mUnplayedAudioView_->setImage(platform::imageNamed("icon_conv_unread_audio.png"));
  mUnplayedAudioView_->setHidden(true);
  if (hasPortrait) {
    portraitImageView_ = std::make_shared<PortraitImageView>(platform::Rect(0, 0, 50, 50));
    portraitImageView_->setDelegate(this);
    addSubview(portraitImageView_);
  }
  addSubview(mBubbleText_);
  addSubview(mStatusText_);
  addSubview(mTimeText_);
  addSubview(mUnplayedAudioView_);
  addSubview(msgFailButton_);
}

UIMsgCell::~UIMsgCell() {
  mBubbleText_->setDelegate(nullptr);
  if (portraitImageView_) portraitImageView_->setDelegate(nullptr);
}

bool UIMsgCell::layoutWithText(const std::string& text, const std::optional<std::string>& timeStr,
                               std::shared_ptr<platform::View> headView, const std::optional<std::string>& msgStatus,
                               bool parseUrl, bool onRightSide) {
  const float w = std::floor(platform::Screen::mainScreen().bounds().width());
  onRightSide_ = onRightSide;
  float top = 0;
  mTimeText_->setHidden(!timeStr);
  if (timeStr) {
    mTimeText_->setText(*timeStr);
    top = 25;
  }
  float p = 0;
  if (portraitImageView_) {
    portraitImageView_->setFrame(platform::Rect(onRightSide ? w - 55 : 5, top, 50, 50));
    p = 55;
  }
  mBubbleText_->setParseUrl(parseUrl);
  mBubbleText_->setOnRightSide(onRightSide);
  mBubbleText_->setText(text, std::move(headView), nullptr);
  const auto size = mBubbleText_->frame().size;
  const float x = onRightSide ? std::floor(w - size.width - p - 5) : p + 5;
  mBubbleText_->setFrame(platform::Rect(x, top, size.width, size.height));
  msgFailButton_->setHidden(true);
  if (msgStatus && *msgStatus == "204") {
    mStatusText_->setHidden(true);
    const auto b = msgFailButton_->frame().size;
    msgFailButton_->setFrame(platform::Rect(std::floor(x - 5 - mStatusText_->frame().width()) - b.width,
                                            std::floor(top + (size.height - b.height) / 2), b.width, b.height));
    msgFailButton_->setHidden(false);
  } else if (!msgStatus) {
    mStatusText_->setHidden(true);
  } else {
    mStatusText_->setHidden(false);
    mStatusText_->setText(*msgStatus);
    mStatusText_->sizeToFit();
    const auto s = mStatusText_->frame().size;
    mStatusText_->setFrame(platform::Rect(x - 5 - s.width, std::floor(top + (size.height - s.height) / 2), s.width, s.height));
  }
  mUnplayedAudioView_->setHidden(!mShowUnplayedView_);
  if (mShowUnplayedView_) mUnplayedAudioView_->setFrame(platform::Rect(x + size.width + 5, top, 10, 10));
  setFrame(platform::Rect(0, 0, 320, top + size.height));
  return mBubbleText_->isRealHeight();
}

void UIMsgCell::moveView(platform::View* view, float dx, float dy) {
  if (!view) return;
  auto f = view->frame();
  f.origin.x += dx;
  f.origin.y += dy;
  view->setFrame(f);
}

void UIMsgCell::adjustViewWhenDeleteButtonShown(bool shown) {
  if (!onRightSide_) return;
  const float dx = shown ? -52 : 52;
  platform::Animations::animateWithDuration(0.2, [this, dx] {
    moveView(mBubbleText_.get(), dx, 0);
    moveView(mStatusText_.get(), dx, 0);
    moveView(mUnplayedAudioView_.get(), dx, 0);
    moveView(portraitImageView_.get(), dx, 0);
    moveView(msgFailButton_.get(), dx, 0);
  });
}

void UIMsgCell::richTextViewDidClickedURL(RichTextView& view, const std::string& url) {
  if (&view == mBubbleText_.get() && delegate_) delegate_->msgCellDidClickedURL(*this, url);
}

void UIMsgCell::richTextViewDidClickedChannelTicket(RichTextView& view, const std::string& ticket) {
  if (&view == mBubbleText_.get() && delegate_) delegate_->msgCellDidClickChannelTicket(*this, ticket);
}

void UIMsgCell::didClickPortaitImage(PortraitImageView&) {
  if (auto* shell = ShellNavigator::current()) shell->showFriendOrStrangerInfoByUid(static_cast<uint32_t>(mSenderUid_));
}

void UIMsgCell::clickResendButton() {
  if (delegate_) delegate_->msgResendClick(msgId_);
}
