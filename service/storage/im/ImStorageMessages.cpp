// One-to-one messages: unread counts, latest messages, history pages, saving, state and text changes,
// removal, and their attachments.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "service/types/im/RecordText.h"
#include "service/storage/im/ImStorage.h"
#include "service/storage/im/ImStorageRows.h"
#include "utils/database/FMStatement.h"

using platform::Value;
using namespace imstorage;

namespace {

// More ids than this go to SQLite in several statements, below its limit on bound parameters.
constexpr size_t kMaxIdsPerStatement = 500;

// Builds a bare answer object: a new ImUserInfo whose base info holds the uid and nothing else.
// Callers add the one value they looked up, an unread count or a last message, so the caller's own
// contact objects are not touched.
std::shared_ptr<ImUserInfo> imUserWithUid(std::optional<uint32_t> uid) {
  auto base = std::make_shared<UserInfo>();
  base->setUid(uid);
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(base);
  return user;
}

// Null when the user, its base info or the uid is missing. The history and remove-all methods stop
// on a null; queryAllUnreadImMessageForUser and updateMessage pass it on to SQL, where a
// comparison with NULL matches no row.
std::optional<uint32_t> uidOf(const std::shared_ptr<ImUserInfo>& user) {
  const auto base = user ? user->baseInfo() : nullptr;
  return base ? base->uid() : std::nullopt;
}

// Removes a downloaded attachment. Only plain files: a stored path never takes a directory with it. A
// missing file is no error.
void removeDownloadedFile(const std::optional<std::string>& path) {
  if (!path || path->empty()) return;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a directory counts as a link here and
  // remove takes the link, not what it points to. The error_code overloads keep a file problem
  // from throwing inside a database block.
  const auto status = std::filesystem::symlink_status(*path, ec);
  if (ec || std::filesystem::is_directory(status)) return;
  std::filesystem::remove(*path, ec);
}

// Runs one SELECT and turns each row into a message, in the order of the query. A query that fails
// gives the same empty list as one without rows, so callers cannot tell the two apart.
ImStorage::ImMessageList readMessages(FMDatabase& db, const std::string& sql,
                                      const std::vector<Value>& arguments, std::optional<uint32_t> peerId,
                                      StateSetting setting) {
  ImStorage::ImMessageList messages;
  auto rs = db.executeQuery(sql, arguments);
  if (!rs) return messages;
  while (rs->next()) messages.push_back(readImMessage(*rs, db, peerId, setting));
  rs->close();
  return messages;
}

// The column order is a contract with saveImMessageRow, which binds by position, 1 (peer_id) to 11
// (recv_time). Adding or moving a column means renumbering the binds there.
constexpr const char* kInsertMessage =
    "INSERT OR IGNORE INTO ImMessages (peer_id, msg_id, msg_direction, msg_type, msg_sub_type, msg_flag, "
    "msg_state, msg_text, msg_uuid, send_time, recv_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Bound by position 1 to 8 in saveAttachmentRows. Here msg_id comes before peer_id, the reverse of
// kInsertMessage, so the two sets of binds cannot be copied from one another.
constexpr const char* kInsertAttachment =
    "INSERT OR IGNORE INTO ImMsgAttachments (msg_id, peer_id, location, length, type, state, remote_url, "
    "local_file) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
// A bubble row has no direction. If the table already holds a row with the same key, the insert
// leaves it as it is and still counts as having run.
constexpr const char* kInsertBubble =
    "INSERT OR IGNORE INTO ImMsgBubbleData (msg_id,peer_id,data) VALUES (?,?, ?)";

// Dates are stored as seconds since 1970 in a double, so a fraction survives: half a second past
// 1000 is bound as 1000.5. A missing date becomes NULL and not 0, which would read back as 1970.
bool bindDate(FMStatement& s, int index, const std::optional<platform::Date>& date) {
  return date ? s.bindDouble(index, date->timeIntervalSince1970()) : s.bindNull(index);
}

// The bubble row of one message through a held statement; false, logged, when it fails.
bool saveImMessageBubble(FMDatabase& db, FMDatabase::PreparedUpdate& insert, const ImMessage::Fields& message) {
  // The binds are chained with &&, so the first one that fails skips the rest, and run is told
  // through its argument. A message without bubble data is not skipped: its missing data is bound
  // as it stands.
  FMStatement& s = insert.statement();
  const bool bound = s.bindOptionalInt(1, message.msgId) && s.bindOptionalInt(2, message.peerId) &&
                     s.bindOptionalText(3, message.bubbleData);
  if (insert.run(bound)) return true;
  logError("ImStorage::saveImMessageBubbles", "Failed to insert data to ImMsgBubbleData, error:%s",
           db.lastErrorMessage().c_str());
  return false;
}

// The bubble rows of one-to-one messages, keyed by message id; answers the messages whose statement ran.
ImStorage::ImMessageList saveImMessageBubblesInDb(FMDatabase& db, const ImStorage::ImMessageList& messages) {
  ImStorage::ImMessageList saved;
  auto insert = db.prepareUpdate(kInsertBubble);
  if (!insert) {
    logError("ImStorage::saveImMessageBubbles", "Failed to insert data to ImMsgBubbleData, error:%s",
             db.lastErrorMessage().c_str());
    return saved;
  }
  for (const auto& message : messages) {
    // A row that fails leaves its message out of the answer and the loop goes on: with three
    // messages and a failure on the second, the first and third are answered.
    if (message && saveImMessageBubble(db, insert, message->fields())) saved.push_back(message);
  }
  return saved;
}

// The attachment rows of one message through a held statement (prepared on the first attachment); true when
// every row was written or already stored.
bool saveAttachmentRows(FMDatabase& db, FMDatabase::PreparedUpdate& insert,
                        const ImStorage::ImAttachmentList& attachments) {
  // An empty list, or one of null entries, writes nothing, prepares nothing and returns true, so a
  // message without attachments passes straight through.
  for (const auto& attachment : attachments) {
    if (!attachment) continue;
    // The key comes from the message the attachment points back to, not from the list it was found
    // in. An attachment whose message is gone, or has no id or peer, fails the whole call.
    const auto message = attachment->message();
    const auto id = message ? message->msgId() : std::nullopt;
    const auto peer = message ? message->peerId() : std::nullopt;
    if (!id || !peer) {
      logError("ImStorage::saveImMessageAttachments",
               "Failed to save im message attachments, invalid parameter, msgId:%s, peerId:%s",
               recordText(id).c_str(), recordText(peer).c_str());
      return false;
    }
    const auto range = attachment->rangeInMessage();
    const auto file = attachment->attachment();
    const auto url = file ? file->remoteUrl() : std::nullopt;
    // The ignoring insert would skip a row without its key silently; such an attachment fails the save.
    if (!url) {
      logError("ImStorage::saveImMessageAttachments", "Failed to insert data to ImMsgAttachments, error:%s",
               "NOT NULL constraint failed: ImMsgAttachments.remote_url");
      return false;
    }
    // Prepared by the first attachment that gets this far and then left in the caller's object, so
    // later messages of the same save reuse it. If preparing fails, the object stays empty, ok
    // stays false and the database's error is logged below.
    if (!insert) insert = db.prepareUpdate(kInsertAttachment);
    bool ok = false;
    if (insert) {
      FMStatement& s = insert.statement();
      const bool bound = s.bindInt64(1, *id) && s.bindInt64(2, *peer) && s.bindInt64(3, range.location) &&
                         s.bindInt64(4, range.length) && s.bindOptionalInt(5, attachment->type()) &&
                         s.bindOptionalInt(6, attachment->state()) && s.bindText(7, *url) &&
                         s.bindOptionalText(8, file->localFile());
      ok = insert.run(bound);
    }
    // Rows written before the failing one are not undone here. saveImMessages does that by rolling
    // back its transaction, so a caller that needs all or nothing must have one open.
    if (!ok) {
      logError("ImStorage::saveImMessageAttachments", "Failed to insert data to ImMsgAttachments, error:%s",
               db.lastErrorMessage().c_str());
      return false;
    }
  }
  return true;
}

// One message's attachments and row, bound as they stand in the message's fields and its state. False,
// logged, when a row fails or a required column would be NULL.
bool saveImMessageRow(FMDatabase& db, FMDatabase::PreparedUpdate& insertMessage,
                      FMDatabase::PreparedUpdate& insertAttachment, const ImMessage::Fields& message,
                      std::optional<int32_t> state) {
  // Attachments go in before the message row, which makes the message's insert the last statement
  // of this function. writeKeptMessageRows depends on that when it reads db.changes() straight
  // after.
  if (!saveAttachmentRows(db, insertAttachment, message.attachmentList)) return false;
  const auto& peer = message.peerId;
  const auto& id = message.msgId;
  const auto& direction = message.msgDirection;
  const auto& recvTime = message.recvTime;
  // The ignoring insert would also drop, without a word, a row that lacks a required column; such a
  // message fails the save instead of counting as stored.
  const char* missing = !peer        ? "peer_id"
                        : !id        ? "msg_id"
                        : !direction ? "msg_direction"
                        : !recvTime  ? "recv_time"
                                     : nullptr;
  // Only the first missing column is named: a message with neither a direction nor a receive time
  // is logged as lacking msg_direction. The checks also guard the dereferences of peer, id and
  // direction in the binds below.
  if (missing) {
    logError("ImStorage::saveImMessages", "Failed to insert data to ImMessages, error:%s%s",
             "NOT NULL constraint failed: ImMessages.", missing);
    return false;
  }
  // A message already stored with the same peer, id and direction stays as it is: a message that arrives
  // twice is kept once.
  bool ok = false;
  // An insert statement that could not be prepared is empty. The message then counts as failed,
  // and the error logged is the database's last one.
  if (insertMessage) {
    // The state is an argument of its own: both callers read it from the message after they took
    // the other fields. The remaining values come from the one set of fields, so they belong
    // together.
    FMStatement& s = insertMessage.statement();
    const bool bound = s.bindInt64(1, *peer) && s.bindInt64(2, *id) && s.bindInt64(3, *direction) &&
                       s.bindOptionalInt(4, message.msgType) && s.bindOptionalInt(5, message.msgSubType) &&
                       s.bindOptionalInt(6, message.msgFlag) && s.bindOptionalInt(7, state) &&
                       s.bindOptionalText(8, message.msgText) && s.bindOptionalText(9, message.msgUuid) &&
                       bindDate(s, 10, message.sendTime) && bindDate(s, 11, recvTime);
    ok = insertMessage.run(bound);
  }
  if (!ok)
    logError("ImStorage::saveImMessages", "Failed to insert data to ImMessages, error:%s",
             db.lastErrorMessage().c_str());
  return ok;
}

// Builds the attachment of `message` from a row of the attachment columns starting at `first`.
std::shared_ptr<ImMsgAttachment> attachmentFromRow(const FMResultSet& rs, int first,
                                                   const std::shared_ptr<ImMessage>& message) {
  // Reads six columns from `first` on, in the order of kAttachmentColumns. With first = 1, as when
  // msg_id leads the row, the type is in column 3 and the local file in column 6; with first = 0
  // they are in 2 and 5.
  auto attachment = std::make_shared<ImMsgAttachment>();
  attachment->setMessage(message);
  attachment->setRangeInMessage({static_cast<uint32_t>(rs.intForColumnIndex(first)),
                                 static_cast<uint32_t>(rs.intForColumnIndex(first + 1))});
  // A NULL type or state leaves what a new ImMsgAttachment starts with, instead of overwriting it.
  if (auto type = int32Column(rs, first + 2)) attachment->setType(type);
  if (auto state = int32Column(rs, first + 3)) attachment->setState(*state);
  auto remote = textColumn(rs, first + 4);
  auto local = textColumn(rs, first + 5);
  // Without either address the attachment gets no file object, so readers must check attachment()
  // for null before they ask it for an address.
  if (remote || local) {
    auto file = std::make_shared<RemoteFile>();
    file->setRemoteUrl(std::move(remote));
    file->setLocalFile(std::move(local));
    attachment->setAttachment(std::move(file));
  }
  return attachment;
}

// attachmentFromRow reads these by position. queryImMessageAttachmentsFromDb spells out the same
// list in its own SELECT, so a change of order has to be made in all three places.
constexpr const char* kAttachmentColumns = "location, length, type, state, remote_url, local_file";

// The attachments of a page of the peer's messages, one query for the page, in the order a query for one
// message gives them (its key's order: by remote address). Every message gets its list, empty or not.
void attachStoredAttachments(FMDatabase& db, const ImStorage::ImMessageList& messages, uint32_t peer) {
  std::vector<Value> ids;
  std::set<uint32_t> seen;
  for (const auto& message : messages) {
    // The set lets each id into the list once. An id that stood in two chunks would have its rows
    // read twice, and its messages would get every attachment double.
    if (message && message->msgId() && seen.insert(*message->msgId()).second) ids.emplace_back(*message->msgId());
  }
  std::map<const ImMessage*, ImStorage::ImAttachmentList> lists;
  // Maps an id to all messages of the page that carry it. If an incoming and an outgoing message
  // share id 100, the query asks for 100 once and both are found here. The raw pointers used as
  // keys in `lists` stay valid because `messages` holds the objects throughout.
  std::map<uint32_t, std::vector<std::shared_ptr<ImMessage>>> owners;
  for (const auto& message : messages)
    if (message && message->msgId()) owners[*message->msgId()].push_back(message);
  for (size_t first = 0; first < ids.size(); first += kMaxIdsPerStatement) {
    // The last chunk takes what is left: 1200 ids go out as 500, 500 and 200.
    const size_t count = std::min(kMaxIdsPerStatement, ids.size() - first);
    std::vector<Value> arguments{Value(peer)};
    // The peer is already the first argument, matching `peer_id = ?` ahead of the IN list, so the
    // ids must be appended after it.
    arguments.insert(arguments.end(), ids.begin() + first, ids.begin() + first + count);
    auto rs = db.executeQuery(std::string("SELECT msg_id, ") + kAttachmentColumns +
                                  " FROM ImMsgAttachments WHERE peer_id = ? AND msg_id IN (" + placeholders(count) +
                                  ") ORDER BY msg_id, remote_url",
                              arguments);
    // A chunk whose query fails is passed over. Its messages end up with empty lists, while those
    // of the other chunks keep what was read.
    if (!rs) continue;
    while (rs->next()) {
      const auto id = uint32Column(*rs, 0);
      if (!id) continue;
      // A message id shared by both directions: each message gets attachments of its own.
      for (const auto& owner : owners[*id]) lists[owner.get()].push_back(attachmentFromRow(*rs, 1, owner));
    }
    rs->close();
  }
  // Indexing the map creates an empty list for a message without rows, and that list is set too.
  // Whatever attachments a message object held before are replaced.
  for (const auto& message : messages) {
    if (message) message->setAttachmentList(std::move(lists[message.get()]));
  }
}

}  // namespace

// ---- Unread counts

void ImStorage::queryUnreadImMessageCountForAllFriends(ImUserGroupList groups,
                                                       std::function<void(ImUserInfoList)> callback) const {
  // One grouped count over all peers is matched against the groups afterwards, so the cost in
  // queries does not grow with the number of contacts. Contacts without unread messages have no
  // row: they are missing from the answer and their count is not reset to 0, unlike in
  // queryUnreadImMessageCount.
  query<ImUserInfoList>(
      [groups = std::move(groups)](FMDatabase& db) {
        ImUserInfoList counted;
        if (groups.empty()) return counted;
        auto rs =
            db.executeQuery("SELECT peer_id, COUNT(*) FROM ImMessages WHERE msg_state = ? GROUP BY peer_id",
                            {static_cast<int>(ImMessageStateUnread)});
        if (!rs) return counted;
        while (rs->next()) {
          const auto uid = uint32Column(*rs, 0);
          const auto count = uint32Column(*rs, 1);
          if (!uid || !count) continue;
          // The first group that knows the uid supplies the user, and the break keeps a contact
          // who is in several groups from being answered more than once. A peer found in no group
          // is left out.
          for (const auto& group : groups) {
            if (auto member = group ? group->userForUid(*uid) : nullptr) {
              member->setUnreadMessageCount(count);
              counted.push_back(std::move(member));
              break;
            }
          }
        }
        rs->close();
        return counted;
      },
      std::move(callback));
}

// Answers every uid asked for, once each, with 0 where no unread row was found. For uids 5, 7, 5
// and three unread messages from 7, the query yields 7 with 3, and the second loop then adds 5
// with 0 and skips both the 7 and the repeated 5.
void ImStorage::queryUnreadImMessageCount(UidList uids, std::function<void(ImUserInfoList)> callback) const {
  query<ImUserInfoList>(
      [uids = std::move(uids)](FMDatabase& db) {
        ImUserInfoList users;
        if (uids.empty()) return users;
        std::set<uint32_t> held;
        std::vector<Value> arguments(uids.begin(), uids.end());
        // Must come after the uids, since the state's placeholder follows the IN list in the
        // statement.
        arguments.emplace_back(static_cast<int>(ImMessageStateUnread));
        if (auto rs =
                db.executeQuery("SELECT peer_id, COUNT(*) FROM ImMessages WHERE ((peer_id IN (" +
                                    placeholders(uids.size()) + ")) AND (msg_state = ?)) GROUP BY peer_id",
                                arguments)) {
          while (rs->next()) {
            const auto uid = uint32Column(*rs, 0);
            const auto count = uint32Column(*rs, 1);
            if (!uid || !count) continue;
            auto user = imUserWithUid(uid);
            user->setUnreadMessageCount(count);
            users.push_back(std::move(user));
            held.insert(*uid);
          }
          rs->close();
        }
        for (uint32_t uid : uids) {
          // `held` has two jobs: it knows the uids that already got a count from the query, and it
          // catches repeats within the list itself.
          if (!held.insert(uid).second) continue;
          auto user = imUserWithUid(uid);
          user->setUnreadMessageCount(0u);
          users.push_back(std::move(user));
        }
        return users;
      },
      std::move(callback));
}

void ImStorage::queryAllUnreadImMessageForUser(
    std::shared_ptr<ImUserInfo> user, std::function<void(ImMessageList, ImMessageList)> callback) const {
  // With nobody to answer, the read is not queued at all.
  if (!callback) return;
  using Split = std::pair<ImMessageList, ImMessageList>;
  query<Split>(
      [uid = uidOf(user)](FMDatabase& db) {
        // `first` collects the messages without a voice attachment, `second` those with at least
        // one. The callback receives them in that order.
        Split split;
        const auto messages = readMessages(
            db,
            std::string("SELECT ") + kMessageColumns + " FROM ImMessages WHERE peer_id = ? AND msg_state = ?",
            {optionalValue(uid), static_cast<int>(ImMessageStateUnread)}, uid, StateSetting::Direct);
        for (const auto& message : messages) {
          // One voice attachment is enough: a message with a picture and a voice clip goes whole
          // into the voice list and does not appear in the other.
          bool voice = false;
          for (const auto& a : message->attachmentList())
            voice = voice || a->type() == ImMsgAttachmentTypeVoice;
          (voice ? split.second : split.first).push_back(message);
        }
        return split;
      },
      [callback = std::move(callback)](Split split) {
        callback(std::move(split.first), std::move(split.second));
      });
}

// Writes one state to the rows of many messages. The message objects themselves are not changed
// here, so a caller that shows them has to set their state as well.
void ImStorage::updateMessage(ImMessageList messages, int32_t state, std::shared_ptr<ImUserInfo> user) const {
  if (messages.empty()) return;
  // An id is a second of its sender's clock: the peer's message and mine may share one, and each keeps its
  // own state. The ids go by direction.
  std::map<int32_t, std::vector<Value>> idsByDirection;
  for (const auto& message : messages) {
    // A message without a direction is treated as incoming. One without an id is left out, as no
    // row could be named for it.
    if (message && message->msgId())
      idsByDirection[message->msgDirection().value_or(ImMessageDirectionIncoming)].emplace_back(
          *message->msgId());
  }
  if (idsByDirection.empty()) return;
  // The ids are gathered before the block is handed over, so a later change to the messages or the
  // list does not alter which rows are updated.
  perform(StorageBlock::Plain, [idsByDirection = std::move(idsByDirection), state, uid = uidOf(user)](
                                   FMDatabase& db, bool*) {
    for (const auto& [direction, ids] : idsByDirection) {
      // Each direction is split into chunks by itself: 700 incoming and 3 outgoing ids make
      // statements of 500, 200 and 3 ids.
      for (size_t first = 0; first < ids.size(); first += kMaxIdsPerStatement) {
        const size_t count = std::min(kMaxIdsPerStatement, ids.size() - first);
        std::vector<Value> arguments{Value(state), optionalValue(uid), Value(direction)};
        arguments.insert(arguments.end(), ids.begin() + first, ids.begin() + first + count);
        if (!db.executeUpdate(
                "UPDATE ImMessages set msg_state = ? where peer_id = ? and msg_direction = ? and msg_id in (" +
                    placeholders(count) + ")",
                arguments)) {
          logError("ImStorage::updateMessage", "Failed to update ImMessages state to %d, error:%s", state,
                   db.lastErrorMessage().c_str());
          // The first failure ends the whole update: the remaining chunks and the other direction
          // are not tried.
          return;
        }
      }
    }
  });
}

// ---- Latest messages

void ImStorage::queryOutgoingMessages(ImMessageList messages,
                                      std::function<void(ImMessageList)> callback) const {
  // Finds which of the given messages are stored, as chat messages, by peer and id. The direction
  // is not part of the search: an id used by both sides can bring back two messages for one asked.
  if (!callback) return;
  std::vector<Value> arguments;
  for (const auto& message : messages) {
    const auto peer = message ? message->peerId() : std::nullopt;
    const auto id = message ? message->msgId() : std::nullopt;
    // The two values go in as a pair or not at all, because the block below relies on peers at
    // even positions and ids at odd ones. An invalid message is logged and the others are still
    // looked up.
    if (peer && id) {
      arguments.emplace_back(*peer);
      arguments.emplace_back(*id);
    } else {
      logInfo("ImStorage::queryOutgoingMessages", "Invalid message detected, peerId:%s, msgId:%s",
              recordText(peer).c_str(), recordText(id).c_str());
    }
  }
  query<ImMessageList>(
      [arguments = std::move(arguments), kept = kept_](FMDatabase& db) mutable {
        ImMessageList found;
        if (arguments.empty()) return found;
        // Messages kept for want of space count as stored: they are answered themselves, so a state set
        // on them is written with their rows.
        std::vector<std::pair<uint32_t, uint32_t>> wanted;
        // Turns the flat list back into pairs: 7, 100, 7, 101 becomes (7, 100) and (7, 101).
        for (size_t i = 0; i + 1 < arguments.size(); i += 2)
          wanted.emplace_back(static_cast<uint32_t>(arguments[i].asInt()),
                              static_cast<uint32_t>(arguments[i + 1].asInt()));
        if (kept) found = kept->findChatMessages(wanted);
        // Builds one bracketed test per pair, joined by OR. This has to happen before the message
        // type is appended below: the loop counts by the size of `arguments`, and an extra element
        // would add a test with no values to bind.
        std::string condition;
        for (size_t i = 0; i < arguments.size(); i += 2)
          condition += (i == 0 ? "" : " OR ") + std::string("((peer_id = ?) AND (msg_id = ?))");
        arguments.emplace_back(static_cast<int>(ImMessageTypeChat));
        auto rs = db.executeQuery(
            "SELECT peer_id, msg_id, msg_direction, msg_sub_type, msg_flag, msg_state, msg_text, msg_uuid, "
            "send_time, "
            "recv_time FROM ImMessages WHERE (" +
                condition + ") AND (msg_type = ?)",
            arguments);
        // Even when the query fails, the kept messages found above are answered.
        if (!rs) return found;
        // Marks where the kept messages end. Rows are appended behind them, and each new row is
        // compared with the kept part alone, so a message that is both kept and stored is answered
        // once, as the kept object.
        const size_t keptFound = found.size();
        while (rs->next()) {
          auto message = readImMessage(*rs, db, uint32Column(*rs, "peer_id"), StateSetting::Checked);
          const bool isKept = std::any_of(found.begin(), found.begin() + static_cast<long>(keptFound),
                                          [&](const auto& k) { return k->isEqual(*message); });
          if (!isKept) found.push_back(std::move(message));
        }
        rs->close();
        return found;
      },
      std::move(callback));
}

// The latest message is the one inserted last, by rowid, not the one with the highest time or id.
// A user without messages is still returned, with no last message set.
std::shared_ptr<ImUserInfo> ImStorage::loadRecentMsgForUser(uint32_t uid, FMDatabase& db) {
  auto user = imUserWithUid(uid);
  const auto messages = readMessages(db,
                                     std::string("SELECT ") + kMessageColumns +
                                         " FROM ImMessages WHERE peer_id = ? ORDER BY rowid DESC LIMIT 1",
                                     {uid}, uid, StateSetting::Checked);
  if (!messages.empty()) user->setLastMessage(messages.front());
  return user;
}

// The same choice by rowid as loadRecentMsgForUser, narrowed to messages from the peer; null when
// there are none.
std::shared_ptr<ImMessage> ImStorage::loadRecentIncomingMsgForUser(uint32_t uid, FMDatabase& db) {
  const auto messages =
      readMessages(db,
                   std::string("SELECT ") + kMessageColumns +
                       " FROM ImMessages WHERE ((peer_id = ?) AND (msg_direction = ?)) ORDER BY "
                       "rowid DESC LIMIT 1",
                   {uid, static_cast<int>(ImMessageDirectionIncoming)}, uid, StateSetting::Checked);
  return messages.empty() ? nullptr : messages.front();
}

void ImStorage::queryRecentImContactsWithCallbackBlock(std::function<void(ImUserInfoList)> callback) const {
  query<ImUserInfoList>(
      [](FMDatabase& db) {
        ImUserInfoList users;
        UidList uids;
        // At most 20 users, the latest timestamp first; those with a timestamp of 0 or NULL are
        // passed over. The uids are collected and the result set closed before the message of each
        // is looked up, and the answer keeps this order.
        if (auto rs = db.executeQuery(
                "SELECT uid from users where timestamp > 0 order by timestamp desc limit 20")) {
          while (rs->next()) uids.push_back(static_cast<uint32_t>(rs->intForColumnIndex(0)));
          rs->close();
        }
        for (uint32_t uid : uids) users.push_back(loadRecentMsgForUser(uid, db));
        return users;
      },
      std::move(callback));
}

// One query per uid and one entry per uid, in the order given. A uid listed twice is answered
// twice, and one without messages still has its entry.
void ImStorage::queryLastMessage(UidList uids, std::function<void(ImUserInfoList)> callback) const {
  query<ImUserInfoList>(
      [uids = std::move(uids)](FMDatabase& db) {
        ImUserInfoList users;
        for (uint32_t uid : uids) users.push_back(loadRecentMsgForUser(uid, db));
        return users;
      },
      std::move(callback));
}

// Answers null when the peer has no incoming message stored.
void ImStorage::queryLastIncomingMessage(uint32_t uid,
                                         std::function<void(std::shared_ptr<ImMessage>)> callback) const {
  query<std::shared_ptr<ImMessage>>([uid](FMDatabase& db) { return loadRecentIncomingMsgForUser(uid, db); },
                                    std::move(callback));
}

// ---- Saving and changing messages

void ImStorage::saveImMessages(ImMessageList messages, ResultCallback callback) const {
  // Without a queue nothing is saved and the callback is not called.
  if (!queue()) return;
  // Carries the result from the transaction block to the completion, which runs after it. It is
  // shared because both lambdas hold it. `ok` starts as false, so a transaction that never began
  // reads as a failure.
  struct Outcome {
    bool ok = false;
    // The result code when the store refused the rows (ImKeptMessages::isRefused), else 0.
    int refusal = 0;
    // What writeKept put into this transaction. It is passed to didWrite after a successful commit
    // and not earlier, because a rollback would take those rows away again.
    ImKeptMessages::Written keptWritten;
  };
  auto outcome = std::make_shared<Outcome>();
  auto kept = kept_;
  queue()->inTransaction(
      [messages, queue = queue(), kept, outcome](FMDatabase* db, bool* rollback) {
        if (!db) return;  // the transaction did not begin: its error reaches the completion
        // Messages kept while the store refused them go first, so the rows follow the order messages came in.
        // The statements are held for the whole save, and each message's fields are read once, under one
        // lock, and bound as they stand, so the save costs the rows themselves and its memory stays that of
        // one message, whatever the list's size. The bubble rows commit with the messages: each follows its
        // message's row. When a message fails, everything is rolled back, and the bubble rows are still
        // written, in a transaction of their own after this one, unless the store refused the write.
        bool ok = kept->writeKept(*db, &outcome->keptWritten);
        // If the kept messages could not be written, the new ones are not tried: stored ahead of
        // them, they would break the order of arrival.
        if (ok) {
          auto insertMessage = db->prepareUpdate(kInsertMessage);
          FMDatabase::PreparedUpdate insertAttachment;
          auto insertBubble = db->prepareUpdate(kInsertBubble);
          // The text is copied at once, because the statements that follow replace the database's
          // last error before it is logged.
          const std::string bubbleError = insertBubble ? std::string() : db->lastErrorMessage();
          for (const auto& message : messages) {
            if (!message) continue;
            const ImMessage::Fields fields = message->fields();
            // The first message that fails stops the loop, and the rollback below takes back the
            // ones already inserted: of ten messages with a bad fourth, none is stored.
            if (!saveImMessageRow(*db, insertMessage, insertAttachment, fields, message->msgState())) {
              ok = false;
              break;
            }
            // The result is not looked at. A bubble row that fails is logged by the helper and
            // does not fail the message it belongs to.
            if (insertBubble) saveImMessageBubble(*db, insertBubble, fields);
          }
          // A bubble statement that could not be prepared is reported once per save, not once per
          // message. After a failed save it is not reported here, since the bubble rows then go
          // another way.
          if (ok && !insertBubble)
            logError("ImStorage::saveImMessageBubbles", "Failed to insert data to ImMsgBubbleData, error:%s",
                     bubbleError.c_str());
        }
        outcome->ok = ok;
        if (ok) return;
        *rollback = true;
        // The error code is read before anything else runs on this connection, as a later
        // statement would replace it. It stays 0 for failures that are no refusal, such as a
        // message without a direction.
        if (ImKeptMessages::isRefused(db->lastErrorCode())) outcome->refusal = db->lastErrorCode();
        // The second transaction is queued for failures of a message, where the store itself still
        // takes writes. After a refusal the messages are kept as a whole instead, and their bubble
        // rows are written with them by writeKeptMessageRows.
        if (outcome->refusal == 0)
          queue->inTransaction([messages](FMDatabase* bubbleDb, bool*) {
            if (bubbleDb) saveImMessageBubblesInDb(*bubbleDb, messages);
          });
      },
      [messages, kept, outcome, callback = std::move(callback)](const std::optional<DatabaseError>& error) {
        // Both must hold: every row went in, and the transaction ended without an error. A commit
        // can still fail after the block succeeded.
        const bool ok = outcome->ok && !error;
        // The refusal can show in two places, hence two branches that keep the messages. If all
        // rows went in but the commit was refused, outcome->ok is true and outcome->refusal is 0,
        // so the code comes from `error`. A failure that is no refusal keeps nothing and is
        // answered with false.
        if (ok)
          kept->didWrite(outcome->keptWritten);
        else if (outcome->refusal != 0)
          kept->keep(messages, outcome->refusal);
        else if (error && ImKeptMessages::isRefused(error->code))
          kept->keep(messages, error->code);
        // The answer goes to the main queue after the kept messages were brought up to date, so a
        // caller that reacts to it finds them in their new state.
        if (callback) platform::DispatchQueue::main()->async([callback, ok] { callback(ok); });
      });
}

// Writes one kept message into the store: row, attachments and bubble, then its state if the row
// was there already. False means the message is not fully stored, and in saveImMessages it makes
// the whole save roll back.
bool ImStorage::writeKeptMessageRows(FMDatabase& db, const ImMessage& message) {
  auto insertMessage = db.prepareUpdate(kInsertMessage);
  FMDatabase::PreparedUpdate insertAttachment;
  const ImMessage::Fields fields = message.fields();
  const auto state = message.msgState();
  if (!saveImMessageRow(db, insertMessage, insertAttachment, fields, state)) return false;
  // db.changes() speaks of the last insert, here the message's own. It must be read before the
  // bubble insert, which would replace the number. 0 means that the ignoring insert found the
  // message already stored.
  const bool inserted = db.changes() > 0;
  // As in a save, only a refused write makes a bubble row's failure the message's.
  auto insertBubble = db.prepareUpdate(kInsertBubble);
  // A bubble statement that fails for another reason than a refusal is let through: the message
  // counts as written without its bubble row.
  if ((!insertBubble || !saveImMessageBubble(db, insertBubble, fields)) &&
      ImKeptMessages::isRefused(db.lastErrorCode()))
    return false;
  // A row stored before the store refused its change takes the state the message has now, when that is a
  // step up from the stored one (or a resend of a failed one): a copy of a stored message that arrived
  // again while the store refused leaves the row as it was.
  if (inserted || !state) return true;
  // The state rises or stays. With 2 stored, a kept 3 is written and a kept 1 changes nothing; a
  // stored NULL takes any state. The last test is the one exception: a failed row may go back to
  // sending. The state is bound three times, and an update that matches no row still succeeds.
  if (db.executeUpdate(
          "UPDATE ImMessages SET msg_state = ? WHERE (msg_id = ? AND peer_id = ? AND msg_direction = ?) AND "
          "(msg_state IS NULL OR msg_state < ? OR (msg_state = ? AND ? = ?))",
          {*state, optionalValue(fields.msgId), optionalValue(fields.peerId), optionalValue(fields.msgDirection),
           *state, static_cast<int>(ImMessageStateFailed), *state, static_cast<int>(ImMessageStateSending)}))
    return true;
  logError("ImStorage::writeKeptMessageRows",
           "Failed to update im message state, msgId:%s, peerId:%s, msgState:%s, error:%s",
           recordText(fields.msgId).c_str(), recordText(fields.peerId).c_str(), recordText(state).c_str(),
           db.lastErrorMessage().c_str());
  return false;
}

void ImStorage::updateImMessagesText(ImMessageList messages) const {
  // One transaction for all texts: if the third update fails, the first two are rolled back as
  // well. Text and key are read from each message when the block runs, so a change made after the
  // call is included. A message that is not stored matches no row, which is no error.
  perform(StorageBlock::Transaction, [messages = std::move(messages)](FMDatabase& db, bool* rollback) {
    for (const auto& message : messages) {
      if (!message) continue;
      if (!db.executeUpdate(
              "UPDATE ImMessages set msg_text = ? where peer_id = ? and msg_id = ? and msg_direction = ?",
              {optionalValue(message->msgText()), optionalValue(message->peerId()),
               optionalValue(message->msgId()), optionalValue(message->msgDirection())})) {
        logError("ImStorage::updateImMessagesText", "Failed to insert data to ImMessages, error:%s",
                 db.lastErrorMessage().c_str());
        *rollback = true;
        return;
      }
    }
  });
}

void ImStorage::removeImMessage(std::shared_ptr<ImMessage> message) const {
  // A row cannot be named without both the peer and the id, so nothing is removed then, neither
  // row nor file.
  if (!message || !message->peerId() || !message->msgId()) return;
  // Done before the rows are deleted: a save writes the kept messages first, so one still kept
  // would come back into the store with the next save.
  if (kept_) kept_->forget(*message->peerId(), message->msgId(), message->msgDirection());
  // The rollback flag is left alone. A delete that fails is passed over or logged, and the others
  // still take effect.
  perform(StorageBlock::Transaction, [message](FMDatabase& db, bool*) {
    const Value peer(*message->peerId()), id(*message->msgId());
    // Works from the attachments the message object holds, not from those in the table, so an
    // incomplete list leaves rows behind. The address is part of the test because attachment rows
    // have no direction: another message with the same peer and id keeps the rows with other
    // addresses.
    for (const auto& attachment : message->attachmentList()) {
      const auto file = attachment ? attachment->attachment() : nullptr;
      db.executeUpdate("DELETE FROM ImMsgAttachments where peer_id=? and msg_id = ? and remote_url = ?",
                       {peer, id, optionalValue(file ? file->remoteUrl() : std::nullopt)});
      // The file goes whatever the delete did, and cannot be brought back if the transaction fails
      // afterwards. For an attachment without a remote address, which no stored row can match,
      // this is the one step with an effect.
      if (file) removeDownloadedFile(file->localFile());
    }
    if (!db.executeUpdate("DELETE FROM ImMessages WHERE peer_id=? and msg_id=? and msg_direction=?",
                          {peer, id, optionalValue(message->msgDirection())}))
      logError("ImStorage::removeImMessage", "Failed to insert data to ImMessages, error:%s",
               db.lastErrorMessage().c_str());
    // Without a direction in this table, peer and id are all there is to name the row.
    if (!db.executeUpdate("DELETE FROM ImMsgBubbleData WHERE peer_id=? and msg_id=?", {peer, id}))
      logError("ImStorage::removeImMessage", "Failed to insert data to ImMsgBubbleData, error:%s",
               db.lastErrorMessage().c_str());
  });
}

void ImStorage::removeAllImMessagesForUser(std::shared_ptr<ImUserInfo> user) const {
  const auto uid = uidOf(user);
  if (!uid) return;
  // Passing no id covers every kept message of the peer, so a later save does not write part of
  // the removed conversation back.
  if (kept_) kept_->forget(*uid, std::nullopt);
  perform(StorageBlock::Transaction, [uid = *uid](FMDatabase& db, bool*) {
    // The paths of the downloaded files are known from these rows alone, so the files are removed
    // before the rows are deleted. In the other order the files would stay on disk with nothing
    // pointing to them.
    if (auto rs = db.executeQuery("SELECT local_file FROM ImMsgAttachments WHERE peer_id=?", {uid})) {
      while (rs->next()) removeDownloadedFile(textColumn(*rs, 0));
      rs->close();
    }
    db.executeUpdate("DELETE FROM ImMsgAttachments WHERE peer_id=?", {uid});
    db.executeUpdate("DELETE FROM ImMessages WHERE peer_id=?", {uid});
    db.executeUpdate("DELETE FROM ImMsgBubbleData WHERE peer_id=?", {uid});
  });
}

// ---- Attachments

bool ImStorage::saveImMessageAttachments(const ImAttachmentList& attachments, FMDatabase& db) {
  // Each call prepares a statement of its own, and no transaction is opened here. On a failure the
  // rows written so far remain, unless the caller has a transaction to roll back.
  FMDatabase::PreparedUpdate insert;
  return saveAttachmentRows(db, insert, attachments);
}

// Reads the attachments of a single message; pages of history use attachStoredAttachments instead,
// which takes one query for many messages. The result points back to `message`, and the message's
// own list is not set here.
ImStorage::ImAttachmentList ImStorage::queryImMessageAttachmentsFromDb(
    FMDatabase& db, const std::shared_ptr<ImMessage>& message) {
  ImAttachmentList attachments;
  const auto id = message ? message->msgId() : std::nullopt;
  const auto peer = message ? message->peerId() : std::nullopt;
  if (!id || !peer) {
    logError("ImStorage::queryImMessageAttachmentsFromDb",
             "Failed to query im message attachments, invalid parameter, msgId:%s, peerId:%s",
             recordText(id).c_str(), recordText(peer).c_str());
    return attachments;
  }
  // Attachment rows have no direction, so two messages that share peer and id both get all the
  // rows stored under that pair.
  auto rs = db.executeQuery(
      "SELECT location, length, type, state, remote_url, local_file FROM ImMsgAttachments WHERE (msg_id = ? "
      "AND "
      "peer_id = ?)",
      {*id, *peer});
  if (!rs) return attachments;
  while (rs->next()) attachments.push_back(attachmentFromRow(*rs, 0, message));
  rs->close();
  return attachments;
}

// ---- History and states

std::function<ImStorage::ImMessageList(FMDatabase&)> ImStorage::historyPageReader(
    uint32_t uid, const std::shared_ptr<ImMessage>& olderThan, uint32_t maxMessageCount) {
  // SQLite treats a negative LIMIT as no limit. A count above 2147483647 turns negative in this
  // cast, so 4294967295 becomes -1 and reads the whole conversation.
  const Value limit(static_cast<int32_t>(maxMessageCount));
  std::string sql = std::string("SELECT ") + kMessageColumns + " FROM ImMessages ";
  // Statement and arguments are finished here, before the reader runs. The returned function holds
  // no message, so later changes to `olderThan` do not move the page.
  std::vector<Value> arguments{uid};
  // The pages follow the order the messages were taken in, as the conversation shows them: ids and times
  // are the seconds of two clocks, of either side. A message taken in since the store was read is newer
  // than every row, so the page before it is the newest.
  const auto takenBefore = olderThan ? olderThan->takenOrder() : std::nullopt;
  // The usual step back: with a taken order of 120 and a limit of 20, the page holds the 20
  // highest rowids of this peer below 120, newest first.
  if (takenBefore && *takenBefore < ImMessage::kTakenSinceRead) {
    sql += "WHERE (peer_id = ? AND rowid < ?) ORDER BY rowid DESC LIMIT ?";
    arguments.emplace_back(*takenBefore);
  } else if (olderThan && !takenBefore) {
    // For a message that does not know its place in the store, the id stands in for it, and the
    // page is sorted by id as well. If the id is missing too, the comparison with NULL matches no
    // row and the page is empty.
    sql += "WHERE (peer_id = ? AND msg_id < ?) ORDER BY msg_id DESC LIMIT ?";
    arguments.push_back(optionalValue(olderThan->msgId()));
  } else {
    sql += "WHERE peer_id = ? ORDER BY rowid DESC LIMIT ?";
  }
  // Added last because LIMIT holds the last placeholder in all three forms of the statement.
  arguments.push_back(limit);
  return [sql = std::move(sql), arguments = std::move(arguments), uid](FMDatabase& db) {
    // One read transaction for the page: its rows, then the attachments and the bubble data of all of them,
    // one query each.
    const bool ownTransaction = !db.inTransaction() && db.beginDeferredTransaction();
    ImMessageList messages;
    if (auto rs = db.executeQuery(sql, arguments)) {
      std::optional<MessageColumnIndexes> columns;  // found on the first row, once the query runs
      while (rs->next()) {
        // Column positions are the same for every row, so looking them up by name once is enough
        // for the page.
        if (!columns) columns = MessageColumnIndexes::of(*rs);
        messages.push_back(readImMessageRow(*rs, *columns, uid, StateSetting::Direct));
      }
      rs->close();
    }
    attachStoredAttachments(db, messages, uid);
    updateImMessageBubbleData(messages, db);
    // Ends the read transaction. One left open would hold its view of the database and leave the
    // connection inside a transaction for the next user.
    if (ownTransaction) db.commit();
    return messages;
  };
}

void ImStorage::queryImMessages(std::shared_ptr<ImUserInfo> user, std::shared_ptr<ImMessage> olderThan,
                                uint32_t maxMessageCount, std::function<void(ImMessageList)> callback) const {
  // Without a callback or a uid nothing is read, and in the latter case the callback is not
  // called. A caller must not wait for an answer for a user without a uid.
  const auto uid = uidOf(user);
  if (!callback || !uid) return;
  query<ImMessageList>(historyPageReader(*uid, olderThan, maxMessageCount), std::move(callback));
}

// The blocking twin of queryImMessages: the same reader, so the same page, returned instead of
// handed to a callback. A user without a uid gives an empty list at once, without waiting.
ImStorage::ImMessageList ImStorage::queryImMessagesAndWait(const std::shared_ptr<ImUserInfo>& user,
                                                           const std::shared_ptr<ImMessage>& olderThan,
                                                           uint32_t maxMessageCount) const {
  const auto uid = uidOf(user);
  if (!uid) return {};
  return readInTurnAndWait<ImMessageList>(historyPageReader(*uid, olderThan, maxMessageCount));
}

std::function<std::vector<uint32_t>(FMDatabase&)> ImStorage::stampedIdsReader(uint32_t from,
                                                                               std::optional<uint32_t> below) {
  // Ids travel as 64-bit integers in both directions, since an id above 2147483647 would not fit a
  // signed 32-bit column value.
  return [from, below](FMDatabase& db) {
    std::vector<uint32_t> ids;
    // The index answers from the ids ahead of `from` alone.
    std::vector<Value> arguments{Value(static_cast<int64_t>(from))};
    // This argument and the flag given to stampedIdsQuery must agree: with an upper bound there
    // are two values to bind, without one there is one.
    if (below) arguments.emplace_back(static_cast<int64_t>(*below));
    auto rs = db.executeQuery(stampedIdsQuery(below.has_value()), arguments);
    if (!rs) return ids;
    while (rs->next()) ids.push_back(static_cast<uint32_t>(rs->longLongIntForColumnIndex(0)));
    rs->close();
    return ids;
  };
}

void ImStorage::queryStampedMessageIds(uint32_t from, std::optional<uint32_t> below,
                                       std::function<void(std::vector<uint32_t>)> callback) const {
  query<std::vector<uint32_t>>(stampedIdsReader(from, below), std::move(callback));
}

// Waits for the same reader that queryStampedMessageIds runs with a callback, so both give the
// same ids for the same bounds. A failed query shows as an empty list.
std::vector<uint32_t> ImStorage::stampedMessageIdsAndWait(uint32_t from, std::optional<uint32_t> below) const {
  return readInTurnAndWait<std::vector<uint32_t>>(stampedIdsReader(from, below));
}

void ImStorage::updateImMessageState(std::shared_ptr<ImMessage> message, ResultCallback callback) const {
  const auto id = message ? message->msgId() : std::nullopt;
  const auto peer = message ? message->peerId() : std::nullopt;
  const auto state = message ? message->msgState() : std::nullopt;
  // Checked before anything is queued, as an update without its key could not name a row.
  if (!id || !peer || !state) {
    logError("ImStorage::updateImMessageState",
             "Cannot update im message state due to invalid parameters, msgId:%s, peerId:%s, msgState:%s",
             recordText(id).c_str(), recordText(peer).c_str(), recordText(state).c_str());
    // This answer comes at once, on the calling thread and before the method returns, so the
    // caller must be ready for its callback that early.
    if (callback) callback(false);
    return;
  }
  save(
      StorageBlock::Plain,
      [message, kept = kept_](FMDatabase& db, bool*) {
        // A kept message takes its state to the reserve file; its row, when written, takes it as well.
        if (kept) kept->noteChanged(message);
        // The state as it is now, after any change made since the call.
        const auto id = message->msgId(), peer = message->peerId();
        // The block holds the message itself, so two quick changes of state both write the latest
        // value, whichever update runs first.
        const auto state = message->msgState();
        if (db.executeUpdate("UPDATE ImMessages SET msg_state = ? WHERE (msg_id = ? AND peer_id = ? AND "
                             "msg_direction = ?)",
                             {optionalValue(state), optionalValue(id), optionalValue(peer),
                              optionalValue(message->msgDirection())}))
          return true;
        logError("ImStorage::updateImMessageState",
                 "Failed to update im message state, msgId:%s, peerId:%s, msgState:%s, error:%s",
                 recordText(id).c_str(), recordText(peer).c_str(), recordText(state).c_str(),
                 db.lastErrorMessage().c_str());
        // A refused update keeps the message, so its state reaches the row later through
        // writeKeptMessageRows. The answer is still false, because the row has not changed yet.
        if (kept && ImKeptMessages::isRefused(db.lastErrorCode())) kept->keep({message}, db.lastErrorCode());
        return false;
      },
      std::move(callback));
}

void ImStorage::updateImMsgAttachmentState(std::shared_ptr<ImMsgAttachment> attachment,
                                           ResultCallback callback) const {
  const auto message = attachment ? attachment->message() : nullptr;
  const auto id = message ? message->msgId() : std::nullopt;
  const auto peer = message ? message->peerId() : std::nullopt;
  const auto file = attachment ? attachment->attachment() : nullptr;
  const auto url = file ? file->remoteUrl() : std::nullopt;
  const auto type = attachment ? attachment->type() : std::nullopt;
  // The address is required because a message can have several attachments, and peer and id alone
  // would not tell them apart. A missing type is let through; bound as NULL, it matches no row.
  if (!id || !peer || !url) {
    logError(
        "ImStorage::updateImMsgAttachmentState",
        "Cannot update im message attachment due to invalid parameters, msgId:%s, peerId:%s, type:%s, url:%s",
        recordText(id).c_str(), recordText(peer).c_str(), recordText(type).c_str(), recordText(url).c_str());
    if (callback) callback(false);
    return;
  }
  save(
      StorageBlock::Plain,
      [attachment, id, peer, url, type](FMDatabase& db, bool*) {
        // The key was fixed when the method was called, but the state is read now, so a change
        // made in between is what gets written.
        const auto state = attachment->state();
        if (db.executeUpdate(
                "UPDATE ImMsgAttachments SET state = ? WHERE ((msg_id = ?) AND (peer_id = ?) AND "
                "(type = ?) AND (remote_url = ?))",
                {optionalValue(state), Value(*id), Value(*peer), optionalValue(type), Value(*url)}))
          return true;
        logError(
            "ImStorage::updateImMsgAttachmentState",
            "Failed to update im message attachment state, msgId:%s, peerId:%s, type:%s, url:%s, state:%s, "
            "error:%s",
            recordText(id).c_str(), recordText(peer).c_str(), recordText(type).c_str(), url->c_str(),
            recordText(state).c_str(), db.lastErrorMessage().c_str());
        return false;
      },
      std::move(callback));
}

// Moves every stored message in one state to another, for all peers and both directions. Message
// objects already loaded, and those in kept_, are not touched. If no row is in fromState, nothing
// happens and nothing is logged.
void ImStorage::updateAllImMessagesFromState(int32_t fromState, int32_t toState) const {
  perform(StorageBlock::Plain, [fromState, toState](FMDatabase& db, bool*) {
    if (!db.executeUpdate("UPDATE ImMessages SET msg_state = ? WHERE msg_state = ?", {toState, fromState}))
      logError("ImStorage::updateAllImMessagesFromState",
               "Failed to update im message state from %d to %d, error:%s", fromState, toState,
               db.lastErrorMessage().c_str());
  });
}

void ImStorage::saveImMessageBubbles(ImMessageList messages,
                                     std::function<void(ImMessageList)> callback) const {
  // Without a queue nothing is written and the callback is not called.
  if (!queue()) return;
  auto saved = std::make_shared<ImMessageList>();
  queue()->inTransaction(
      [messages = std::move(messages), saved](FMDatabase* db, bool*) {
        if (db) *saved = saveImMessageBubblesInDb(*db, messages);
      },
      [saved, callback = std::move(callback)](const std::optional<DatabaseError>& error) {
        // The callback hears of success alone: if the transaction failed or no row was saved, it
        // is not called. When some rows failed, it receives the messages that were saved.
        if (callback && !error && !saved->empty()) answerOnMain([callback, saved] { callback(*saved); });
      });
}

void ImStorage::updateImMessageBubbleData(const ImMessageList& messages, FMDatabase& db) {
  // One row per message id at most (the id is the table's key), fetched for all the messages at once.
  std::vector<Value> ids;
  // As in attachStoredAttachments, a repeated id is asked for once; here both messages that share
  // it later take the same data.
  std::set<uint32_t> seen;
  for (const auto& message : messages) {
    if (message && message->msgId() && seen.insert(*message->msgId()).second) ids.emplace_back(*message->msgId());
  }
  std::map<uint32_t, std::optional<std::string>> data;
  for (size_t first = 0; first < ids.size(); first += kMaxIdsPerStatement) {
    const size_t count = std::min(kMaxIdsPerStatement, ids.size() - first);
    auto rs = db.executeQuery("SELECT msg_id, data FROM ImMsgBubbleData WHERE msg_id IN (" + placeholders(count) + ")",
                              std::vector<Value>(ids.begin() + first, ids.begin() + first + count));
    if (!rs) continue;
    while (rs->next()) {
      // A row with NULL data is remembered too. That differs from having no row, as the loop below
      // shows.
      if (auto id = uint32Column(*rs, 0)) data.emplace(*id, textColumn(*rs, 1));
    }
    rs->close();
  }
  for (const auto& message : messages) {
    if (!message || !message->msgId()) continue;
    auto it = data.find(*message->msgId());
    // A message with a row takes its data, even if that is null, which clears what the object
    // held. A message without a row, or in a chunk whose query failed, keeps the bubble data it
    // has.
    if (it != data.end()) message->setBubbleData(it->second);
  }
}
