#pragma once
// The row of the contact lists: a buddy or group of the buddy list and its search, and the entries of the recent
// messages list.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "ui/im/PortraitImageView.h"
#include "ui/plugin/PluginHttpImageView.h"

class ImUserInfo;
class LiveModel;
class PluginModel;
class PluginOutlineItem;
class QunInfo;

// The one row view of the contact lists: buddies and groups of the buddy list and its search results, and
// the rows of the recent messages list (recent buddies and groups, the friend helper, the service team,
// the live notices, plug-in messages). Every fill operation starts from resetCell, so a reused cell keeps
// nothing of an earlier row. From the layout resource "FriendListViewCell", reused under "FriendListCell".
class FriendListViewCell : public platform::TableViewCell, public PortraitImageViewDelegate {
 public:
  static constexpr const char* kLayoutName = "FriendListViewCell";
  static constexpr const char* kReuseIdentifier = "FriendListCell";
  static constexpr float kRowHeight = 65.0f;
  // The longest preview text a recent row takes: previews are other users' texts.
  static constexpr size_t kMaxPreviewBytes = 4096;

  FriendListViewCell();
  ~FriendListViewCell() override;
  std::string className() const override { return "FriendListViewCell"; }
  static void registerLayouts();
  // The first FriendListViewCell of the layout resource, or nullptr.
  static std::shared_ptr<FriendListViewCell> loadFromLayout();

  // Shared colours.
  static const platform::Color& colorOffline();
  static const platform::Color& colorUserInChannel();
  static const platform::Color& colorNicknameOnline();
  static const platform::Color& colorSignatureOnline();
  static const platform::Color& colorVipNickname();

  // ---- fill operations, one per row kind
  void resetCell();
  void reloadUserInfo(const std::shared_ptr<ImUserInfo>& user, bool searchMode);
  void reloadQunInfo(const std::shared_ptr<QunInfo>& qun);
  void reloadRecentUserInfo(const std::shared_ptr<ImUserInfo>& user);
  void reloadRecentQunInfo(const std::shared_ptr<QunInfo>& qun);
  void reloadFriendHelperInfo();
  void reloadTeamAssistantCell();
  // The live notices of the application's live model, or of the given one (the screen's own).
  void reloadSubscribeCell();
  void reloadSubscribeCell(const std::shared_ptr<LiveModel>& liveModel);
  // A plug-in's latest message, by the application's plug-in model or by the given one.
  void reloadPluginMessage(const std::shared_ptr<PluginOutlineItem>& item);
  void reloadPluginMessage(const std::shared_ptr<PluginOutlineItem>& item,
                           const std::shared_ptr<PluginModel>& pluginModel);

  void highlightSearchKeyWord(const std::string& key);
  void initUnReadMessage(int64_t count);
  // Channel ticket and channel-number links of the application's scheme become "[飞机票]".
  static std::string replaceChannelTicketFromMsg(const std::string& message);

  // ---- touches
  void channelLinkButtonPressed();
  void didClickPortaitImage(PortraitImageView& view) override;

  const platform::Value& userInfo() const { return userInfo_; }
  bool isForOpenConversation() const { return isForOpenConversation_; }
  void setIsForOpenConversation(bool v) { isForOpenConversation_ = v; }
  int timeLabelShowState() const { return timeLabelShowState_; }
  void setTimeLabelShowState(int v) { timeLabelShowState_ = v; }

  // Outlets of the layout.
  std::shared_ptr<platform::View> cellContentView;
  std::shared_ptr<PortraitImageView> portraitImageView;
  std::shared_ptr<PluginHttpImageView> pluginHttpImageView;
  std::shared_ptr<platform::Label> nameLabel;
  std::shared_ptr<platform::View> nameLabelSearchMatchedView;
  std::shared_ptr<platform::Label> nameLabelSearchMatchedLabel;
  std::shared_ptr<platform::Label> detailLabel;
  std::shared_ptr<platform::Label> timeLabel;
  std::shared_ptr<platform::Label> lastTimeLabel;
  std::shared_ptr<platform::ImageView> unreadMessageBackGroundImage;
  std::shared_ptr<platform::Label> totalMessageLabel;
  std::shared_ptr<platform::ImageView> channelTipImageView;
  std::shared_ptr<platform::Button> channelLinkButton;
  std::shared_ptr<platform::ImageView> indicatorImage;
  std::shared_ptr<platform::ImageView> qunPingbiStatusImageView;
  std::shared_ptr<platform::ImageView> bubbleImageView;
  std::shared_ptr<platform::ImageView> talkHistoryBgImageView;

 private:
  // Called once the outlets are connected.
  void awakeFromLayout();
  void setNameFrame(float y, float width);

  platform::Value userInfo_;
  bool isForOpenConversation_ = false;
  int timeLabelShowState_ = 0;
};
