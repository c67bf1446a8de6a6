#pragma once
// A row of the channel room's speaker queue: the queued user's position, nickname and portrait with speaking and
// shared-microphone marks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "ui/widgets/SegmentColorLabel.h"

// A row of the speaker queue: "position.nickname", the nickname orange for the user's own row and red for
// a VIP's, the round portrait, the speaking mark and the shared-microphone mark.
class ChannelMicqueueCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ChannelMicqueueCell";
  static constexpr const char* kLoadingName = "正在加载中...";
  static constexpr const char* kDefaultFaceImage = "icon_huiyin_face40.png";
  static constexpr const char* kMultiMicImage = "multiMic";
  static constexpr float kPortraitBorderWidth = 3;

  ChannelMicqueueCell();
  std::string className() const override { return "ChannelMicqueueCell"; }

  // The row's look: the queue position (zero-based), the nickname (nil while unknown) and portrait path.
  void updateWithName(const std::optional<std::string>& name, const std::optional<std::string>& url, int index,
                      bool me, bool isVip);
  // 0 hides the speaking mark, 1 shows it; other values change nothing.
  void setSpeakingStatus(int status);
  void setMultiMicStatus(bool shared);

  uint32_t uid = 0;

  // Outlets connected by the layout.
  std::shared_ptr<SegmentColorLabel> nameLabel;
  std::shared_ptr<platform::ImageView> iconImage;
  std::shared_ptr<platform::ImageView> speakingTipIcon;
  std::shared_ptr<platform::ImageView> multiMicImage;
};
