/*
 * Builds and fills the reusable row of the contact lists. registerLayouts describes the view tree
 * once, loadFromLayout hands out a cell made from it, and each reload method then blanks the row
 * and switches on the pieces its kind of entry needs. What the row stands for is kept in userInfo_
 * as a user object, a group object, an integer for a helper request, or nothing, and the touch
 * handlers choose their target by inspecting that value. The fill methods use the outlets
 * unchecked, so a cell made by the bare constructor must not be filled.
 */
#include "ui/im/FriendListViewCell.h"

#include "ui/im/BuddyAssistantViewController.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "platform/core/Log.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextMetrics.h"
#include "service/types/account/UserStatus.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/LoginUtils.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserListModel.h"
#include "service/im/phonebook/PhoneBookContact.h"
#include "service/types/im/BuddyRequest.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/ImUserInfo.h"
#include "service/types/im/QunAddRequestInfo.h"
#include "service/types/im/QunInfo.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveRecords.h"
#include "service/plugin/PluginModel.h"
#include "service/plugin/PluginRecords.h"
#include "service/storage/community/CommunityMessage.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/QunConversationViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "utils/date/DateUtils.h"

using platform::Color;
using platform::Rect;

namespace {

// The text column starts 10 points right of the portrait, which spans x = 10 to 60.
constexpr float kNameX = 70.0f, kNameY = 5.0f, kNameWidth = 222.0f, kNameHeight = 29.0f;
// Recent rows carry a time label at x = 252, so their name has to end at 70 + 181 = 251.
constexpr float kRecentNameWidth = 181.0f;
constexpr float kDetailY = 32.0f;
// Centres the name in a row without a detail line: (65 - 29) / 2 = 18.
constexpr float kGroupNameY = 18.0f;

const Color kGrey30 = Color::white(30.0f / 255);

std::shared_ptr<platform::Label> label(const Rect& frame, float size, const Color& colour) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(colour);
  l->setBackgroundColor(Color::clear());
  return l;
}

// A null name gives a view without a picture.
std::shared_ptr<platform::ImageView> image(const Rect& frame, const char* name) {
  auto v = std::make_shared<platform::ImageView>(frame);
  if (name) v->setImage(platform::imageNamed(name));
  return v;
}

// At most `limit` bytes, cut before a UTF-8 continuation byte so no character is split.
std::string boundedText(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // The index text[end] is in range because the text is longer than limit here. With limit 4 and
  // "ab" followed by a three-byte character, bytes 4 and 3 are continuation bytes, so end steps
  // back to 2 and "ab" is returned.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Works byte by byte and keeps the length, so an offset found in the lowered copy is also right
// for the original. The unsigned char parameter keeps bytes above 127 within the range tolower
// accepts.
std::string lowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Tests only that a channel value is present, so a channel numbered 0 counts too.
bool holdsChannel(const std::shared_ptr<UserInfo>& info) { return info && info->currentChannel().has_value(); }

// A missing user or a missing status reads as offline. A true result therefore also proves that
// info is not null, which reloadUserInfo relies on.
bool isOnline(const std::shared_ptr<UserInfo>& info) {
  auto status = info ? info->status() : nullptr;
  return status && status->isOnline();
}

void pushScreen(const std::shared_ptr<platform::ViewController>& screen) {
  // Without a current navigator the screen is dropped silently.
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(screen, true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Layout.

void FriendListViewCell::registerLayouts() {
  // loadFromLayout comes through here on each call, so only the first call may register the
  // layout.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto cell = std::make_shared<FriendListViewCell>();
    cell->setFrame(Rect(0, 0, 320, kRowHeight));
    auto* content = cell->contentView();
    cell->cellContentView = std::make_shared<platform::View>(Rect(0, 0, 320, kRowHeight));
    cell->cellContentView->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    content->addSubview(cell->cellContentView);
    auto* root = cell->cellContentView.get();
    cell->talkHistoryBgImageView = image(Rect(0, 0, 320, kRowHeight), nullptr);
    root->addSubview(cell->talkHistoryBgImageView);
    cell->portraitImageView = std::make_shared<PortraitImageView>(Rect(10, 7.5f, 50, 50));
    root->addSubview(cell->portraitImageView);
    cell->pluginHttpImageView = std::make_shared<PluginHttpImageView>(Rect(10, 7.5f, 50, 50));
    root->addSubview(cell->pluginHttpImageView);
    cell->nameLabel = label(Rect(kNameX, kNameY, kNameWidth, kNameHeight), 16, colorOffline());
    root->addSubview(cell->nameLabel);
    // Both search overlays start with zero width and are sized by highlightSearchKeyWord. The
    // plain view is added before the label, so it covers the ordinary name text while the coloured
    // match is drawn above it.
    cell->nameLabelSearchMatchedView = std::make_shared<platform::View>(Rect(kNameX, kNameY, 0, kNameHeight));
    root->addSubview(cell->nameLabelSearchMatchedView);
    cell->nameLabelSearchMatchedLabel = label(Rect(kNameX, kNameY, 0, kNameHeight), 16, Color::rgba(0.95f, 0.45f, 0.0f));
    root->addSubview(cell->nameLabelSearchMatchedLabel);
    cell->channelTipImageView = image(Rect(kNameX, 38, 16, 16), "icon_channel_pindao_default.png");
    root->addSubview(cell->channelTipImageView);
    cell->detailLabel = label(Rect(kNameX, kDetailY, 222, 26), 13, colorOffline());
    root->addSubview(cell->detailLabel);
    // Has the same frame as the detail label and is added after it, which makes the whole detail
    // line tappable when the button is shown.
    cell->channelLinkButton = std::make_shared<platform::Button>(Rect(kNameX, kDetailY, 222, 26));
    // The handler captures a raw pointer because the cell owns the button; a shared pointer held
    // by the handler would form a cycle and the cell would never be freed.
    cell->channelLinkButton->addTarget(
        cell.get(), platform::Selector("channelLinkButtonPressed", [c = cell.get()] { c->channelLinkButtonPressed(); }),
        platform::ControlEventTouchUpInside);
    root->addSubview(cell->channelLinkButton);
    cell->timeLabel = label(Rect(252, 8, 60, 16), 11, colorOffline());
    cell->timeLabel->setTextAlignment(platform::TextAlignment::Right);
    root->addSubview(cell->timeLabel);
    cell->lastTimeLabel = label(Rect(252, 8, 60, 16), 11, colorOffline());
    root->addSubview(cell->lastTimeLabel);
    cell->unreadMessageBackGroundImage = image(Rect(44, 4, 22, 18), "index_xiaoxi_tip.png");
    cell->unreadMessageBackGroundImage->setBackgroundColor(Color::rgba(0.9f, 0.2f, 0.2f));
    // Half of the 18-point height, which gives the badge round ends. The count label below has the
    // same frame and is added later, so its digits lie on the badge.
    cell->unreadMessageBackGroundImage->layer().cornerRadius = 9;
    root->addSubview(cell->unreadMessageBackGroundImage);
    cell->totalMessageLabel = label(Rect(44, 4, 22, 18), 11, Color::whiteColor());
    cell->totalMessageLabel->setTextAlignment(platform::TextAlignment::Center);
    root->addSubview(cell->totalMessageLabel);
    cell->indicatorImage = image(Rect(296, 25, 14, 14), "cell_arrow_down.png");
    root->addSubview(cell->indicatorImage);
    cell->qunPingbiStatusImageView = image(Rect(276, 25, 14, 14), "subchannel_lock.png");
    root->addSubview(cell->qunPingbiStatusImageView);
    cell->bubbleImageView = image(Rect(0, 0, 0, 0), nullptr);
    root->addSubview(cell->bubbleImageView);
    // Has to come after all outlets are assigned, since it runs resetCell, which dereferences
    // them.
    cell->awakeFromLayout();
    return platform::Layouts::Objects{cell};
  });
}

std::shared_ptr<FriendListViewCell> FriendListViewCell::loadFromLayout() {
  registerLayouts();
  return platform::Layouts::first<FriendListViewCell>(platform::Layouts::loadNibNamed(kLayoutName, nullptr));
}

// Leaves the outlets null; the layout builder assigns them afterwards.
FriendListViewCell::FriendListViewCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {}

FriendListViewCell::~FriendListViewCell() {
  // The portrait view is shared and may outlive the cell, so its pointer back to the cell is
  // cleared. The check covers a cell whose outlets were never connected.
  if (portraitImageView) portraitImageView->setDelegate(nullptr);
}

void FriendListViewCell::awakeFromLayout() {
  selectionStyle = platform::TableViewCellSelectionStyle::Blue;
  bubbleImageView->setHighlightedImage(nullptr);
  portraitImageView->setDelegate(this);
  resetCell();
}

// ---------------------------------------------------------------------------------------------------------
// Colours.

const Color& FriendListViewCell::colorOffline() {
  // A function-local static is built on first use, and the returned reference stays valid
  // afterwards, as with the colours below.
  static const Color c = Color::white(160.0f / 255);
  return c;
}
const Color& FriendListViewCell::colorUserInChannel() {
  static const Color c = Color::rgba(76.0f / 255, 150.0f / 255, 226.0f / 255);
  return c;
}
const Color& FriendListViewCell::colorNicknameOnline() {
  static const Color c = Color::white(30.0f / 255);
  return c;
}
const Color& FriendListViewCell::colorSignatureOnline() {
  static const Color c = Color::white(100.0f / 255);
  return c;
}
const Color& FriendListViewCell::colorVipNickname() {
  static const Color c = Color::rgba(217.0f / 255, 0, 0);
  return c;
}

// ---------------------------------------------------------------------------------------------------------
// Fill operations.

void FriendListViewCell::setNameFrame(float y, float width) {
  // Only the vertical position and the width differ between row kinds; x and height are fixed.
  nameLabel->setFrame(Rect(kNameX, y, width, kNameHeight));
}

void FriendListViewCell::resetCell() {
  // Dropping the old entry first means that a row left blank by a null argument has no target for
  // a tap.
  userInfo_ = platform::Value();
  const std::initializer_list<platform::View*> hidden = {
      bubbleImageView.get(),   nameLabelSearchMatchedLabel.get(), nameLabelSearchMatchedView.get(),
      timeLabel.get(),         totalMessageLabel.get(),           unreadMessageBackGroundImage.get(),
      indicatorImage.get(),    lastTimeLabel.get(),               talkHistoryBgImageView.get(),
      qunPingbiStatusImageView.get(), channelTipImageView.get(),  pluginHttpImageView.get()};
  // These pieces are hidden by default, so a fill method has to show each one it wants after the
  // reset, not before.
  for (platform::View* v : hidden) v->setHidden(true);
  portraitImageView->setHidden(false);
  // The link's tap area would otherwise stay over the detail line of whatever row reuses the cell and
  // swallow taps meant for that row; buddy rows show it again when the buddy is in a channel.
  channelLinkButton->setHidden(true);
  nameLabel->setTextColor(colorOffline());
  detailLabel->setTextColor(colorOffline());
  nameLabel->setText("");
  detailLabel->setText("");
  // Groups move the name down and recent rows narrow it, so position and width are both restored.
  setNameFrame(kNameY, kNameWidth);
  // The overlay takes the list's background colour so that it can blot out the name text under a
  // match. There is no superview yet while the layout is being built.
  if (auto* holder = superview()) nameLabelSearchMatchedView->setBackgroundColor(holder->backgroundColor());
  Rect detail = detailLabel->frame();
  // Undoes the shift made for the channel icon, moving x from 96 back to 70; the size is left
  // alone.
  detail.origin = {nameLabel->frame().x(), kDetailY};
  detailLabel->setFrame(detail);
  pluginHttpImageView->setClipsToBounds(true);
  // Half the width, 25 for the 50-point view, makes the picture a circle; this needs the clipping
  // set just above.
  pluginHttpImageView->layer().cornerRadius = pluginHttpImageView->frame().width() / 2;
}

void FriendListViewCell::initUnReadMessage(int64_t count) {
  // Zero or less changes nothing and does not hide a badge that is already showing. Callers depend
  // on resetCell having hidden it before.
  if (count <= 0) return;
  unreadMessageBackGroundImage->setHidden(false);
  totalMessageLabel->setHidden(false);
  totalMessageLabel->setText(std::to_string(count));
}

void FriendListViewCell::reloadUserInfo(const std::shared_ptr<ImUserInfo>& user, bool searchMode) {
  resetCell();
  if (!user) return;
  // Kept as the ImUserInfo itself, since the touch handlers recover the type by a dynamic cast.
  userInfo_ = platform::Value(std::static_pointer_cast<platform::Object>(user));
  auto info = user->baseInfo();
  std::string name = user->getDispName().value_or("");
  const std::string remark = info ? info->remark().value_or("") : "";
  // Search results show both names, for instance remark "Tom" and nickname "sky" as "Tom(sky)", so
  // highlightSearchKeyWord can find the key in either one.
  if (searchMode && !remark.empty()) name = remark + "(" + (info ? info->nickName().value_or("") : "") + ")";
  nameLabel->setText(name);
  portraitImageView->setUserInfo(info);
  initUnReadMessage(user->unreadMessageCount().value_or(0));
  const bool online = isOnline(info);
  if (online) {
    // The presence of either value marks a VIP, whatever the value is. info needs no null check
    // because isOnline returned true.
    const bool vip = info->vipType().has_value() || info->vipGrade().has_value();
    nameLabel->setTextColor(vip ? colorVipNickname() : colorNicknameOnline());
    detailLabel->setTextColor(colorSignatureOnline());
  } else {
    nameLabel->setTextColor(colorOffline());
  }
  // An online buddy in a channel shows the channel's description as a link; in the other cases the
  // line holds the signature.
  if (online && holdsChannel(info)) {
    channelLinkButton->setHidden(false);
    channelTipImageView->setHidden(false);
    Rect detail = detailLabel->frame();
    // Makes room for the icon: 70 + 16 + 10 = 96.
    detail.origin.x = channelTipImageView->frame().x() + channelTipImageView->frame().width() + 10;
    detailLabel->setFrame(detail);
    detailLabel->setText(info->currentChannelDesc().value_or(""));
    // Has to follow the online colouring above, which would otherwise replace the link colour.
    detailLabel->setTextColor(colorUserInChannel());
  } else {
    channelLinkButton->setHidden(true);
    detailLabel->setText(info ? info->signature().value_or("") : "");
  }
}

void FriendListViewCell::reloadQunInfo(const std::shared_ptr<QunInfo>& qun) {
  resetCell();
  if (!qun) return;
  userInfo_ = platform::Value(std::static_pointer_cast<platform::Object>(qun));
  // No detail line is shown for a group here, so the name sits in the vertical middle.
  setNameFrame(kGroupNameY, kNameWidth);
  nameLabel->setTextColor(kGrey30);
  nameLabel->setText(qun->name().value_or(""));
  // An unset flag counts as muted. Muted groups show both icons on the right, and other groups
  // show neither.
  const bool muted = !qun->autoReceive().value_or(false);
  indicatorImage->setHidden(!muted);
  if (auto model = QunModel::sharedObject()) portraitImageView->setPortraitImage(model->getLogoImageForQun(qun));
  initUnReadMessage(qun->unreadMessageCount().value_or(0));
  detailLabel->setText("");
  if (muted) qunPingbiStatusImageView->setHidden(false);
}

void FriendListViewCell::reloadRecentUserInfo(const std::shared_ptr<ImUserInfo>& user) {
  // Does the reset and the common buddy part first; the steps below then override its name width
  // and detail text, so they cannot come earlier.
  reloadUserInfo(user, false);
  if (!user) return;
  setNameFrame(kNameY, kRecentNameWidth);
  timeLabel->setHidden(false);
  const auto when = user->lastMessageTime();
  // A user without a last message time is passed on as time 0.
  timeLabel->setText(DateUtils::getDisplayTime(when ? static_cast<int32_t>(when->timeIntervalSince1970()) : 0, true));
  auto info = user->baseInfo();
  // The last message replaces the signature, but a channel description stays. The condition
  // mirrors the one in reloadUserInfo, and the two must change together, or the link would lie
  // over message text.
  if (!(isOnline(info) && holdsChannel(info))) {
    auto last = user->lastMessage();
    detailLabel->setText(
        last ? replaceChannelTicketFromMsg(ImModel::getDisplayTextForMessage(last, std::nullopt, true)) : "");
  }
  Rect detail = detailLabel->frame();
  detail.origin.y = kDetailY;
  detailLabel->setFrame(detail);
  talkHistoryBgImageView->setHidden(false);
}

void FriendListViewCell::reloadRecentQunInfo(const std::shared_ptr<QunInfo>& qun) {
  resetCell();
  if (!qun) return;
  userInfo_ = platform::Value(std::static_pointer_cast<platform::Object>(qun));
  timeLabel->setHidden(false);
  // An unset timestamp is passed on as 0.
  timeLabel->setText(DateUtils::getDisplayTime(static_cast<int32_t>(qun->lastMsgTimestamp().value_or(0)), true));
  bubbleImageView->setHidden(false);
  lastTimeLabel->setHidden(false);
  nameLabel->setHidden(false);
  nameLabel->setTextColor(kGrey30);
  nameLabel->setText(qun->name().value_or(""));
  setNameFrame(kNameY, kRecentNameWidth);
  // In this list the lock icon alone marks a muted group, unlike reloadQunInfo, which shows the
  // indicator as well.
  indicatorImage->setHidden(true);
  auto model = QunModel::sharedObject();
  if (model) portraitImageView->setPortraitImage(model->getLogoImageForQun(qun));
  initUnReadMessage(qun->unreadMessageCount().value_or(0));
  auto last = qun->lastQunMessage();
  // The preview needs both a last message and the model; if either is missing the line is empty.
  detailLabel->setText(last && model ? replaceChannelTicketFromMsg(model->getDisplayTextForMessage(last, true)) : "");
  talkHistoryBgImageView->setHidden(false);
  if (!qun->autoReceive().value_or(false)) qunPingbiStatusImageView->setHidden(false);
}

void FriendListViewCell::reloadFriendHelperInfo() {
  resetCell();
  nameLabel->setText("好友助手");
  nameLabel->setTextColor(kGrey30);
  // The badge comes from the model's tip count, while the detail line describes only the first
  // merged request, so the two are independent.
  if (auto userList = UserListModel::sharedObject()) initUnReadMessage(userList->getFriendHelperTipCount());
  const auto requests = LoginUtils::mergeBuddyAndQunRequest();
  detailLabel->setText("");
  portraitImageView->setPortraitImage(platform::imageNamed("haoyouzhushou.png"));
  if (!requests.empty()) {
    const auto& first = requests.front();
    // The requests share a base type, so the concrete kind is found by trying each cast in turn; a
    // kind that matches none leaves the detail line empty.
    if (auto buddy = std::dynamic_pointer_cast<BuddyRequest>(first)) {
      auto peer = buddy->peerInfo();
      auto info = peer ? peer->baseInfo() : nullptr;
      detailLabel->setText((info ? info->nickName().value_or("") : "") + "请求加你为好友");
      // Storing an integer is what marks this as a helper row: didClickPortaitImage tests for the
      // type and ignores the number, which is a user id here and a group id for a join request.
      if (info && info->uid()) userInfo_ = platform::Value(static_cast<int64_t>(*info->uid()));
    } else if (auto join = std::dynamic_pointer_cast<QunAddRequestInfo>(first)) {
      auto users = UserInfoModel::sharedObject();
      // A join request is described only once its requestor's details are at hand.
      if (users && users->retrieveUserInfo(join->requestorUid())) {
        userInfo_ = platform::Value(static_cast<int64_t>(join->qunId().value_or(0)));
        auto quns = QunModel::sharedObject();
        auto qun = quns ? quns->findQunInfo(join->qunId()) : nullptr;
        // An unknown group leaves just the prefix.
        detailLabel->setText("[群通知]" + (qun ? qun->name().value_or("") : ""));
      } else if (users && join->requestorUid()) {
        // Asks for the missing details and leaves the line blank in this fill; the text can appear
        // only when the row is filled again.
        users->queryUserInfo({*join->requestorUid()});
      }
    } else if (auto book = std::dynamic_pointer_cast<PhoneBookMessage>(first)) {
      // Types other than 0 and 1 leave the detail line blank.
      if (book->messageType() == 0) {
        detailLabel->setText(
            "Hi，启用手机通讯录匹配，可以找到身边的同学同事，一起玩手机Kivo哦，手机Kivo不会公开你的手机号码");
      } else if (book->messageType() == 1) {
        auto contact = book->contact();
        detailLabel->setText((contact ? contact->name().value_or("") : "") + "加入了手机Kivo");
      }
    }
  }
  talkHistoryBgImageView->setHidden(false);
}

void FriendListViewCell::reloadTeamAssistantCell() {
  resetCell();
  nameLabel->setText("手机Kivo团队");
  nameLabel->setTextColor(kGrey30);
  auto& community = CommunityMessageModel::sharedObject();
  initUnReadMessage(community.unReadMessageCount());
  const auto messages = community.messageArray();
  // Previews the last element of the array. An empty array or a null last element gives an empty
  // line, and long content is cut at 4096 bytes.
  detailLabel->setText(!messages.empty() && messages.back()
                           ? boundedText(messages.back()->content().value_or(""), kMaxPreviewBytes)
                           : "");
  portraitImageView->setPortraitImage(platform::imageNamed("kivo_team.png"));
}

// Convenience form that takes the application's own live model.
void FriendListViewCell::reloadSubscribeCell() { reloadSubscribeCell(AppModel::sharedObject().liveModel()); }

void FriendListViewCell::reloadSubscribeCell(const std::shared_ptr<LiveModel>& live) {
  resetCell();
  nameLabel->setText("直播通知");
  nameLabel->setTextColor(kGrey30);
  auto notice = live ? live->subscribeNotifyInfo() : nullptr;
  // A missing notice counts as 0 shows, so the branches below that dereference notice are reached
  // only when it exists.
  const int all = notice ? notice->countOfAllShows() : 0;
  // The badge counts new shows, whereas the number in the text counts all of them. With 5 shows of
  // which 2 are new, the badge reads 2 and the text ends in (5).
  if (notice) initUnReadMessage(notice->countOfNewShows());
  std::string detail;
  if (all <= 0)
    detail = "没有正在进行的直播";
  else if (notice->hasLiveProgram() && notice->hasLiveAnchor())
    detail = "你关注的主播和节目开播啦(" + std::to_string(all) + ")";
  else if (notice->hasLiveAnchor())
    detail = "你关注的主播开播啦(" + std::to_string(all) + ")";
  else
    detail = "你订阅的节目开播啦(" + std::to_string(all) + ")";
  // The last branch above also takes the case where neither flag is set, so a positive count
  // always has a text.
  detailLabel->setText(detail);
  portraitImageView->setPortraitImage(platform::imageNamed("dingyue_head.png"));
}

void FriendListViewCell::reloadPluginMessage(const std::shared_ptr<PluginOutlineItem>& item) {
  reloadPluginMessage(item, AppModel::sharedObject().pluginModel());
}

void FriendListViewCell::reloadPluginMessage(const std::shared_ptr<PluginOutlineItem>& item,
                                             const std::shared_ptr<PluginModel>& plugins) {
  resetCell();
  // Has the portrait's frame and was added after it, so it lies on top of the portrait.
  pluginHttpImageView->setHidden(false);
  if (!item) return;
  const int64_t appId = item->appId().value_or(0);
  // An item without an id is looked up as 0. When no plug-in is found the name stays empty, but
  // the title is still filled in.
  auto plugin = plugins ? plugins->getPluginItem(appId) : nullptr;
  if (plugin) {
    nameLabel->setText(plugin->name().value_or(""));
    nameLabel->setTextColor(kGrey30);
  }
  // Titles come from the plug-in's web service.
  detailLabel->setText(boundedText(item->title().value_or(""), kMaxPreviewBytes));
  // The placeholder is set before the address, so it is in place by the time the picture is
  // requested.
  pluginHttpImageView->setLoadingImage(std::string("kivo_team.png"));
  pluginHttpImageView->setImageUrl(plugin ? plugin->logoUrl() : std::nullopt,
                                   plugin ? plugin->appId() : std::nullopt, PluginHttpImageView::kImageTypeLogo);
  if (plugins) initUnReadMessage(plugins->getUnreadMessageCount(appId));
}

// ---------------------------------------------------------------------------------------------------------
// Texts.

std::string FriendListViewCell::replaceChannelTicketFromMsg(const std::string& message) {
  static const std::regex ticket(R"((kivo://pd-(\[([^\].]+)\])(/\[([^\]]+)\])?)|(kivo://([0-9]{2,})))",
                                 std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
  // The text is cut before matching because the time and stack a std::regex search takes can grow
  // with the length of its input.
  return std::regex_replace(boundedText(message, kMaxPreviewBytes), ticket, "[飞机票]");
}

void FriendListViewCell::highlightSearchKeyWord(const std::string& key) {
  // Hiding both overlays first makes an empty key or a key without a match remove an earlier
  // highlight. Call this after the fill, since it reads the name from the label and the reset
  // hides the overlays.
  nameLabelSearchMatchedLabel->setHidden(true);
  nameLabelSearchMatchedView->setHidden(true);
  const std::string& name = nameLabel->text();
  if (key.empty()) return;
  // Finds the first occurrence, ignoring the case of ASCII letters. For the name "BigSky" and the
  // key "sky" the offset is 3, and cutting the original name at 3 gives "Sky" with its own
  // capitals.
  const size_t at = lowerAscii(name).find(lowerAscii(key));
  if (at == std::string::npos) return;
  const std::string matched = name.substr(at, key.size());
  nameLabelSearchMatchedLabel->setText(matched);
  auto& metrics = platform::TextMetrics::current();
  const auto& font = nameLabelSearchMatchedLabel->font();
  const Rect nameFrame = nameLabel->frame();
  // The match starts where the text before it ends, for example 70 plus the width of "Big". This
  // lines up only while both labels use the same font, 16 points in the layout.
  const float x = nameFrame.x() + metrics.sizeOfText(name.substr(0, at), font).width;
  Rect frame = nameLabelSearchMatchedLabel->frame();
  frame.origin = {x, nameFrame.y()};
  frame.size.width = metrics.sizeOfText(matched, font).width;
  nameLabelSearchMatchedLabel->setFrame(frame);
  // The plain view needs exactly the label's frame to cover the letters beneath without touching
  // their neighbours.
  nameLabelSearchMatchedView->setFrame(frame);
  // A match starting beyond the name's right edge, past 292 at full width, stays hidden, as it
  // would be drawn outside the name's area.
  if (x <= nameFrame.x() + nameFrame.width()) {
    nameLabelSearchMatchedLabel->setHidden(false);
    nameLabelSearchMatchedView->setHidden(false);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Touches.

void FriendListViewCell::channelLinkButtonPressed() {
  std::shared_ptr<UserInfo> info;
  // The entry may wrap the basic details or be the basic details itself, so both types are tried.
  // An empty row ends with a null info and is stopped by the check below.
  if (auto user = std::dynamic_pointer_cast<ImUserInfo>(userInfo_.asObject()))
    info = user->baseInfo();
  else
    info = std::dynamic_pointer_cast<UserInfo>(userInfo_.asObject());
  // The channel is read at the time of the tap, not taken from the fill, so it is checked again
  // before being dereferenced.
  if (!holdsChannel(info)) return;
  if (auto* navigator = ShellNavigator::current()) navigator->joinChannel(static_cast<int32_t>(*info->currentChannel()));
}

void FriendListViewCell::didClickPortaitImage(PortraitImageView&) {
  auto* navigator = ShellNavigator::current();
  // Integers are handled first, because the object casts below apply only to rows that hold an
  // object.
  if (userInfo_.isInt()) {
    // The friend helper row.
    if (navigator) navigator->pushViewController(std::make_shared<BuddyAssistantViewController>(), true);
    return;
  }
  auto object = userInfo_.asObject();
  if (auto user = std::dynamic_pointer_cast<ImUserInfo>(object)) {
    // The flag decides what a buddy's portrait opens: a conversation when set, the profile page
    // when not.
    if (isForOpenConversation_) {
      if (auto im = ImModel::sharedObject())
        im->openConversation(user, [](const std::shared_ptr<ImConversation>& conversation) {
          // The callback captures nothing of the cell, so it does not matter if the row has been
          // reused or destroyed when it runs. A null conversation opens no screen.
          if (conversation) pushScreen(ImConversation2ViewController::conversationWithImConversation(conversation, true));
        });
    } else if (navigator && user->baseInfo() && user->baseInfo()->uid()) {
      navigator->showFriendOrStrangerInfoByUid(*user->baseInfo()->uid());
    }
  } else if (auto info = std::dynamic_pointer_cast<UserInfo>(object)) {
    if (navigator && info->uid()) navigator->showFriendOrStrangerInfoByUid(*info->uid());
  } else if (auto qun = std::dynamic_pointer_cast<QunInfo>(object)) {
    auto model = QunModel::sharedObject();
    // Leaves before any screen is created, since a conversation cannot be opened without the
    // model.
    if (!model) return;
    auto screen = std::make_shared<QunConversationViewController>();
    // The screen has to exist before the conversation is opened, as its pointer is an argument of
    // that call, and it receives its conversation before it is pushed.
    screen->setConv(model->openQunConversation(qun, screen.get()));
    pushScreen(screen);
  }
}
