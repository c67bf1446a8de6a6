#pragma once
// Shared by the ImStorage sources: how IM rows become records and records become statement arguments.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "service/types/im/ImMessage.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMResultSet.h"

namespace imstorage {

// Integer columns read as 32-bit integers; absent when the column holds NULL.
std::optional<int32_t> int32Column(const FMResultSet& rs, const std::string& name);
std::optional<uint32_t> uint32Column(const FMResultSet& rs, const std::string& name);
std::optional<int32_t> int32Column(const FMResultSet& rs, int index);
std::optional<uint32_t> uint32Column(const FMResultSet& rs, int index);
// TIMESTAMP columns hold seconds since 1970 as a floating-point number.
std::optional<platform::Date> dateColumn(const FMResultSet& rs, const std::string& name);
std::optional<platform::Date> dateColumn(const FMResultSet& rs, int index);
std::optional<std::string> textColumn(const FMResultSet& rs, int index);
platform::Value dateValue(const std::optional<platform::Date>& date);

template <class T>
platform::Value optionalValue(const std::optional<T>& v) {
  return v ? platform::Value(*v) : platform::Value();
}

// "?, ?, ?" for n parameters.
std::string placeholders(size_t n);

// The columns every one-to-one message query reads, in this order. The row's id is the order in which the
// messages were taken in (rows are only ever added at the end): it orders a conversation.
inline constexpr const char* kMessageColumns =
    "msg_id, msg_direction, msg_type, msg_sub_type, msg_state, msg_flag, msg_text, msg_uuid, send_time, "
    "recv_time, rowid AS taken_order";

// The messages whose ids are this user's stamps: own messages, those relayed from the user's other clients,
// and call-log lines. The index of their ids holds only these rows, and SQLite lets it answer a query only
// where the query names them in these very words.
inline constexpr const char* kStampedMessages = "(msg_direction = 1 OR msg_type = 2)";
static_assert(ImMessageDirectionOutgoing == 1 && ImMessageTypeCallLog == 2);
// The distinct ids of those messages from a first id on ("msg_id >= ?") and, when `bounded`, below a last
// ("msg_id < ?"), as the index answers them.
std::string stampedIdsQuery(bool bounded);

enum class StateSetting {
  Direct,   // no check, no notification: history pages and unread lists
  Checked,  // the record's checked setter, which posts its first state with the null marker
};

// Where the columns of a message query are, found once per result set; -1 for a column it does not read.
struct MessageColumnIndexes {
  int msgId, direction, type, subType, state, flag, text, uuid, sendTime, recvTime, takenOrder;
  static MessageColumnIndexes of(const FMResultSet& rs);
};

// The current row of a message query as a message of `peerId`, without its attachments.
std::shared_ptr<ImMessage> readImMessageRow(const FMResultSet& rs, const MessageColumnIndexes& columns,
                                            std::optional<uint32_t> peerId, StateSetting setting);
// The current row of a message query as a message of `peerId` with its attachments.
std::shared_ptr<ImMessage> readImMessage(const FMResultSet& rs, FMDatabase& db,
                                         std::optional<uint32_t> peerId, StateSetting setting);

// Hands `answer` to the main queue.
inline void answerOnMain(platform::Block answer) {
  platform::DispatchQueue::main()->async(std::move(answer));
}

}  // namespace imstorage
