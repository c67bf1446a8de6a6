#pragma once
// The screen pushed when the user starts broadcasting: it holds the broadcast screen turned into landscape and
// sends the invitation text message it asks for.
#include <functional>
#include <memory>
#include <string>

#include "platform/device/SmsComposer.h"
#include "platform/ui/ViewController.h"
#include "ui/shell/navigation/Kivo2NavigationHooks.h"

// Posted by the broadcast screen when the user asks to invite friends by text message.
inline constexpr const char* kLiveBroadcastSendSMSNotification = "LiveBroadcastSendSMS";

// The broadcast screen as the shell holds it: the screen, and what tells it that the shell let it go.
struct HostedBroadcastScreen {
  std::shared_ptr<platform::ViewController> controller;
  std::function<void()> closeByParent;
};

// A broadcast screen class with closeByParent(), as the shell holds it.
template <class Screen>
HostedBroadcastScreen hostedBroadcastScreen(const std::shared_ptr<Screen>& screen) {
  Screen* raw = screen.get();  // the shell owns the screen while it may call this
  return {screen, [raw] { raw->closeByParent(); }};
}

// The screen pushed to broadcast: it holds the broadcast screen, lays its view out a quarter turn into
// landscape, forwards its appearance and sends the invitation text message the broadcast screen asks for.
class LiveBroadcastShell : public platform::ViewController,
                           public platform::SmsComposerDelegate,
                           public Kivo2NavigationHooks {
 public:
  LiveBroadcastShell();
  ~LiveBroadcastShell() override;
  std::string className() const override { return "LiveBroadcastShell"; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;

  void sendSmsToFriend();
  void messageComposeViewController(platform::SmsComposer& composer, platform::MessageComposeResult result) override;
  void beforePopToRoot();
  // The application delegate took the shell off the stack (an incoming call): the broadcast ends.
  void didPopActionInIos5();

  bool shouldHideNavigationBar() override { return true; }
  bool forbiddenRightSlidingBack() override { return true; }

  // The broadcast screen, or nullptr once the shell let it go.
  platform::ViewController* liveViewController() const { return live_.controller.get(); }
  const std::shared_ptr<platform::SmsComposer>& smsSender() const { return smsSender_; }

  // Outlets the layout connects: the container the broadcast screen's view is placed in.
  std::shared_ptr<platform::View> liveViewShell;

  // Makes the broadcast screen; the default is makeBroadcastScreen(). Tests host a screen of their own
  // (nullptr restores the default).
  using ScreenMaker = std::function<HostedBroadcastScreen()>;
  static void setScreenMaker(ScreenMaker maker);
  static HostedBroadcastScreen makeBroadcastScreen();

  static constexpr const char* kInvitationFormat = "我正在使用【手机Kivo】现场直播，快来围观我吧。直播链接：%@";
  // The invitation's text with the channel's share address.
  static std::string invitationText(const std::string& shareUrl);

 private:
  void observe();
  void releaseBroadcastScreen();
  void closeComposer();

  HostedBroadcastScreen live_;
  std::shared_ptr<platform::SmsComposer> smsSender_;
};
