/*
 * Surrounds a rich text view with a chat bubble whose size follows from the text, the style's
 * paddings and the minimum sizes. Changes of text or style go through layoutText, which fits the
 * text into the width left by the paddings and then has sizeView apply preferredSize to the view.
 * The view is built on first request, and until then sizes are merely computed. Taps travel the
 * other way, from the text view through the bubble to its delegate, with the bubble's user info
 * added.
 */
#include "ui/widgets/richtext/BubbleTextView.h"

#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"

BubbleTextView::BubbleTextView(float minWidth, float maxWidth, std::optional<platform::Font> font,
                               const std::vector<std::shared_ptr<RichTextParser>>& parsers)
    : minWidth_(minWidth), maxWidth_(std::max(minWidth, maxWidth)) {
  textView_ = std::make_shared<RichTextView2>(0, maxWidth_, std::move(font));
  for (const auto& p : parsers) textView_->addParser(p);
  textView_->setDelegate(this);
  bubble_ = RichTextProviders::sharedObject().bubbles().getDefaultMessageBubble();
  // From here on bubble_ is non-null, which the other methods rely on when they dereference it
  // unchecked.
  if (!bubble_) bubble_ = std::make_shared<MessageBubble>();
  textView_->setTextColor(bubble_->textColor);
}

// The text view is shared with the bubble's view, which a caller may still hold, so its plain
// pointer back to this object is cleared.
BubbleTextView::~BubbleTextView() { textView_->setDelegate(nullptr); }

void BubbleTextView::layoutText() {
  const MessageBubble& b = *bubble_;
  // With a maximum of 200 and paddings of 12 and 6, the text gets 200 - 12 - 8 - 6 = 174. Paddings
  // wider than the bubble leave 1 instead of a negative width.
  textView_->setMaxWidth(std::max(1.0f, maxWidth_ - b.headPadding - kTextGap - b.tailPadding));
  textView_->setText(messageText_);
  sizeView();
}

void BubbleTextView::setMessageText(const std::string& text) {
  // hasText_ separates "not set yet" from an empty text, so a first empty message is still laid
  // out and reported.
  if (hasText_ && text == messageText_) return;
  messageText_ = text;
  hasText_ = true;
  layoutText();
  if (delegate_) delegate_->bubbleTextView(*this, preferredSize());
}

// bubbleId_ keeps the id asked for even when a fallback style is used.
void BubbleTextView::setBubbleId(const std::optional<std::string>& bubbleId) {
  bubbleId_ = bubbleId.value_or("0");
  auto& provider = RichTextProviders::sharedObject().bubbles();
  auto style = provider.getMessageBubbleWithBubbleId(bubbleId_);
  if (!style) style = provider.getDefaultMessageBubble();
  if (!style) style = std::make_shared<MessageBubble>();
  // The colour comes before setMessageBubble, which lays the text out again and does not set the
  // colour itself.
  textView_->setTextColor(style->textColor);
  setMessageBubble(std::move(style));
}

void BubbleTextView::setMessageBubble(std::shared_ptr<const MessageBubble> bubble) {
  if (!bubble) return;
  bubble_ = std::move(bubble);
  if (hasText_) layoutText();
  if (view_) view_->setNeedsDisplay();
}

void BubbleTextView::setBubbleOrientation(int orientation) {
  // Values other than 2 count as the peer's side. The size does not depend on the side, but
  // sizeView also repositions the text and redraws the background.
  orientation_ = orientation == 2 ? 2 : 1;
  sizeView();
}

// A text of 100 by 36 with paddings 12, 6, 5 and 7 gives 126 by 48; the minimum width and height
// apply when the sums are smaller.
platform::Size BubbleTextView::preferredSize() const {
  const MessageBubble& b = *bubble_;
  const platform::Size text = hasText_ ? textView_->contentSize() : platform::Size();
  return platform::Size{std::max(minWidth_, text.width + b.headPadding + kTextGap + b.tailPadding),
                        std::max(b.minHeight, text.height + b.topPadding + b.bottomPadding)};
}

void BubbleTextView::update() {
  if (!canUpdate()) return;
  layoutText();
}

std::shared_ptr<BubbleTextInternalView> BubbleTextView::view() {
  if (!view_) {
    // The inner view reads style, side and text view through a reference to this bubble, so the
    // bubble must outlive its use.
    view_ = std::make_shared<BubbleTextInternalView>(*this);
    view_->addSubview(textView_);
    sizeView();
  }
  return view_;
}

// The origin is left to whoever placed the view. Layout runs at once, so the text view's frame is
// right on return.
void BubbleTextView::sizeView() {
  if (!view_) return;
  platform::Rect f = view_->frame();
  f.size = preferredSize();
  view_->setFrame(f);
  view_->setNeedsLayout();
  view_->layoutIfNeeded();
  view_->setNeedsDisplay();
}

// Works on a copy, so the stored user info stays unchanged; the tap's keys are written last and
// therefore win.
platform::Value BubbleTextView::merged(const platform::Value& tapInfo) const {
  platform::Value out = userInfo_.isDictionary() ? userInfo_ : platform::Value(platform::Value::Dictionary{});
  for (const auto& [key, value] : tapInfo.asDictionary()) out.set(key, value);
  return out;
}

void BubbleTextView::richTextView(RichTextView2& view, const std::string& type,
                                  const platform::Value& userInfo) {
  // The cast also yields null for a null delegate, so no separate check is needed.
  if (auto* d = dynamic_cast<RichTextView2Delegate*>(delegate_))
    d->richTextView(view, type, merged(userInfo));
}

void BubbleTextView::richTextView(RichTextView2& view, platform::View* customView, const std::string& type,
                                  const platform::Value& userInfo) {
  if (auto* d = dynamic_cast<RichTextView2Delegate*>(delegate_))
    d->richTextView(view, customView, type, merged(userInfo));
}

// ---------------------------------------------------------------------------------------------------------

BubbleTextInternalView::BubbleTextInternalView(BubbleTextView& bubble) : bubble_(bubble) {
  setOpaque(false);
  setBackgroundColor(platform::Color::clear());
}

std::shared_ptr<platform::Image> BubbleTextInternalView::backgroundImage() const {
  const MessageBubble& b = bubble_.messageBubble();
  const bool own = bubble_.bubbleOrientation() == 2;
  auto image = platform::imageNamed(b.bubbleName + (own ? "_01_right.png" : "_01_left.png"));
  if (!image) return nullptr;
  const int width = static_cast<int>(image->size().width);
  // The right-hand picture mirrors the left one, so its cap is counted from the other edge, less
  // the one stretched column: 40 wide with a cap of 18 gives 21, leaving 18 to the right of the
  // column.
  const int left = own ? width - b.stretchLeftCapWidth - 1 : b.stretchLeftCapWidth;
  return image->stretchableImage(std::max(0, left), std::max(0, b.stretchTopCapHeight));
}

platform::Point BubbleTextInternalView::textOrigin() const {
  const MessageBubble& b = bubble_.messageBubble();
  const bool own = bubble_.bubbleOrientation() == 2;
  // The tail and its gap are on the left for the peer and on the right for the own side, where the
  // text starts after the head padding.
  return {own ? b.headPadding : b.tailPadding + BubbleTextView::kTextGap, b.topPadding};
}

void BubbleTextInternalView::layoutSubviews() {
  auto& text = bubble_.textView();
  platform::Rect f = text.frame();
  f.origin = textOrigin();
  text.setFrame(f);
}

void BubbleTextInternalView::drawRect(platform::GraphicsContext& context, const platform::Rect&) {
  if (auto image = backgroundImage()) {
    context.drawImage(image, bounds());
    return;
  }
  // Without a picture file the bubble is still visible, as a light grey rounded box.
  context.setFillColor(platform::Color::white(0.9f));
  context.beginPath();
  context.addRoundedRect(bounds(), 10);
  context.fillPath();
}
