/*
 * Runs the gift, deduction and activity traffic of a channel over the transmit link and keeps the
 * resulting state, announcing changes through the notification center. Outgoing requests are
 * packed, wrapped in an envelope and handed to the transmit core; incoming data arrives through
 * the delegate call, is unwrapped layer by layer and ends in a handler for its kind. Channel
 * notifications drive the rest: an announced application leads to a delayed template query, and
 * the entertainment template to the gift list or a version request and to a delayed activity
 * query. Leaving the channel or switching the sub-channel cancels the delayed queries.
 */
#include "service/shop/EntModel.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/shop/ConsumeInfo.h"
#include "service/shop/GiftConfigModel.h"
#include "service/shop/PaymentConfirm.h"
#include "service/statistics/StatisticModel.h"
#include "utils/codec/HashUtils.h"
#include "utils/device/DeviceUtils.h"

namespace {

constexpr const char* kTag = "EntModel";
constexpr const char* kSendGiftTypeDefault = "SendGiftType";
constexpr const char* kSendGiftCountDefault = "SendGiftCount";
constexpr const char* kHideEntSuiteDefault = "isHideEntSuite";
constexpr const char* kGuidDefault = "Ent_myGUIDKey";
constexpr const char* kTemplateQuerySelector = "queryTemplateInfo";
constexpr const char* kActivityQuerySelector = "queryChannelActivity";

// A decimal text as an integer; 0 for text that is not a number.
int64_t decimal(const std::string& text) {
  if (text.empty()) return 0;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return 0;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
    // Testing the bound after each digit keeps v from overflowing. "2147483647" is kept while
    // "2147483648" gives 0, as does a text with a foreign character such as "12a".
    if (v > 0x7FFFFFFF) return 0;
  }
  return text[0] == '-' ? -v : v;
}

bool isUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte calls for, with 4 marking a byte that cannot
    // start a character: 0x41 gives 0 and 0xE4 gives 2. The next line also refuses a sequence cut
    // off by the end of the text.
    const size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (n == 4 || i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n + 1;
  }
  return true;
}

// A key or value written into the activity page's JSON: quotes, backslashes and control characters are
// escaped, so text from the service or from other users' names cannot add members.
std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

platform::Value number(int64_t v) { return platform::Value(v); }

// A broadcast's object text opened again for more members: without its closing brace, noting whether it
// already holds a member, so that the first one added after an empty object ("{}") gets no comma.
struct OpenObject {
  std::string text = "{";
  bool hasMembers = false;
  // The caller escapes the key and passes the value as finished JSON text, with its quotes if it
  // is a string.
  void add(const std::string& escapedKey, const std::string& valueText) {
    if (hasMembers) text += ",";
    hasMembers = true;
    text += "\"" + escapedKey + "\":" + valueText;
  }
};

// Cuts the last character, which must be the closing brace. {"a":1} becomes {"a":1 with a member
// noted, {} becomes { with none, and an absent or empty text starts a new object.
OpenObject reopened(const std::optional<std::string>& origin) {
  OpenObject object;
  if (!origin || origin->empty()) return object;
  object.text = origin->substr(0, origin->size() - 1);
  object.hasMembers = object.text.find_first_not_of(" \t\r\n{") != std::string::npos;
  return object;
}

}  // namespace

EntModel::EntModel(TransmitCore& core, GiftConfigModel& giftConfig, EntModelHooks hooks)
    : transmitCore_(core), giftConfig_(giftConfig), hooks_(std::move(hooks)) {
  // The object registers its own address as delegate and observer token, so it must stay where it
  // is until the destructor has withdrawn both.
  transmitCore_.setDelegate(this);
  loadSendGiftConfig();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kChannelQuitNotification, [this](const platform::Notification&) { onChannelQuit(); });
  center.addObserver(this, kSubChannelChangedNotification,
                     [this](const platform::Notification& n) { onSubChannelChanged(n); });
  center.addObserver(this, kChannelAppTypeNotification, [this](const platform::Notification& n) { onChannelAppType(n); });
  center.addObserver(this, kChannelTemplateNotification,
                     [this](const platform::Notification& n) { onChannelTemplateInfo(n); });
  center.addObserver(this, kChannelAppInfoNotification, [this](const platform::Notification& n) { onChannelAppInfo(n); });
  center.addObserver(this, kAppRemovedNotification, [this](const platform::Notification& n) { onChannelAppRemoved(n); });
  center.addObserver(this, kGiftConfigCompletedNotification,
                     [this](const platform::Notification& n) { onGiftConfigCompleted(n); });
  center.addObserver(this, kChannelVadaVorGiftPropsNotification,
                     [this](const platform::Notification& n) { onReceiveGiftProps(n); });
  // Built from the member, because the constructor's parameter has already been moved from.
  paymentConfirm_ = std::make_unique<PaymentConfirm>(hooks_);
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  guid_ = defaults.stringForKey(kGuidDefault);
  // Without a stored value the identifier is a hash of the device's id, so the same id gives the
  // same value again.
  if (guid_.empty()) guid_ = HashUtils::md5HexString(DeviceUtils::getUniqueDeviceId());
}

// The registered lambdas capture this object, so the observers and delayed queries have to go
// before its members do. The delegate is cleared only while it is still this object; another one
// that has taken its place keeps receiving.
EntModel::~EntModel() {
  saveSendGiftConfig();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  if (transmitCore_.delegate() == this) transmitCore_.setDelegate(nullptr);
}

void EntModel::loadSendGiftConfig() {
  platform::assertMainThread();
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  sendGiftType_ = int(defaults.integerForKey(kSendGiftTypeDefault));
  sendGiftCount_ = int(defaults.integerForKey(kSendGiftCountDefault));
  // Both values at zero are taken as no stored choice and become type -1 with a count of 1. If
  // just one of them is zero, the pair is kept as read.
  if (sendGiftType_ == 0 && sendGiftCount_ == 0) {
    sendGiftType_ = -1;
    sendGiftCount_ = 1;
  }
  isHideEntSuitefullScreen_ = defaults.boolForKey(kHideEntSuiteDefault);
}

void EntModel::saveSendGiftConfig() {
  platform::assertMainThread();
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.setInteger(kSendGiftTypeDefault, sendGiftType_);
  defaults.setInteger(kSendGiftCountDefault, sendGiftCount_);
  defaults.setBool(kHideEntSuiteDefault, isHideEntSuitefullScreen_);
}

// Posts only on a real change, so an observer that sets the same type again does not start a loop
// of notifications.
void EntModel::setSendGiftType(int type) {
  platform::assertMainThread();
  if (type == sendGiftType_) return;
  sendGiftType_ = type;
  platform::NotificationCenter::defaultCenter().post(kEntSendGiftChoiceChangedNotification);
}

void EntModel::setSendGiftCount(int count) {
  platform::assertMainThread();
  if (count == sendGiftCount_) return;
  sendGiftCount_ = count;
  platform::NotificationCenter::defaultCenter().post(kEntSendGiftChoiceChangedNotification);
}

// ---- sending

void EntModel::sendCommon(const std::string& bytes) {
  // The 4 is the transmit type that onTransmitNotify accepts on the way back; the two must agree.
  transmitCore_.sendTransmitData(0, 4, platform::Bytes(bytes.begin(), bytes.end()));
}

// Takes the minor type before the major one, while the builder below expects them the other way
// round; both are plain integers, so a mix-up would compile. A packing error is logged and the
// message dropped, without word to the caller.
void EntModel::sendUsrActionMsg(const std::string& payload, uint32_t moduleId, uint32_t minType, uint32_t maxType) {
  platform::assertMainThread();
  try {
    sendCommon(ent::buildUserActionMessage(payload, moduleId, maxType, minType));
  } catch (const sox::PackError& e) {
    logError(kTag, "[Ent][ERROR]: %s", e.what());
  }
}

void EntModel::transmitMessage(const std::string& payload, uint32_t minType, uint32_t maxType) {
  platform::assertMainThread();
  try {
    sendCommon(ent::buildActivityMessage(payload, maxType, minType));
  } catch (const sox::PackError& e) {
    logError(kTag, "[Ent][ERROR]: %s", e.what());
  }
}

// A missing isOnline hook counts as offline, so nothing that asks here is sent without it.
bool EntModel::maySend() const {
  if (AuthModel::sharedObject().loginType() != LoginTypeUser) return false;
  return hooks_.isOnline && hooks_.isOnline(true);
}

// Returns silently when sending is not allowed; the outcome of a gift that was sent comes later,
// through didReceiveSendGiftResp. The sender's uid and name come from the hooks, with 0 and an
// empty name when a hook is absent.
void EntModel::sendGift(uint32_t giftType, uint32_t toUid, const std::string& name, uint32_t count) {
  platform::assertMainThread();
  if (!maySend()) return;
  ReqGiftQXTProps req;
  req.giftType = giftType;
  req.count = count;
  req.fromUid = hooks_.myUid ? hooks_.myUid() : 0;
  req.toUid = toUid;
  req.topSid = ChannelModel::sharedObject().topSid();
  req.fromNickName = hooks_.myNick ? hooks_.myNick() : std::string();
  req.toNickName = name;
  req.extInfo = {{"2", "iphone"}, {"giftSource", "iphone"}};
  // The request is packed before sendUsrActionMsg is entered, so the handler inside that method
  // would not catch an error from packing it.
  try {
    sendUsrActionMsg(ent::packToString(req), ent::kGiftModuleId, ent::kGiftReqMinType, ent::kGiftMaxType);
  } catch (const sox::PackError& e) {
    logError(kTag, "[Ent][ERROR]: %s", e.what());
  }
}

void EntModel::sendNormalGift(int giftType, uint32_t toUid, const std::string& toNick, int count) {
  platform::assertMainThread();
  sendGift(uint32_t(giftType), toUid, toNick, uint32_t(count));
}

void EntModel::queryFreeProps() {
  platform::assertMainThread();
  if (!maySend()) return;
  ReqUserFreePropsData req;
  req.extInfo = {{"req_source", "iphone"}};
  sendUsrActionMsg(ent::packToString(req), ent::kGiftModuleId, ent::kFreePropsReqMinType, ent::kGiftMaxType);
}

// Answers a request that didReceiveMoneyConfirmReq announced as a ConsumeInfo. The order id, uid
// and application data go back as they came, and without an order id nothing is sent.
void EntModel::confirmConsume(const std::shared_ptr<ConsumeInfo>& info, int choice) {
  platform::assertMainThread();
  if (!info || info->orderId().empty()) return;
  MoneyConfirmRes res;
  res.uid = info->uid();
  res.choice = uint32_t(choice);
  res.orderId = info->orderId();
  res.appData.assign(info->appData().begin(), info->appData().end());
  try {
    sendUsrActionMsg(ent::packToString(res), ent::kGiftModuleId, ent::kMoneyConfirmResMinType,
                     ent::kMoneyConfirmMaxType);
  } catch (const sox::PackError& e) {
    logError(kTag, "[Ent][ERROR]: %s", e.what());
  }
}

// Asks for the activity of the current top channel and sub-channel, read at the moment of sending.
// A delayed call would therefore name whichever channel is current by then, which is why pending
// calls are cancelled on a quit or a successful switch.
void EntModel::queryChannelActivity() {
  platform::assertMainThread();
  const ChannelModel& channel = ChannelModel::sharedObject();
  ReqActivityChannelInfo req;
  req.intInfo = {{"version", 1}, {"topSid", channel.topSid()}, {"subSid", channel.sid()}, {"terminal", 1}};
  transmitMessage(ent::packToString(req), ent::kActivityQueryMinType, ent::kActivityMaxType);
}

// Only resuming does anything. Because the old address is cleared first, the answer to the new
// query is treated as a newly enabled activity, not compared with the version known before.
void EntModel::setIsSuspend(bool suspend) {
  platform::assertMainThread();
  if (suspend) return;
  clearActivity(true);
  activityBcJson_.reset();
  queryChannelActivity();
}

// ---- receiving

void EntModel::onTransmitNotify(int64_t /*number*/, int64_t type, const platform::Bytes& data) {
  platform::assertMainThread();
  if (type != 4) return;
  // One catch-all per message: a fault drops the rest of that message and keeps what was done.
  try {
    handleMessage(data);
  } catch (...) {
    logError(kTag, "[Ent][ERROR]: exception!!!!");
  }
}

// Reads the outer envelope, whose major type must be the common one; the minor type then tells how
// the payload is packed. Other kinds are ignored without a log entry.
void EntModel::handleMessage(const platform::Bytes& data) {
  pCommonData common;
  sox::Unpack u(data.data(), uint32_t(data.size()));
  common.unmarshal(u);
  if (common.maxType != int32_t(ent::kCommonMaxType)) return;
  switch (common.minType) {
    case ent::kKindActionList: handleComboAppActionMessage(common, false); break;
    case ent::kKindZippedList: handleComboAppActionMessage(common, true); break;
    case ent::kKindActivity: handleComboAppReqActivityClientMsg(common); break;
    default: break;
  }
}

// The two forms differ only in the wrapper that unpacks them; both yield the same list of module
// messages.
void EntModel::handleComboAppActionMessage(const pCommonData& common, bool isZipped) {
  if (isZipped) {
    PComboAppActionCZipMsg msg;
    ent::unpackFromString(common.payload, msg);
    handleModuleMsgs(msg.msgs);
  } else {
    PComboAppActionMsg msg;
    ent::unpackFromString(common.payload, msg);
    handleModuleMsgs(msg.msgs);
  }
}

// One transmission may carry several messages, handled in their order. Each is recognised by its
// major and minor type together, and those of other modules or with unlisted pairs are skipped.
void EntModel::handleModuleMsgs(const std::vector<comboAppClient::ModuleMsg>& msgs) {
  for (const auto& m : msgs) {
    if (m.moduleId != ent::kGiftModuleId) continue;
    if (m.maxType == ent::kMoneyConfirmMaxType && m.minType == ent::kMoneyConfirmReqMinType) {
      MoneyConfirmReq req;
      ent::unpackFromString(m.payload, req);
      didReceiveMoneyConfirmReq(req);
    } else if (m.maxType == ent::kGiftMaxType && m.minType == ent::kFreePropsRspMinType) {
      RspUserFreePropsData rsp;
      ent::unpackFromString(m.payload, rsp);
      didReceiveFreePropsResp(rsp);
    } else if (m.maxType == ent::kGiftMaxType && m.minType == ent::kGiftRspMinType) {
      RspGiftQXTProps rsp;
      ent::unpackFromString(m.payload, rsp);
      didReceiveSendGiftResp(rsp);
    }
  }
}

void EntModel::didReceiveSendGiftResp(const RspGiftQXTProps& rsp) {
  platform::Value::Dictionary info;
  info[kSendGiftResultKey] = number(rsp.resCode);
  // The two counts are read for this result code only, and each key is left out when the service
  // did not send it. An observer can thus tell a missing count from a count of 0, though a
  // malformed number also reads as 0.
  if (rsp.resCode == 9) {
    const auto cast = rsp.extInfo.find("4");
    if (cast != rsp.extInfo.end()) info[kSendGiftNumKey] = number(decimal(cast->second));
    const auto left = rsp.extInfo.find("5");
    if (left != rsp.extInfo.end()) info[kSendGiftLeftNumKey] = number(decimal(left->second));
  }
  platform::NotificationCenter::defaultCenter().post(kSendGiftResultNotification, nullptr,
                                                     platform::Value(std::move(info)));
}

// The answer replaces the whole list of free props. The merge has to follow at once, as
// removeFreeGiftWithType expects the free types at the head of the gift list.
void EntModel::didReceiveFreePropsResp(const RspUserFreePropsData& rsp) {
  std::vector<FreeProp> props;
  for (const auto& [type, num] : rsp.freeProps) props.push_back({int(decimal(type)), int(decimal(num))});
  freePropsArray_ = std::move(props);
  mergeGiftProps();
  tryPostGiftEnabledNotification();
}

void EntModel::mergeGiftProps() {
  platform::assertMainThread();
  if (!freePropsArray_ && !giftTypeArray_) return;
  std::vector<uint32_t> merged;
  // The free types first, in the order of the free props, each once; the rest keep their order.
  if (freePropsArray_)
    for (const auto& prop : *freePropsArray_)
      if (std::find(merged.begin(), merged.end(), uint32_t(prop.type)) == merged.end())
        merged.push_back(uint32_t(prop.type));
  const size_t freeCount = merged.size();
  // Compares only with the free types at the front, so the rest is taken over in its order. Free
  // types 7 and 20 merged with a list of 20 and 30 give 7, 20, 30.
  if (giftTypeArray_)
    for (uint32_t type : *giftTypeArray_)
      if (std::find(merged.begin(), merged.begin() + long(freeCount), type) == merged.begin() + long(freeCount))
        merged.push_back(type);
  giftTypeArray_ = std::move(merged);
}

// Gives 0 both for a type that is not listed and while no list has arrived.
int EntModel::countWithFreePropsType(int type) const {
  platform::assertMainThread();
  if (!freePropsArray_) return 0;
  for (const auto& prop : *freePropsArray_)
    if (prop.type == type) return prop.num;
  return 0;
}

// Answers whether the free props hold an entry of this type. It neither sends anything nor lowers
// a count; removeFreeGiftWithType does the latter.
bool EntModel::trySendFreeGift(int type, uint32_t, const std::string&, int) const {
  platform::assertMainThread();
  if (!freePropsArray_) return false;
  return std::any_of(freePropsArray_->begin(), freePropsArray_->end(), [&](const FreeProp& p) { return p.type == type; });
}

// Takes one off the count of the given type: 3 becomes 2, while 1 removes the entry from the free
// props and from the gift list.
void EntModel::removeFreeGiftWithType(int type) {
  platform::assertMainThread();
  if (!freePropsArray_) return;
  auto& props = *freePropsArray_;
  for (size_t i = 0; i < props.size(); ++i) {
    if (props[i].type != type) continue;
    const int n = props[i].num - 1;
    if (n < 1) {
      props.erase(props.begin() + long(i));
      if (giftTypeArray_) {
        auto& types = *giftTypeArray_;
        // After a merge the free types lead both lists in the same order, so i serves for both.
        // The next type is selected before the erase, while it still stands at i + 1.
        if (i + 1 < types.size()) setSendGiftType(int(types[i + 1]));
        // The comparison protects a gift list loaded without the free types, where position i may
        // hold something else.
        if (i < types.size() && int(types[i]) == type) types.erase(types.begin() + long(i));
      }
      // The erase moved the following entry to i, so it must be looked at again. At i = 0 the
      // unsigned index wraps around and the loop's increment brings it back to 0.
      --i;
    } else {
      props[i] = {type, n};
    }
  }
  tryPostGiftEnabledNotification();
}

// Announces each gift in the order received, free or not. Null entries, which onReceiveGiftProps
// can produce, are skipped.
void EntModel::didReceivePropsNotify(const std::vector<std::shared_ptr<PropsGiftInfo>>& gifts) {
  platform::assertMainThread();
  const uint32_t me = hooks_.myUid ? hooks_.myUid() : 0;
  for (const auto& gift : gifts) {
    if (!gift) continue;
    platform::Value::Dictionary info;
    info[kGiftEventKey] = platform::Value(std::static_pointer_cast<platform::Object>(gift));
    platform::NotificationCenter::defaultCenter().post(kGiftEventNotification, nullptr,
                                                       platform::Value(std::move(info)));
    // Only the user's own paid gifts reach the statistics, and only if the configuration knows
    // their price: two gifts at a price of 10 are reported as 20. Whether an activity address is
    // held goes along with the amount.
    if (gift->fromUid == me && !gift->isFree) {
      if (const auto item = giftConfig_.giftConfitItemWithGiftType(gift->giftType, false))
        StatisticModel::sharedObject().statSendGiftAmount(int32_t(int64_t(gift->count) * item->price()),
                                                          activityUrl_.has_value());
    }
  }
}

void EntModel::didReceiveMoneyConfirmReq(const MoneyConfirmReq& req) {
  auto& center = platform::NotificationCenter::defaultCenter();
  // A request with a confirmation address is announced by that address alone and creates no
  // ConsumeInfo; the two ways exclude each other.
  if (!req.confirmUrl.empty()) {
    platform::Value::Dictionary info;
    info[kKvBConfirmUrlKey] = platform::Value(req.confirmUrl);
    center.post(kKvBConfirmNotification, nullptr, platform::Value(std::move(info)));
    return;
  }
  auto consume = std::make_shared<ConsumeInfo>();
  consume->setOrderId(req.orderId);
  consume->setUid(req.uid);
  consume->setMoneyType(req.moneyType);
  consume->setAmount(req.amount);
  consume->setNotifyText(req.notifyText);
  // Carried along unread, since confirmConsume has to return it with the answer.
  consume->setAppData(platform::Bytes(req.appData.begin(), req.appData.end()));
  platform::Value::Dictionary info;
  info[kConsumeInfoKey] = platform::Value(std::static_pointer_cast<platform::Object>(consume));
  center.post(kConsumeConfirmNotification, nullptr, platform::Value(std::move(info)));
}

// ---- activities

void EntModel::clearActivity(bool alsoFull) {
  // With no address and no version left, the next activity information is treated as the first.
  activityUrl_.reset();
  if (alsoFull) fullActUrl_.reset();
  lastMainVersion_.reset();
}

// Unwraps a second envelope inside the common one, with its own major and minor type. An unknown
// minor type is logged, a foreign major type is dropped silently.
void EntModel::handleComboAppReqActivityClientMsg(const pCommonData& common) {
  PComboAppReqActivityClientMsg msg;
  ent::unpackFromString(common.payload, msg);
  if (msg.maxType != ent::kActivityMaxType) return;
  switch (msg.minType) {
    case ent::kActivityInfoMinType: handleActivityChannelInfo(msg.payload, false); break;
    case ent::kDailyPKMinType: handleCommDailyPKInfo(msg); break;
    case ent::kDailyMissionMinType: handleCommDailyMissionInfo(msg); break;
    case ent::kGroupPKMinType: handleCommGroupPKInfo(msg); break;
    case ent::kMusicBcMinType: handleMusicActivityBcMsg(msg); break;
    default: logError(kTag, "ERROR: sMinType:%d", int(msg.minType)); break;
  }
}

void EntModel::handleActivityChannelInfo(const std::string& payload, bool isBroadcast) {
  ActivityChannelInfo info;
  ent::unpackFromString(payload, info);
  // Gives three outcomes: an empty text for an absent key, no value for text that is not UTF-8,
  // and otherwise the result of hostUrl. Since the empty text is still a value, an absent "main"
  // does not end the activity below.
  auto entry = [&](const char* key) -> std::optional<std::string> {
    const auto it = info.strInfo.find(key);
    if (it == info.strInfo.end()) return std::string();
    if (!isUtf8(it->second)) return std::nullopt;
    return hostUrl(it->second);
  };
  const auto main = entry("main");
  const auto full = entry("phoneFullSrc");
  auto& center = platform::NotificationCenter::defaultCenter();
  if (info.status != 0 && main) {
    // With an address already held, the first information to follow just records its version, and
    // only a later, different one replaces the addresses. Versions 5, 5, 6 in turn post enabled,
    // nothing, and updated. A missing version counts as 0.
    if (activityUrl_) {
      const auto v = info.strInfo.find("mainversion");
      const int64_t version = v == info.strInfo.end() ? 0 : decimal(v->second);
      if (!lastMainVersion_) lastMainVersion_ = version;
      if (version != *lastMainVersion_) {
        lastMainVersion_ = version;
        activityUrl_ = main;
        fullActUrl_ = full;
        center.post(kEntActivityUrlUpdatedNotification);
      }
    } else {
      activityUrl_ = main;
      fullActUrl_ = full;
      center.post(kEntActivityEnabledNotification);
    }
    // Set only for a direct answer; information unpacked from a music broadcast leaves the
    // statistics flag alone.
    if (!isBroadcast) StatisticModel::sharedObject().setChannelActivity(true);
  } else {
    // Reached when the status is 0 or the main address is not UTF-8. The removal is posted even if
    // no activity was known.
    clearActivity(true);
    center.post(kEntActivityRemovedNotification);
  }
}

// Appends the map's members to an existing object text, or starts a new one. Values are narrowed
// to signed 32 bits before they are written.
std::string EntModel::jsonByAppendingFromIntMap(const ent::IntMap& map, const std::optional<std::string>& origin) {
  if (map.empty()) return origin ? *origin : std::string("{}");
  OpenObject object = reopened(origin);
  for (const auto& [key, value] : map) object.add(jsonEscaped(key), std::to_string(int32_t(value)));
  return object.text + "}";
}

// Works like the integer variant but leaves out members with an empty value. If there was no text
// to extend and every value is empty, the result is no text at all, not {}; an empty map without
// an origin does give {}.
std::optional<std::string> EntModel::jsonFromByAppendingStringMap(const ent::StrMap& map,
                                                                  const std::optional<std::string>& origin) {
  if (map.empty()) return origin ? *origin : std::string("{}");
  OpenObject object = reopened(origin);
  bool any = false;
  for (const auto& [key, value] : map) {
    if (value.empty()) continue;
    any = true;
    object.add(jsonEscaped(key), "\"" + jsonEscaped(value) + "\"");
  }
  if (!origin && !any) return std::nullopt;
  return object.text + "}";
}

// Chains the three maps into one object, each step extending the text of the step before. An
// integer member a of 1, then b of "x", then an empty map give {"a":1,"b":"x"}. The text is stored
// before the notification, so observers find the new one.
void EntModel::handleCommDailyPKInfo(const PComboAppReqActivityClientMsg& msg) {
  CommDailyPKInfo info;
  ent::unpackFromString(msg.payload, info);
  std::optional<std::string> text = jsonByAppendingFromIntMap(info.intInfo, std::nullopt);
  text = jsonFromByAppendingStringMap(info.strInfo1, text);
  text = jsonFromByAppendingStringMap(info.strInfo2, text);
  activityBcJson_ = text;
  platform::NotificationCenter::defaultCenter().post(kEntActivityBroadcastNotification);
}

// With no integer map to begin from, the text can remain absent: if both maps hold only empty
// values, activityBcJson_ ends up without a value.
void EntModel::handleCommDailyMissionInfo(const PComboAppReqActivityClientMsg& msg) {
  CommDailyMissionInfo info;
  ent::unpackFromString(msg.payload, info);
  std::optional<std::string> text = jsonFromByAppendingStringMap(info.strInfo1, std::nullopt);
  text = jsonFromByAppendingStringMap(info.strInfo2, text);
  activityBcJson_ = text;
  platform::NotificationCenter::defaultCenter().post(kEntActivityBroadcastNotification);
}

void EntModel::handleCommGroupPKInfo(const PComboAppReqActivityClientMsg& msg) {
  CommGroupPKInfo info;
  ent::unpackFromString(msg.payload, info);
  std::optional<std::string> text = jsonByAppendingFromIntMap(info.intInfo, std::nullopt);
  text = jsonFromByAppendingStringMap(info.strInfo, text);
  std::string list;
  for (const auto& a : info.attendants)
    list += "{\"uid\":" + std::to_string(int32_t(a.uid)) + ",\"name\":\"" + jsonEscaped(a.name) +
            "\",\"iconUrl\":\"" + jsonEscaped(a.iconUrl) + "\",\"ticket\":" + std::to_string(int32_t(a.ticket)) +
            "},";
  if (!list.empty()) {
    // Each attendant was written with a comma behind it; the last one has to go before the list is
    // closed.
    list.pop_back();
    activityBcJson_ = text.value_or(std::string()) + "attendants:[" + list + "]";
  }
  platform::NotificationCenter::defaultCenter().post(kEntActivityBroadcastNotification);
}

// The broadcast wraps another message, and only channel activity information inside it is handled,
// by the same method as a direct answer.
void EntModel::handleMusicActivityBcMsg(const PComboAppReqActivityClientMsg& msg) {
  MusicActivityBcMsg bc;
  ent::unpackFromString(msg.payload, bc);
  if (bc.maxType == ent::kActivityMaxType && bc.minType == ent::kActivityInfoMinType)
    handleActivityChannelInfo(bc.payload, true);
}

// ---- channel, application and template

void EntModel::queryTemplateInfo() {
  platform::assertMainThread();
  ChannelModel& channel = ChannelModel::sharedObject();
  // The sub-channel is read when the delayed call runs, not when it was scheduled.
  channel.queryChannelTemplateInfo(channel.sid());
}

// Loads the gift list only if none is held, so a merged list is not overwritten. The load depends
// on appVersion_, which callers must have set beforehand; the notification is posted only while
// giftAppEnabled() holds.
void EntModel::tryPostGiftEnabledNotification() {
  platform::assertMainThread();
  if (!giftTypeArray_) giftTypeArray_ = giftConfig_.loadGiftTypeArray(appVersion_);
  if (giftAppEnabled()) platform::NotificationCenter::defaultCenter().post(kChannelGiftEnabledNotification);
}

void EntModel::onChannelQuit() {
  appType_ = 0;
  appVersion_ = 0;
  templateType_ = 0;
  giftTypeArray_.reset();
  freePropsArray_.reset();
  activityUrl_.reset();
  activityBcJson_.reset();
  lastMainVersion_.reset();
  // Lets the first announcement in the next channel schedule a template query again.
  templateQueryScheduled_ = false;
  // The delayed queries belong to the channel that was left.
  platform::RunLoop::main().cancelPerforms(this);
  saveSendGiftConfig();
}

void EntModel::onSubChannelChanged(const platform::Notification& n) {
  // Only 0 means success, and a missing result reads as -1, so a failed switch leaves the state
  // and the pending queries as they are.
  if (n.userInfo[kSubChannelChangedResultKey].asInt(-1) != 0) return;
  // The application version and the gift list are kept: if the new sub-channel also reports
  // template 3, gifts can be enabled without another version request.
  templateType_ = 0;
  appType_ = 0;
  templateQueryScheduled_ = false;
  clearActivity(true);
  activityBcJson_.reset();
  platform::RunLoop::main().cancelPerforms(this);
}

// Only kinds 2 and 7 matter here, and the last one announced is remembered. The first starts the
// 0.2 second delay; the flag then stays set until a quit or a successful switch, so a burst of
// announcements leads to a single query.
void EntModel::onChannelAppType(const platform::Notification& n) {
  const int64_t type = n.userInfo[kChannelAppTypeKey].asInt();
  if (type != 2 && type != 7) return;
  appType_ = int(type);
  if (templateQueryScheduled_) return;
  templateQueryScheduled_ = true;
  platform::RunLoop::main().performAfter(this, platform::Selector(kTemplateQuerySelector, [this] { queryTemplateInfo(); }),
                                         0.2);
}

// Template 0 counts as an entertainment channel only together with application kind 7, while
// template 3 does so by itself. The statistics learn of the template whatever its number.
void EntModel::onChannelTemplateInfo(const platform::Notification& n) {
  templateType_ = int(n.userInfo[kChannelTemplateTypeKey].asInt());
  ChannelModel& channel = ChannelModel::sharedObject();
  StatisticModel& stats = StatisticModel::sharedObject();
  if (templateType_ == 0) {
    if (appType_ == 7) {
      tryPostGiftEnabledNotification();
      stats.statJoinEntChannel();
    }
  } else if (templateType_ == 3) {
    // A version kept from before enables the gifts at once. Otherwise it is requested for the top
    // channel, and onChannelAppInfo continues when the answer arrives.
    if (appVersion_ != 0)
      tryPostGiftEnabledNotification();
    else
      channel.queryChannelAppInfoForAppType(2, channel.topSid());
    stats.statJoinEntChannel();
    freePropsArray_.reset();
    // The old activity is dropped before the query is scheduled, so the answer meets an empty
    // state and is announced as enabled.
    clearActivity(true);
    activityBcJson_.reset();
    platform::RunLoop::main().performAfter(
        this, platform::Selector(kActivityQuerySelector, [this] { queryChannelActivity(); }), 0.3);
  }
  stats.setChannelTemplateType(templateType_, int32_t(channel.topSid()), int32_t(channel.sid()));
}

// The version must be stored first, because the call after it may load the gift list for that
// version.
void EntModel::onChannelAppInfo(const platform::Notification& n) {
  appVersion_ = uint32_t(n.userInfo[kChannelAppInfoVersionKey].asInt());
  tryPostGiftEnabledNotification();
}

void EntModel::onChannelAppRemoved(const platform::Notification& n) {
  const int64_t type = n.userInfo[kAppRemovedAppTypeKey].asInt();
  if (type != 2 && type != 7) return;
  appType_ = 0;
  templateType_ = 0;
  platform::NotificationCenter::defaultCenter().post(kChannelGiftRemovedNotification);
}

// Replaces the list even if one is held, since it may have been loaded before the configuration
// arrived. Version 4 data also serves application kind 7 under template 0, where no version is
// requested; version 5 uses the normal configuration. Other combinations change nothing.
void EntModel::onGiftConfigCompleted(const platform::Notification& n) {
  const int64_t kind = n.userInfo[kGiftConfigTypeKey].asInt(-1);
  if (kind == GiftConfigTypeV4Paid && (appVersion_ == 4 || (templateType_ == 0 && appType_ == 7))) {
    giftTypeArray_ = giftConfig_.loadGiftTypeArray(4);
    tryPostGiftEnabledNotification();
    return;
  }
  if (kind == GiftConfigTypeNormal && appVersion_ == 5) {
    giftTypeArray_ = giftConfig_.loadGiftTypeArray(5);
    tryPostGiftEnabledNotification();
  }
}

void EntModel::onReceiveGiftProps(const platform::Notification& n) {
  const platform::Value& value = n.userInfo[kChannelVadaVorGiftPropsValueKey];
  if (!value.isArray() || value.asArray().empty()) return;
  std::vector<std::shared_ptr<PropsGiftInfo>> gifts;
  // An element of another type becomes a null pointer here, and didReceivePropsNotify passes over
  // it, so one foreign element does not cost the rest of the batch.
  for (const auto& v : value.asArray()) gifts.push_back(std::dynamic_pointer_cast<PropsGiftInfo>(v.asObject()));
  didReceivePropsNotify(gifts);
}
