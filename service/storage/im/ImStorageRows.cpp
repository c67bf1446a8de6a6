#include "service/storage/im/ImStorageRows.h"

#include "service/storage/im/ImStorage.h"

namespace imstorage {

std::optional<int32_t> int32Column(const FMResultSet& rs, int index) {
  if (index < 0 || rs.columnIndexIsNull(index)) return std::nullopt;
  return rs.intForColumnIndex(index);
}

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

std::optional<platform::Date> dateColumn(const FMResultSet& rs, const std::string& name) {
  const int index = rs.columnIndexForName(name);
  if (index < 0 || rs.columnIndexIsNull(index)) return std::nullopt;
  return platform::Date::dateWithTimeIntervalSince1970(rs.doubleForColumnIndex(index));
}

std::optional<std::string> textColumn(const FMResultSet& rs, int index) {
  if (index < 0 || rs.columnIndexIsNull(index)) return std::nullopt;
  return rs.stringForColumnIndex(index);
}

platform::Value dateValue(const std::optional<platform::Date>& date) {
  return date ? platform::Value(date->timeIntervalSince1970()) : platform::Value();
}

std::string placeholders(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += i == 0 ? "?" : ", ?";
  return text;
}

std::shared_ptr<ImMessage> readImMessage(const FMResultSet& rs, FMDatabase& db,
                                         std::optional<uint32_t> peerId, StateSetting setting) {
  auto message = std::make_shared<ImMessage>();
  message->setPeerId(peerId);
  if (auto v = uint32Column(rs, "msg_id")) message->setMsgId(v);
  if (auto v = int32Column(rs, "msg_direction")) message->setMsgDirection(v);
  // A reload of outgoing chat messages knows their type without reading it.
  if (rs.columnIndexForName("msg_type") >= 0) {
    if (auto v = int32Column(rs, "msg_type")) message->setMsgType(v);
  } else {
    message->setMsgType(ImMessageTypeChat);
  }
  if (auto v = int32Column(rs, "msg_sub_type")) message->setMsgSubType(v);
  if (auto v = uint32Column(rs, "msg_flag")) message->setMsgFlag(v);
  message->setMsgText(textColumn(rs, rs.columnIndexForName("msg_text")));
  message->setMsgUuid(textColumn(rs, rs.columnIndexForName("msg_uuid")));
  message->setSendTime(dateColumn(rs, "send_time"));
  message->setRecvTime(dateColumn(rs, "recv_time"));
  message->setAttachmentList(ImStorage::queryImMessageAttachmentsFromDb(db, message));
  if (auto state = int32Column(rs, "msg_state")) {
    if (setting == StateSetting::Direct)
      message->setMsgStateDirectly(state);
    else
      message->setMsgState(*state);
  }
  return message;
}

}  // namespace imstorage
