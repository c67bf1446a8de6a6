#pragma once
// The phone's on-screen keyboard: the drawn keys of the letters, numbers and number-pad layouts and the
// keyboard window that a text input brings up and takes down, with its will-show and did-show notices.
#include <memory>

#include <string>

#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"

namespace platform {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// Frames travel as rectangle values (valueWithRect), in screen coordinates.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// One key of the drawn keyboard: its cap is drawn, not read as screen text; its accessibility label names
// it ("q", "space", "delete", "return", "hide keyboard", and "123" / "ABC" for the key that switches to the
// numbers and punctuation or back to the letters).
class KeyboardKey : public Control {
 public:
  enum class Kind { Character, Space, Delete, Return, Hide, Layer };
  KeyboardKey(Kind kind, std::string character);
  std::string className() const override { return "KeyboardKey"; }
  Kind kind() const { return kind_; }
  // The word drawn on the key: the space key's and the return key's are in the language of the screens,
  // the return key's after the return key type of the input the keyboard is up for; empty for the keys
  // drawn as pictures.
  std::string cap() const;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 private:
  Kind kind_;
  std::string character_;
};

// The keys of the portrait keyboard. The letter layout: three rows of letters (delete at the end of the
// third), then the key that hides the keyboard, the "123" key, space and return. The numbers layout, which
// "123" switches to and "ABC" back from: the digits, two rows of punctuation (delete at the end of the
// third), then hide, "ABC", space and return. The number pad (for inputs of the number pad type): the digits
// 1 to 9 in three rows of three, then the hide key, 0 and delete; it has no return. A key acts on the input
// the keyboard is up for: characters and space are typed, delete deletes backward, return presses return
// (when the input enables it), and the hide key asks the input to resign first responder.
class KeyboardKeysView : public View {
 public:
  enum class Layout { Letters, Numbers, NumberPad };
  // The layout an input of the keyboard type opens on.
  static Layout layoutFor(KeyboardType type);

  explicit KeyboardKeysView(const Rect& frame, Layout layout = Layout::Letters);
  std::string className() const override { return "KeyboardKeysView"; }
  Layout layout() const { return layout_; }
  // Switches between the letters and the numbers (the number pad has one layout).
  void setLayout(Layout layout);
  void layoutSubviews() override;
  KeyboardKey* keyNamed(const std::string& label) const;

 private:
  void build();
  void addKey(std::vector<std::shared_ptr<KeyboardKey>>& row, KeyboardKey::Kind kind, std::string character);
  void layoutRows();
  void layoutNumberPad();
  void press(const KeyboardKey& key);
  Layout layout_;
  std::vector<std::vector<std::shared_ptr<KeyboardKey>>> rows_;
};

// The on-screen keyboard. A text input that becomes first responder brings it up with its input view (or
// the portrait keyboard's keys of the input's keyboard type, 216 points) and accessory view, in a window above the application's; will-show
// is posted at once and did-show after the slide; resigning takes it down the same way. Moving between
// inputs with the same height posts nothing.
class Keyboard {
 public:
  static Keyboard& shared();
  static void resetSharedObject();
  Keyboard();
  ~Keyboard();

  static constexpr float kPortraitHeight = 216;
  static constexpr double kAnimationDuration = 0.25;
  static constexpr int kAnimationCurve = 7;

  bool isVisible() const { return visible_; }
  // The keyboard's frame on screen (with the accessory view), or the frame below the screen when down.
  Rect frame() const;
  // The keyboard window (its input view or the keys), while shown.
  Window* window() const { return window_.get(); }
  View* inputView() const { return inputView_.get(); }

  // Called by text inputs.
  void show(View* input, std::shared_ptr<View> inputView, std::shared_ptr<View> accessoryView);
  void hide(View* input);
  // While an input hands over to another, hiding is held back.
  void beginSwitch() { switching_++; }
  void endSwitch();
  View* input() const { return input_; }

 private:
  void post(const char* name, const Rect& begin, const Rect& end);
  Rect frameForHeight(float height, bool up) const;
  bool visible_ = false;
  float height_ = 0;
  int switching_ = 0;
  bool hidePending_ = false;
  View* input_ = nullptr;
  std::shared_ptr<Window> window_;
  std::shared_ptr<View> inputView_;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<KeyboardKeysView> keys_;
  std::shared_ptr<KeyboardKeysView> numberKeys_;
  std::shared_ptr<View> shownKeys_;
  RunLoop::Id didTimer_ = 0;
};

}  // namespace platform
