// The channel's applications and template, props gifts and the props configuration.
#include <cstdio>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelModel.h"

namespace {

// Carries the channel's application, template and props traffic between the front end and the
// screens. The two query methods only send a request; the answer comes back later through its own
// handler, which checks it and posts it as a notification holding a dictionary. Announcements of
// added or removed applications, gifts and props settings take the same way out without having
// been asked for here. Gifts also go into the channel's text list, where the text switch decides
// which of them appear. Everything runs on the main thread, as each handler and query asserts.
platform::Value number(int64_t v) { return platform::Value(static_cast<long long>(v)); }

// The applications the client subscribes to as soon as the channel announces them.
bool subscribesTo(int32_t appType) {
  return appType == KvProtos::APP_TYPE_SUBSCRIBED || appType == KvProtos::APP_TYPE_ENTERTAINMENT;
}

}  // namespace

bool ChannelModel::queryChannelTemplateInfo(uint32_t subsid) {
  // The returned bool is that of the send call alone; the template itself arrives in
  // onSessionTemplateAck.
  platform::assertMainThread();
  return core_->wrapper().sendSessionTemplateReq(subsid);
}

bool ChannelModel::queryChannelAppInfoForAppType(int32_t appType, uint32_t sid) {
  platform::assertMainThread();
  return core_->wrapper().sendAppInfoReq(appType, sid);
}

void ChannelModel::onSessionTemplateAck(const KvProtos::SessionTemplateAck& m) {
  platform::assertMainThread();
  // An absent field would read as its default, so without this check a missing type would be
  // posted as a real template type 0.
  if (!m.has_subsid() || !m.has_template_type()) {
    logInfo("ChannelModel::onSessionTemplateAck", "template answer without its channel or type, ignored");
    return;
  }
  platform::Value::Dictionary info;
  info[kChannelSidKey] = number(m.subsid());
  info[kChannelTemplateTypeKey] = number(m.template_type());
  post(kChannelTemplateNotification, platform::Value(std::move(info)));
}

void ChannelModel::onAppInfoAck(const KvProtos::AppInfoAck& m) {
  platform::assertMainThread();
  // A failed or incomplete answer posts nothing, so whoever asked must not wait for the
  // notification without an end of its own.
  if (m.result() != KvProtos::AppInfoAck::RESULT_SUCCESS || !m.has_app_type() || !m.has_app_version()) {
    logInfo("ChannelModel::onAppInfoAck", "application answer %d without a version, ignored",
            int(m.result()));
    return;
  }
  platform::Value::Dictionary info;
  info[kChannelAppTypeKey] = number(m.app_type());
  info[kChannelAppInfoVersionKey] = number(m.app_version());
  post(kChannelAppInfoNotification, platform::Value(std::move(info)));
}

// An application type the schema does not know reads as 0.
void ChannelModel::onChannelAppAdded(const KvProtos::AppAddedNotify& m) {
  platform::assertMainThread();
  const int32_t appType = m.app_type();
  // The subscription is requested before the type is announced; other types are announced just the
  // same, without a subscription.
  if (subscribesTo(appType)) core_->wrapper().sendAppSubscribeReq(appType);
  platform::Value::Dictionary info;
  info[kChannelAppTypeKey] = number(appType);
  postWithoutSender(kChannelAppTypeNotification, platform::Value(std::move(info)));
}

void ChannelModel::onChannelAppRemoved(const KvProtos::AppRemovedNotify& m) {
  platform::assertMainThread();
  platform::Value::Dictionary info;
  info[kAppRemovedAppTypeKey] = number(m.app_type());
  post(kAppRemovedNotification, platform::Value(std::move(info)));
}

// ---------------------------------------------------------------------------------------------------------
// Props.

// A gift line's content: the seconds since the reference date, made unique among the lines.
std::string ChannelModel::nextGiftStamp() {
  double stamp = platform::Clock::current().sinceReferenceDate();
  // Several gifts of one message can read the same clock value, and the clock can step back. "%f"
  // prints six decimals, so 0.000001 is the smallest step that shows: after 100.000000, another
  // reading of 100.0 gives "100.000001".
  if (stamp <= lastGiftStamp_) stamp = lastGiftStamp_ + 0.000001;
  lastGiftStamp_ = stamp;
  char text[64];
  std::snprintf(text, sizeof text, "%f", stamp);
  return text;
}

void ChannelModel::onPropsGiftNotify(const KvProtos::PropsGiftNotify& m) {
  platform::assertMainThread();
  const int32_t type = m.type();
  // The type belongs to the whole message, so all its gifts share one isFree value.
  const bool isFree = type == KvProtos::PropsGiftNotify::TYPE_FREE;
  const uint32_t me = myUid();
  platform::Value::Array items;
  for (const auto& gift : m.gifts()) {
    auto item = std::make_shared<PropsGiftInfo>();
    item->giftType = gift.gift_type();
    item->count = gift.count();
    item->fromUid = gift.from_uid();
    item->toUid = gift.to_uid();
    item->fromNickName = gift.from_nick();
    item->toNickName = gift.to_nick();
    item->isFree = isFree;
    // Added before the text check below, so the notifications list every gift, even those that get
    // no line. The line holds this same object, not a copy.
    items.push_back(platform::Value(std::static_pointer_cast<platform::Object>(item)));
    // With text off only the user's own gifts are shown.
    if (!textEnabled_ && (me == 0 || item->fromUid != me)) continue;
    auto line = std::make_shared<ChannelText>();
    line->category = ChannelText::kCategoryGift;
    line->name = item->fromNickName;
    line->content = nextGiftStamp();
    line->giftInfo = item;
    addChannelText(line, false);
  }
  platform::Value::Dictionary value;
  // The array is copied here because the live notification below still needs it; that last use may
  // move it.
  value[kChannelVadaVorGiftPropsValueKey] = platform::Value(items);
  post(kChannelVadaVorGiftPropsNotification, platform::Value(std::move(value)));
  if (!core_->isLiveVideo()) return;
  platform::Value::Dictionary live;
  live[kPropsGiftTypeKey] = number(type);
  live[kPropsGiftItemsKey] = platform::Value(std::move(items));
  post(kPropsGiftNotifyNotification, platform::Value(std::move(live)));
}

void ChannelModel::onPropsConfigNotify(const KvProtos::PropsConfigNotify& m) {
  platform::assertMainThread();
  auto config = std::make_shared<PropsConfigInfo>();
  // A field that is absent leaves the config's own default in place instead of overwriting it with
  // an empty string.
  if (m.has_v4_url()) config->v4Url = m.v4_url();
  if (m.has_normal_url()) config->normalUrl = m.normal_url();
  if (m.has_special_url()) config->specialUrl = m.special_url();
  if (m.has_free_url()) config->freeUrl = m.free_url();
  platform::Value::Dictionary info;
  info[kPropsConfigInfoKey] = platform::Value(std::static_pointer_cast<platform::Object>(config));
  post(kPropsConfigNotifyNotification, platform::Value(std::move(info)));
}
