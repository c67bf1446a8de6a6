#pragma once
// The IM model of the signed-in user behind the buddy, conversation and chat screens: buddies and groups,
// open conversations, sent and received messages and their states, unread counts and recent contacts.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "service/types/account/UserInfo.h"
#include "service/im/core/ImBuddyConfirmationPolicy.h"
#include "service/im/core/ImCore.h"
#include "service/im/model/ImConversation.h"
#include "service/types/im/BuddyRequest.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/types/im/ImMsgAttachment.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/types/im/ImUserGroup.h"
#include "service/types/im/ImUserInfo.h"

class HTTPCore;
class UserInfoModel;

// The application-facing model of one-to-one messaging for the signed-in user: buddies and their groups,
// open conversations, sent and received messages with their states, unread counts and recent contacts.
// Screens read its state and learn of every change through notifications; requests go to the IM core,
// whose delegate it is; records live in the per-user IM store. One model per signed-in uid
// (sharedObject). Main thread only, except sharedObject and the first states of messages, attachments and
// buddy requests read from the store: those are posted on the store's queue and its observers ignore them.
class ImModel : public platform::Object, public ImCoreDelegate {
 public:
  using ConversationList = std::vector<std::shared_ptr<ImConversation>>;
  using ImUserInfoList = std::vector<std::shared_ptr<ImUserInfo>>;
  using BuddyRequestList = std::vector<std::shared_ptr<BuddyRequest>>;
  using ConversationBlock = std::function<void(const std::shared_ptr<ImConversation>&)>;
  using MessagesBlock = std::function<void(const ImMessageList&)>;

  static constexpr size_t kIncomingMessageCacheSize = 30;
  static constexpr uint32_t kConversationPageSize = 20;
  static constexpr uint32_t kPhoneBookGroupId = 2147483647;
  static constexpr double kSendFailCheckSeconds = 120.0;
  static constexpr double kSyncReadDelaySeconds = 0.5;
  static constexpr double kTenMinutesSeconds = 600.0;
  static constexpr double kLeavingAnswerWaitSeconds = 2.0;

  // The model of the uid AuthModel::myUid answers: a new one (replacing the old) when that uid changed and
  // is not 0; while it is 0 the last model stays (nullptr when there was none).
  static std::shared_ptr<ImModel> sharedObject();
  static void resetSharedObject();

  // With a core over the shared front-end link.
  ImModel();
  // With a core of the caller's (tests).
  explicit ImModel(std::unique_ptr<ImCore> core);
  ~ImModel() override;
  ImModel(const ImModel&) = delete;
  ImModel& operator=(const ImModel&) = delete;
  std::string className() const override { return "ImModel"; }

  // ---- State
  std::shared_ptr<UserInfo> myInfo() const { return myInfo_; }
  // The buddy groups; empty until the stored or the server's list arrived (hasBuddyGroups).
  ImUserGroupList buddyGroups() const { return buddyGroups_.value_or(ImUserGroupList{}); }
  bool hasBuddyGroups() const { return buddyGroups_.has_value(); }
  // My account's other online clients; empty until the first answer or notice (hasOtherOnlineClients).
  ImClientInfoList otherOnlineClients() const { return otherOnlineClients_.value_or(ImClientInfoList{}); }
  bool hasOtherOnlineClients() const { return otherOnlineClients_.has_value(); }
  const std::string& playingVoiceMsgFile() const { return playingVoiceMsgFile_; }
  int32_t uidInBackground() const { return uidInBackground_; }
  void setUidInBackground(int32_t uid) { uidInBackground_ = uid; }
  bool myBuddyConfirmationPolicyChanged() const { return myBuddyConfirmationPolicyChanged_; }
  void setMyBuddyConfirmationPolicyChanged(bool changed) { myBuddyConfirmationPolicyChanged_ = changed; }
  std::shared_ptr<ImBuddyConfirmationPolicy> myBuddyConfirmationPolicy() const {
    return myBuddyConfirmationPolicy_;
  }
  bool loggedIn() const { return loggedIn_; }
  const ConversationList& conversationList() const { return conversationList_; }
  BuddyRequestList incomingBuddyRequests() const { return incomingBuddyRequests_; }
  BuddyRequestList outgoingBuddyRequests() const { return outgoingBuddyRequests_; }
  // Messages handed over and not yet answered, by hand-over time.
  size_t msgsInSendingCount() const { return msgsInSending_.size(); }
  ImCore& imCore() { return *imCore_; }

  // ---- Lifecycle
  void onLoginSucceeded();
  void handleLoginStateNotification(const platform::Notification& notification);
  void notifyImOnline();
  void notifyImOffline();
  // The application ends: the texts still waiting for their second go out, the service hears that we go
  // offline, and what it sent before its answer to that (delivery and read notices on their way) is taken
  // in, the main loop running until the answer comes, the link drops or kLeavingAnswerWaitSeconds of real
  // time passed. What the service sends after that waits there for the next sign-in once the link closes.
  void goOfflineAsTheApplicationEnds();
  void handleEnterBackground();
  void handleEnterForeground();

  // ---- Buddy list
  int totalBuddyCount() const;
  std::shared_ptr<ImUserInfo> findFriendByUid(uint32_t uid) const;
  bool isFriendUid(uint32_t uid) const;
  // Buddies first, then the queried user, then the peers of incoming and outgoing buddy requests.
  std::shared_ptr<ImUserInfo> locateUser(std::optional<uint32_t> uid) const;
  bool removeImBuddy(const std::shared_ptr<ImUserInfo>& user);
  bool moveUserToBlackList(const std::shared_ptr<ImUserInfo>& user);
  void didReadBuddyGroups(const ImUserGroupList& groups);
  void didReadPendingBuddyRequests(const BuddyRequestList& requests);
  void handleUserInfoChanged(const platform::Notification& notification);
  void onUpdateRemarkAck(const platform::Notification& notification);

  // ---- Buddy requests and user look-ups
  // A pending outgoing request (not stored); the message is kept only when not empty.
  std::shared_ptr<BuddyRequest> createOutgoingBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                                                           const std::optional<std::string>& verificationMsg,
                                                           int32_t type);
  // Replaces an equal request (moved to the end) and stores it.
  void addOutgoingBuddyRequest(const std::shared_ptr<BuddyRequest>& request);
  // False, doing nothing, when the user is a buddy already.
  bool addImBuddy(const std::shared_ptr<ImUserInfo>& user, const std::optional<std::string>& verificationMsg);
  bool addPhoneBookBuddy(const std::shared_ptr<ImUserInfo>& user,
                         const std::optional<std::string>& verificationMsg,
                         const std::optional<std::string>& phoneNumber);
  void confirmBuddyRequest(const std::shared_ptr<BuddyRequest>& request,
                           const std::optional<std::string>& responseMsg, bool accepted);
  void ignoreBuddyRequest(const std::shared_ptr<BuddyRequest>& request);
  void markReadedBuddyRequest(const std::shared_ptr<BuddyRequest>& request);
  void onBuddyRequestStateChanged(const platform::Notification& notification);
  void queryImUserDetail(const std::shared_ptr<ImUserInfo>& user);
  void queryImUserInfoByImid(std::optional<uint32_t> imid);
  void queryImBuddyConfirmationPolicy(const std::shared_ptr<ImUserInfo>& user);

  // ---- Sending
  std::shared_ptr<ImMessage> sendTextMessage(const std::optional<std::string>& text,
                                             const std::shared_ptr<ImUserInfo>& user);
  // A typed text, never refused for coming too soon: stamped with the second it may go out in (the clock's
  // time, later by the wait of the messages before it), stored and shown at once as sending, and handed
  // over to the IM core when that second comes, which is at most a second of real time after the one
  // before. Texts typed faster than one a second go out one a second, in order.
  std::shared_ptr<ImMessage> sendTextMessageInItsSecond(const std::optional<std::string>& text,
                                                        const std::shared_ptr<ImUserInfo>& user);
  // Hands over at once the messages still waiting for their second: the application ends or goes to the
  // background, where it may be ended without a word.
  void sendWaitingTextsNow();
  // The picture fitted into 800 x 800, stored as JPEG under its MD5 name, stored and shown at once, and
  // uploaded and handed over in its second, as a typed text is: never refused for coming too soon.
  std::shared_ptr<ImMessage> sendImageMessage(const std::shared_ptr<platform::Image>& image,
                                              const std::shared_ptr<ImUserInfo>& user);
  // The recorded file moved to its MD5 name, then as a picture: uploaded and handed over in its second.
  std::shared_ptr<ImMessage> sendVoiceMessage(const std::optional<std::string>& label,
                                              const std::string& file,
                                              const std::shared_ptr<ImUserInfo>& user);
  // write:callLog:withSubType:forUser: a call-log line, stored and never sent; stamped with its second as a
  // typed text is, never refused for coming too soon.
  std::shared_ptr<ImMessage> write(int32_t direction, const std::string& callLog, int32_t subType,
                                   std::optional<uint32_t> peerUid);
  void resendMessage(const std::shared_ptr<ImMessage>& message);
  // A text line that is stored and never sent.
  void addLocalMessage(const std::string& text, int32_t direction, std::optional<uint32_t> peerUid);
  // The current time, or nullopt when the last stamp's second came 1 s of real time ago or less. A second
  // that a stamped message of the user already has as its id is passed over, a whole second at a time, so
  // ids stay apart also where the clock was set back; otherwise stamps follow the clock wherever it is set.
  static std::optional<platform::Date> getMessageTimeStamp();
  void changeOutgoingMsg(const ImMessageList& messages, int32_t state);
  void checkSendMessageFail();
  bool uploadMessageAttachment(const std::shared_ptr<ImMsgAttachment>& attachment);
  void onUploadImMsgAttachmentCompleted(const platform::Notification& notification);
  // The attachments the image and voice markup of a text names; empty when it names none.
  static std::vector<std::shared_ptr<ImMsgAttachment>> createOutgogingMsgAttachments(const std::string& text);
  static std::string imageMessageText(const std::string& url);
  static std::string voiceMessageText(const std::string& url, const std::optional<std::string>& label);

  // ---- Receiving, conversations
  void saveImMessages(const ImMessageList& messages);
  void updateImMessagesText(const ImMessageList& messages);
  std::shared_ptr<ImConversation> openConversation(const std::shared_ptr<ImUserInfo>& user);
  void openConversation(const std::shared_ptr<ImUserInfo>& user, ConversationBlock completion);
  void closeConversation(const std::shared_ptr<ImConversation>& conversation);
  void queryMoreMessagesForConversation(const std::shared_ptr<ImConversation>& conversation);
  void queryMoreMessagesForConversation(const std::shared_ptr<ImConversation>& conversation,
                                        MessagesBlock completion);
  std::shared_ptr<ImConversation> locateConversation(const std::shared_ptr<ImUserInfo>& user) const;
  std::shared_ptr<ImMessage> locateMessage(const std::shared_ptr<ImMessage>& message,
                                           const std::shared_ptr<ImConversation>& conversation) const;
  void removeMessage(const std::shared_ptr<ImMessage>& message);
  void removeAllMessageForUser(const std::shared_ptr<ImUserInfo>& user);
  void makeAllUnreadMessagesRead(const std::shared_ptr<ImUserInfo>& user);
  uint32_t unreadMsgCount() const;
  // Buddies with a last-message time, oldest first; empty when there is none.
  ImUserInfoList recentContacts() const;
  void delRecent(const std::shared_ptr<ImUserInfo>& user);
  void didReadUnreadImMessageCount(const ImUserInfoList& records);
  void didReadLastMessage(const ImUserInfoList& records);
  void onImMessageStateChanged(const platform::Notification& notification);
  void onImMsgAttachmentStateChanged(const platform::Notification& notification);
  bool downloadMessageAttachment(const std::shared_ptr<ImMsgAttachment>& attachment);
  void onDownloadImMsgAttachmentCompleted(const platform::Notification& notification);

  // ---- Notices
  void notifyNewMessageReceived(const std::shared_ptr<ImMessage>& message);
  // The one-line text of a message for notices and lists; malformed markup is shown as text.
  static std::string getDisplayTextForMessage(const std::shared_ptr<ImMessage>& message,
                                              const std::optional<std::string>& userName,
                                              bool forRecentDisplay);
  static bool isAudioMessage(const std::string& text);
  static bool isImageMessage(const std::string& text);
  static bool isCallLogMessage(const std::string& text);
  // Whether the peer wrote to me less than ten minutes ago (as far as the map has seen).
  bool isEverTalkInTenMinutes(const std::shared_ptr<ImUserInfo>& user);
  void loadIntoTimeMap(uint32_t peerUid);
  std::shared_ptr<ImMessage> getLastIncomingMsgOfConversation(const std::shared_ptr<ImUserInfo>& user) const;
  void addIntoTimeMap(const std::shared_ptr<ImMessage>& message, uint32_t peerUid);

  // ---- Voice messages
  bool startPlayingVoiceMsg(const std::string& path);
  void stopPlayingVoiceMsg();
  bool startRecordingVoiceMsg(const std::string& path);
  void stopRecordingVoiceMsg();

  // ---- Own profile, buddy-confirmation policy, album and portrait
  static constexpr int kAlbumMaxSide = 800;
  static constexpr int kPortraitMaxSide = 640;
  // The uid the model was made for (0 when nobody was signed in).
  uint32_t uid() const { return uid_; }
  // My own profile: the user-information model's object of my uid.
  void loadMyInfo();
  // Sends the profile as edited in place; announced at once, the server's answer is only logged.
  void updateMyInfo();
  // The current time, or nullopt when the last album stamp was taken 1 s ago or less (one for the process).
  static std::optional<platform::Date> getAlbumTimeStamp();
  bool uploadAlbum(const std::shared_ptr<platform::Image>& image);
  // The new picture's id (the upload's stamp in whole seconds), or nullopt when nothing was queued.
  std::optional<uint32_t> uploadAlbumReturningPictureId(const std::shared_ptr<platform::Image>& image);
  // Removed here at once; the local files go when the server confirms.
  void removeAlbum(uint32_t pictureId);
  // Always false: the outcome comes with MyPortraitUploadResultNotification.
  bool uploadPortrait(const std::shared_ptr<platform::Image>& image);
  void updateMyBuddyConfirmationPolicy();
  void onUploadAlbumCompleted(const platform::Notification& notification);
  void onUploadPortraitCompleted(const platform::Notification& notification);

  // ---- Other clients of my account, hidden state, generic store
  void queryOtherClientsOnlineStatus();
  void kickOtherClient(uint32_t clientType);
  void setImStateHide(bool hide);
  void setImGenericStore(const std::string& value, int32_t type);
  // Posts the list with its query way (0 a query's answer, 1 a terminal notice).
  void postOtherClientsOnlineStatus(uint32_t queryWay);

  // ---- ImCoreDelegate
  void onMyInfoChanged(const std::shared_ptr<UserInfo>& myInfo) override;
  void onUpdateMyInfoResult(int32_t result) override;
  void onAlbumRemoved(int32_t albumId) override;
  void onUpdateMyPortraitResult(int32_t result) override;
  void onMyBuddyConfirmationPolicyChanged(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy) override;
  void onUpdateMyBuddyConfirmationPolicyResult(int32_t result) override;
  void onKickOtherClientResult(int32_t result) override;
  void onSetImStateAck(bool success) override;
  void onImStatusNoticeAnswered() override;
  void onImMyTermList(const ImClientInfoList& terminals) override;
  void onSetImGenericStoreAck(int32_t result, uint32_t type) override;
  void onImLoggedin(std::optional<uint32_t> imid) override;
  void onImBuddyGroups(const ImUserGroupList& groups) override;
  void onImBuddyAdded(const std::shared_ptr<ImUserInfo>& user, std::optional<uint32_t> groupId) override;
  void onImUserInfoQueried(const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onImBuddyConfirmationPolicyQueried(const std::shared_ptr<ImBuddyConfirmationPolicy>& policy,
                                          bool qualifiedForExpirenceCheck,
                                          const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onAddImBuddyResult(int32_t result, const std::optional<std::string>& responseMsg,
                          const std::shared_ptr<ImUserInfo>& user) override;
  void onImBuddyRequest(const std::shared_ptr<ImUserInfo>& user,
                        const std::optional<std::string>& verificationMsg,
                        const std::optional<std::string>& invitationCode, bool fromPhoneBook) override;
  void onImBuddyRemoved(const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>& user, int32_t result) override;
  void onImMessagesArrived(const ImMessageList& messages) override;
  void onImOfflineMessagesArrived(const ImMessageList& messages, uint32_t requestId) override;
  void onImMessagesReachedServer(const ImMessageList& messages) override;
  void onImMessagesSavedOnServer(const ImMessageList& messages) override;
  void onImMessagesReachedPeer(const ImMessageList& messages) override;
  void onImMessagesReadByPeer(const ImMessageList& messages) override;
  void onImMessageSyncChat(uint32_t peerId, const ImMessageList& messages) override;
  void onImMessageSyncRead(uint32_t peerId, uint32_t msgId) override;
  void onOtherClientsOnlineStatus(const ImClientInfoList& clients) override;
  void onVoiceMsgPlayingProgress(float seconds, float totalSeconds) override;
  void onVoiceMsgStopped(int32_t reason) override;
  void onVoiceMsgRecordingProgress(float seconds, float volumn) override;
  void onVoiceMsgRecordRecorded(float seconds) override;

 private:
  // The class-wide last reported playing position and recorded length, in seconds.
  struct VoicePositions {
    float played = 0;
    float recorded = 0;
  };
  static VoicePositions& voicePositions();

  void observe();
  // Sends a notice of the own online state, counted until the service answers it.
  void notifyImStatus(int32_t state);
  void post(const std::string& name, platform::Value userInfo = platform::Value());
  std::shared_ptr<UserInfoModel> userInfoModel() const;
  std::vector<uint32_t> buddyUids() const;
  bool isBuddy(const std::shared_ptr<ImUserInfo>& user) const;
  // Gives every buddy the user-information model's object of its uid and fills the groups' maps.
  void bindBuddiesToCache();
  void queryUnreadCountsAndRecentContacts();
  void saveBuddyGroups();
  void handleArrivedMessages(const ImMessageList& messages);
  void storeAndShow(const ImMessageList& messages);
  void didReadImMessages(const ImMessageList& messages, const std::shared_ptr<ImUserInfo>& user);
  // A stamp for a message that waits for its second, with the monotonic time that second comes: now when
  // the last stamp's second came more than a second ago, else a second after it. The stamp is the wall
  // time of that second, passed over taken ids as getMessageTimeStamp does.
  static platform::Date takeMessageTimeStamp(int64_t* dueMonotonicMicros);
  // Asks the signed-in user's store for the ids its stamped messages took from `second` on, unless they are
  // known already; the answer comes on the main queue.
  static void readStoredIdsFrom(int64_t second);
  // An id another client of the user took (a relayed message): no stamp of this one takes it again.
  static void noteStampedMessageId(uint32_t id);
  std::shared_ptr<ImMessage> newTextMessage(const std::optional<std::string>& text,
                                            const std::shared_ptr<ImUserInfo>& user, bool inItsSecond,
                                            int64_t* dueMonotonicMicros);
  // Stores and shows a message stamped by takeMessageTimeStamp and hands it over when its second comes.
  void sendInItsSecond(const std::shared_ptr<ImMessage>& message, int64_t dueMonotonicMicros);
  // Takes messages removed before their second out of the queue: they never leave.
  void forgetWaitingMessages(const std::function<bool(const ImMessage&)>& removed);
  void scheduleWaitingTexts();
  void handOverWaitingTexts(bool all);
  // After the store failed every row still in sending (a login success): the texts waiting for their second,
  // not yet handed over, get their rows' state back.
  void restoreWaitingTextsInTheStore();
  void internalSendMessage(const std::shared_ptr<ImMessage>& message);
  std::shared_ptr<ImMessage> newOutgoingMessage(uint32_t peer, const platform::Date& stamp, int32_t subType,
                                                const std::string& text, const std::string& localFile);
  void addMsgToSendFailTestArray(const std::shared_ptr<ImMessage>& message);
  void didReadOutgoingMessages(const ImMessageList& stored);
  void failAllMessagesInSending();
  // Own profile: the store's answer to loadMyInfo; whether an upload's completion is this model's to handle.
  void didLoadMyInfo(const std::vector<std::shared_ptr<UserInfo>>& users);
  bool ownsUpload(const platform::Value& userInfo) const;
  void removeLocalAlbumFiles(uint32_t pictureId);

  std::unique_ptr<ImCore> imCore_;
  HTTPCore* httpCore_ = nullptr;
  // The signed-in uid at construction: uploads carry it, so a later user never takes them as his.
  uint32_t uid_ = 0;
  bool loggedIn_ = false;
  // Notices of the own online state sent in this session that the service has not answered yet.
  uint64_t unansweredStatusNotices_ = 0;
  ConversationList conversationList_;
  ImMessageList outgoingMsgListToChangeState_;
  // Hand-over time (seconds of the clock) to message; several messages may share a time.
  std::multimap<double, std::shared_ptr<ImMessage>> msgsInSending_;
  // Messages stored and shown, waiting for their second to be handed over: (monotonic micros it comes,
  // message), oldest first.
  std::deque<std::pair<int64_t, std::shared_ptr<ImMessage>>> waitingForTheirSecond_;
  bool waitingTextsScheduled_ = false;
  std::shared_ptr<ImUserInfo> queriedUserInfo_;
  std::shared_ptr<ImBuddyConfirmationPolicy> confirmPolicy_;
  BuddyRequestList incomingBuddyRequests_;
  BuddyRequestList outgoingBuddyRequests_;
  ImMessageList incomingMessageCache_;
  ImMessageList pendingMessageList_;
  std::map<uint32_t, platform::Date> msgHistoryTimeMap_;
  std::optional<ImClientInfoList> otherOnlineClients_;
  int32_t uidInBackground_ = 0;
  std::shared_ptr<UserInfo> myInfo_;
  bool myBuddyConfirmationPolicyChanged_ = false;
  std::optional<ImUserGroupList> buddyGroups_;
  std::shared_ptr<ImBuddyConfirmationPolicy> myBuddyConfirmationPolicy_;
  std::string playingVoiceMsgFile_;
  // Store answers and delayed blocks check this to learn that the model is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
