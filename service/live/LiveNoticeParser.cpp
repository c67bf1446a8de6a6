/*
 * Turns pushed notice texts into records and converts the set of read marks to and from archive
 * bytes. Both notice parsers check the size first, then the syntax, then the container they need,
 * and return nullptr if one of these fails. Past that point a bad field no longer rejects the
 * notice: an unreadable number becomes 0 and a missing text stays unset. The small readers at the
 * top apply these rules, and both formats share integerOf for numbers held as text. The archive
 * pair has to agree on one dictionary key and on storing marks as signed integers.
 */
#include "service/live/LiveNoticeParser.h"

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

namespace LiveNoticeParser {
namespace {

// Used for both writing and reading. With a different key, archives already written would read as
// an empty set.
constexpr const char* kReadMarksKey = "subscribeReadMarks";

// The integer a text holds (leading and trailing blanks allowed); 0 for anything else, as an absent value.
int64_t integerOf(const char* text) {
  if (!text) return 0;
  // strtoll sets errno only on failure, so an ERANGE left by an earlier call would turn a valid
  // number into 0.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // No digits at all leaves end at text; a number beyond 64 bits is clamped by strtoll and reports
  // ERANGE.
  if (end == text || errno == ERANGE) return 0;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
  // Anything left after the blanks rejects the whole text: " 8 " gives 8, "12x" gives 0 and not
  // 12.
  return *end == '\0' ? v : 0;
}

int64_t childInteger(const pugi::xml_node& node, const char* name) {
  const auto child = node.child(name);
  return child ? integerOf(child.text().get()) : 0;
}

// Keeps a missing element (nullopt) apart from an empty one (""), which lets callers choose a
// fallback.
std::optional<std::string> childText(const pugi::xml_node& node, const char* name) {
  const auto child = node.child(name);
  if (!child) return std::nullopt;
  return std::string(child.text().get());
}

// A member read as an integer: a number, or a text holding one; absent or anything else is 0.
int64_t jsonInteger(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) return static_cast<int64_t>(it->get<uint64_t>());
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // Casting a double outside the int64_t range is undefined behaviour, so 1e300 gives 0. Inside
    // the range the fraction is cut off: 3.7 gives 3.
    return d > -9.2e18 && d < 9.2e18 ? static_cast<int64_t>(d) : 0;
  }
  if (it->is_string()) return integerOf(it->get_ref<const std::string&>().c_str());
  return 0;
}

// A member kept as it is when it is a text; other kinds are kept as their JSON text.
std::optional<std::string> jsonText(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // The replace handler matters because dump by default throws on invalid UTF-8. A number 5
  // becomes "5".
  return it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::shared_ptr<SystemMessageInfo> parseSystemMessage(const std::string& text, uint32_t appId) {
  if (text.size() > kMaxNoticeBytes) return nullptr;
  pugi::xml_document doc;
  // No entity or DOCTYPE expansion in pugixml: a notice cannot make it read files or grow without bound.
  const auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) return nullptr;
  const auto message = doc.document_element().child("message");
  if (!message) return nullptr;
  auto info = std::make_shared<SystemMessageInfo>();
  info->setAsid(childInteger(message, "asid"));
  info->setSid(childInteger(message, "sid"));
  info->setSubsid(childInteger(message, "subsid"));
  info->setAid(childInteger(message, "aid"));
  if (appId == kSystemMessageAppProgram) {
    if (auto description = childText(message, "description")) info->setName(description);
    // An empty description counts as missing, so aname gets its turn; without an aname element the
    // name stays as it was.
    if (!info->name() || info->name()->empty()) {
      if (auto aname = childText(message, "aname")) info->setName(aname);
    }
  } else {
    info->setName(childText(message, "aname"));
  }
  return info;
}

std::shared_ptr<FollowNoticeInfo> parseFollowNotice(const std::string& text) {
  if (text.size() > kMaxNoticeBytes) return nullptr;
  // The false argument turns off exceptions: broken JSON yields a discarded value, which the next
  // line tests.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return nullptr;
  auto info = std::make_shared<FollowNoticeInfo>();
  info->setSid(jsonInteger(json, "sid"));
  // Only an absent asid falls back to sid; one that is present but unreadable is 0. The sid has to
  // be set before this line, as it is read back here.
  info->setAsid(json.contains("asid") ? jsonInteger(json, "asid") : *info->sid());
  info->setSubsid(jsonInteger(json, "subsid"));
  info->setTuid(jsonInteger(json, "tuid"));
  info->setInviteId(jsonInteger(json, "inviteId"));
  info->setNick(jsonText(json, "nick"));
  info->setText(jsonText(json, "text"));
  info->setAvatar(jsonText(json, "avatar"));
  return info;
}

platform::Bytes archiveReadMarks(const std::set<uint64_t>& marks) {
  platform::Value::Array items;
  items.reserve(marks.size());
  // Array items are signed integers. A mark with its top bit set is stored as a negative number,
  // and the opposite cast on reading restores it.
  for (uint64_t m : marks) items.emplace_back(static_cast<int64_t>(m));
  platform::Value root;
  root.set(kReadMarksKey, platform::Value(std::move(items)));
  // A failed archive gives empty bytes, which unarchiveReadMarks reads as no marks.
  return platform::KeyedArchiver::archivedDataWithRootObject(root).value_or(platform::Bytes{});
}

std::set<uint64_t> unarchiveReadMarks(const platform::Bytes& data) {
  std::set<uint64_t> marks;
  if (data.empty()) return marks;
  const platform::Value root = platform::KeyedUnarchiver::unarchiveObjectWithData(data);
  // An archive can be well formed and still hold something else, such as a bare string, so each
  // level's type is checked before it is used.
  if (!root.isDictionary()) return marks;
  const platform::Value& items = root[kReadMarksKey];
  if (!items.isArray()) return marks;
  for (const auto& item : items.asArray()) {
    // Items of another type are skipped and the remaining marks are kept.
    if (item.isInt()) marks.insert(static_cast<uint64_t>(item.asInt()));
  }
  return marks;
}

}  // namespace LiveNoticeParser
