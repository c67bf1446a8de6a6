#pragma once
// The community message model behind the community notices screen: the admitted notices in the shared
// community store, the local welcome notice, the unread count and the notices' downloaded pictures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/im/core/CommunityMessageWrapper.h"
#include "service/storage/community/CommunityStorage.h"

class HTTPCore;

// Posted with no sender and no user info: the list was reloaded, and a notice picture was downloaded.
inline constexpr const char* kCommunityMessageNotification = "kCommunityMessageNotification";
inline constexpr const char* kCommunityMessageImageDownloadedNotification =
    "kCommunityMessageImageDownloadedNotification";

// The community notices of the device for the screens: every admitted notice is stored in the one community
// store of the process (shared by all accounts), a local welcome notice is added once per installation, the
// loaded list and its unread count are kept, and the pictures the notices name are downloaded once into the
// community picture directory. One per process, not rebuilt when the user changes. Main thread only, except
// sharedObject.
class CommunityMessageModel : public platform::Object, private CommunityMessageCoreDelegate {
 public:
  using MessageList = CommunityStorage::MessageList;

  // The user default that marks the welcome notice as added: this name, "_" and the constant 0.
  static constexpr const char* kWelcomeAddedKeyName = "UD_KEY_USER_DEFAULT_COMMUNITYMESSAGE_ADDED";
  static constexpr const char* kWelcomeTitle = "社区消息";
  static constexpr const char* kWelcomeContent =
      "欢迎体验全新Kivo2013，除了逛频道听歌和好友聊天外，每天还有操作大神的游戏直播，美女视频直播。"
      "更有全新的手机直播功能，赶快试试吧";
  static constexpr const char* kPictureStartTag = "[zqimg]";
  static constexpr const char* kPictureEndTag = "[/zqimg]";

  static CommunityMessageModel& sharedObject();
  static void resetSharedObject();

  // With a core over the shared front-end link.
  CommunityMessageModel();
  // With a core of the caller's (tests).
  explicit CommunityMessageModel(std::unique_ptr<CommunityMessageCore> core);
  ~CommunityMessageModel() override;
  CommunityMessageModel(const CommunityMessageModel&) = delete;
  CommunityMessageModel& operator=(const CommunityMessageModel&) = delete;
  std::string className() const override { return "CommunityMessageModel"; }

  static std::string welcomeAddedKey();

  int32_t unReadMessageCount() const;
  MessageList messageArray() const;
  bool hasStorage() const { return storage_ != nullptr; }

  // Opens the store when none is open, adds the welcome notice once per installation and reloads.
  void initStorage();
  void setCommunityMessageRead();
  void queryCommunityMessageList();
  // Out of the list and the store at once; the unread count waits for the next reload.
  void deleteMessage(const std::shared_ptr<CommunityMessage>& message);
  void clearCommunityMessage();
  // Queues a download of every picture the text names whose local file does not exist yet.
  void downloadImageForMessage(const std::optional<std::string>& content);
  void onCommunityImageDownloaded(const platform::Notification& notification);
  // Every login success opens the store when none is open, so notices reach accounts as well as guests.
  void onLoginSucceeded();

  // CommunityMessageCoreDelegate: stored and reloaded; lost while there is no store.
  void onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& message) override;

 private:
  void didReadMessages(MessageList messages, int32_t unread);

  std::unique_ptr<CommunityMessageCore> communityMessageCore_;
  std::shared_ptr<CommunityStorage> storage_;
  HTTPCore* httpCore_ = nullptr;
  mutable platform::Mutex mutex_;  // the two read-only properties are read from any thread
  int32_t unReadMessageCount_ GUARDED_BY(mutex_) = 0;
  MessageList messageArray_ GUARDED_BY(mutex_);
  // Store answers check this to learn that the model is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
