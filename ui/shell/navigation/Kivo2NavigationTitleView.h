#pragma once
// The title view of a screen's navigation bar, and the one showing the account's online status, tapped to open the
// terminal management.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "service/im/core/ImWrapperDelegate.h"

// The title of a screen's navigation item: a title and an optional smaller subtitle under it, both
// centred and truncated at the tail.
class Kivo2NavigationTitleView : public platform::View {
 public:
  explicit Kivo2NavigationTitleView(const platform::Rect& frame = kDefaultFrame);
  explicit Kivo2NavigationTitleView(const std::string& title, const std::string& subTitle = {});
  static std::shared_ptr<Kivo2NavigationTitleView> titleViewWithTitle(const std::string& title,
                                                                      const std::string& subTitle = {}) {
    return std::make_shared<Kivo2NavigationTitleView>(title, subTitle);
  }
  std::string className() const override { return "Kivo2NavigationTitleView"; }

  const std::string& title() const { return title_; }
  // Stores and redraws only when the text differs.
  void setTitle(const std::string& title);
  const std::string& subTitle() const { return subTitle_; }
  void setSubTitle(const std::string& subTitle);

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;
  std::vector<std::string> visibleTexts() const override;

  inline static const platform::Rect kDefaultFrame{0, 0, 200, 36};

 private:
  std::string title_;
  std::string subTitle_;
};

// The title view whose subtitle says whether the account is signed in and which of its other clients are
// online; tapping its middle opens the terminal-management screen.
class Kivo2NavigationTitleWithOnlineStatusView : public Kivo2NavigationTitleView {
 public:
  explicit Kivo2NavigationTitleWithOnlineStatusView(const platform::Rect& frame = kDefaultFrame);
  explicit Kivo2NavigationTitleWithOnlineStatusView(const std::string& title);
  ~Kivo2NavigationTitleWithOnlineStatusView() override;
  std::string className() const override { return "Kivo2NavigationTitleWithOnlineStatusView"; }

  platform::Button* loginManagerButton() const { return loginManagerButton_.get(); }

  // "iPhone", then "+" and the description of each other client that is not of type 1, then "登录".
  static std::string onlineStatusText(const ImClientInfoList& clients);

  // Opens the terminal-management screen; the application installs it where that screen is built.
  using LoginManagerOpener = std::function<void()>;
  static void setLoginManagerOpener(LoginManagerOpener opener);

 private:
  void setUp();
  void setLoggedIn(bool loggedIn);
  void refreshOnlineStatus();
  void loginManagerButtonPressed();
  std::shared_ptr<platform::Button> loginManagerButton_;
};
