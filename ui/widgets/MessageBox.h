#pragma once
// The toasts every screen shows: a short message with a smiling, warning or crying icon that goes away by itself.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

// A short message over the screen, with an icon, that removes itself after its duration on the main
// loop's clock. Touches pass through it.
class ToastView : public platform::View {
 public:
  ToastView(const std::string& text, const std::string& iconName);
  ~ToastView() override;
  std::string className() const override { return "ToastView"; }
  const std::string& iconName() const { return iconName_; }
  const std::string& text() const { return label_->text(); }
  platform::Label* textLabel() const { return label_.get(); }
  platform::ImageView* iconView() const { return icon_.get(); }
  // Sizes the panel to the text and centres it in the host view.
  void placeIn(const platform::View& host);
  platform::View* hitTest(platform::Point, const platform::Event*) override { return nullptr; }

 private:
  std::string iconName_;
  std::shared_ptr<platform::ImageView> icon_;
  std::shared_ptr<platform::Label> label_;
};

// Toasts: each operation shows one and returns at once.
//   show     the smiling icon, over the keyboard's window when it is up, else the key window; a toast
//            over the keyboard moves to the application window when the keyboard goes down, so that it
//            stays for its whole duration (a screen that shows it and then closes takes the keyboard away)
//   warning  the exclamation icon, in the application window
//   error    the crying icon, over the application window
// The forms with a view show the same toasts in that view; errorInWindow uses the toasts' own window.
class MessageBox {
 public:
  static void show(const std::string& text);
  static void warning(const std::string& text);
  static void error(const std::string& text);
  static void show(const std::string& text, platform::View* view);
  static void warning(const std::string& text, platform::View* view);
  static void error(const std::string& text, platform::View* view);
  static void errorInWindow(const std::string& text);

  static constexpr const char* kInfoIcon = "icon_tips_xiaolian.png";
  static constexpr const char* kWarningIcon = "icon_tips_jingtan.png";
  static constexpr const char* kErrorIcon = "icon_tips_kulian.png";
  // How long a toast stays, and its fade out.
  static constexpr double kDuration = 2.0;
  static constexpr double kFadeDuration = 0.3;

  // The application's main window: the first shown window of the normal level, else the key window.
  static platform::Window* applicationWindow();
  // The toasts' own window (above alerts, letting touches through), made on first use.
  static platform::Window* toastWindow();
  static void resetSharedObject();

 private:
  static void present(const std::string& text, const char* icon, platform::View* host);
};
