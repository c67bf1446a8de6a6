// The channel's envelopes about flowers, VIP and nobles, session cards and singer photos.
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelWrapper.h"
#include "service/link/SocialTransport.h"

using KvProtos::KvProto;

// Must be called on the main thread, like the other senders here. Neither number is checked, so a
// uid or count of 0 goes out as given; the return value is whatever send reports.
bool ChannelWrapper::sendFlowerGiftReq(uint32_t toUid, uint32_t count) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::FLOWER_GIFT_REQ);
  auto* req = proto.mutable_flower_gift_req();
  req->set_to_uid(toUid);
  req->set_count(count);
  return send(proto);
}

// Asks for several users' cards in one envelope. The uids go in as given, in order and with
// duplicates; an empty list still sends a request, with no uids in it.
bool ChannelWrapper::sendSessionCardReq(const std::vector<uint32_t>& uids) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_CARD_REQ);
  auto* req = proto.mutable_session_card_req();
  for (uint32_t uid : uids) req->add_uids(uid);
  return send(proto);
}

// Builds a KvSoc message instead of a KvProto, so it leaves through sendSocialEnvelope and not
// send. Its answer comes back packed inside a TRANSMIT_DATA_NOTIFY envelope, which
// handleGiftsProtocol unpacks.
bool ChannelWrapper::sendSingerPhotoReq(const std::vector<uint32_t>& uids) {
  platform::assertMainThread();
  KvSocProtos::KvSoc envelope;
  envelope.set_type(KvSocProtos::KvSoc::SOC_SINGER_PHOTO_REQ);
  auto* req = envelope.mutable_singer_photo_req();
  for (uint32_t uid : uids) req->add_uids(uid);
  return sendSocialEnvelope(link(), envelope);
}

// Expands to one complete case of the switch and relies on the names proto, type and
// giftsDelegate_ being in scope where it is used. It returns true on every path, even with no
// delegate set, so a type listed with it never reaches the video handler.
#define KIVO_GIFTS_TAKE(TYPE, field, call)                                                                \
  case KvProto::TYPE:                                                                                     \
    if (!proto.has_##field()) {                                                                           \
      logError("ChannelWrapper::handleGiftsProtocol", "envelope of type %d without its message, dropped", \
               type);                                                                                     \
    } else if (giftsDelegate_) {                                                                          \
      giftsDelegate_->call(proto.field());                                                                \
    }                                                                                                     \
    return true;

// Second link of the dispatch chain: handleRoomProtocol passes on the types it does not know, and
// this passes its own unknowns to handleVideoProtocol. True means the envelope is consumed; false
// means it is left for others.
bool ChannelWrapper::handleGiftsProtocol(const KvProto& proto) {
  const int type = proto.type();
  switch (type) {
    KIVO_GIFTS_TAKE(FLOWER_CONFIG_NOTIFY, flower_config_notify, onFlowerConfigNotify)
    KIVO_GIFTS_TAKE(FLOWER_GIFT_NOTIFY, flower_gift_notify, onFlowerGiftNotify)
    KIVO_GIFTS_TAKE(FLOWER_SYNC_MY_DATA, flower_sync_my_data, onFlowerSyncMyData)
    KIVO_GIFTS_TAKE(FLOWER_CHANNEL_CONFIG_NOTIFY, flower_channel_config_notify, onFlowerChannelConfigNotify)
    KIVO_GIFTS_TAKE(SESSION_VIP_LIST, session_vip_list, onSessionVipList)
    KIVO_GIFTS_TAKE(SESSION_NOBLE_NOTIFY, session_noble_notify, onSessionNobleNotify)
    KIVO_GIFTS_TAKE(SESSION_CARD_ACK, session_card_ack, onSessionCardAck)
    KIVO_GIFTS_TAKE(SINGER_CARD_PUSH, singer_card_push, onSingerCardPush)
    case KvProto::APP_ADDED_NOTIFY:
      // Looked at here for the nobles; the channel's applications take it next.
      if (proto.has_app_added_notify() && giftsDelegate_)
        giftsDelegate_->onAppAddedNotify(proto.app_added_notify());
      // KIVO_GIFTS_TAKE would not do for this type, since its return would keep the envelope from
      // the video delegate. An envelope without its message passes silently here and is logged by
      // the video handler.
      return handleVideoProtocol(proto);
    case KvProto::APP_REMOVED_NOTIFY:
      if (proto.has_app_removed_notify() && giftsDelegate_)
        giftsDelegate_->onAppRemovedNotify(proto.app_removed_notify());
      return handleVideoProtocol(proto);
    case KvProto::TRANSMIT_DATA_NOTIFY: {
      // Only a social answer of singer photos is the channel's; every other transmitted message belongs to
      // another wrapper, and one whose social message does not parse is left alone.
      if (!proto.has_transmit_data_notify()) return false;
      const auto& notice = proto.transmit_data_notify();
      // The type is tested before the bytes are parsed, because protobuf tolerates unknown fields
      // and bytes of another message could parse as a KvSoc by chance.
      if (notice.type() != KvProtos::TRANSMIT_TYPE_SOCIAL || !notice.has_data()) return false;
      KvSocProtos::KvSoc envelope;
      if (!envelope.ParseFromString(notice.data())) return false;
      if (envelope.type() != KvSocProtos::KvSoc::SOC_SINGER_PHOTO_ACK || !envelope.has_singer_photo_ack())
        return false;
      // From here the answer is the channel's, so it is consumed even when no delegate is set to
      // hear it.
      if (giftsDelegate_) giftsDelegate_->onSingerPhotoAck(envelope.singer_photo_ack());
      return true;
    }
    default:
      return handleVideoProtocol(proto);
  }
}

#undef KIVO_GIFTS_TAKE
