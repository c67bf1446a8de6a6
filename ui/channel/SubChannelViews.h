#pragma once
// The section headers and rows of the sub-channel list: each channel's name, user count, lock or first speaker's
// portrait, and the marker where the user is; a header's tap opens its section.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

// The section headers and rows of the sub-channel list, the pictures and labels they show for a channel:
// its name and user count, its lock or the portrait of the first user of its speaker queue, and the marker
// where the user is. Both show a portrait announced later, sliding in from the right.

// Posted (no sender) by a header's extend button and by a tap on the header, with {"Index": section}.
inline constexpr const char* kSubChannelSectionOpenCloseNotification = "SubChannelSectionOpenCloseNotification";
inline constexpr const char* kSubChannelSectionSelectNotification = "SubChannelSectionSelectNotification";
inline constexpr const char* kSubChannelSectionIndexKey = "Index";

// The layouts of the name label the header and the row share, and the fitting of its font.
namespace SubChannelLabels {
// The label's font made smaller, not below 10 points, when its text is wider than the label less 4 points.
void setLableTextFont(platform::Label& label);
inline constexpr float kMinFontSize = 10;
inline constexpr double kPortraitSlideSeconds = 0.8;
inline constexpr const char* kPortraitSlideAnimation = "altwnd";
}  // namespace SubChannelLabels

class SubViewSectionView : public platform::View {
 public:
  SubViewSectionView();
  explicit SubViewSectionView(const platform::Rect& frame);
  ~SubViewSectionView() override;
  std::string className() const override { return "SubViewSectionView"; }

  void setCellShowStateWithSubChannelName(const std::string& name, const std::string& num, bool canExtend, bool opened,
                                          bool locked, int indentity, uint32_t topMicUid, uint32_t subChannelSid);
  // YES: the user is in a sub-channel of this section's channel; NO: in this channel itself.
  void showInchannelState(bool inChild);
  void showNormalState();
  void setOpenCloseImg(bool open);
  void onOpenCloseBtn();
  void onSectionView();
  void onSectionViewDown();
  void onSectionViewCancell();
  void imageNotification(const platform::Value& info);
  void showTouxiangImgAnimation(const std::shared_ptr<platform::Image>& image);
  void setLabelToMaxFrame();
  void setLableToLockedFrame();
  void setLableToImgFrame();

  int indentity = 0;
  uint32_t topMicUid = 0;
  uint32_t channelSid = 0;
  bool isSectionOpen = false;
  bool canExtend = false;
  platform::ImageView* curCloseView = nullptr;  // sectionClose or sectionCloseRed

  // Outlets connected by the layout.
  std::shared_ptr<platform::ImageView> sectionOpen, sectionClose, sectionCloseRed, touxiang, lockImg, weizhiImg;
  std::shared_ptr<platform::Label> subChannelName, subChannelNum;
  std::shared_ptr<platform::Button> extendButton;

 private:
  void observe();
  void portraitStep();
  void layoutName();
};

class SubChannelCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "SubChannelCell";
  SubChannelCell();
  ~SubChannelCell() override;
  std::string className() const override { return "SubChannelCell"; }

  void showInchannelState();
  void showNormalState();
  void imageNotification(const platform::Value& info);
  void showTouxiangImgAnimation(const std::shared_ptr<platform::Image>& image);
  void setLabelToMaxFrame();
  void setLableToLockedFrame();
  void setLableToImgFrame();

  uint32_t channelSid = 0;
  uint32_t topMicUid = 0;

  // Outlets connected by the layout.
  std::shared_ptr<platform::ImageView> touxiang, lockImg, weizhiImg;
  std::shared_ptr<platform::Label> subChannelName, subChannelNum;

 private:
  void portraitStep();
};

// A small view holding a time text; nothing shows it yet.
class RemainTimeView : public platform::View {
 public:
  explicit RemainTimeView(const platform::Rect& frame);
  std::string className() const override { return "RemainTimeView"; }
  void setStr(const std::string& text);

  // Outlets connected by the layout.
  std::shared_ptr<platform::View> contentView;
  std::shared_ptr<platform::Label> timeLabel;
};
