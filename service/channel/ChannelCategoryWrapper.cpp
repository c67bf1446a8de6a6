/*
 * Translates between directory calls and KvProto envelopes. Each send method fills in a type and
 * the matching sub-message, then passes the envelope to send(), which wraps it in a ProxyProtocol
 * and writes it to the link. Incoming protocols enter through handleProtocol(), which picks out
 * the five directory answers, checks that they are complete and calls the matching delegate
 * method.
 */
#include "service/channel/ChannelCategoryWrapper.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

using KvProtos::KvProto;

ChannelCategoryWrapper::ChannelCategoryWrapper(ChannelCategoryWrapperDelegate* delegate)
    : delegate_(delegate) {}

ChannelCategoryWrapper::ChannelCategoryWrapper(std::shared_ptr<ProtoLink> link,
                                               ChannelCategoryWrapperDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

ChannelCategoryWrapper::~ChannelCategoryWrapper() = default;

// The result is that of the link's write; the server's verdict comes later as a separate answer.
bool ChannelCategoryWrapper::send(const KvProto& proto) {
  return link().writeProto(*ProxyProtocol::protocolWithKvProto(proto));
}

bool ChannelCategoryWrapper::sendFavoriteReq() {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::FAVORITE_REQ);
  // The request has no fields to fill, but this call still creates the sub-message. Setting the
  // type alone would leave it absent from the envelope.
  proto.mutable_favorite_req();
  return send(proto);
}

bool ChannelCategoryWrapper::sendGuildReq(uint32_t uid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::GUILD_REQ);
  auto* req = proto.mutable_guild_req();
  // A uid of 0 is left out of the message instead of being sent as a zero.
  if (uid != 0) req->set_uid(uid);
  return send(proto);
}

bool ChannelCategoryWrapper::sendSessionLeaveGuildReq(uint32_t sid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::SESSION_LEAVE_GUILD_REQ);
  proto.mutable_session_leave_guild_req()->set_sid(sid);
  return send(proto);
}

bool ChannelCategoryWrapper::sendAddRemoveFavoriteReq(int type, uint32_t sid) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(KvProto::ADD_REMOVE_FAVORITE_REQ);
  auto* req = proto.mutable_add_remove_favorite_req();
  // Any type other than kFavoriteRemove is sent as an add, so an unexpected value does not remove
  // a favourite.
  req->set_type(type == kFavoriteRemove ? KvProtos::AddRemoveFavoriteReq::TYPE_REMOVE
                                        : KvProtos::AddRemoveFavoriteReq::TYPE_ADD);
  req->set_sid(sid);
  return send(proto);
}

// Takes an answer: hands it on when the message and its result are present, else logs `missing`.
#define KIVO_DIRECTORY_TAKE(TYPE, field, call, missing)                                          \
  case KvProto::TYPE:                                                                            \
    if (!proto.has_##field()) {                                                                  \
      logError("ChannelCategoryWrapper::handleProtocol", "%s", missing);                         \
    } else if (!proto.field().has_result()) {                                                    \
      logError("ChannelCategoryWrapper::handleProtocol", "answer of type %d without its result", \
               proto.type());                                                                    \
    } else if (delegate_) {                                                                      \
      delegate_->call(proto.field());                                                            \
    }                                                                                            \
    return true;

// The return value says whether the message belongs to this wrapper, not whether it was usable:
// false leaves it unclaimed, while a directory answer gives true even when it is incomplete or no
// delegate is set.
bool ChannelCategoryWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  const KvProto& proto = protocol->kvProto();
  if (!proto.has_type()) return false;
  switch (proto.type()) {
    // The macro builds the accessor names from the field, so favorite_ack becomes
    // has_favorite_ack() and favorite_ack(). An answer without a result stops here, because the
    // model would otherwise read the field's default as a real verdict. Each expansion ends in a
    // return, so no case falls through into the next.
    KIVO_DIRECTORY_TAKE(FAVORITE_ACK, favorite_ack, onFavoriteAck, "No has_favorite_ack detected")
    KIVO_DIRECTORY_TAKE(GUILD_ACK, guild_ack, onGuildAck, "No has_guild_ack detected")
    KIVO_DIRECTORY_TAKE(GUILD_LIST_ACK, guild_list_ack, onGuildListAck, "Guild list ack is not detected.")
    KIVO_DIRECTORY_TAKE(SESSION_LEAVE_GUILD_ACK, session_leave_guild_ack, onSessionLeaveGuildAck,
                        "No has_session_leave_guild_ack detected")
    KIVO_DIRECTORY_TAKE(ADD_REMOVE_FAVORITE_ACK, add_remove_favorite_ack, onAddRemoveFavoriteAck,
                        "add_remove_favorite_ack  is not detected.")
    default:
      return false;
  }
}

#undef KIVO_DIRECTORY_TAKE
