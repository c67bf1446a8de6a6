/*
 * Builds and lays out one row of a chat: a time line on top and below it a container with
 * portrait, title, bubble and, for outgoing messages, a delivery state or a failed button. The
 * setters mostly store a value and ask for layout; layoutSubviews then works out the positions
 * from the stored values, so their order matters little except for the state. That number only
 * climbs until a new message id or a change of direction resets it, so id and direction must be
 * set before it. The cell is the delegate of its bubble and of the portrait it creates, and passes
 * their events on to its own delegate.
 */
#include "ui/im/MessageCell.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"
#include "ui/widgets/StringSize.h"

namespace {

constexpr float kCellWidth = 320;

// Stands in for a layout file: it creates the views and hands them over through awakeFromNib. Most
// frames are only starting values; the time label, centred at (320 - 120) / 2 = 100, is resized by
// setTimeText, and layoutSubviews moves the title and the body.
std::shared_ptr<platform::Object> buildMessageCell(platform::Object*) {
  auto cell = std::make_shared<MessageCell>();
  cell->setFrame(platform::Rect(0, 0, kCellWidth, 60));
  auto time = std::make_shared<platform::Label>();
  time->setFrame(platform::Rect((kCellWidth - 120) / 2, 10, 120, 20));
  time->setFont(platform::Font::systemFontOfSize(12));
  time->setTextColor(platform::Color::whiteColor());
  time->setBackgroundColor(platform::Color::rgba(0.72f, 0.74f, 0.76f));
  time->setTextAlignment(platform::TextAlignment::Center);
  auto title = std::make_shared<platform::Label>();
  title->setFrame(platform::Rect(0, 4, 180, 16));
  title->setFont(platform::Font::systemFontOfSize(12));
  title->setTextColor(platform::Color::rgba(0.45f, 0.45f, 0.45f));
  title->setBackgroundColor(platform::Color::clear());
  auto body = std::make_shared<platform::View>(platform::Rect(0, 0, kCellWidth, 60));
  body->setBackgroundColor(platform::Color::clear());
  body->setAutoresizingMask(platform::FlexibleWidth);
  cell->awakeFromNib(time, title, body);
  return cell;
}

}  // namespace

// A layout already registered under the name is kept, so this may be called any number of times.
void MessageCell::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* owner) {
    return platform::Layouts::Objects{buildMessageCell(owner)};
  });
}

// Registers the layout itself, so callers need no set-up. Returns null when the layout yields
// nothing or its first object is not a MessageCell.
std::shared_ptr<MessageCell> MessageCell::loadFromNib() {
  registerLayouts();
  auto objects = platform::Layouts::loadNibNamed(kLayoutName, nullptr);
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<MessageCell>(objects.front());
}

// The labels and the container are still null here and come with awakeFromNib, which is why the
// methods below test them. The shared reuse identifier means that one cell may serve many messages
// in turn, so nothing may be left over from the last one.
MessageCell::MessageCell() : TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  setBackgroundColor(platform::Color::clear());
}

// Bubble and portrait are shared and may outlive the cell, while their delegate is the cell
// itself; without this they would call a destroyed object.
MessageCell::~MessageCell() {
  if (messageBodyView_) messageBodyView_->setDelegate(nullptr);
  if (portraitImageView_) portraitImageView_->setDelegate(nullptr);
}

void MessageCell::awakeFromNib(std::shared_ptr<platform::Label> timeLabel, std::shared_ptr<platform::Label> titleLabel,
                               std::shared_ptr<platform::View> body) {
  timeLabel_ = std::move(timeLabel);
  titleLabel_ = std::move(titleLabel);
  messageBodyContainer_ = std::move(body);
  if (messageBodyContainer_) {
    // The title goes into the container and moves down with it when a time line is shown; the time
    // label stays outside, in the content view.
    contentView()->addSubview(messageBodyContainer_);
    if (titleLabel_) messageBodyContainer_->addSubview(titleLabel_);
  }
  if (timeLabel_) contentView()->addSubview(timeLabel_);
  hasTitle_ = hasTime_ = hasPortrait_ = false;
  titleHeight_ = 0;
}

// Only records the wish: layoutSubviews creates the portrait or drops it. An unchanged value costs
// no layout.
void MessageCell::setHasPortrait(bool hasPortrait) {
  if (hasPortrait_ == hasPortrait) return;
  hasPortrait_ = hasPortrait;
  setNeedsLayout();
}

void MessageCell::setHasTime(bool hasTime) {
  if (hasTime_ == hasTime) return;
  hasTime_ = hasTime;
  setNeedsLayout();
}

void MessageCell::setHasTitle(bool hasTitle) {
  if (hasTitle_ == hasTitle) return;
  hasTitle_ = hasTitle;
  setNeedsLayout();
}

void MessageCell::setTitleHeight(float height) {
  if (titleHeight_ == height) return;
  titleHeight_ = height;
  setNeedsLayout();
}

void MessageCell::setIsOutgoingMessage(bool outgoing) {
  // The peer's message and mine may share an id: with the same id, the other direction is another message.
  if (outgoing != isOutgoingMessage_) outgoingState_ = 0;
  // Stored after the comparison above, which needs the old direction.
  isOutgoingMessage_ = outgoing;
  setNeedsLayout();
}

// The first id and a different id reset the state to 0, so that the new message does not inherit
// the progress of the last. The same id keeps it, and so does clearing the id.
void MessageCell::setMessageId(std::optional<uint64_t> messageId) {
  if (messageId && messageId != messageId_) outgoingState_ = 0;
  messageId_ = messageId;
}

// Late or repeated news cannot turn the state back: with 3 stored, 2 and 3 are ignored and 4 or
// 204 are taken. An empty value is always taken and clears the state.
void MessageCell::setOutgoingState(std::optional<int32_t> state) {
  if (outgoingState_ && state && *outgoingState_ >= *state) return;
  outgoingState_ = state;
  setNeedsLayout();
}

void MessageCell::setTimeText(const std::optional<std::string>& text) {
  if (!timeLabel_) return;
  if (!text) {
    timeLabel_->setText("");
    return;
  }
  timeLabel_->setText(*text);
  auto frame = timeLabel_->frame();
  // Ten points on either side of the text make room for the rounded ends. In a cell 320 wide, a
  // text of 60 gives a label of 80 at x = 120. The cell's width at the time of the call counts, so
  // set its frame first.
  frame.size.width = safeSizeWithFont(text, timeLabel_->font()).width + 20;
  frame.origin.x = (this->frame().size.width - frame.size.width) / 2;
  timeLabel_->setFrame(frame);
}

void MessageCell::setTitleText(const std::optional<std::string>& text) {
  if (titleLabel_) titleLabel_->setText(text.value_or(""));
}

void MessageCell::setMessageBody(const std::shared_ptr<BubbleTextView>& bubble) {
  // A replaced bubble is taken out and stops reporting here; the same bubble set again stays in
  // place and is only drawn and laid out anew. Null leaves the cell without a bubble.
  if (messageBodyView_ && messageBodyView_ != bubble) {
    messageBodyView_->view()->removeFromSuperview();
    messageBodyView_->setDelegate(nullptr);
  }
  messageBodyView_ = bubble;
  if (!bubble) return;
  bubble->setDelegate(this);
  if (messageBodyContainer_ && bubble->view()->superview() != messageBodyContainer_.get())
    messageBodyContainer_->addSubview(bubble->view());
  bubble->view()->setNeedsDisplay();
  bubble->view()->setNeedsLayout();
  setNeedsLayout();
}

// In the cell's own coordinates, not the container's, so the offset of the time line is included.
// Empty while there is no bubble.
platform::Rect MessageCell::messageBodyFrame() const {
  if (!messageBodyContainer_ || !messageBodyView_) return platform::Rect();
  return messageBodyView_->view()->convertRectToView(messageBodyView_->view()->bounds(), this);
}

// Creates the portrait on first use, but does not show it; layoutSubviews adds it to the
// container. The reference ends when a layout runs with hasPortrait_ false, so do not keep it.
PortraitImageView& MessageCell::portraitImageView() {
  if (!portraitImageView_) {
    portraitImageView_ = std::make_shared<PortraitImageView>(
        platform::Rect(0, 0, fixedPortraitSize(), fixedPortraitSize()));
    portraitImageView_->setDelegate(this);
    portraitImageView_->setGrayingOffline(false);
  }
  return *portraitImageView_;
}

// The given view is neither added nor made to report to this cell here. The next layout adds it if
// hasPortrait_ is set and otherwise drops it.
void MessageCell::setPortraitImageView(std::shared_ptr<PortraitImageView> view) {
  if (portraitImageView_) portraitImageView_->removeFromSuperview();
  portraitImageView_ = std::move(view);
  setNeedsLayout();
}

// May run any number of times for the same message: positions are set from the stored values, not
// added to earlier ones. The steps build on each other, since the side needs the portrait's size,
// the bubble needs the title's height, and the state needs the final place of the bubble.
void MessageCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const platform::Size size = frame().size;
  // 1. The time line.
  float timeHeight = 0;
  if (timeLabel_) {
    timeLabel_->setHidden(!hasTime_);
    timeLabel_->layer().cornerRadius = 10;
  }
  if (hasTime_) timeHeight = fixedTimeHeight();
  // 2. The portrait.
  const float portraitSize = hasPortrait_ ? fixedPortraitSize() : 0;
  if (hasPortrait_) {
    auto& portrait = portraitImageView();
    if (messageBodyContainer_ && portrait.superview() != messageBodyContainer_.get())
      messageBodyContainer_->addSubview(portraitImageView_);
  } else if (portraitImageView_) {
    // Someone else may still hold the view, so it is detached from the cell before the pointer is
    // dropped.
    portraitImageView_->removeFromSuperview();
    portraitImageView_->setDelegate(nullptr);
    portraitImageView_.reset();
  }
  // 3. The body area under the time line.
  if (messageBodyContainer_) {
    // With a time line of 30 in a cell 100 high the container starts at 30 and is 70 high. Every
    // position below is relative to it.
    messageBodyContainer_->setFrame(platform::Rect(0, timeHeight, size.width, size.height - timeHeight));
  }
  const platform::Size preferred = messageBodyView_ ? messageBodyView_->preferredSize() : platform::Size();
  // 4. The side.
  const int orientation = messageBodyView_ ? messageBodyView_->bubbleOrientation() : 1;
  float x = 0;
  auto placePortraitX = [this](float px) {
    if (!portraitImageView_) return;
    auto f = portraitImageView_->frame();
    f.origin.x = px;
    portraitImageView_->setFrame(f);
  };
  // With a portrait of 40, the left bubble starts at 40 + 1 + 3 = 44. On the right of a 320 wide
  // cell the portrait is at 277 and a bubble 100 wide at 277 - 101 = 176. Either way one point
  // stays free between the two.
  if (orientation == 1) {
    placePortraitX(3);
    x = portraitSize + 1 + 3;
  } else {
    x = size.width - portraitSize - 3;
    placePortraitX(x);
    x -= preferred.width + 1;
  }
  // 5. The portrait at the top of the body.
  if (portraitImageView_) {
    auto f = portraitImageView_->frame();
    f.origin.y = 2;
    portraitImageView_->setFrame(f);
  }
  // 6. The title line.
  float y = 2;
  if (titleLabel_) {
    titleLabel_->setHidden(!hasTitle_);
    if (hasTitle_) {
      auto f = titleLabel_->frame();
      f.origin.x = x + 8;
      f.origin.y = 4;
      titleLabel_->setFrame(f);
      // With the title 16 high as built above, the bubble starts at 4 + 16 + 2 = 22 instead of 2.
      y = f.origin.y + f.size.height + 2;
    }
  }
  if (!messageBodyView_) return;
  auto bubbleView = messageBodyView_->view();
  // 7 and 8. The bubble, laid out again with what has arrived.
  if (messageBodyView_->canUpdate()) messageBodyView_->update();
  const platform::Size now = messageBodyView_->preferredSize();
  bubbleView->setFrame(platform::Rect(x, y, now.width, now.height));
  // 9. A short bubble without a title sits on the middle of the portrait.
  if (!hasTitle_ && portraitImageView_) {
    const auto pf = portraitImageView_->frame();
    auto bf = bubbleView->frame();
    // A portrait of 40 at y = 2 puts a bubble 30 high at 2 + 5 = 7. A bubble as high as the
    // portrait or higher keeps its top.
    if (bf.size.height < pf.size.height) {
      bf.origin.y = pf.origin.y + (pf.size.height - bf.size.height) / 2;
      bubbleView->setFrame(bf);
    }
  }
  // 10. An incoming message shows no state.
  if (!isOutgoingMessage_) {
    // A reused cell may still carry these views from an outgoing message.
    if (outgoingStatusLabel_) outgoingStatusLabel_->removeFromSuperview();
    outgoingStatusLabel_.reset();
    if (messageSendFailedButton_) messageSendFailedButton_->removeFromSuperview();
    messageSendFailedButton_.reset();
    return;
  }
  // 11. An outgoing bubble sits 5 points lower.
  {
    auto bf = bubbleView->frame();
    // This does not add up over repeated layouts, because the frame was set afresh above.
    bf.origin.y += 5;
    bubbleView->setFrame(bf);
  }
  // 12. The state.
  if (outgoingState_ == 204) {
    stateText_.clear();
    if (!messageSendFailedButton_) {
      messageSendFailedButton_ = std::make_shared<platform::Button>(platform::Rect(0, 0, 40, 40));
      // Leaves a 20 by 20 picture inside a touch area of 40 by 40.
      messageSendFailedButton_->imageEdgeInsets = platform::EdgeInsets{10, 10, 10, 10};
      messageSendFailedButton_->setImage(platform::imageNamed("imMessagefail"), platform::ControlStateNormal);
      messageSendFailedButton_->setAccessibilityLabel("imMessagefail");
      messageSendFailedButton_->addTarget(
          this, platform::Selector("onSendFailedButtonPressed:", [this] { onSendFailedButtonPressed(); }),
          platform::ControlEventTouchUpInside);
    }
    if (messageBodyContainer_ && messageSendFailedButton_->superview() != messageBodyContainer_.get())
      messageBodyContainer_->addSubview(messageSendFailedButton_);
    if (outgoingStatusLabel_) outgoingStatusLabel_->removeFromSuperview();
    outgoingStatusLabel_.reset();
  } else {
    if (messageSendFailedButton_) messageSendFailedButton_->removeFromSuperview();
    messageSendFailedButton_.reset();
    // An empty state and 0 look the same: no label at all.
    if (outgoingState_.value_or(0) < 1) {
      if (outgoingStatusLabel_) outgoingStatusLabel_->removeFromSuperview();
      outgoingStatusLabel_.reset();
      stateText_.clear();
    } else {
      if (!outgoingStatusLabel_) {
        outgoingStatusLabel_ = std::make_shared<platform::Label>();
        outgoingStatusLabel_->setFrame(platform::Rect(0, 0, 50, 20));
        outgoingStatusLabel_->setTextAlignment(platform::TextAlignment::Right);
        outgoingStatusLabel_->setBackgroundColor(platform::Color::clear());
        outgoingStatusLabel_->setTextColor(platform::Color::rgba(0.24f, 0.24f, 0.24f, 1));
        outgoingStatusLabel_->setFont(platform::Font::systemFontOfSize(12));
      }
      if (messageBodyContainer_ && outgoingStatusLabel_->superview() != messageBodyContainer_.get())
        messageBodyContainer_->addSubview(outgoingStatusLabel_);
      // A state without a text of its own shows none, never its key.
      const std::string key = "msgstate_" + std::to_string(*outgoingState_);
      stateText_ = platform::Bundle::mainBundle().localizedStringForKey(key, "");
      if (stateText_ == key) stateText_.clear();
    }
  }
  // Taken after all moves of the bubble, so the state views line up with where it finally stands.
  const auto bf = bubbleView->frame();
  const platform::Point centre{bf.origin.x + bf.size.width / 2, bf.origin.y + bf.size.height / 2};
  // 13. The state text left of the bubble, 10 points away.
  if (outgoingStatusLabel_) {
    outgoingStatusLabel_->setText(stateText_);
    // The centre is set for its height only; x is replaced just below. For a bubble at 176 the 50
    // wide label goes to 176 - 50 - 10 = 116.
    outgoingStatusLabel_->setCenter(centre);
    auto f = outgoingStatusLabel_->frame();
    f.origin.x = bf.origin.x - f.size.width - 10;
    outgoingStatusLabel_->setFrame(f);
  }
  // 14. The failed mark against the bubble's left edge.
  if (messageSendFailedButton_) {
    messageSendFailedButton_->setCenter(centre);
    auto f = messageSendFailedButton_->frame();
    // The frame touches the bubble, but the inset of the picture keeps 10 points between them.
    f.origin.x = bf.origin.x - f.size.width;
    messageSendFailedButton_->setFrame(f);
  }
}

void MessageCell::onSendFailedButtonPressed() {
  if (delegate_) delegate_->didClickReSendMessageButtonInMessageCell(*this);
}

// Called by the bubble when its size changes. Only the size is taken over; the origin stays until
// the cell's next layout, and the layout asked for here is the bubble view's own.
void MessageCell::bubbleTextView(BubbleTextView& bubble, platform::Size newSize) {
  auto view = bubble.view();
  auto f = view->frame();
  f.size = newSize;
  view->setFrame(f);
  view->setNeedsLayout();
}

void MessageCell::richTextView(RichTextView2& view, const std::string& type, const platform::Value& userInfo) {
  // The cell's delegate need not handle rich text events; the cast finds out whether it does. If
  // it does not, or there is none, the event is dropped.
  if (auto* d = dynamic_cast<RichTextView2Delegate*>(delegate_)) d->richTextView(view, type, userInfo);
}

void MessageCell::richTextView(RichTextView2& view, platform::View* customView, const std::string& type,
                               const platform::Value& userInfo) {
  if (auto* d = dynamic_cast<RichTextView2Delegate*>(delegate_)) d->richTextView(view, customView, type, userInfo);
}

void MessageCell::didClickPortaitImage(PortraitImageView& view) {
  // A click from a portrait that has since been replaced is ignored, as it would be reported for
  // the wrong message.
  if (&view == portraitImageView_.get() && delegate_) delegate_->didClickPortraitInMessageCell(*this);
}
