#pragma once
// The one-time guide laid over the channel room on its first visit on this installation; a tap anywhere dismisses it.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

// The one-time guide laid over the room on the first visit of this installation. Main thread only.
class ChannelGuideController : public platform::ViewController {
 public:
  static constexpr const char* kGuideDefaultsKey = "DBKEY_USER_GUIDE";
  static constexpr const char* kChannelGuideEntry = "DBKEY_USER_GUIDE_CHANNEL";

  explicit ChannelGuideController(std::string layoutName);
  std::string className() const override { return "ChannelGuideController"; }

  // A new guide when it has not been handed out yet (marking it handed out), else nullptr. Other entries
  // of the guide marks are kept.
  static std::shared_ptr<ChannelGuideController> controller();

  // The background button: the guide goes away.
  void onBgButtonClicked();
};
