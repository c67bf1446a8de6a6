#pragma once
// The channel directory model behind the directory screens: the user's favourite and guild channels with
// their online counts, the visit history, other users' channels and the channel search keywords.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/foundation/Object.h"
#include "service/channel/ChannelCategoryCore.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/storage/channel/MyChannelInfo.h"

// The channel directory as the screens see it: the user's favourite and guild channels with their online
// counts, the visit history, other users' channels, and the search keywords. The lists live in the private
// and public stores; the model keeps the last read of each and announces every read. Main thread only.
class ChannelCategoryModel : public platform::Object, private ChannelCategoryWrapperDelegate {
 public:
  using ChannelList = std::vector<std::shared_ptr<MyChannelInfo>>;
  using KeywordsBlock = std::function<void(std::vector<std::string>)>;
  static constexpr int32_t kOwnerRole = 255;

  static ChannelCategoryModel& sharedObject();
  static std::shared_ptr<ChannelCategoryModel> shared();
  static void resetSharedObject();

  ChannelCategoryModel();
  explicit ChannelCategoryModel(std::shared_ptr<ProtoLink> link);
  ~ChannelCategoryModel() override;
  std::string className() const override { return "ChannelCategoryModel"; }

  // Favourites.
  void queryFavorite();
  void addFavorite(uint32_t sid);
  void removeFavorite(uint32_t sid);
  // Whether the id is the id or the short id of a favourite channel.
  bool isMyFavoriteChannel(uint32_t sid) const;

  // Guilds.
  void queryMyGuild();
  void queryGuild(uint32_t uid);
  void leaveGuild(int32_t sid);

  // The lists of the last reads: none before the first read.
  void readMyChannels();
  void readHistoryChannels();
  const std::optional<ChannelList>& myChannels() const { return myChannels_; }
  const std::optional<ChannelList>& historyChannels() const { return historyChannels_; }
  // The entries of myChannels the user owns (role 255), in order.
  ChannelList myOwnChannels() const;
  void removeChannelHistory(int32_t sid);

  // Other users' channels, from the public store.
  void readUserChannels(uint32_t uid);
  std::optional<ChannelList> getUserChannels(uint32_t uid) const;

  // Search keywords.
  void insertChannelSearchKeyword(const std::string& keyword);
  void deleteChannelSearchKeyword(const std::string& keyword);
  const std::optional<std::vector<std::string>>& getChannelSearchKeywords() const { return keywords_; }
  // Reads the 20 newest keywords, replaces the cached list, then calls the block on `queue` (the main queue
  // when none is given).
  void readSearchChannelKeywordsWithBlock(KeywordsBlock block,
                                          std::shared_ptr<platform::DispatchQueue> queue);

  ChannelCategoryCore& core() { return *core_; }

 private:
  std::weak_ptr<ChannelCategoryModel> weakSelf();
  void post(const std::string& name, platform::Value info = platform::Value());
  void onGuilds(int32_t result, const google::protobuf::RepeatedPtrField<KvProtos::GuildItem>& items,
                std::optional<uint32_t> uid);
  // Asks the counts service for the online counts of these channels; the answer updates the store, then
  // the own list is read again.
  void queryOnlineCounts(const ChannelList& channels);
  void applyOnlineCounts(const std::vector<int32_t>& sids, const platform::Bytes& body);

  // ChannelCategoryWrapperDelegate
  void onFavoriteAck(const KvProtos::FavoriteAck& ack) override;
  void onGuildAck(const KvProtos::GuildAck& ack) override;
  void onGuildListAck(const KvProtos::GuildListAck& ack) override;
  void onSessionLeaveGuildAck(const KvProtos::SessionLeaveGuildAck& ack) override;
  void onAddRemoveFavoriteAck(const KvProtos::AddRemoveFavoriteAck& ack) override;

  std::unique_ptr<ChannelCategoryCore> core_;
  std::optional<ChannelList> favorites_;
  std::optional<ChannelList> myChannels_;
  std::optional<ChannelList> historyChannels_;
  std::map<uint32_t, ChannelList> userChannels_;
  std::optional<std::vector<std::string>> keywords_;
};
