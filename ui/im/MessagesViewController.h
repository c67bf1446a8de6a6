#pragma once
// The message centre: the user sees his recent conversations, plug-in messages, waiting requests, community and live
// notices newest first, and opens or deletes them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/im/FriendListViewCell.h"

class LiveModel;
class PluginModel;

// The community-notices entry of the message centre: sorts with time 0 and counts the unread notices.
class TeamAssistantCell : public platform::Object {
 public:
  std::string className() const override { return "TeamAssistantCell"; }
  uint32_t getTimeStamp() const { return 0; }
  int32_t unreadMessageCount() const;
};

// The live-notices entry: sorts by the time the live notices last changed and counts the new shows.
class LiveShowSubscribeCell : public platform::Object {
 public:
  explicit LiveShowSubscribeCell(std::shared_ptr<LiveModel> model) : model_(std::move(model)) {}
  std::string className() const override { return "LiveShowSubscribeCell"; }
  uint32_t getTimeStamp() const;
  int32_t unreadMessageCount() const;

 private:
  std::shared_ptr<LiveModel> model_;
};

// The entry that stands for every waiting buddy and group request.
class FriendHelperEntry : public platform::Object {
 public:
  std::string className() const override { return "FriendHelperEntry"; }
};

// The message centre's list: the recent one-to-one and group conversations, the subscribed plug-ins'
// latest messages, one entry for the waiting requests, one for the community notices and one for the live
// notices, newest first, each drawn by the buddy-list cell with its preview and badge. Rebuilt whenever a
// model behind it reports a change; a tap opens the entry's screen, a swipe deletes a conversation, a
// plug-in message or the community notices. The live and plug-in models may be absent (their entries are
// then never shown). Main thread only.
class MessagesViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
 public:
  using Entry = std::shared_ptr<platform::Object>;
  using EntryList = std::vector<Entry>;

  static constexpr const char* kEmptyImage = "zanwuxiaoxi.png";
  // The delay of the rebuild after a request notice.
  static constexpr double kRequestRebuildDelaySeconds = 0.5;

  MessagesViewController(std::shared_ptr<LiveModel> liveModel, std::shared_ptr<PluginModel> pluginModel);
  ~MessagesViewController() override;
  std::string className() const override { return "MessagesViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  // Rebuilds the list from the models and redraws it.
  void reloadTable();
  // The sort time of an entry (the request entry's is given by the caller).
  static int64_t sortTimeOf(const Entry& entry, int64_t requestTime);
  // The time of the newest request among the buddy and group requests of a merged list (0 for none).
  static int64_t newestRequestTime(const std::vector<std::shared_ptr<platform::Object>>& requests);

  const EntryList& recentList() const { return recentList_; }
  platform::TableView* tableView() const { return tableView_.get(); }
  platform::View* noMsgTipView() const { return noMsgTipView_.get(); }
  const std::shared_ptr<TeamAssistantCell>& teamAssistantCell() const { return teamAssistantCell_; }
  const std::shared_ptr<LiveShowSubscribeCell>& subscribeCell() const { return subscribeCell_; }
  uint32_t myFolloweeCount() const { return myFolloweeCount_; }

  // Table.
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return FriendListViewCell::kRowHeight;
  }
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& tableView,
                                                              const platform::IndexPath& indexPath) override;
  bool canEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView& tableView,
                                                                    const platform::IndexPath& indexPath) override;
  void commitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                          const platform::IndexPath& indexPath) override;
  void willBeginEditingRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void didEndEditingRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

 private:
  void observe();
  void onBuddyRequestChanged();
  void onCommunityMessage();
  void updateRecentFriendChannelInfo();
  void openEntry(const Entry& entry);
  bool isDeletable(const Entry& entry) const;
  Entry entryAt(const platform::IndexPath& indexPath) const;
  void fillCell(FriendListViewCell& cell, const Entry& entry) const;

  std::shared_ptr<LiveModel> liveModel_;
  std::shared_ptr<PluginModel> pluginModel_;
  std::shared_ptr<platform::View> noMsgTipView_;
  EntryList recentList_;
  std::shared_ptr<TeamAssistantCell> teamAssistantCell_;
  std::shared_ptr<LiveShowSubscribeCell> subscribeCell_;
  std::shared_ptr<FriendHelperEntry> friendHelperEntry_ = std::make_shared<FriendHelperEntry>();
  uint32_t myFolloweeCount_ = 0;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
