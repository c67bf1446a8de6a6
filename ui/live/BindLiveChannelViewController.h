#pragma once
// The settings screen where the user chooses which of his own channels his live broadcasts are bound to.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The settings screen on which the user chooses which of his own channels his broadcasts are bound to:
// one row per own channel, the check on the bound one, a tap binds at the service.
class BindLiveChannelViewController : public platform::ViewController,
                                      public platform::TableViewDataSource,
                                      public platform::TableViewDelegate {
 public:
  BindLiveChannelViewController();
  ~BindLiveChannelViewController() override;
  std::string className() const override { return "BindLiveChannelViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return kRowHeight; }
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView&,
                                                                    const platform::IndexPath&) override {
    return platform::TableViewCellEditingStyle::None;
  }
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& path) override;

  void selectOneChannel(int32_t sid);
  void myChannelListReaded();
  void queryVideoRoomResultNotification(const platform::Value& info);
  void bindVideoRoomResultNotification(const platform::Value& info);

  // The user's bound channel (0 when none is stored), under the signed-in uid.
  static int64_t boundChannel();
  static std::string boundChannelKey();

  // Outlets the layout connects (not owned by the screen).
  std::shared_ptr<platform::TableView> tableInViewController;
  std::shared_ptr<platform::ActivityIndicatorView> queryIndicator;

  static constexpr float kRowHeight = 44;
  static constexpr const char* kCellIdentifier = "BindLiveChannelCell";
  static constexpr const char* kBindChannelKeyFormat = "UD_KEY_APP_USER_BIND_CHANNEL_%d";
  static constexpr const char* kCheckedImage = "xuanzhong_selected.png";
  static constexpr const char* kUncheckedImage = "xuanzhong_normal.png";
  static constexpr const char* kSeparatorImage = "bangdingpindao__bg_fengexian.png";
  static constexpr const char* kBoundText = "绑定直播频道成功";
  static constexpr const char* kBindFailedText = "绑定直播频道失败";

 private:
  static void storeBoundChannel(int64_t topSid);
  void detach();
};
