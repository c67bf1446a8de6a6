#pragma once
// A row of the channel room's people page, one user present in the sub-channel: role icon, round portrait, name and
// signature, the portrait filled in when its download is announced.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

// A row of the people page: role icon, round portrait, name and signature. It shows the user's portrait
// when a download of it is announced later.
class ChannelFriendCell : public platform::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CHANNELFRIENDCELL";

  ChannelFriendCell();
  ~ChannelFriendCell() override;
  std::string className() const override { return "ChannelFriendCell"; }

  uint32_t uid() const { return uid_; }
  void setUid(uint32_t uid) { uid_ = uid; }

  // Outlets connected by the layout.
  std::shared_ptr<platform::ImageView> myPictureView;
  std::shared_ptr<platform::ImageView> friendImgTag;
  std::shared_ptr<platform::Label> friendName;
  std::shared_ptr<platform::Label> friendSignature;
  std::shared_ptr<platform::ImageView> iconImage;

 private:
  void portraitDownload(const platform::Value& info);
  uint32_t uid_ = 0;
};
