#pragma once
// The channel room's text entry, where the user types a chat line, picks smileys or VIP motions and sends it to the
// channel.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"
#include "ui/widgets/richtext/SmileIconViewController.h"

// The room's text entry: the field over its rounded background, the smiley picker that can stand in for
// the keyboard, and the send button, enabled while the field holds text. A sent text has its smileys'
// display texts turned back into their codes; the channel model applies its own rules to it. Main thread
// only.
class InputChannelMessageView : public platform::View, public SmileIconViewControllerDelegate {
 public:
  static constexpr const char* kBackgroundImage = "bg_channel_searchBar.png";
  static constexpr int kBackgroundLeftCap = 22;
  static constexpr const char* kSmileyImage = "icon_conv_smiley.png";
  static constexpr const char* kKeyboardImage = "icon_conv_keyboard.png";

  explicit InputChannelMessageView(const platform::Rect& frame);
  ~InputChannelMessageView() override;
  std::string className() const override { return "InputChannelMessageView"; }

  void initSimleIcon();
  void clickSmileButton();
  void valueChanged();
  void clickSend();
  void guestClickButton() {}

  // SmileIconViewControllerDelegate
  void keyboardInputSmile(const std::string& text) override;
  void sendVipMotion(const std::string& key) override;

  // Outlets connected by the layout.
  std::shared_ptr<platform::View> contentView;
  std::shared_ptr<platform::ImageView> roundBgView;
  std::shared_ptr<platform::TextField> myTextField;
  std::shared_ptr<platform::Button> sendButton;
  std::shared_ptr<platform::Button> buttonChangeSmileAndKeyboard;
  std::shared_ptr<platform::Button> guestBgButton;
  std::shared_ptr<SmileIconViewController> mSmileIconView;
};
