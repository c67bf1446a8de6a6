/*
 * Turns the current row of an IM query into an ImMessage, and optional values into statement
 * arguments. The column readers answer "absent" both for NULL and for a column the query did not
 * select, so one row reader serves queries with different column lists. A caller that walks many
 * rows finds the column indexes once with MessageColumnIndexes::of and hands them to
 * readImMessageRow; readImMessage finds them itself and adds the attachments. Both set the state
 * last, on a message that is otherwise filled.
 */
#include "service/storage/im/ImStorageRows.h"

#include "service/storage/im/ImStorage.h"

namespace imstorage {

// The index is tested first, so the result set is never asked about column -1.
std::optional<int32_t> int32Column(const FMResultSet& rs, int index) {
  if (index < 0 || rs.columnIndexIsNull(index)) return std::nullopt;
  return rs.intForColumnIndex(index);
}

// The cast wraps modulo 2^32: an int32 of -1 comes out as 4294967295.
std::optional<uint32_t> uint32Column(const FMResultSet& rs, int index) {
  const auto v = int32Column(rs, index);
  return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

std::optional<int32_t> int32Column(const FMResultSet& rs, const std::string& name) {
  return int32Column(rs, rs.columnIndexForName(name));
}

std::optional<uint32_t> uint32Column(const FMResultSet& rs, const std::string& name) {
  return uint32Column(rs, rs.columnIndexForName(name));
}

std::optional<platform::Date> dateColumn(const FMResultSet& rs, int index) {
  if (index < 0 || rs.columnIndexIsNull(index)) return std::nullopt;
  return platform::Date::dateWithTimeIntervalSince1970(rs.doubleForColumnIndex(index));
}

std::optional<platform::Date> dateColumn(const FMResultSet& rs, const std::string& name) {
  return dateColumn(rs, rs.columnIndexForName(name));
}

std::optional<std::string> textColumn(const FMResultSet& rs, int index) {
  if (index < 0 || rs.columnIndexIsNull(index)) return std::nullopt;
  return rs.stringForColumnIndex(index);
}

platform::Value dateValue(const std::optional<platform::Date>& date) {
  return date ? platform::Value(date->timeIntervalSince1970()) : platform::Value();
}

// Zero parameters give an empty text. The values themselves are bound separately, n of them in the
// same order.
std::string placeholders(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += i == 0 ? "?" : ", ?";
  return text;
}

// The names follow the order of the struct's fields. All fields are int, so two swapped lines
// would still compile and read the wrong columns.
MessageColumnIndexes MessageColumnIndexes::of(const FMResultSet& rs) {
  return {rs.columnIndexForName("msg_id"),    rs.columnIndexForName("msg_direction"),
          rs.columnIndexForName("msg_type"),  rs.columnIndexForName("msg_sub_type"),
          rs.columnIndexForName("msg_state"), rs.columnIndexForName("msg_flag"),
          rs.columnIndexForName("msg_text"),  rs.columnIndexForName("msg_uuid"),
          rs.columnIndexForName("send_time"), rs.columnIndexForName("recv_time"),
          rs.columnIndexForName("taken_order")};
}

namespace {

// Leaves the state unread; both public readers call setState after it.
std::shared_ptr<ImMessage> readRow(const FMResultSet& rs, const MessageColumnIndexes& c,
                                   std::optional<uint32_t> peerId) {
  auto message = std::make_shared<ImMessage>();
  message->setPeerId(peerId);
  // A NULL number leaves the record's own initial value in place, while the text, uuid and times
  // below are set even when absent.
  if (auto v = uint32Column(rs, c.msgId)) message->setMsgId(v);
  if (auto v = int32Column(rs, c.direction)) message->setMsgDirection(v);
  // A reload of outgoing chat messages knows their type without reading it.
  if (c.type >= 0) {
    if (auto v = int32Column(rs, c.type)) message->setMsgType(v);
  } else {
    message->setMsgType(ImMessageTypeChat);
  }
  if (auto v = int32Column(rs, c.subType)) message->setMsgSubType(v);
  if (auto v = uint32Column(rs, c.flag)) message->setMsgFlag(v);
  message->setMsgText(textColumn(rs, c.text));
  message->setMsgUuid(textColumn(rs, c.uuid));
  message->setSendTime(dateColumn(rs, c.sendTime));
  message->setRecvTime(dateColumn(rs, c.recvTime));
  // The rowid is a 64-bit number, so it is not read through the 32-bit helpers and needs its own
  // check for a missing column or NULL.
  if (c.takenOrder >= 0 && !rs.columnIndexIsNull(c.takenOrder))
    message->setTakenOrder(rs.longLongIntForColumnIndex(c.takenOrder));
  return message;
}

// A NULL or unselected state calls neither setter.
void setState(ImMessage& message, const FMResultSet& rs, const MessageColumnIndexes& c, StateSetting setting) {
  if (auto state = int32Column(rs, c.state)) {
    if (setting == StateSetting::Direct)
      message.setMsgStateDirectly(state);
    else
      message.setMsgState(*state);
  }
}

}  // namespace

std::shared_ptr<ImMessage> readImMessageRow(const FMResultSet& rs, const MessageColumnIndexes& columns,
                                            std::optional<uint32_t> peerId, StateSetting setting) {
  auto message = readRow(rs, columns, peerId);
  setState(*message, rs, columns, setting);
  return message;
}

std::shared_ptr<ImMessage> readImMessage(const FMResultSet& rs, FMDatabase& db,
                                         std::optional<uint32_t> peerId, StateSetting setting) {
  const auto columns = MessageColumnIndexes::of(rs);
  auto message = readRow(rs, columns, peerId);
  // The attachments go in before the state, because the Checked setter posts a notification and
  // its observers should find a complete message. This is a query of its own for each row.
  message->setAttachmentList(ImStorage::queryImMessageAttachmentsFromDb(db, message));
  setState(*message, rs, columns, setting);
  return message;
}

// The bound is exclusive: with 5 and 9 bound, ids 5 to 8 qualify. DISTINCT is needed because
// different peers can hold the same id.
std::string stampedIdsQuery(bool bounded) {
  return std::string("SELECT DISTINCT msg_id FROM ImMessages WHERE ") + kStampedMessages + " AND msg_id >= ?" +
         (bounded ? " AND msg_id < ?" : "");
}

}  // namespace imstorage
