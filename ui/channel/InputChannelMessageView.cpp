/*
 * Builds the chat entry from its layout and moves typed text, picked smileys and VIP motions to
 * the shared channel model. The picker is made once and swapped in and out as the field's input
 * view, so the field itself records which of the two is showing. Code that changes the text must
 * call valueChanged afterwards, since that is where the send button's state is derived from the
 * field.
 */
#include "ui/channel/InputChannelMessageView.h"

#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelModel.h"
#include "ui/channel/ChannelInputLayouts.h"
#include "ui/channel/ChannelUiModel.h"
#include "utils/smiley/SmileyUtil.h"

namespace {
constexpr const char* kGuestPlaceholderKey = "talkneedlogin";
}

InputChannelMessageView::InputChannelMessageView(const platform::Rect& frame) : platform::View(frame) {
  registerChannelInputLayouts();
  platform::Layouts::loadNibNamed("InputChannelMessageView", this);
  if (contentView) addSubview(contentView);
  if (roundBgView) {
    roundBgView->setImage(platform::imageNamed(kBackgroundImage));
    if (auto image = roundBgView->image())
      roundBgView->setImage(image->stretchableImage(kBackgroundLeftCap, 0));
  }
  const bool guest = ChannelUiModel::sharedObject().isGuest();
  if (myTextField) {
    myTextField->returnKeyType = platform::ReturnKeyType::Send;
    myTextField->setPlaceholder(
        guest ? platform::Bundle::mainBundle().localizedStringForKey(kGuestPlaceholderKey, "")
              : std::string());
  }
  if (guestBgButton) guestBgButton->setUserInteractionEnabled(guest);
  if (sendButton) sendButton->setHidden(false);
  valueChanged();
  // Zero delay still means a later pass of the run loop, so building the picker does not hold up
  // this constructor.
  platform::RunLoop::main().performAfter(this,
                                         platform::Selector("initSimleIcon", [this] { initSimleIcon(); }), 0);
}

// The deferred call captures this and the picker refers back to this view as its delegate, so both
// ties are cut before the members go.
InputChannelMessageView::~InputChannelMessageView() {
  platform::RunLoop::main().cancelPerforms(this);
  if (mSmileIconView) mSmileIconView->setDelegate(nullptr);
}

// Reached from the deferred call and from the smiley button, whichever comes first; the later one
// finds the picker and returns.
void InputChannelMessageView::initSimleIcon() {
  if (mSmileIconView) return;
  mSmileIconView = SmileIconViewController::load();
  if (mSmileIconView) mSmileIconView->setDelegate(this);
}

void InputChannelMessageView::clickSmileButton() {
  initSimleIcon();
  if (!myTextField) return;
  const bool pickerShown = mSmileIconView && myTextField->inputView() == mSmileIconView;
  if (pickerShown) {
    myTextField->setInputView(nullptr);
    if (buttonChangeSmileAndKeyboard)
      buttonChangeSmileAndKeyboard->setImage(platform::imageNamed(kSmileyImage),
                                             platform::ControlStateNormal);
  } else {
    myTextField->setInputView(mSmileIconView);
    if (buttonChangeSmileAndKeyboard)
      buttonChangeSmileAndKeyboard->setImage(platform::imageNamed(kKeyboardImage),
                                             platform::ControlStateNormal);
  }
  // A focused field needs a reload to swap its input view; an unfocused one brings it up on
  // gaining focus.
  if (myTextField->isFirstResponder())
    myTextField->reloadInputViews();
  else
    myTextField->becomeFirstResponder();
}

void InputChannelMessageView::valueChanged() {
  if (!sendButton) return;
  const bool enabled = myTextField && !myTextField->text().empty();
  sendButton->setEnabled(enabled);
  // Blue with white letters when there is a line to send, light grey with dark grey letters when not.
  sendButton->setBackgroundColor(enabled ? platform::Color::rgba(0.15f, 0.57f, 0.87f) : platform::Color::white(0.85f));
}

// A line that converts to nothing returns early and stays in the field.
void InputChannelMessageView::clickSend() {
  if (!myTextField || myTextField->text().empty()) return;
  const std::string text = SmileyUtil::convertSmiley(myTextField->text()).value_or("");
  if (text.empty()) return;
  const std::string filtered = SmileyUtil::filterOutVipEmotionTagIfNeeded(text).value_or("");
  myTextField->setText("");
  valueChanged();
  ChannelModel::sharedObject().sendText(filtered, nullptr);
}

// The text goes at the end of the line, and the toggle then brings the keyboard back if the picker
// was up.
void InputChannelMessageView::keyboardInputSmile(const std::string& text) {
  if (!myTextField) return;
  myTextField->setText(myTextField->text() + text);
  clickSmileButton();
  valueChanged();
}

// The key bypasses the field, so a half-typed line is kept.
void InputChannelMessageView::sendVipMotion(const std::string& key) {
  endEditing(true);
  ChannelModel::sharedObject().sendText(key, nullptr);
}
