#pragma once
// A row of the room's free-talk speaker list: one speaker's name and portrait, framed while he speaks; a tap on the
// portrait opens his profile.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "service/types/channel/ChannelFreeStyleSpeakingUserInfo.h"
#include "service/types/channel/ChannelUserInfo.h"

// A row of the free-talk speaker list: the speaker's name (red for a VIP) and portrait, framed while he
// speaks. A portrait not yet on disk is shown when its download is announced; a tap on it opens his profile.
class ChannelSpeakerListCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ChannelSpeakerCell";
  static constexpr const char* kMalePortrait = "male_kivo_bear.png";
  static constexpr const char* kFemalePortrait = "female_kivo_bear.png";
  static constexpr int kMaskCap = 12;

  ChannelSpeakerListCell();
  ~ChannelSpeakerListCell() override;
  std::string className() const override { return "ChannelSpeakerListCell"; }

  // The user's channel record and his speaking entry (either may be null), and whether he is a VIP.
  void updateCell(const std::shared_ptr<ChannelUserInfo>& user,
                  const std::shared_ptr<ChannelFreeStyleSpeakingUserInfo>& speaking, bool isVip);
  void imageNotification(const platform::Value& info);
  void iconButtonPressed();

  const std::shared_ptr<ChannelFreeStyleSpeakingUserInfo>& suInfo() const { return suInfo_; }

  // Outlets connected by the layout.
  std::shared_ptr<platform::Label> nameLabel;
  std::shared_ptr<platform::ImageView> iconImage;
  std::shared_ptr<platform::Button> iconMaskImageView;

 private:
  void stopObservingPhotos();
  std::shared_ptr<ChannelFreeStyleSpeakingUserInfo> suInfo_;
  bool observingPhotos_ = false;
};
