/*
 * Shows a gift banner that slides in, sweeps a highlight across itself and slides out again.
 * setWithNick is the entry: it places the view at its starting frame, looks the gift up, turns
 * grade and count into a style, lays out the row and hands over to doAnimation. The middle and end
 * frames kept in the members must therefore be ready before doAnimation reads them. A style of 0
 * means no banner animation. Two flags track progress: one covers the whole run, the other ends
 * when the slide out begins.
 */
#include "ui/channel/KNChannelSendTicketView.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/MainThread.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TextMetrics.h"
#include "service/shop/GiftConfigModel.h"
#include "ui/shell/AppModel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kSendText = "送 ";
constexpr const char* kCountFormat = " %d%s";
constexpr const char* kCountUnit = "个";
constexpr float kTextTop = 20;
constexpr float kSendWidth = 14;
constexpr float kTicketSize = 45;
constexpr float kGap = 3;

struct Style {
  const char* background;
  platform::Color nickColour;
  double flash;
};

// Styles 1 to 6, by the gift's grade and the count's tier.
const Style kStyles[] = {
    {"kn_sendticket_bg_other", platform::Color::rgba(0.02f, 0.51f, 0.02f), 2.0},
    {"kn_sendticket_bg_10", platform::Color::rgba(0.01f, 0.5f, 0.01f), 2.0},
    {"kn_sendticket_bg_66", platform::Color::rgba(0.01f, 0.55f, 0.74f), 2.5},
    {"kn_sendticket_bg_188", platform::Color::rgba(0, 0.33f, 0.6f), 2.5},
    {"kn_sendticket_bg_520", platform::Color::rgba(0.88f, 0, 0.64f), 2.5},
    {"kn_sendticket_bg_1314", platform::Color::rgba(0.74f, 0.01f, 0.41f), 3.0},
};
constexpr double kUnknownStyleFlash = 2.5;

// Styles count from 1 while the table counts from 0. Outside 1 to 6 the answer is null, which
// callers must handle: a high grade with a large count can give 7 or more.
const Style* styleOf(int style) { return style >= 1 && style <= 6 ? &kStyles[style - 1] : nullptr; }

// The tier of a count of at least 10.
int countTier(int count) {
  // Tested from the largest threshold down, so the first match is the highest tier reached: 200
  // passes 188 and gives 4, while 29 falls through to 1.
  if (count >= 1314) return 6;
  if (count >= 520) return 5;
  if (count >= 188) return 4;
  if (count >= 66) return 3;
  if (count >= 30) return 2;
  return 1;
}

std::shared_ptr<platform::Label> bannerLabel() {
  auto label = std::make_shared<platform::Label>();
  label->setBackgroundColor(platform::Color::clear());
  label->setShadowColor(platform::Color::whiteColor());
  label->setShadowOffset(platform::Size{0, 1});
  return label;
}

float applicationHeight() { return platform::Screen::mainScreen().applicationFrame().height(); }

}  // namespace

KNChannelSendTicketView::KNChannelSendTicketView(const platform::Rect& frame)
    : KNChannelSendTicketView(frame, AppModel::sharedObject().giftConfigModel()) {}

// The normal path runs from the given frame to the left edge and then out past it. Of the
// full-screen frames, setWithNick reuses only the width and height and works out new positions on
// each full-screen call.
KNChannelSendTicketView::KNChannelSendTicketView(const platform::Rect& frame,
                                                 std::shared_ptr<GiftConfigModel> giftConfig)
    : platform::View(frame), giftConfig_(std::move(giftConfig)) {
  const float x = frame.origin.x, y = frame.origin.y, w = frame.width(), h = frame.height();
  const float height = applicationHeight();
  normalOriginFrame_ = platform::Rect(x, y, w, h);
  normalMiddleFrame_ = platform::Rect(0, y, w, h);
  normalEndframe_ = platform::Rect(-kWidth, y, w, h);
  fullOriginFrame_ = platform::Rect(285 - y, height, w, h);
  fullMiddleFrame_ = platform::Rect(285 - y, height / 2 - w / 2, w, h);
  fullEndFrame_ = platform::Rect(285 - y, -w, w, h);

  imageBackground_ = std::make_shared<platform::ImageView>();
  imageBackground_->setBackgroundColor(platform::Color::clear());
  labelNick_ = bannerLabel();
  labelSend_ = bannerLabel();
  imageTicket_ = std::make_shared<platform::ImageView>();
  imageTicket_->setBackgroundColor(platform::Color::clear());
  labelCount_ = bannerLabel();
  imageFlash_ = std::make_shared<platform::ImageView>(platform::imageNamed(kFlashImage));
  imageFlash_->setBackgroundColor(platform::Color::clear());
  for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
           imageBackground_, labelNick_, labelSend_, imageTicket_, labelCount_, imageFlash_})
    addSubview(v);
  // The banner is display only; touches are not meant for it.
  setUserInteractionEnabled(false);
}

void KNChannelSendTicketView::setHidden(bool hidden) {
  platform::assertMainThread();
  platform::View::setHidden(hidden);
  for (const std::shared_ptr<platform::View>& v : std::initializer_list<std::shared_ptr<platform::View>>{
           imageBackground_, labelNick_, labelSend_, imageTicket_, labelCount_, imageFlash_})
    v->setHidden(hidden);
}

// Grade shifts the tier, with 0 as the floor. Grade 1 with 10 gives 1 + 1 - 3 = -1, so 0; grade 1
// with 66 gives 1; grade 3 with 1314 gives 6. The upper end is not capped here.
int KNChannelSendTicketView::getFlashType(int grade, int count) {
  if (count < 10) return 0;
  return std::max(0, grade + countTier(count) - 3);
}

const char* KNChannelSendTicketView::backgroundImageForStyle(int style) {
  const Style* s = styleOf(style);
  return s ? s->background : nullptr;
}

double KNChannelSendTicketView::flashDurationForStyle(int style) {
  const Style* s = styleOf(style);
  return s ? s->flash : kUnknownStyleFlash;
}

void KNChannelSendTicketView::setWithNick(const std::string& nick, int count, int ticketType,
                                          bool isFullScreen, bool isleft) {
  platform::assertMainThread();
  setHidden(false);
  // Clears the rotation left by an earlier full-screen call, so the normal frame is applied to an
  // unrotated view.
  setTransform(platform::AffineTransform::identity());
  if (isFullScreen) {
    const float w = fullOriginFrame_.width(), h = fullOriginFrame_.height();
    const float height = applicationHeight();
    float x, originY, middleY, endY;
    // The two sides travel in opposite directions. With a height of 480, w 320 and h 40, the left
    // case goes through y 800, 80 and -320, and the right case through -40, 360 and 760.
    if (isleft) {
      setTransform(platform::AffineTransform::rotation(kPi / 2));
      x = -8;
      originY = height + w;
      middleY = height / 2 - w / 2;
      endY = -w;
    } else {
      setTransform(platform::AffineTransform::rotation(3 * kPi / 2));
      x = 8;
      originY = -h;
      middleY = (height + w) / 2 - h;
      endY = height + w - h;
    }
    fullOriginFrame_ = platform::Rect(x, originY, w, h);
    fullMiddleFrame_ = platform::Rect(x, middleY, w, h);
    fullEndFrame_ = platform::Rect(x, endY, w, h);
    setFrame(fullOriginFrame_);
  } else {
    setFrame(normalOriginFrame_);
  }

  // The sign is tested before the cast because -1 would become 4294967295 as an unsigned type.
  auto gift = giftConfig_ && ticketType >= 0
                  ? giftConfig_->giftConfitItemWithGiftType(static_cast<uint32_t>(ticketType), false)
                  : nullptr;
  if (!gift) return;
  const int style = getFlashType(static_cast<int>(gift->grade()), count);
  // Counts below 10 always end here, as do low grades with small counts.
  if (style == 0) return;

  if (const Style* s = styleOf(style)) {
    imageBackground_->setImage(platform::imageNamed(s->background));
    labelNick_->setTextColor(s->nickColour);
  }
  imageBackground_->setFrame(platform::Rect(0, 0, kWidth, kHeight));
  imageBackground_->setContentMode(platform::ContentMode::Center);

  const platform::Font font = platform::Font::fontWithName(kFontName, kFontSize);
  labelSend_->setTextColor(platform::Color::gray());
  labelSend_->setFont(font);
  labelSend_->setText(kSendText);
  char countText[64];
  std::snprintf(countText, sizeof countText, kCountFormat, count, kCountUnit);
  labelCount_->setTextColor(platform::Color::redColor());
  labelCount_->setFont(font);
  labelCount_->setText(countText);
  labelNick_->setFont(font);
  labelNick_->setText(nick);

  auto& metrics = platform::TextMetrics::current();
  // The generous height lets the text be measured without being cut off; only the width limits it.
  const platform::Size box{kWidth, 2000};
  const platform::Size nickSize = metrics.sizeOfTextInBox(nick, font, box, platform::LineBreakMode::WordWrap);
  const platform::Size countSize =
      metrics.sizeOfTextInBox(countText, font, box, platform::LineBreakMode::WordWrap);
  const float nickWidth = std::min(nickSize.width, kNickMaxWidth);
  const float nickHeight = nickSize.height;
  // Centres the row of nick, gap, send word, ticket and count. A nick 60 wide and a count 40 wide
  // make 60 + 3 + 14 + 45 + 40 = 162, so half of kWidth - 162 is left on each side. The nick's
  // width is capped first, so a long name cannot push the rest further along.
  const float left = (kWidth - nickWidth - kGap - kSendWidth - kTicketSize - countSize.width) / 2;
  labelNick_->setFrame(platform::Rect(left, kTextTop, nickWidth, nickHeight));
  labelSend_->setFrame(platform::Rect(left + nickWidth + kGap, kTextTop, kSendWidth, nickHeight));
  imageTicket_->setFrame(platform::Rect(left + nickWidth + kGap + kSendWidth, -6, kTicketSize, kTicketSize));
  imageTicket_->setImage(gift->icon());
  labelCount_->setFrame(platform::Rect(left + nickWidth + kGap + kSendWidth + kTicketSize, kTextTop,
                                       countSize.width, nickHeight));
  // Puts the highlight back at the left, since the previous run left it at x 250.
  imageFlash_->setFrame(platform::Rect(0, 30, 70, 15));

  doAnimation(flashDurationForStyle(style), isFullScreen);
}

// Chains slide in, highlight sweep and slide out through completion handlers; duration applies to
// the sweep alone, and the slides use kSlideDuration.
void KNChannelSendTicketView::doAnimation(double duration, bool isFullScreen) {
  platform::assertMainThread();
  animating_ = true;
  fullAnimating_ = true;
  // Copied by value into the handlers, so a later setWithNick that rewrites the members does not
  // alter the targets of a run already started.
  const platform::Rect middle = isFullScreen ? fullMiddleFrame_ : normalMiddleFrame_;
  const platform::Rect end = isFullScreen ? fullEndFrame_ : normalEndframe_;
  // The handlers capture a bare this and may run late. Each checks this token first and returns
  // before touching a member once it has expired.
  std::weak_ptr<bool> alive = alive_;
  using platform::Animations;
  // Each phase starts when the one before reports its end, finished or not.
  Animations::animateWithDuration(
      kSlideDuration, 0, platform::AnimationOptionLayoutSubviews, [this, middle] { setFrame(middle); },
      [this, alive, duration, end](bool) {
        if (alive.expired()) return;
        Animations::animateWithDuration(
            duration, 0, 0, [this] { imageFlash_->setFrame(platform::Rect(250, 30, 70, 15)); },
            [this, alive, end](bool) {
              if (alive.expired()) return;
              // Cleared before the slide out, while animating_ stays set until the banner has left
              // and is hidden.
              fullAnimating_ = false;
              Animations::animateWithDuration(
                  kSlideDuration, 0, platform::AnimationOptionAllowUserInteraction,
                  [this, end] { setFrame(end); },
                  [this, alive](bool) {
                    if (alive.expired()) return;
                    animating_ = false;
                    setHidden(true);
                  });
            });
      });
}

// Both flags drop at once, without waiting for the hiding animation to end.
void KNChannelSendTicketView::stopAnimation() {
  platform::assertMainThread();
  platform::Animations::animateWithDuration(
      kStopDuration, 0, platform::AnimationOptionBeginFromCurrentState, [this] { setHidden(true); }, nullptr);
  animating_ = false;
  fullAnimating_ = false;
}
