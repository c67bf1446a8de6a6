#pragma once
// The group model of the signed-in user behind the group list and group chat screens: the groups, recent
// groups, join requests, own nicknames and open group conversations, with their notifications.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "service/im/core/QunCore.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/QunAddRequestInfo.h"
#include "service/types/im/QunConversation.h"
#include "service/types/im/QunInfo.h"
#include "service/types/im/QunMessage.h"

class HTTPCore;
class ImStorage;

// Group model notifications (object: the model unless noted).
inline constexpr const char* kQunInfoChangedNotification = "QunInfoChangedNotification";
inline constexpr const char* kQunAddRequestNotification = "QunAddRequestNotification";  // no object
inline constexpr const char* kQunAddRequestResultNotification =
    "QunAddRequestResultNotification";  // no object
inline constexpr const char* kQunBeKickedOutNotification = "QunBeKickedOutNotification";  // no object
inline constexpr const char* kQunBeKickedOutQunInfoKey = "QunBeKickedOutQunInfo";
inline constexpr const char* kQunBeDismissedNotification = "QunBeDismissedNotification";  // no object
inline constexpr const char* kQunBeDismissedQunInfoKey = "QunBeDismissedQunInfo";
inline constexpr const char* kQunApplyRejectedNotification = "QunApplyRejectedNotification";
inline constexpr const char* kQunApplyRejectedQunNameKey = "QunApplyRejectedQunName";
inline constexpr const char* kQunBannedNotification = "QunBannedNotification";  // "id", "type", "by"
inline constexpr const char* kQunTailReceivedNotification = "QunTailReceivedNotification";  // "text"
inline constexpr const char* kQunSearchResultNotification = "QunSearchResultNotification";  // no object
inline constexpr const char* kQunSearchResultQunInfoKey = "QunInfo";
inline constexpr const char* kJoinQunRequestResultNotification =
    "JoinQunRequestResultNotification";  // no object
inline constexpr const char* kJoinQunRequestResultQunIdKey = "QunId";
inline constexpr const char* kJoinQunRequestResultKey = "QunJoinResult";
inline constexpr const char* kQunSendMsgFailedNotification = "QunSendMsgFailedNotification";  // "info"
inline constexpr const char* kQunSendMsgFailedInfoKey = "info";
inline constexpr const char* kQunConversationChangedNotification = "QunConversationChangedNotification";

// The signed-in user's groups: the group list, the recent groups (at most 20, newest first), the join
// requests to the user's groups, the user's nicknames in groups, the message tail, and the open group
// conversations with their messages. Every group event of the server becomes a change here, a write to
// the IM store and, once the store answered, a notification. One model per signed-in user. Main thread,
// except the shared-instance accessor.
class QunModel : public platform::Object, public QunCoreDelegate, public QunConversationHost {
 public:
  using QunInfoList = std::vector<std::shared_ptr<QunInfo>>;
  using QunMessageList = std::vector<std::shared_ptr<QunMessage>>;
  using QunRequestList = std::vector<std::shared_ptr<QunAddRequestInfo>>;
  using ConversationList = std::vector<std::shared_ptr<QunConversation>>;

  static constexpr uint32_t kMaxRecentQuns = 20;
  static constexpr uint32_t kPageSize = 20;
  // How long a handed-on message may wait for the server's result.
  static constexpr double kSendTimeoutSeconds = 120;
  // When a newly opened window tells the server what the user has read.
  static constexpr double kSyncReadDelaySeconds = 0.5;
  static constexpr const char* kDefaultLogoImage = "icon_conv_qun_logo.png";

  // The model of the signed-in user: a new one when another non-zero uid signed in since the last call;
  // while nobody is signed in, the last one (null when there never was one).
  static std::shared_ptr<QunModel> sharedObject();
  static void resetSharedObject();

  ~QunModel() override;
  QunModel(const QunModel&) = delete;
  QunModel& operator=(const QunModel&) = delete;
  std::string className() const override { return "QunModel"; }

  uint32_t uid() const { return uid_; }
  const QunInfoList& quns() const { return qunInfoList_; }
  const QunInfoList& recentQuns() const { return recentQunList_; }
  const QunRequestList& qunRequests() const { return qunRequestList_; }
  const ConversationList& conversations() const { return conversationList_; }
  const std::optional<std::string>& qunTail() const { return qunTail_; }
  std::shared_ptr<QunInfo> findQunInfo(std::optional<uint32_t> qunId) const;
  uint32_t numberOfQunsWithUnreadMessage() const;
  uint32_t myUid() const;
  std::optional<std::string> myName() const;
  std::optional<std::string> getNickNameInQun(const std::shared_ptr<QunInfo>& qun) const;
  // The group's logo from its cached file; the default logo while it downloads or when there is none.
  std::shared_ptr<platform::Image> getLogoImageForQun(const std::shared_ptr<QunInfo>& qun);
  bool setAutoReceive(bool autoReceive, const std::shared_ptr<QunInfo>& qun);
  // Takes a group out of the recent list for good (its last-message time is cleared and stored).
  void delRecent(const std::shared_ptr<QunInfo>& qun);
  void removeFromRecent(const std::shared_ptr<QunInfo>& qun);
  void removeQunFromRecent(const std::shared_ptr<QunInfo>& qun);

  void markReadedQunRequest(const std::shared_ptr<QunAddRequestInfo>& request);
  void ignoreAddQunRequest(const std::shared_ptr<QunAddRequestInfo>& request);
  bool sendAddQunAck(const std::shared_ptr<QunAddRequestInfo>& request, bool approved);
  void updateQunRequestState(const std::shared_ptr<QunAddRequestInfo>& request, int32_t state);
  void searchQunInfoByNumber(uint32_t qunNumber);
  void joinQun(const std::shared_ptr<QunInfo>& qun, const std::string& authMsg);

  // Copies the fields present in the source that differ into the destination; true when one was copied.
  static bool mergeQunInfo(const QunInfo& source, QunInfo& destination);
  // Merges the records into the list (appending unknown groups), stores the changed groups and, with
  // orphan removal, drops the listed groups that the records do not name; true when anything changed.
  bool mergeQunInfoListFrom(const QunInfoList& infos, bool removeOrphan);
  // Offers a group to a recent list ordered newest first, at most maxCount long.
  static void addRecent(const std::shared_ptr<QunInfo>& qun, QunInfoList* list, uint32_t maxCount);

  // ---- Messages
  std::shared_ptr<QunConversation> openQunConversation(const std::shared_ptr<QunInfo>& qun,
                                                       QunConversationDelegate* delegate);
  void closeQunConversation(const std::shared_ptr<QunConversation>& conversation);
  std::shared_ptr<QunConversation> findConversation(const std::shared_ptr<QunInfo>& qun) const;
  void loadMessagesForConversation(const std::shared_ptr<QunConversation>& conversation);
  bool sendMessage(const std::shared_ptr<QunMessage>& message);
  bool resendMessage(const std::shared_ptr<QunMessage>& message);
  bool uploadMessageAttachement(const std::shared_ptr<QunMsgAttachment>& attachment,
                                const std::shared_ptr<QunMessage>& message);
  bool downloadMessageAttachment(const std::shared_ptr<QunMsgAttachment>& attachment,
                                 const std::shared_ptr<QunMessage>& message);
  void downloadAttachmentForMsg(const std::shared_ptr<QunMessage>& message);
  void checkSendMessageFail();
  void notifyMessageSendFailed(const std::shared_ptr<QunMessage>& message);
  void notifyNewMessagesArrived(const QunMessageList& messages);
  void didSaveQunMessages(const QunMessageList& messages);
  // One line for lists: a picture message's localized text, else the text with smileys for display.
  std::string getDisplayTextForMessage(const std::shared_ptr<QunMessage>& message,
                                       bool forRecentDisplay) const;
  // The messages handed to the server and not yet confirmed, by the time they were handed on.
  const std::vector<std::pair<double, std::shared_ptr<QunMessage>>>& msgsInSending() const {
    return msgsInSending_;
  }

  // The IM store this model writes to: the signed-in user's while that is this model's user, else the one
  // it last used (late writes after a sign-out still reach the user's own file).
  std::shared_ptr<ImStorage> store();

  // The local file of a group logo or message picture address; empty when the address names no safe file.
  static std::string localFileForUrl(int directoryKind, const std::optional<std::string>& url);

  // ---- QunCoreDelegate
  void onQunIdsNotify(const QunInfoList& qunInfos) override;
  void onQunInfo(const QunInfoList& qunInfos) override;
  void onQunAutoReceiveModeChanged(const std::shared_ptr<QunInfo>& qunInfo) override;
  void onQunAutoReceiveModeInfos(const QunAutoReceiveModeInfoList& infos) override;
  void onQunPropertyInfos(const QunPropertyInfoList& infos) override;
  void onQunUnreadMsgCountTotalMsgCount(uint32_t qunId, uint32_t unread, uint32_t total) override;
  void onQunSyncRead(const std::vector<uint32_t>& qunIds) override;
  void onQunAdd(uint32_t qunId, uint32_t requestorUid, const std::string& msg) override;
  void onQunAddNotify(uint32_t qunId, uint32_t requestorUid, bool reject) override;
  void onQunJoinQunRequestProcessedFor(uint32_t requestorUid, uint32_t qunId) override;
  void onQunJoinRequestApproved(uint32_t qunId, const std::optional<std::string>& qunName) override;
  void onQunJoinRequestRejectedFor(uint32_t qunId, const std::optional<std::string>& qunName) override;
  void onQunKickedOutFrom(uint32_t qunId, uint32_t byUid) override;
  void onQunBeingDeleted(uint32_t qunId) override;
  void onQunBanned(int32_t kind, uint32_t qunId, uint32_t byUser) override;
  void onQunMyNicks(const QunMyNickInfoList& nicks) override;
  void onQunTailNotify(const std::string& tail) override;
  void onQunSearchResult(const std::shared_ptr<QunInfo>& qunInfo) override;
  void onQunJoinResult(int32_t result, uint32_t qunId) override;
  void onQunUpdateWindowStatusResult(uint32_t qunId, int32_t result) override;
  void onQunMessagesReceived(const QunMessageList& messages) override;
  void onQunSendMsgResult(int32_t result, uint32_t qunId, uint32_t seqId, uint32_t sendTime) override;

  // ---- QunConversationHost
  uint32_t conversationMyUid() override;
  std::shared_ptr<UserInfo> conversationCachedUserInfo(uint32_t uid) override;
  std::optional<std::string> conversationNickNameInQun(const std::shared_ptr<QunInfo>& qun) override;
  std::optional<std::string> conversationMyName() override;
  bool conversationSendMessage(const std::shared_ptr<QunMessage>& message) override;
  void conversationCountSentMessage() override;

 private:
  explicit QunModel(uint32_t uid);
  static std::shared_ptr<QunModel> create(uint32_t uid);
  void start();
  std::weak_ptr<QunModel> weakSelf();
  std::shared_ptr<platform::Object> self();

  void didReadQunInfos(QunInfoList infos);
  // Stores the groups and posts "QunInfoChangedNotification" when the store took them.
  void storeAndReport(const QunInfoList& quns);
  void didUpdateQunInfos(const QunInfoList& quns);
  void removeQun(uint32_t qunId, const char* notification, const char* key);
  void eraseFirstRequest(uint32_t qunId, uint32_t requestorUid, bool fromStore);
  void onLoginState(const platform::Value& userInfo);
  void onLoginSucceeded();
  void onLogoDownloaded(const platform::Value& userInfo);
  void onMessageImageUploaded(const platform::Value& userInfo);
  void onMessageImageDownloaded(const platform::Value& userInfo);
  void scheduleFailureCheck();
  void storeMessageState(const std::shared_ptr<QunMessage>& message, int32_t state);
  // Gives each received message its sender's cached bubble style and asks for the styles not yet fetched.
  void attachSenderBubbles(const QunMessageList& messages);

  const uint32_t uid_;
  std::shared_ptr<ImStorage> store_;
  ConversationList conversationList_;
  QunInfoList qunInfoList_;
  QunInfoList recentQunList_;
  // A list rather than a map by time: two messages handed on at the same instant are both kept.
  std::vector<std::pair<double, std::shared_ptr<QunMessage>>> msgsInSending_;
  QunRequestList qunRequestList_;
  std::optional<QunMyNickInfoList> qunNickList_;
  std::unique_ptr<QunCore> qunCore_;
  std::optional<std::string> qunTail_;
  // Whether the stored groups were read; server events that came first are kept over the stored records.
  bool loaded_ = false;
  std::optional<QunInfoList> earlyIdList_;
  // Received messages waiting for their picture downloads, with the number still under way.
  std::vector<std::pair<std::shared_ptr<QunMessage>, size_t>> heldMessages_;
};
