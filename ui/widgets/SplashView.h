#pragma once
// The waiting overlays the screens show while a request runs: over one view, or over the whole window.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"

// A waiting overlay over a view: a dark rounded panel with a spinning indicator and a text. It takes the
// touches of what it covers.
class SplashView : public platform::View {
 public:
  SplashView(const platform::Rect& frame, const std::string& text);
  std::string className() const override { return "SplashView"; }

  // Lays the panel out for the social login web page: 100 by 80 points, centred, the indicator over the
  // text in the 16-point system font.
  void setWeiboShareFrame();

  platform::View* panel() const { return panel_.get(); }
  platform::ActivityIndicatorView* indicator() const { return indicator_.get(); }
  platform::Label* textLabel() const { return label_.get(); }

  static constexpr float kWeiboPanelWidth = 100;
  static constexpr float kWeiboPanelHeight = 80;

 private:
  void layoutPanel(float width, float height, const platform::Font& font);
  std::shared_ptr<platform::View> panel_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
  std::shared_ptr<platform::Label> label_;
};

// A full-window waiting overlay with a spinner and a note, over the root screen of the application
// window.
class SplashView2 {
 public:
  explicit SplashView2(const std::string& note);
  ~SplashView2();
  void show();
  void hide();
  bool isShown() const { return overlay_ && overlay_->superview(); }
  SplashView* overlay() const { return overlay_.get(); }

 private:
  std::string note_;
  std::shared_ptr<SplashView> overlay_;
};
