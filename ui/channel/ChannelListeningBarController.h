#pragma once
// The listening bar other screens show while a channel plays on: the user sees who speaks, taps back into the room,
// or leaves the channel from its menu.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

// The small bar other screens host while a channel is joined and its voice plays on: who speaks (picture
// and name, or the channel's logo and name), the channel's short number, the online count and a voice wave,
// a tap back into the room and a drop-down menu to leave the channel. Everything is read afresh from the
// channel model. Main thread only.
class ChannelListeningBarController : public platform::ViewController {
 public:
  // A bar button item leaves its view at most 76 points (80 less its margins): the bar fits in it.
  static constexpr float kBarWidth = 76;
  static constexpr double kWaveInterval = 0.5;
  static constexpr float kWaveBaseLine = 13;
  static constexpr int kWaveMaxHeight = 12;
  static constexpr std::array<float, 4> kWaveRestingHeights = {1, 5, 9, 3};
  static constexpr float kMenuOffset = 20;  // below the status bar
  static constexpr double kMenuAnimationDelay = 0.2;
  static constexpr float kPortraitBorderWidth = 3;
  static constexpr const char* kDefaultLogoImage = "icon_channel_pindao_default.png";
  static constexpr const char* kPortraitPlaceholderImage = "icon_huiyin_face40.png";
  static constexpr int kChannelLogoFileKind = 12;

  ChannelListeningBarController();
  ~ChannelListeningBarController() override;
  std::string className() const override { return "ChannelListeningBarController"; }

  void collapseChannelInfoPane();
  void updateListeningBar();

  // Actions wired by the layout.
  void onListeningBarClicked();
  void onShowHideChannelInfoBarButtonClicked();
  void onQuitChannelButtonClicked();

  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;

  uint32_t speakerUid() const { return speakerUid_; }
  bool isWaveRunning() const { return waveTimer_ != nullptr; }

  // Outlets connected by the layout.
  std::shared_ptr<platform::View> portraitContainerView;
  std::shared_ptr<platform::ImageView> speakerPortrait;
  std::shared_ptr<platform::Label> asid;
  std::shared_ptr<platform::Label> speakerNickname;
  std::shared_ptr<platform::Label> onlineCount;
  std::array<std::shared_ptr<platform::View>, 4> volumnViews;
  std::shared_ptr<platform::View> channelMenu;

 private:
  void showOnlineCount();
  void showPortrait(const std::optional<std::string>& path);
  void startWave();
  void stopWave();
  void waveTick();
  void setBarHeight(size_t bar, float height);
  void openMenu();
  void closeMenu();

  uint32_t speakerUid_ = 0;
  std::shared_ptr<platform::Timer> waveTimer_;
};
