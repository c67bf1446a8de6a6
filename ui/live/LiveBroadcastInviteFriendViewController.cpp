// The buddy invitation screen of the broadcast: the buddy section of the user list, several rows chosen,
// one instant message each with the live's address.
#include "ui/live/LiveBroadcastInviteFriendViewController.h"

#include <cmath>

#include "platform/core/Dispatch.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserListModel.h"
#include "service/im/model/UserListSection.h"
#include "service/types/im/ImUserInfo.h"
#include "ui/shell/ShareUtils.h"
#include "ui/shell/ShellNavigator.h"

using platform::Color;
using platform::Rect;

namespace {

// The layout is registered under this string and the base constructor receives the same one, so
// the two uses must not drift apart.
constexpr const char* kName = "LiveBroadcastInviteFriendViewController";
const Color kRowTextColor = Color::rgba(232 / 255.f, 231 / 255.f, 237 / 255.f, 1);

std::shared_ptr<platform::Button> barButton(const Rect& frame, const char* title) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setAccessibilityLabel(title);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  return b;
}

// Landscape, 480 by 320: a title bar with the back and invite buttons over the buddy table.
platform::Layouts::Objects build(platform::Object* owner) {
  // With an owner of another class the cast gives null: the views are still built and returned,
  // but no outlet, target or view is set.
  auto* screen = dynamic_cast<LiveBroadcastInviteFriendViewController*>(owner);
  auto root = std::make_shared<platform::View>(Rect(0, 0, 480, 320));
  root->setBackgroundColor(Color::rgba(0.12f, 0.12f, 0.15f, 1));
  auto bar = std::make_shared<platform::View>(Rect(0, 0, 480, 44));
  bar->setBackgroundColor(Color::white(0, 0.5f));
  auto title = std::make_shared<platform::Label>(Rect(140, 12, 200, 20));
  title->setText("邀请好友");
  title->setTextColor(Color::whiteColor());
  title->setBackgroundColor(Color::clear());
  title->setTextAlignment(platform::TextAlignment::Center);
  bar->addSubview(title);
  auto back = barButton(Rect(6, 6, 60, 32), "返回");
  auto invite = barButton(Rect(414, 6, 60, 32), "邀请");
  bar->addSubview(back);
  bar->addSubview(invite);
  auto table = std::make_shared<platform::TableView>(Rect(10, 50, 460, 264));
  table->setBackgroundColor(Color::clear());
  table->setAccessibilityLabel("InviteFriendList");
  root->addSubview(table);
  root->addSubview(bar);
  if (screen) {
    screen->friendListViewController = table;
    screen->inviteButton = invite;
    screen->backButton = back;
    using S = platform::Selector;
    // Both handlers hold the raw screen pointer, so they may run only while the screen lives.
    back->addTarget(screen, S("backPressed:", [screen] { screen->backPressed(); }),
                    platform::ControlEventTouchUpInside);
    invite->addTarget(screen, S("invitePressed:", [screen] { screen->invitePressed(); }),
                      platform::ControlEventTouchUpInside);
    screen->setView(root);
  }
  return {root};
}

void registerLayout() {
  // Each construction of the screen comes through here; the check lets the first one register and
  // makes the later ones do nothing.
  if (!platform::Layouts::has(kName)) platform::Layouts::registerLayout(kName, build);
}

}  // namespace

// The comma expression registers the layout before the base constructor gets the name, so the
// layout is there from the base's first use of it.
LiveBroadcastInviteFriendViewController::LiveBroadcastInviteFriendViewController()
    : platform::ViewController((registerLayout(), kName)) {}

LiveBroadcastInviteFriendViewController::~LiveBroadcastInviteFriendViewController() { detachTable(); }

// The table is shared and can outlive the screen, while its data source and delegate are plain
// pointers to the screen; they are cleared here. After an unload the outlet is null, so the
// destructor's call returns at once.
void LiveBroadcastInviteFriendViewController::detachTable() {
  if (!friendListViewController) return;
  friendListViewController->setDataSource(nullptr);
  friendListViewController->setDelegate(nullptr);
}

// Swaps the two characters of the placeholder for the address: "直播链接:%@" with "abc" ends in
// "直播链接:abc". The format must keep its "%@", since without it find gives npos and replace throws.
// Percent signs inside the address stay as they are.
std::string LiveBroadcastInviteFriendViewController::inviteText(const std::string& shareUrl) {
  std::string text = kInviteFormat;
  text.replace(text.find("%@"), 2, shareUrl);
  return text;
}

void LiveBroadcastInviteFriendViewController::viewDidLoad() {
  // A second load after an unload fills the list anew instead of appending the buddies twice.
  friendList_.clear();
  if (auto users = UserListModel::sharedObject()) {
    if (auto section = users->friendSection()) {
      // Entries that are not an ImUserInfo are dropped, so a table row is an index into
      // friendList_ and not into the section's own array.
      for (const auto& row : section->dataArray())
        if (auto user = std::dynamic_pointer_cast<ImUserInfo>(row)) friendList_.push_back(user);
    }
  }
  // The quarter turn comes with bounds of 480 by 320, so the layout's landscape coordinates hold
  // inside the turned view.
  view()->setTransform(platform::AffineTransform::rotation(M_PI / 2));
  view()->setBounds(Rect(0, 0, 480, 320));
  if (friendListViewController) {
    friendListViewController->setDataSource(this);
    friendListViewController->setDelegate(this);
    friendListViewController->reloadData();
  }
}

void LiveBroadcastInviteFriendViewController::viewDidUnload() {
  detachTable();
  friendListViewController.reset();
}

int LiveBroadcastInviteFriendViewController::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(friendList_.size());
}

std::shared_ptr<platform::TableViewCell> LiveBroadcastInviteFriendViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kCellIdentifier);
  // A reused cell still carries another row's look, so text, picture and check mark are set on
  // each call, the empty mark included.
  cell->setBackgroundColor(Color::clear());
  cell->imageView()->setFrame(Rect(0, 8, 17, 12));
  cell->imageView()->setImage(platform::imageNamed(kRowImage));
  auto* label = cell->textLabel();
  label->setFrame(Rect(24, 7, 112, 14));
  label->setFont(platform::Font::fontWithName("System", 12));
  label->setTextColor(kRowTextColor);
  label->setBackgroundColor(Color::clear());
  const auto& user = friendList_.at(size_t(path.row));
  label->setText(user->getDispName().value_or(""));
  cell->accessoryType = selectedRows_.count(path.row) ? platform::TableViewCellAccessoryType::Checkmark
                                                      : platform::TableViewCellAccessoryType::None;
  return cell;
}

void LiveBroadcastInviteFriendViewController::didSelectRowAtIndexPath(platform::TableView& table,
                                                                      const platform::IndexPath& path) {
  // erase returns how many entries it removed: 1 means the row was chosen and is now dropped, 0
  // means it is added. Two taps on row 3 leave the set as it was.
  if (!selectedRows_.erase(path.row)) selectedRows_.insert(path.row);
  // The table's own selection is taken back; the reload then draws the choice as check marks.
  table.deselectRowAtIndexPath(path, false);
  table.reloadData();
}

void LiveBroadcastInviteFriendViewController::invitePressed() {
  auto im = ImModel::sharedObject();
  if (im && !selectedRows_.empty()) {
    auto& channel = ChannelModel::sharedObject();
    const std::string text = inviteText(ShareUtils::generateChannelShareUrl(channel.topSid(), channel.sid()));
    // The IM model takes one message per second (a message's id is its second) and refuses the next
    // within it; so the buddies after the first get theirs a second apart, after the screen has gone.
    double delay = 0;
    // The set runs in ascending order. Three chosen rows get the delays 0, 1.1 and 2.2 seconds,
    // all counted from the press; a row beyond the list is skipped without using up a slot.
    for (int row : selectedRows_) {
      if (size_t(row) >= friendList_.size()) continue;
      auto user = friendList_[size_t(row)];
      if (delay == 0) {
        im->sendTextMessage(text, user);
      } else {
        // The block captures the model, text and buddy by value and not the screen, which may be
        // gone when it runs.
        platform::dispatchAfterMain(delay, [im, text, user] { im->sendTextMessage(text, user); });
      }
      delay += kSendSpacing;
    }
  }
  // The screen also closes when no row is chosen or there is no IM model.
  backPressed();
}

void LiveBroadcastInviteFriendViewController::backPressed() {
  if (auto* nav = ShellNavigator::current()) nav->popViewController(this, true);
}
