#pragma once
// The signed-in user's IM store ("<uid>.db"): profile cache, buddy list, one-to-one messages and attachments,
// buddy requests, groups with their messages and join requests, galleries and chat-bubble data.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/types/account/AlbumInfo.h"
#include "service/types/account/PictureInfo.h"
#include "service/types/account/UserInfo.h"
#include "service/types/im/BuddyRequest.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/ImMsgAttachment.h"
#include "service/types/im/ImUserGroup.h"
#include "service/types/im/ImUserInfo.h"
#include "service/types/im/QunAddRequestInfo.h"
#include "service/types/im/QunConversation.h"
#include "service/types/im/QunInfo.h"
#include "service/types/im/QunMessage.h"
#include "service/storage/base/BaseStorage.h"
#include "service/storage/im/ImKeptMessages.h"

class FMDatabase;
class FMResultSet;

// The signed-in user's IM database ("<uid>.db"): the profile cache, the buddy list, one-to-one messages with
// their attachments, buddy requests, groups with their messages and join requests, photo galleries and
// chat-bubble data. Schema version 5; when the file is already current, two tables are repaired at opening.
//
// Every operation returns at once and runs on the store's database queue in call order; answers come on the
// main queue in the same order, except the argument checks marked "at once", which answer on the caller's
// thread before returning. Records rebuilt with their checked state setters (latest messages, reloaded
// outgoing messages, attachments, pending requests) post their state-change notifications, with the null
// marker as old state, on the database queue.
class ImStorage : public BaseStorage {
 public:
  using UserInfoList = std::vector<std::shared_ptr<UserInfo>>;
  using ImUserInfoList = std::vector<std::shared_ptr<ImUserInfo>>;
  using ImUserGroupList = std::vector<std::shared_ptr<ImUserGroup>>;
  using ImMessageList = std::vector<std::shared_ptr<ImMessage>>;
  using ImAttachmentList = std::vector<std::shared_ptr<ImMsgAttachment>>;
  using BuddyRequestList = std::vector<std::shared_ptr<BuddyRequest>>;
  using QunInfoList = std::vector<std::shared_ptr<QunInfo>>;
  using QunMessageList = std::vector<std::shared_ptr<QunMessage>>;
  using QunAttachmentList = std::vector<std::shared_ptr<QunMsgAttachment>>;
  using QunRequestList = std::vector<std::shared_ptr<QunAddRequestInfo>>;
  using PictureList = std::vector<std::shared_ptr<PictureInfo>>;
  using AlbumList = std::vector<std::shared_ptr<AlbumInfo>>;
  using UidList = std::vector<uint32_t>;
  using ResultCallback = std::function<void(bool)>;

  static constexpr int kSchemaVersion = 5;

  // The store of the user AuthModel::myUid names now (user id 0 while nobody is signed in); a new store over
  // that user's file when the id changed since the store in place was built.
  static std::shared_ptr<ImStorage> sharedObject();
  // The store of the user with that id (the file "<uid>.db" in the database directory); a new store when
  // the id differs from the one the store in place was built for.
  static std::shared_ptr<ImStorage> sharedObjectForUid(uint32_t uid);
  static void resetSharedObject();

  // Opens (creating) the file and queues the opening migration, then the storing of the messages an earlier
  // process kept in the reserve file because the store refused them; returns before they have run.
  explicit ImStorage(const std::string& path);
  // Stores the messages still kept, if the store takes them, before the store goes; those it cannot
  // stay in the reserve file for the next store.
  ~ImStorage() override;
  // The reserve file beside the database at `path`, which holds the messages kept while the store refuses.
  static std::string keptMessagesPath(const std::string& path);
  std::string className() const override { return "ImStorage"; }

  // Schema steps and the group tables, run by the opening block on the store's queue.
  static bool upgradeToVersion1(FMDatabase& db);
  static bool upgradeToVersion2(FMDatabase& db);
  static bool upgradeToVersion3(FMDatabase& db);
  static bool upgradeToVersion4(FMDatabase& db);
  static bool upgradeToVersion5(FMDatabase& db);
  static bool createQunTables(FMDatabase& db);
  // The repairs of a current file: a gallery table without its size column is rebuilt (its rows are lost),
  // and missing group tables are created.
  static void repairCurrentSchema(FMDatabase& db);

  // ---- Users and buddies

  // The stored profiles among `uids`, each with its album.
  void queryUserInfos(UidList uids, std::function<void(UserInfoList)> callback) const;
  // Writes whole rows (an absent field becomes NULL; an absent timestamp 0, which leaves the recent
  // contacts); rolled back at the first failure.
  void saveUserInfos(UserInfoList users, ResultCallback callback = nullptr) const;
  void queryBuddyGroupsWithCallbackBlock(std::function<void(ImUserGroupList)> callback) const;
  // Replaces the whole buddy list; a uid listed twice fails and leaves the old list in place.
  void saveBuddyGroups(ImUserGroupList groups, ResultCallback callback = nullptr) const;

  // ---- Unread counts and latest messages

  // Sets unreadMessageCount on the members of `groups` that have unread messages (from the database queue)
  // and answers them; members without unread messages keep their count.
  void queryUnreadImMessageCountForAllFriends(ImUserGroupList groups,
                                              std::function<void(ImUserInfoList)> callback) const;
  // One new user per uid with its count: counted peers first, then the others with 0.
  void queryUnreadImMessageCount(UidList uids, std::function<void(ImUserInfoList)> callback) const;
  // The peer's unread messages: (without a voice message, with a voice message).
  void queryAllUnreadImMessageForUser(std::shared_ptr<ImUserInfo> user,
                                      std::function<void(ImMessageList, ImMessageList)> callback) const;
  // Sets the state of the listed messages of the user, each found by its id and direction: the peer's
  // message and mine that share an id keep their own states.
  void updateMessage(ImMessageList messages, int32_t state, std::shared_ptr<ImUserInfo> user) const;
  // The stored chat messages (type 1) with the peer and id of the given ones.
  void queryOutgoingMessages(ImMessageList messages, std::function<void(ImMessageList)> callback) const;
  // Inside a block: a new user with that uid and its newest message (the last taken in), if any.
  static std::shared_ptr<ImUserInfo> loadRecentMsgForUser(uint32_t uid, FMDatabase& db);
  // Inside a block: the peer's newest incoming message (the last taken in), or null.
  static std::shared_ptr<ImMessage> loadRecentIncomingMsgForUser(uint32_t uid, FMDatabase& db);
  // The 20 most recent contacts, newest first, with their newest messages.
  void queryRecentImContactsWithCallbackBlock(std::function<void(ImUserInfoList)> callback) const;
  void queryLastMessage(UidList uids, std::function<void(ImUserInfoList)> callback) const;
  void queryLastIncomingMessage(uint32_t uid, std::function<void(std::shared_ptr<ImMessage>)> callback) const;

  // ---- One-to-one messages

  // Stores messages and their attachments; a message already stored (same peer, id and direction) is left
  // as it is and counts as stored. The bubble rows commit in the same transaction; at the first failure
  // the messages are rolled back and the bubble rows follow in a transaction of their own. When the store
  // refused the write (a full disk, a read-only, locked or damaged file: ImKeptMessages::isRefused), the
  // messages are kept instead and stored once it takes writes again; messages kept before are written
  // first, in the same transaction.
  void saveImMessages(ImMessageList messages, ResultCallback callback = nullptr) const;
  // Messages kept because the store refused them, not stored yet.
  size_t keptMessageCount() const { return kept_ ? kept_->count() : 0; }
  void updateImMessagesText(ImMessageList messages) const;
  // Removes the message, its attachment rows and downloaded files, and its bubble row.
  void removeImMessage(std::shared_ptr<ImMessage> message) const;
  void removeAllImMessagesForUser(std::shared_ptr<ImUserInfo> user) const;
  // Inside a block: true when every attachment was written or already stored.
  static bool saveImMessageAttachments(const ImAttachmentList& attachments, FMDatabase& db);
  // Inside a block: the message's attachments (empty when it has none).
  static ImAttachmentList queryImMessageAttachmentsFromDb(FMDatabase& db,
                                                          const std::shared_ptr<ImMessage>& message);
  // One page of history, newest first in the order the messages were taken in: without `olderThan` the
  // newest, else those taken in before it (for an `olderThan` without that order, read from elsewhere:
  // those with a smaller id, largest id first). Read in one read transaction, with the attachments and
  // bubble data of the whole page.
  void queryImMessages(std::shared_ptr<ImUserInfo> user, std::shared_ptr<ImMessage> olderThan,
                       uint32_t maxMessageCount, std::function<void(ImMessageList)> callback) const;
  // The same page for a caller that waits on it anyway: answered where it is read, on the
  // calling thread when the queue is idle, without the hops to the queue and back to the main queue.
  ImMessageList queryImMessagesAndWait(const std::shared_ptr<ImUserInfo>& user,
                                       const std::shared_ptr<ImMessage>& olderThan,
                                       uint32_t maxMessageCount) const;
  // The ids from `from` on (and below `below`, when given) that are taken by the messages whose ids are
  // this user's stamps: own messages, those relayed from the user's other clients, and call-log lines.
  // Read from the index of those ids, in turn with the work queued before.
  void queryStampedMessageIds(uint32_t from, std::optional<uint32_t> below,
                              std::function<void(std::vector<uint32_t>)> callback) const;
  // The same ids for a caller that cannot go on without them: read in turn and waited for.
  std::vector<uint32_t> stampedMessageIdsAndWait(uint32_t from, std::optional<uint32_t> below) const;
  // Writes the message's state as it is when the block runs; false at once without id, peer or state. When
  // the store refuses it, the message is kept, and its state written with it once the store takes it.
  void updateImMessageState(std::shared_ptr<ImMessage> message, ResultCallback callback = nullptr) const;
  // False at once without the message's id or peer, or the remote address.
  void updateImMsgAttachmentState(std::shared_ptr<ImMsgAttachment> attachment,
                                  ResultCallback callback = nullptr) const;
  void updateAllImMessagesFromState(int32_t fromState, int32_t toState) const;

  // ---- Buddy requests

  // Pending requests: unseen first, each group newest first.
  void queryPendingBuddyRequestsWithCallbackBlock(std::function<void(BuddyRequestList)> callback) const;
  // One request per peer and direction; false at once without peer uid, direction, state or type.
  void saveBuddyRequest(std::shared_ptr<BuddyRequest> request, ResultCallback callback = nullptr) const;
  // False at once without peer uid, direction or state.
  void updateBuddyRequestState(std::shared_ptr<BuddyRequest> request,
                               ResultCallback callback = nullptr) const;

  // ---- Groups and group messages

  // Every stored group with its newest message attached.
  void queryQunInfosWithCallbackBlock(std::function<void(QunInfoList)> callback) const;
  static std::shared_ptr<QunMessage> queryLastMessageForQun(const QunInfo& qun, FMDatabase& db);
  // False at once for an empty list; rolled back at the first failure.
  void updateQunInfo(QunInfoList quns, ResultCallback callback = nullptr) const;
  void removeQunInfos(QunInfoList quns, ResultCallback callback = nullptr) const;
  // Answers the messages that were new to the database (not called when none was). When the store refuses
  // the write, the new ones are kept instead (ImKeptMessages), answered as new, and stored once it takes
  // writes again; rows kept before are written first, in the same transaction.
  void saveQunMessages(QunMessageList messages, std::function<void(QunMessageList)> callback = nullptr) const;
  static bool saveQunMessageAttachments(const QunAttachmentList& attachments, FMDatabase& db,
                                        const QunMessage& message);
  static QunAttachmentList queryQunMessageAttachmentsFromDb(FMDatabase& db, const QunMessage& message);
  // The current row of a "SELECT *" over QunMessages as a message with its attachments.
  static std::shared_ptr<QunMessage> getQunMessageFormResultSet(const FMResultSet& rs, FMDatabase& db);
  // Loads the page older than the conversation's oldest message into it (or the newest page) and sets
  // whether more remain; answers (true, whether the conversation already held messages), or (false, false)
  // at once when its group has no id.
  void loadMessagesForConversation(std::shared_ptr<QunConversation> conversation, uint32_t maxCount,
                                   std::function<void(bool success, bool hadMessages)> callback) const;
  // Complete messages still in state 200.
  void queryUnsentQunMessagesWithCallbackBlock(std::function<void(QunMessageList)> callback) const;
  // A state that the store refuses, or one set on a kept message, is kept and written with the rows.
  void updateQunMessages(QunMessageList messages, int32_t state, ResultCallback callback = nullptr) const;
  void updateQunMessage(std::optional<uint64_t> msgId, std::optional<uint32_t> qunId, int32_t state,
                        ResultCallback callback = nullptr) const;
  void updateAllQunMessagesFromState(int32_t fromState, int32_t toState) const;
  // False at once when the attachment or the message is missing.
  void updateQunMsgAttachmentState(std::shared_ptr<QunMsgAttachment> attachment,
                                   std::shared_ptr<QunMessage> message,
                                   ResultCallback callback = nullptr) const;

  // ---- Join requests

  // Oldest first; the query runs even without a callback.
  void queryQunRequestsWithCallbackBlock(std::function<void(QunRequestList)> callback) const;
  // The callback only when the row was written.
  void addQunRequest(std::shared_ptr<QunAddRequestInfo> request,
                     std::function<void()> callback = nullptr) const;
  void updateQunRequestState(std::shared_ptr<QunAddRequestInfo> request, int32_t state) const;
  void removeQunRequest(std::shared_ptr<QunAddRequestInfo> request) const;

  // ---- Gallery

  // Inside a block: the user's album (type 1), in the order picture ids first appear.
  static AlbumList internalQueryAlbumInfoForUser(uint32_t uid, FMDatabase& db);
  void queryGalleryForUser(uint32_t uid, int32_t type, int32_t sizeType,
                           std::function<void(std::vector<std::string>)> callback) const;
  void addGallery(PictureList pictures) const;
  void removeAllPhoto(int32_t type, int32_t size, uint32_t uid) const;
  void removeGallery(int64_t picId, uint32_t uid) const;

  // ---- Bubble data

  void saveUserBubleData(UserInfoList users, ResultCallback callback = nullptr) const;
  // New profiles holding only uid and bubbleData.
  void queryUserBubleInfos(UidList uids, std::function<void(UserInfoList)> callback) const;
  void saveQunMessageBubbles(QunMessageList messages,
                             std::function<void(QunMessageList)> callback = nullptr) const;
  void saveImMessageBubbles(ImMessageList messages,
                            std::function<void(ImMessageList)> callback = nullptr) const;
  static void updateQunMessageBubbleData(const QunMessageList& messages, FMDatabase& db);
  static void updateImMessageBubbleData(const ImMessageList& messages, FMDatabase& db);

 private:
  static SchemaPlan schemaPlan();
  // A kept message's rows: inserted when missing, then given the state it has now.
  static bool writeKeptMessageRows(FMDatabase& db, const ImMessage& message);
  // A kept group message's rows (inserted when missing) and its last state, or a kept state alone.
  static bool writeKeptQunRow(FMDatabase& db, const ImKeptMessages::QunRow& row);
  std::shared_ptr<ImKeptMessages> kept_;
  // The read of one history page, for the queue or a waiting caller.
  static std::function<ImMessageList(FMDatabase&)> historyPageReader(
      uint32_t uid, const std::shared_ptr<ImMessage>& olderThan, uint32_t maxMessageCount);
  // The read of the stamped ids, for the queue or a waiting caller.
  static std::function<std::vector<uint32_t>(FMDatabase&)> stampedIdsReader(uint32_t from,
                                                                            std::optional<uint32_t> below);
  static std::shared_ptr<ImStorage> sharedObjectFor(const std::function<uint32_t()>& currentUid);
};
