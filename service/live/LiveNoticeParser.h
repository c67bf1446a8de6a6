#pragma once
// Readers of the live notices the channel service pushes (system notices in XML, follow notices in JSON)
// and of the live model's read-history file.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/core/Types.h"
#include "service/live/LiveRecords.h"

// Readers of the live notices the channel service pushes and of the read-history file. Each takes any
// bytes: a text that is not what it should be gives nothing.
namespace LiveNoticeParser {

inline constexpr uint32_t kSystemMessageAppLive = 2000;      // names its live by "aname"
inline constexpr uint32_t kSystemMessageAppProgram = 18000;  // by "description", else "aname"
inline constexpr uint32_t kFollowNoticeLiveStart = 10003;
// Notices longer than this are not parsed.
inline constexpr size_t kMaxNoticeBytes = 64 * 1024;

// A system notice (XML): the "message" element under the document element; nullptr without it.
std::shared_ptr<SystemMessageInfo> parseSystemMessage(const std::string& text, uint32_t appId);
// A follow notice (a JSON object); nullptr for anything else.
std::shared_ptr<FollowNoticeInfo> parseFollowNotice(const std::string& text);

// The read-history file's content: a keyed archive of the set of read marks.
platform::Bytes archiveReadMarks(const std::set<uint64_t>& marks);
// The marks of an archive; empty for anything unreadable.
std::set<uint64_t> unarchiveReadMarks(const platform::Bytes& data);

}  // namespace LiveNoticeParser
