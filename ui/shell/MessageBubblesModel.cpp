#include "ui/shell/MessageBubblesModel.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "utils/values/NSDictionaryUtils.h"

namespace {

// An id's value for ordering: its leading integer, 0 for an id that is no number.
long long idValue(const std::string& id) { return std::strtoll(id.c_str(), nullptr, 10); }

float floatOf(const platform::Value& element, const char* key) {
  return static_cast<float>(NSDictionaryUtils::numberSafeGet(element, key).asDouble(0));
}
int64_t intOf(const platform::Value& element, const char* key) {
  return NSDictionaryUtils::numberSafeGet(element, key).asInt(0);
}

}  // namespace

MessageBubblesModel::MessageBubblesModel() {
  loadSettingOrPromptDisplayedFromUserDefaults();
  loadMessageBubblesConfigFromFile();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kImLoggedinNotification, [this](const platform::Notification&) { onImLoggined(); });
  center.addObserver(this, kLogoutNotification, [this](const platform::Notification&) { onLogout(); });
}

MessageBubblesModel::~MessageBubblesModel() {
  // Saved for the user the flags were loaded for: the IM model may already be gone at this point.
  if (flagsUid_) writeFlags(*flagsUid_);
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<const MessageBubble> MessageBubblesModel::getMessageBubbleWithBubbleId(const std::string& bubbleId) {
  platform::assertMainThread();
  auto it = messageBubblesDictionary_.find(bubbleId);
  return it == messageBubblesDictionary_.end() ? nullptr : it->second;
}

std::shared_ptr<const MessageBubble> MessageBubblesModel::getDefaultMessageBubble() {
  platform::assertMainThread();
  return getMessageBubbleWithBubbleId("0");
}

int32_t MessageBubblesModel::getBubbleType(const std::string& bubbleId) const {
  platform::assertMainThread();
  auto it = messageBubblesDictionary_.find(bubbleId);
  return it == messageBubblesDictionary_.end() ? 0 : it->second->bubbleType;
}

std::optional<std::string> MessageBubblesModel::getBubbleName(const std::string& bubbleId) const {
  platform::assertMainThread();
  auto it = messageBubblesDictionary_.find(bubbleId);
  if (it == messageBubblesDictionary_.end()) return std::nullopt;
  return it->second->bubbleName;
}

uint32_t MessageBubblesModel::checkPermissionWithBubbleId(const std::string& bubbleId) const {
  platform::assertMainThread();
  auto it = messageBubblesDictionary_.find(bubbleId);
  if (it == messageBubblesDictionary_.end()) return kBubblePermissionNotFound;
  switch (it->second->bubbleType) {
    case kBubbleTypeDefault:
    case kBubbleTypeFree:
      return kBubblePermissionOK;
    case kBubbleTypeVip: {
      auto im = ImModel::sharedObject();
      auto me = im ? im->myInfo() : nullptr;
      return me && me->isVip() ? kBubblePermissionOK : kBubblePermissionNeedVip;
    }
    default:
      return kBubblePermissionDenied;
  }
}

bool MessageBubblesModel::isDefaultBubble(const std::optional<std::string>& bubbleId) const {
  platform::assertMainThread();
  if (!bubbleId || bubbleId->empty()) return true;
  return defaultBubbleId_ && *defaultBubbleId_ == *bubbleId;
}

std::optional<std::string> MessageBubblesModel::myBubbleId() const {
  platform::assertMainThread();
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  return me ? me->bubbleData() : std::nullopt;
}

void MessageBubblesModel::setHasDisplayedMessageBubblePrompt() {
  platform::assertMainThread();
  promptDisplayed_ = platform::Value(true);
  saveSettingOrPromptDisplayedToUserDefaults();
}

void MessageBubblesModel::setHasDisplayedMessageBubbleSetting() {
  platform::assertMainThread();
  settingDisplayed_ = platform::Value(true);
  saveSettingOrPromptDisplayedToUserDefaults();
}

std::optional<uint32_t> MessageBubblesModel::myUid() {
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  return me ? me->uid() : std::nullopt;
}

std::string MessageBubblesModel::userDefaultsKey(uint32_t uid) {
  return std::string(kMessageBubblesDisplayedKeyPrefix) + "_" + std::to_string(uid);
}

void MessageBubblesModel::synchronizeMyMessageBubbleFromServerToLocal(bool force) {
  platform::assertMainThread();
  if (myBubbleId() && !force) return;
  auto uid = myUid();
  if (!uid) return;
  if (auto users = UserInfoModel::sharedObject()) users->queryUserImGenericStore({*uid});
}

void MessageBubblesModel::synchronizeMessageBubbleForUserFromServerToLocal(std::optional<uint32_t> uid, bool force) {
  platform::assertMainThread();
  auto users = UserInfoModel::sharedObject();
  if (!users) return;
  auto info = users->retrieveUserInfo(uid);
  if (!info || !info->uid()) return;
  if (info->bubbleData() && !force) return;
  users->queryUserImGenericStore({*info->uid()});
}

void MessageBubblesModel::synchronizeMyMessageBubbleFromLocalToServer() {
  platform::assertMainThread();
  auto im = ImModel::sharedObject();
  if (!im) return;
  im->setImGenericStore(myBubbleId().value_or(""), static_cast<int32_t>(kImGenericStoreTypeBubble));
}

void MessageBubblesModel::loadSettingOrPromptDisplayedFromUserDefaults() {
  platform::assertMainThread();
  promptDisplayed_ = platform::Value(false);
  settingDisplayed_ = platform::Value(false);
  auto uid = myUid();
  flagsUid_ = uid;
  if (!uid) return;
  auto stored = platform::UserDefaults::standard().objectForKey(userDefaultsKey(*uid));
  if (!stored || !stored->isDictionary()) return;
  promptDisplayed_ = (*stored)[kMessageBubblesPromptDisplayedKey];
  settingDisplayed_ = (*stored)[kMessageBubblesSettingDisplayedKey];
}

void MessageBubblesModel::saveSettingOrPromptDisplayedToUserDefaults() {
  platform::assertMainThread();
  if (auto uid = myUid()) writeFlags(*uid);
}

void MessageBubblesModel::writeFlags(uint32_t uid) {
  if (promptDisplayed_.isNone()) promptDisplayed_ = platform::Value(false);
  if (settingDisplayed_.isNone()) settingDisplayed_ = platform::Value(false);
  platform::Value flags;
  flags.set(kMessageBubblesPromptDisplayedKey, promptDisplayed_);
  flags.set(kMessageBubblesSettingDisplayedKey, settingDisplayed_);
  platform::UserDefaults::standard().setObject(userDefaultsKey(uid), std::move(flags));
}

void MessageBubblesModel::loadMessageBubblesConfigFromFile() {
  platform::assertMainThread();
  const std::string path = platform::Bundle::mainBundle().pathForResource(kMessageBubblesConfigResource, "");
  std::string text;
  if (path.empty() || !platform::readFile(path, &text)) {
    logError("MessageBubblesModel::loadMessageBubblesConfigFromFile", "pemba read dat file failed: %s",
             path.empty() ? "no such resource" : ("cannot read " + path).c_str());
    return;
  }
  parseJsonData(text);
  sortMessageBubblesDictionaryKey();
}

void MessageBubblesModel::parseJsonData(const std::string& text) {
  platform::assertMainThread();
  auto parsed = parseStyleTable(text);
  defaultBubbleId_ = std::move(parsed.defaultBubbleId);
  messageBubblesDictionary_ = std::move(parsed.styles);
}

MessageBubblesModel::ParsedTable MessageBubblesModel::parseStyleTable(const std::string& text) {
  ParsedTable out;
  const auto json = platform::Value::fromJson(text);
  const platform::Value elements = json ? NSDictionaryUtils::arraySafeGet(*json, "data") : platform::Value();
  for (const auto& element : elements.asArray()) {
    const platform::Value id = NSDictionaryUtils::stringSafeGet(element, "bubbleId");
    if (!id.isString()) continue;  // nothing to keep it under
    auto bubble = std::make_shared<MessageBubble>();
    bubble->bubbleId = id.asString();
    bubble->bubbleName = NSDictionaryUtils::stringSafeGet(element, "bubbleName").asString();
    bubble->bubbleType = static_cast<int32_t>(intOf(element, "bubbleType"));
    if (bubble->bubbleType == kBubbleTypeVip) continue;
    const platform::Value frames = NSDictionaryUtils::numberSafeGet(element, "frameCount");
    if (!frames.isNone()) bubble->frameCount = frames.asDouble();
    bubble->animated = intOf(element, "animated") != 0;
    const int64_t start = intOf(element, "animatedStart");
    bubble->animateRange.location = static_cast<uint32_t>(start);
    // The end frame is included; worked out in unsigned arithmetic, so that ends far out of range wrap as
    // the 32-bit length does instead of overflowing.
    bubble->animateRange.length = static_cast<uint32_t>(static_cast<uint64_t>(intOf(element, "animatedEnd")) -
                                                        static_cast<uint64_t>(start) + 1u);
    bubble->stretchTopCapHeight = static_cast<int>(intOf(element, "stretchTop"));
    bubble->stretchLeftCapWidth = static_cast<int>(intOf(element, "stretchLeft"));
    bubble->textColor = platform::Color::rgba(static_cast<float>(intOf(element, "colorRed") / 255.0),
                                              static_cast<float>(intOf(element, "colorGreen") / 255.0),
                                              static_cast<float>(intOf(element, "colorBlue") / 255.0), 1.0f);
    bubble->headPadding = floatOf(element, "headPadding");
    bubble->tailPadding = floatOf(element, "tailPadding");
    bubble->topPadding = floatOf(element, "topPadding");
    bubble->bottomPadding = floatOf(element, "bottomPadding");
    bubble->minHeight = floatOf(element, "minHeight");
    if (!out.defaultBubbleId && bubble->bubbleType == kBubbleTypeDefault) out.defaultBubbleId = bubble->bubbleId;
    out.styles[bubble->bubbleId] = std::move(bubble);
  }
  return out;
}

void MessageBubblesModel::sortMessageBubblesDictionaryKey() {
  platform::assertMainThread();
  sortedKeyArry_ = sortedIds(messageBubblesDictionary_);
}

std::vector<std::string> MessageBubblesModel::sortedIds(const Table& styles) {
  std::vector<std::string> keys;
  for (const auto& [id, bubble] : styles) keys.push_back(id);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::string& a, const std::string& b) { return idValue(a) < idValue(b); });
  return keys;
}

void MessageBubblesModel::onImLoggined() {
  platform::assertMainThread();
  synchronizeMyMessageBubbleFromServerToLocal(true);
  loadSettingOrPromptDisplayedFromUserDefaults();
}

void MessageBubblesModel::onLogout() {
  platform::assertMainThread();
  saveSettingOrPromptDisplayedToUserDefaults();
}
