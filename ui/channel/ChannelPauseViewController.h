#pragma once
// The cover over the channel room while listening is paused: the user sees how long it has been paused and resumes
// listening or leaves the room.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

// What the room does when the user leaves the pause view: back pops the room, resume listens again.
class ChannelPauseViewControllerDelegate {
 public:
  virtual ~ChannelPauseViewControllerDelegate() = default;
  virtual void onChannelPauseViewBackClicked() {}
  virtual void onChannelPauseViewResumeChannelClicked() {}
};

// The cover over the room while listening is paused: how long the channel has been paused, counted up once
// a second from the channel model, with the ways back to listening or out of the room. Main thread only.
class ChannelPauseViewController : public platform::ViewController {
 public:
  static constexpr double kRefreshInterval = 1.0;
  // While the pause is this young (whole seconds) and began by cancelling sleep mode, that notice shows.
  static constexpr uint32_t kCancelSleepModeNoticeSeconds = 3;
  static constexpr int kResumeButtonCap = 5;
  static constexpr const char* kResumeButtonImage = "btn_pindao_huifu.png";
  static constexpr const char* kResumeButtonPressedImage = "btn_pindao_huifu_press.png";

  ChannelPauseViewController();
  ~ChannelPauseViewController() override;
  std::string className() const override { return "ChannelPauseViewController"; }

  bool needShowCancelSleepMode() const { return needShowCancelSleepMode_; }
  void setNeedShowCancelSleepMode(bool need) { needShowCancelSleepMode_ = need; }
  ChannelPauseViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(ChannelPauseViewControllerDelegate* delegate) { delegate_ = delegate; }

  // Restarts the once-a-second refresh of the label; stopRefresh ends it.
  void startRefresh();
  void stopRefresh();
  void onTimeOut();

  void onBackButtonClicked();
  void onResumeChannelButtonClicked();

  void viewDidLoad() override;
  void viewDidUnload() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override {
    return o == platform::InterfaceOrientation::Portrait;
  }

  // The label's text after `seconds` of pause.
  static std::string pauseText(uint32_t seconds, bool showCancelSleepMode);
  // The elapsed time in its largest non-zero units ("mm分钟ss秒"); "" for 0.
  static std::string elapsedText(uint32_t seconds);

  // Outlets connected by the layout.
  std::shared_ptr<platform::Label> timeIntervalLabel;
  std::shared_ptr<platform::Button> resumeChannelButton;

 private:
  bool needShowCancelSleepMode_ = false;
  ChannelPauseViewControllerDelegate* delegate_ = nullptr;
};
