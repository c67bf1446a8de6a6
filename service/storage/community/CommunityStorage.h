#pragma once
// The device's community notice store ("Community.db") shared by every account: the notices with their read
// marks, written and read by the community message model.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/storage/base/BaseStorage.h"
#include "service/storage/community/CommunityMessage.h"

// The community notices of every account on the device ("Community.db", schema version 1), with their read
// marks. Writes return at once, run in call order on the store's queue and only log their failures; the
// list query answers on the main queue.
class CommunityStorage : public BaseStorage {
 public:
  using MessageList = std::vector<std::shared_ptr<CommunityMessage>>;
  static constexpr int kSchemaVersion = 1;

  // A store over `path` (FileUtils::getCommunityDatabaseName in the application); nullptr when the file
  // cannot be opened.
  static std::shared_ptr<CommunityStorage> storageWithPath(const std::string& path);
  explicit CommunityStorage(const std::string& path);
  std::string className() const override { return "CommunityStorage"; }

  // Inserts the notice; one whose id is already stored is refused (logged) and the stored one kept.
  void addCommunityMessage(const CommunityMessage& message) const;
  void deleteCommunityMessage(const CommunityMessage& message) const;
  void setCommunityMessageRead() const;
  void clearCommunityMessage() const;
  // Every notice, oldest first, and how many are unread.
  void queryCommunityMessageListWithCallbackBlock(
      std::function<void(MessageList, int32_t unread)> callback) const;

  static bool upgradeToVersion1(FMDatabase& db);
};
