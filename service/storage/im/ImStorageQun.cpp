// Groups, group messages with their pictures, history pages of a group conversation and join requests.
#include <algorithm>

#include "platform/core/Log.h"
#include "service/types/im/RecordText.h"
#include "service/storage/im/ImStorage.h"
#include "service/storage/im/ImStorageRows.h"

using platform::Value;
using namespace imstorage;

namespace {

// Reads columns by position from a SELECT *, so the order of the columns in QunInfos matters:
// adding one in the middle would shift every value after it. The numbers are set without a null
// test, so a field that was stored unset comes back as a number.
std::shared_ptr<QunInfo> readQunInfo(const FMResultSet& rs) {
  auto qun = std::make_shared<QunInfo>();
  qun->setQunId(static_cast<uint32_t>(rs.intForColumnIndex(0)));
  qun->setParentQunId(static_cast<uint32_t>(rs.intForColumnIndex(1)));
  qun->setName(textColumn(rs, 2));
  qun->setIconUrl(textColumn(rs, 3));
  qun->setAnnouncement(textColumn(rs, 4));
  qun->setTotalMemberCount(static_cast<uint32_t>(rs.intForColumnIndex(5)));
  qun->setAutoReceive(rs.intForColumnIndex(6) != 0);
  qun->setLastMsgTimestamp(static_cast<uint32_t>(rs.intForColumnIndex(7)));
  qun->setUnreadMessageCount(static_cast<uint32_t>(rs.intForColumnIndex(8)));
  return qun;
}

// Treats a missing text and an empty one alike, both for the save checks and for the filter on
// unsent messages.
bool isEmptyText(const std::optional<std::string>& text) { return !text || text->empty(); }

// The checks both the message save and the bubble save make: a sender, a sender name and a text.
bool isSavable(const QunMessage& message, const char* caller, const char* table) {
  // A missing uid is read as 0, so 0 can't stand for a real sender. The caller and table names
  // only shape the log line.
  if (message.senderUid().value_or(0) == 0) {
    logError(caller, "save qun %s while no sender uid!, qunId=%s, msgId=%s", table,
             recordText(message.qunId()).c_str(), recordText(message.msgId()).c_str());
    return false;
  }
  if (isEmptyText(message.senderName()) || isEmptyText(message.text())) {
    logError(caller, "save qun %s while no sender name or text, qunId=%s, msgId=%s", table,
             recordText(message.qunId()).c_str(), recordText(message.msgId()).c_str());
    return false;
  }
  return true;
}

// Returns the messages whose statement ran without error. That includes those whose row was
// already there, because an ignored insert succeeds too. A failure is logged and the loop goes on,
// so one bad row does not hold up the others; writeKeptQunRow reads an empty result as a failed
// write.
ImStorage::QunMessageList saveQunMessageBubblesInDb(FMDatabase& db,
                                                    const ImStorage::QunMessageList& messages) {
  ImStorage::QunMessageList saved;
  for (const auto& message : messages) {
    if (!message || !isSavable(*message, "ImStorage::saveQunMessageBubbles", "QunMsgBubbleData")) continue;
    if (db.executeUpdate("INSERT OR IGNORE INTO QunMsgBubbleData (msg_id, data) VALUES (?, ?)",
                         {optionalValue(message->msgId()), optionalValue(message->bubbleData())})) {
      saved.push_back(message);
    } else {
      logError("ImStorage::saveQunMessageBubbles", "Failed to insert data to QunMsgBubbleData, error:%s",
               db.lastErrorMessage().c_str());
    }
  }
  return saved;
}

// The statement must select all columns of QunMessages in table order, since rows are read by
// position. Attachments are fetched by a further query per row while this result set is still
// open. A failed query gives an empty list, the same as no rows.
ImStorage::QunMessageList readQunMessages(FMDatabase& db, const std::string& sql,
                                          const std::vector<Value>& arguments) {
  ImStorage::QunMessageList messages;
  auto rs = db.executeQuery(sql, arguments);
  if (!rs) return messages;
  while (rs->next()) messages.push_back(ImStorage::getQunMessageFormResultSet(*rs, db));
  rs->close();
  return messages;
}

// The state is passed apart from the message, because a kept message may have received a newer one
// since. True does not mean that a row was added: a duplicate is ignored without an error, so
// callers look at db.changes() to tell the two apart.
bool insertQunMessageRow(FMDatabase& db, const QunMessage& message, std::optional<int32_t> state) {
  return db.executeUpdate(
      "INSERT OR IGNORE INTO QunMessages (qun_id, msg_id, state, sender_uid, sender_name, "
      "send_time, msg_text, retry_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {optionalValue(message.qunId()), optionalValue(message.msgId()), optionalValue(state),
       optionalValue(message.senderUid()), optionalValue(message.senderName()),
       optionalValue(message.sendTime()), optionalValue(message.text()), Value()});
}

// Whether the file holds the message's row (its group, id and sender); reads still work on a full disk.
bool isQunMessageStored(FMDatabase& db, const QunMessage& message) {
  // A missing id is bound as NULL, and in SQL nothing equals NULL, so such a message counts as not
  // stored.
  auto rs = db.executeQuery(
      "SELECT 1 FROM QunMessages WHERE qun_id = ? AND msg_id = ? AND sender_uid = ?",
      {optionalValue(message.qunId()), optionalValue(message.msgId()), optionalValue(message.senderUid())});
  const bool stored = rs && rs->next();
  if (rs) rs->close();
  return stored;
}

// The attachment save refuses an attachment without its address, on any disk.
bool hasStorableAttachments(const QunMessage& message) {
  // Null entries pass because the save skips them as well. Messages that fail this test are not
  // kept for later, since writing them again would fail in the same way.
  const auto attachments = message.attachmentList();
  return std::all_of(attachments.begin(), attachments.end(),
                     [](const auto& a) { return !a || a->remoteUrl().has_value(); });
}

// True means that the statement ran. It is also the answer when no row matched, since an update
// that changes nothing is no error.
bool updateQunMessageState(FMDatabase& db, uint32_t qunId, uint64_t msgId, int32_t state) {
  return db.executeUpdate("UPDATE QunMessages SET state = ? WHERE (msg_id = ?) AND (qun_id = ?) ",
                          {static_cast<uint32_t>(state), msgId, qunId});
}

}  // namespace

// ---- Groups

void ImStorage::queryQunInfosWithCallbackBlock(std::function<void(QunInfoList)> callback) const {
  // With no queue the callback is not called at all.
  if (!callback || !queue()) return;
  auto quns = std::make_shared<QunInfoList>();
  queue()->inTransaction(
      [quns](FMDatabase* db, bool*) {
        // The list then stays empty, and the completion block below still answers with it.
        if (!db) return;
        auto rs = db->executeQuery("SELECT * FROM QunInfos");
        if (!rs) return;
        while (rs->next()) {
          auto qun = readQunInfo(*rs);
          // Runs one more query for each group, in the same transaction, so a group and its last
          // message come from the same state of the file.
          qun->setLastQunMessage(queryLastMessageForQun(*qun, *db));
          quns->push_back(std::move(qun));
        }
        rs->close();
      },
      [quns, callback = std::move(callback)](const std::optional<DatabaseError>&) {
        // The error is not looked at: the caller gets whatever was read, possibly an empty list,
        // on the main thread.
        answerOnMain([quns, callback] { callback(*quns); });
      });
}

// The latest message is judged by send time, not by id. Returns null for a group without messages
// or when the query fails.
std::shared_ptr<QunMessage> ImStorage::queryLastMessageForQun(const QunInfo& qun, FMDatabase& db) {
  const auto messages =
      readQunMessages(db, "SELECT * FROM QunMessages WHERE qun_id = ? ORDER BY send_time DESC LIMIT 1",
                      {optionalValue(qun.qunId())});
  return messages.empty() ? nullptr : messages.front();
}

void ImStorage::updateQunInfo(QunInfoList quns, ResultCallback callback) const {
  // An empty list counts as a failure and is answered at once, on the caller's thread.
  if (quns.empty()) {
    if (callback) callback(false);
    return;
  }
  save(
      StorageBlock::Transaction,
      [quns = std::move(quns)](FMDatabase& db, bool* rollback) {
        for (const auto& qun : quns) {
          if (!qun) continue;
          const auto autoReceive = qun->autoReceive();
          // REPLACE drops the old row and writes a new one, so the record must be complete. If
          // only the name is set, the stored icon, announcement and counters are overwritten with
          // NULL.
          if (!db.executeUpdate(
                  "INSERT OR REPLACE INTO QunInfos (qun_id, parent_id, name, icon_url, announcement, "
                  "total_memeber_count, flag, last_msg_time, unread_msg_count) VALUES (?, ?, ?, ?, ?, ?, ?, "
                  "?, ?)",
                  {optionalValue(qun->qunId()), optionalValue(qun->parentQunId()), optionalValue(qun->name()),
                   optionalValue(qun->iconUrl()), optionalValue(qun->announcement()),
                   optionalValue(qun->totalMemberCount()),
                   autoReceive ? Value(*autoReceive ? 1 : 0) : Value(),
                   optionalValue(qun->lastMsgTimestamp()), optionalValue(qun->unreadMessageCount())})) {
            // One failed row undoes the whole list, so the groups are never left half updated.
            logError("ImStorage::updateQunInfo", "Failed to insert data to QunInfos, error:%s",
                     db.lastErrorMessage().c_str());
            *rollback = true;
            return false;
          }
        }
        return true;
      },
      std::move(callback));
}

// Deletes only the rows in QunInfos; the messages and pictures of the group stay. A group that is
// not stored is no failure, as a delete that finds nothing still succeeds.
void ImStorage::removeQunInfos(QunInfoList quns, ResultCallback callback) const {
  if (quns.empty()) {
    if (callback) callback(false);
    return;
  }
  save(
      StorageBlock::Transaction,
      [quns = std::move(quns)](FMDatabase& db, bool* rollback) {
        for (const auto& qun : quns) {
          if (!qun) continue;
          if (!db.executeUpdate("DELETE FROM QunInfos WHERE qun_id=?", {optionalValue(qun->qunId())})) {
            logError("ImStorage::removeQunInfos", "Failed to delete from QunInfos, error:%s",
                     db.lastErrorMessage().c_str());
            *rollback = true;
            return false;
          }
        }
        return true;
      },
      std::move(callback));
}

// ---- Group messages

void ImStorage::saveQunMessages(QunMessageList messages, std::function<void(QunMessageList)> callback) const {
  // Without a queue nothing is saved and the callback stays silent.
  if (!queue()) return;
  // Carries results from the transaction block to the completion block, which runs after the
  // commit or rollback. Both hold the same object through the shared pointer.
  struct Outcome {
    // The messages to report as new: those inserted here, or those handed to the kept rows when
    // the store refused the write.
    QunMessageList fresh;
    bool full = false;
    // The result code of the refusal that kept them, for the notice.
    int refusal = 0;
    // The transaction did not begin: the block saw no database.
    bool notBegun = false;
    // What writeKept wrote in this transaction. The kept rows are told of it only after the
    // commit, since a rollback takes those writes back.
    ImKeptMessages::Written keptWritten;
  };
  auto outcome = std::make_shared<Outcome>();
  auto kept = kept_;
  queue()->inTransaction(
      [messages, outcome, kept, queue = queue()](FMDatabase* db, bool* rollback) {
        // The inner block runs after this one has returned, so it holds its own copy of the
        // messages and not a reference into this scope.
        const auto saveBubbles = [&] {
          // The bubble rows follow in a transaction of their own, after this one.
          queue->inTransaction([messages](FMDatabase* bubbleDb, bool*) {
            if (bubbleDb) saveQunMessageBubblesInDb(*bubbleDb, messages);
          });
        };
        if (!db) {
          // Only noted here; whether the messages must be kept depends on the error code, which
          // the completion block receives.
          outcome->notBegun = true;
          saveBubbles();
          return;
        }
        // Rows kept while the store refused them go first, so the rows follow the order messages came in.
        bool full = !kept->writeKept(*db, &outcome->keptWritten);
        // Read straight away, because the next statement on the connection would replace the error
        // code.
        int refusal = full ? db->lastErrorCode() : 0;
        // Declared outside the loop because the refusal branch below goes on from the message at
        // which the loop stopped.
        size_t next = 0;
        for (; !full && next < messages.size(); ++next) {
          const auto& message = messages[next];
          if (!message || !isSavable(*message, "ImStorage::saveQunMessages", "message")) continue;
          if (!insertQunMessageRow(*db, *message, message->state())) {
            logError("ImStorage::saveQunMessages", "Failed to insert data to QunMessages, error:%s",
                     db->lastErrorMessage().c_str());
            // Two kinds of failure part ways here. A refusal concerns the store itself and would
            // hit each later row too, so the loop ends. Any other error belongs to this one
            // message, which is logged and passed over.
            full = ImKeptMessages::isRefused(db->lastErrorCode());
            if (full) {
              refusal = db->lastErrorCode();
              break;
            }
            continue;
          }
          // An ignored insert changes no row: the message was stored before, with its pictures.
          if (db->changes() == 0) continue;
          // A message counts as new only when its attachments have been written as well.
          if (saveQunMessageAttachments(message->attachmentList(), *db, *message)) {
            outcome->fresh.push_back(message);
          } else if (ImKeptMessages::isRefused(db->lastErrorCode())) {
            full = true;
            refusal = db->lastErrorCode();
            break;
          }
        }
        if (full) {
          // The store refuses the write: nothing of this block stays. The messages new so far, and those
          // after them that neither the file nor the kept rows hold, are kept and answered as new.
          *rollback = true;
          // Set by hand because a rollback asked for by the block need not reach the completion
          // block as an error.
          outcome->full = true;
          outcome->refusal = refusal;
          // The rollback also undid the kept rows written at the start, so they must not be
          // reported as written; they stay kept for the next try.
          outcome->keptWritten = {};
          // Takes up the refused message and those behind it. With A, B and C where B is refused,
          // A is already in fresh, next is 1, and B and C are looked at here. If the kept rows
          // were refused first, next is 0 and the whole list is examined.
          for (; next < messages.size(); ++next) {
            const auto& message = messages[next];
            if (!message || !isSavable(*message, "ImStorage::saveQunMessages", "message")) continue;
            // Leaves out messages that can't be stored on any disk, those already kept, those
            // already in the file, and one that appears twice in the list. Without these tests an
            // old message would be answered as new.
            if (!hasStorableAttachments(*message) ||
                kept->isQunMessageKept(message->qunId().value_or(0), message->msgId().value_or(0),
                                       message->senderUid().value_or(0)) ||
                isQunMessageStored(*db, *message) ||
                std::find(outcome->fresh.begin(), outcome->fresh.end(), message) != outcome->fresh.end())
              continue;
            outcome->fresh.push_back(message);
          }
          return;  // the kept rows take their bubble rows with them
        }
        // Reached only when the store took the writes, and queued from inside the block so that
        // the bubble rows come right behind their messages.
        saveBubbles();
      },
      [messages, outcome, kept, callback = std::move(callback)](const std::optional<DatabaseError>& error) {
        // The commit can be refused even though each statement in the block went through, so the
        // error has to be tested along with the block's own flag.
        const bool full = outcome->full || (error && ImKeptMessages::isRefused(error->code));
        // After any other error nothing was stored or kept, so the caller hears nothing.
        if (error && !full) return;
        if (full && outcome->notBegun) {
          // Refused before any row could be read (a locked file): every message not kept yet is kept.
          for (const auto& message : messages) {
            if (!message || !isSavable(*message, "ImStorage::saveQunMessages", "message") ||
                !hasStorableAttachments(*message) ||
                kept->isQunMessageKept(message->qunId().value_or(0), message->msgId().value_or(0),
                                       message->senderUid().value_or(0)) ||
                std::find(outcome->fresh.begin(), outcome->fresh.end(), message) != outcome->fresh.end())
              continue;
            outcome->fresh.push_back(message);
          }
        }
        // After a refused commit, fresh holds the messages the block had inserted, and they are
        // kept now. The code comes from the block if it saw the refusal, because error may be
        // empty then. Only a successful commit lets the kept rows drop what was written.
        if (full)
          kept->keepQun(outcome->fresh, outcome->full ? outcome->refusal : error->code);
        else
          kept->didWrite(outcome->keptWritten);
        // Kept messages are answered as new too, so a full disk does not hide an incoming message.
        // When there is nothing new, the callback is not called.
        if (callback && !outcome->fresh.empty())
          answerOnMain([fresh = outcome->fresh, callback] { callback(fresh); });
      });
}

// Writes one kept row, which is either a whole message, perhaps with a newer state, or just a
// state for a message already in the file. False means that the row is not written.
bool ImStorage::writeKeptQunRow(FMDatabase& db, const ImKeptMessages::QunRow& row) {
  if (const auto& message = row.message) {
    // A state that came in while the message was kept wins over the one the message carried.
    if (!insertQunMessageRow(db, *message, row.state ? row.state : message->state())) {
      logError("ImStorage::saveQunMessages", "Failed to insert data to QunMessages, error:%s",
               db.lastErrorMessage().c_str());
      return false;
    }
    // As in a save, only a refused write makes a picture's or a bubble row's failure the message's.
    if (db.changes() > 0 && !saveQunMessageAttachments(message->attachmentList(), db, *message) &&
        ImKeptMessages::isRefused(db.lastErrorCode()))
      return false;
    // The list has one entry, so an empty result means that its bubble row was not written. Unless
    // the store refused it, the message goes through without it.
    if (saveQunMessageBubblesInDb(db, {message}).empty() && ImKeptMessages::isRefused(db.lastErrorCode()))
      return false;
  }
  // The update is needed even after the insert above: if the file already held the message, the
  // insert was ignored and the stored row still has its old state.
  if (!row.state || updateQunMessageState(db, row.qunId, row.msgId, *row.state)) return true;
  logError("ImStorage::updateQunMessage", "Failed to update qun message state, qunId:%s,msgId:%s,to state=%d",
           recordText(std::optional<uint32_t>(row.qunId)).c_str(),
           recordText(std::optional<uint64_t>(row.msgId)).c_str(), *row.state);
  return false;
}

// Stops at the first attachment that fails and leaves any rollback to the caller. An empty list
// succeeds, and so does an attachment whose row exists already.
bool ImStorage::saveQunMessageAttachments(const QunAttachmentList& attachments, FMDatabase& db,
                                          const QunMessage& message) {
  for (const auto& attachment : attachments) {
    // A null entry is passed over without failing the message.
    if (!attachment) continue;
    const auto range = attachment->rangeInMessage();
    // The ignoring insert would skip a row without its address silently; such an attachment fails.
    if (!attachment->remoteUrl()) {
      logError("ImStorage::saveQunMessageAttachments", "Failed to insert data to QunMsgAttachments, error:%s",
               "NOT NULL constraint failed: QunMsgAttachments.remote_url");
      return false;
    }
    if (!db.executeUpdate(
            "INSERT OR IGNORE INTO QunMsgAttachments (msg_id, qun_id, location, length, type, state, "
            "remote_url) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {optionalValue(message.msgId()), optionalValue(message.qunId()), Value(range.location),
             Value(range.length), optionalValue(attachment->type()), optionalValue(attachment->state()),
             optionalValue(attachment->remoteUrl())})) {
      logError("ImStorage::saveQunMessageAttachments", "Failed to insert data to QunMsgAttachments, error:%s",
               db.lastErrorMessage().c_str());
      return false;
    }
  }
  return true;
}

ImStorage::QunAttachmentList ImStorage::queryQunMessageAttachmentsFromDb(FMDatabase& db,
                                                                         const QunMessage& message) {
  QunAttachmentList attachments;
  // Both ids are needed to find the rows; without them the message simply gets no attachments,
  // plus a log line.
  if (!message.msgId() || !message.qunId()) {
    logError("ImStorage::queryQunMessageAttachmentsFromDb",
             "Failed to query qun message attachments, invalid parameter");
    return attachments;
  }
  auto rs = db.executeQuery(
      "SELECT location, length, type, state, remote_url FROM QunMsgAttachments WHERE (msg_id = ? AND qun_id "
      "= ?)",
      {*message.msgId(), *message.qunId()});
  // A failed query looks the same to the caller as a message without pictures.
  if (!rs) return attachments;
  while (rs->next()) {
    auto attachment = std::make_shared<QunMsgAttachment>();
    // Location and length go back into one range. The location also matters later, as
    // updateQunMsgAttachmentState uses it to find the picture's row.
    attachment->setRangeInMessage({static_cast<uint32_t>(rs->intForColumn("location")),
                                   static_cast<uint32_t>(rs->intForColumn("length"))});
    attachment->setType(rs->intForColumn("type"));
    attachment->setState(rs->intForColumn("state"));
    attachment->setRemoteUrl(textColumn(*rs, rs->columnIndexForName("remote_url")));
    attachments.push_back(std::move(attachment));
  }
  rs->close();
  return attachments;
}

// Expects a row of SELECT * from QunMessages and reads it by position: group, id, state, sender,
// sender name, send time, text, retry count. Changing the table's column order means changing the
// indexes here.
std::shared_ptr<QunMessage> ImStorage::getQunMessageFormResultSet(const FMResultSet& rs, FMDatabase& db) {
  auto message = std::make_shared<QunMessage>();
  message->setQunId(static_cast<uint32_t>(rs.intForColumnIndex(0)));
  // Message ids of groups have 64 bits, so the plain int read used for the other columns would cut
  // them short.
  message->setMsgId(static_cast<uint64_t>(rs.longLongIntForColumnIndex(1)));
  message->setState(rs.intForColumnIndex(2));
  message->setSenderUid(static_cast<uint32_t>(rs.intForColumnIndex(3)));
  message->setSenderName(textColumn(rs, 4));
  message->setSendTime(static_cast<uint32_t>(rs.intForColumnIndex(5)));
  message->setText(textColumn(rs, 6));
  message->setRetryCount(rs.intForColumnIndex(7));
  // Must come after the group and message ids are set, because the attachment query takes its key
  // from the message itself.
  message->setAttachmentList(queryQunMessageAttachmentsFromDb(db, *message));
  return message;
}

void ImStorage::loadMessagesForConversation(std::shared_ptr<QunConversation> conversation, uint32_t maxCount,
                                            std::function<void(bool, bool)> callback) const {
  // Nothing is loaded without a callback, even though the messages themselves would go into the
  // conversation.
  if (!callback) return;
  const auto qun = conversation ? conversation->qunInfo() : nullptr;
  const auto qunId = qun ? qun->qunId() : std::nullopt;
  if (!qunId) {
    // Without a group id there is nothing to look up; the refusal is answered at once on the
    // caller's thread.
    callback(false, false);
    return;
  }
  using Answer = std::pair<bool, bool>;
  // The first value says that the load ran, the second that the conversation already had messages
  // before it, so the caller can tell a first page from an older one.
  query<Answer>(
      [conversation, qunId = *qunId, maxCount](FMDatabase& db) {
        // Taken before any row is added, so the anchor and hadMessages describe the conversation
        // as it was when the load began.
        const auto shown = conversation->messageList();
        const bool hadMessages = !shown.empty();
        // For a page of 20 this asks for 21 rows. The sum is made in 64 bits, so the largest
        // maxCount does not wrap round to a limit of 0.
        const int64_t limit = static_cast<int64_t>(maxCount) + 1;  // one more: are there older ones?
        // The front of the list is the oldest message shown, so an older page takes send times
        // below it; an empty conversation starts from the newest message.
        std::shared_ptr<FMResultSet> rs =
            hadMessages ? db.executeQuery(
                              "SELECT * FROM QunMessages WHERE (qun_id = ? AND send_time < ?) ORDER BY "
                              "send_time DESC LIMIT ?",
                              {qunId, optionalValue(shown.front()->sendTime()), limit})
                        : db.executeQuery(
                              "SELECT * FROM QunMessages WHERE qun_id = ? ORDER BY send_time DESC LIMIT ?",
                              {qunId, limit});
        int64_t rows = 0;
        if (rs) {
          while (rs->next()) {
            ++rows;
            // The extra row is counted but not shown; it only proves that there is more to load.
            if (rows > static_cast<int64_t>(maxCount)) break;
            // Rows arrive newest first and each goes on top of the last, so the page ends up in
            // reading order: rows sent at 30, 20, 10 become 10, 20, 30.
            conversation->appendMessageToTop(getQunMessageFormResultSet(*rs, db));
          }
          rs->close();
        }
        // True only if the extra row was seen. With a page of 20, 21 rows give 21 == 21, while
        // exactly 20 rows give 20 == 21 and no further page is offered.
        conversation->setHasMoreMessagesInStorage(rows == limit);
        // Goes over the whole list, not just the new page, so messages shown earlier have their
        // bubbles read again.
        updateQunMessageBubbleData(conversation->messageList(), db);
        return Answer{true, hadMessages};
      },
      [callback = std::move(callback)](Answer answer) { callback(answer.first, answer.second); });
}

void ImStorage::queryUnsentQunMessagesWithCallbackBlock(std::function<void(QunMessageList)> callback) const {
  query<QunMessageList>(
      [](FMDatabase& db) {
        QunMessageList unsent;
        // Looks in all groups for messages still marked as being sent.
        for (auto& message : readQunMessages(db, "SELECT * FROM QunMessages WHERE state = ?",
                                             {static_cast<int>(QunMessageStateSending)})) {
          // Rows that lack a sender, group, text or sender name are left out silently, as a
          // message without them could not be used again.
          if (message->senderUid().value_or(0) != 0 && message->qunId().value_or(0) != 0 &&
              !isEmptyText(message->text()) && !isEmptyText(message->senderName()))
            unsent.push_back(std::move(message));
        }
        return unsent;
      },
      std::move(callback));
}

// Sets one state on many messages. The block does not ask for a rollback, so a row that fails
// leaves the others updated; the answer is true only if every statement ran.
void ImStorage::updateQunMessages(QunMessageList messages, int32_t state, ResultCallback callback) const {
  save(
      StorageBlock::Transaction,
      [messages = std::move(messages), state, kept = kept_](FMDatabase& db, bool*) {
        bool ok = true;
        for (const auto& message : messages) {
          if (!message) continue;
          // The kept rows are searched with 0 for a missing id, while the SQL below binds NULL,
          // which matches no row.
          const uint32_t qunId = message->qunId().value_or(0);
          const uint64_t msgId = message->msgId().value_or(0);
          // If the message is still kept, it takes the new state and is written with it later. The
          // update below runs all the same, for a message already in the file.
          const bool taken = kept && kept->keepQunState(qunId, msgId, state, false);
          if (!db.executeUpdate("UPDATE QunMessages SET state=? WHERE qun_id=? AND msg_id=?",
                                {state, optionalValue(message->qunId()), optionalValue(message->msgId())})) {
            logError("ImStorage::updateQunMessages", "Failed to update QunMessage state, error:%s",
                     db.lastErrorMessage().c_str());
            // The state is kept as a row of its own only when the store refused the update and no
            // kept message has taken it; otherwise it would be held twice.
            if (kept && !taken && ImKeptMessages::isRefused(db.lastErrorCode()))
              kept->keepQunState(qunId, msgId, state, true, db.lastErrorCode());
            ok = false;
          }
        }
        return ok;
      },
      std::move(callback));
}

// The form for a single message known only by its ids; it treats kept rows just as
// updateQunMessages does.
void ImStorage::updateQunMessage(std::optional<uint64_t> msgId, std::optional<uint32_t> qunId, int32_t state,
                                 ResultCallback callback) const {
  save(
      StorageBlock::Plain,
      [msgId, qunId, state, kept = kept_](FMDatabase& db, bool*) {
        // A kept message takes the state, to be written with its row.
        const bool taken = kept && msgId && qunId && kept->keepQunState(*qunId, *msgId, state, false);
        if (db.executeUpdate("UPDATE QunMessages SET state = ? WHERE (msg_id = ?) AND (qun_id = ?) ",
                             {static_cast<uint32_t>(state), optionalValue(msgId), optionalValue(qunId)}))
          return true;
        logError("ImStorage::updateQunMessage",
                 "Failed to update qun message state, qunId:%s,msgId:%s,to state=%d",
                 recordText(qunId).c_str(), recordText(msgId).c_str(), state);
        // Both ids must be present here, since a state kept without its full key could not be
        // matched to a row later.
        if (kept && !taken && msgId && qunId && ImKeptMessages::isRefused(db.lastErrorCode()))
          kept->keepQunState(*qunId, *msgId, state, true, db.lastErrorCode());
        // The answer is false even if the state has just been kept, because the file does not hold
        // it yet.
        return false;
      },
      std::move(callback));
}

// Moves all stored group messages from one state to another, whatever their group. There is no
// callback, so a failure shows only in the log.
void ImStorage::updateAllQunMessagesFromState(int32_t fromState, int32_t toState) const {
  perform(StorageBlock::Plain, [fromState, toState](FMDatabase& db, bool*) {
    if (!db.executeUpdate("UPDATE QunMessages SET state = ? WHERE state = ?", {toState, fromState}))
      logError("ImStorage::updateAllQunMessagesFromState",
               "Failed to update qun message state from %d to %d, error:%s", fromState, toState,
               db.lastErrorMessage().c_str());
  });
}

void ImStorage::updateQunMsgAttachmentState(std::shared_ptr<QunMsgAttachment> attachment,
                                            std::shared_ptr<QunMessage> message,
                                            ResultCallback callback) const {
  // Both objects are needed, as the message supplies the key and the attachment the new state; a
  // missing one is answered with false at once.
  if (!attachment || !message) {
    logError("ImStorage::updateQunMsgAttachmentState", "save Qun message attachement empty parameter");
    if (callback) callback(false);
    return;
  }
  save(
      StorageBlock::Plain,
      [attachment, message](FMDatabase& db, bool*) {
        // The location tells apart several pictures in one message: two at positions 0 and 12
        // share both ids, and only this test keeps their states separate.
        if (db.executeUpdate(
                "UPDATE QunMsgAttachments SET state = ? WHERE ((msg_id = ?) AND (qun_id = ?) AND "
                "(location = ?))",
                {optionalValue(attachment->state()), optionalValue(message->msgId()),
                 optionalValue(message->qunId()), Value(attachment->rangeInMessage().location)}))
          return true;
        logError("ImStorage::updateQunMsgAttachmentState",
                 "Failed to update qun message attachment state for message:%s,error:%s",
                 message->description().c_str(), db.lastErrorMessage().c_str());
        return false;
      },
      std::move(callback));
}

// ---- Join requests

void ImStorage::queryQunRequestsWithCallbackBlock(std::function<void(QunRequestList)> callback) const {
  // The query runs even without a callback, and a failed query is answered with an empty list,
  // which looks the same as having no requests.
  perform(StorageBlock::Plain, [callback = std::move(callback)](FMDatabase& db, bool*) {
    QunRequestList requests;
    // Oldest request first. The columns are named in the statement, so the indexes below depend on
    // this list and not on the table's layout.
    if (auto rs = db.executeQuery("SELECT qun_id,requestor_id,msg,request_time,status from QunJoinRequests "
                                  "ORDER BY request_time")) {
      while (rs->next()) {
        auto request = std::make_shared<QunAddRequestInfo>();
        request->setQunId(static_cast<uint32_t>(rs->intForColumnIndex(0)));
        request->setRequestorUid(static_cast<uint32_t>(rs->intForColumnIndex(1)));
        request->setMsg(textColumn(*rs, 2));
        request->setTimestamp(static_cast<uint32_t>(rs->intForColumnIndex(3)));
        request->setStatus(rs->intForColumnIndex(4));
        requests.push_back(std::move(request));
      }
      rs->close();
    }
    // The list is moved into the answer because this block has no more use for it.
    if (callback) answerOnMain([callback, requests = std::move(requests)] { callback(requests); });
  });
}

void ImStorage::addQunRequest(std::shared_ptr<QunAddRequestInfo> request,
                              std::function<void()> callback) const {
  if (!request) return;
  perform(StorageBlock::Plain, [request, callback = std::move(callback)](FMDatabase& db, bool*) {
    // An existing row with the same key is replaced whole, status included, so a repeated request
    // starts again with the status it brings.
    if (!db.executeUpdate(
            "INSERT OR REPLACE INTO QunJoinRequests (qun_id, requestor_id, msg, request_time, status) "
            "VALUES (?, ?, ?, ?, ?)",
            {optionalValue(request->qunId()), optionalValue(request->requestorUid()),
             optionalValue(request->msg()), optionalValue(request->timestamp()),
             optionalValue(request->status())})) {
      logError("ImStorage::addQunRequest", "Failed to insert data to QunJoinRequests, error:%s",
               db.lastErrorMessage().c_str());
      // The callback means that the request is stored, so after a failure it is not called.
      return;
    }
    if (callback) answerOnMain(callback);
  });
}

// Finds the request by group and requestor together, since one person may have asked to join
// several groups. If no row matches, nothing changes and nothing is logged.
void ImStorage::updateQunRequestState(std::shared_ptr<QunAddRequestInfo> request, int32_t state) const {
  if (!request) return;
  perform(StorageBlock::Plain, [request, state](FMDatabase& db, bool*) {
    if (!db.executeUpdate("UPDATE QunJoinRequests SET status = ? WHERE (qun_id = ?) AND (requestor_id = ?) ",
                          {state, optionalValue(request->qunId()), optionalValue(request->requestorUid())}))
      logError("ImStorage::updateQunRequestState", "Failed to update QunJoinRequests state, error:%s",
               db.lastErrorMessage().c_str());
  });
}

// Removes the request by the same pair of ids; one that is already gone is no error.
void ImStorage::removeQunRequest(std::shared_ptr<QunAddRequestInfo> request) const {
  if (!request) return;
  perform(StorageBlock::Plain, [request](FMDatabase& db, bool*) {
    if (!db.executeUpdate("DELETE FROM QunJoinRequests WHERE qun_id=? AND requestor_id=?",
                          {optionalValue(request->qunId()), optionalValue(request->requestorUid())}))
      logError("ImStorage::removeQunRequest", "Failed to delete from QunJoinRequests, error:%s",
               db.lastErrorMessage().c_str());
  });
}

// ---- Bubble data of group messages

void ImStorage::saveQunMessageBubbles(QunMessageList messages,
                                      std::function<void(QunMessageList)> callback) const {
  // Without a queue there is neither a save nor an answer.
  if (!queue()) return;
  auto saved = std::make_shared<QunMessageList>();
  queue()->inTransaction(
      [messages = std::move(messages), saved](FMDatabase* db, bool*) {
        // The result passes through the shared list, because the completion block runs later and
        // has to see what was filled in here.
        if (db) *saved = saveQunMessageBubblesInDb(*db, messages);
      },
      [saved, callback = std::move(callback)](const std::optional<DatabaseError>& error) {
        // The list was filled before the commit, so it holds only if no error followed. A failed
        // transaction or an empty result gives no callback at all.
        if (callback && !error && !saved->empty()) answerOnMain([callback, saved] { callback(*saved); });
      });
}

// Fills in bubble data on the message objects themselves, with one query for each message. A
// failed query is skipped and the next message is tried.
void ImStorage::updateQunMessageBubbleData(const QunMessageList& messages, FMDatabase& db) {
  for (const auto& message : messages) {
    if (!message) continue;
    auto rs = db.executeQuery("SELECT data FROM QunMsgBubbleData WHERE msg_id = ?",
                              {optionalValue(message->msgId())});
    if (!rs) continue;
    // The data is set only when a row exists; a message without one keeps the bubble data it
    // already had.
    if (rs->next()) message->setBubbleData(textColumn(*rs, rs->columnIndexForName("data")));
    rs->close();
  }
}
