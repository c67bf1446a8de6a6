// The IM answers and notices as the link hands them on: an envelope read as the link reads it (a partial
// parse, then the required-field check) offered to the IM wrapper and the community notice wrapper, which
// turn it into records (messages with attachments, buddy groups, clients, policies, notices).
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/im/core/CommunityMessageWrapper.h"
#include "service/im/core/ImWrapper.h"

namespace {

// Touches every record it is given, so the conversions' results are read whole.
class Reader : public ImWrapperDelegate, public CommunityMessageCoreDelegate {
 public:
  // Handlers with empty bodies still have a use: their arguments have been built by the time they
  // are called.
  void onImLoggedin(std::optional<uint32_t>) override {}
  // The record is dereferenced unchecked, so a null one would fault here.
  void onMyInfoChanged(const std::shared_ptr<UserInfo>& info) override { (void)info->birthday(); }
  void onMyBuddyConfirmationPolicyChanged(const std::shared_ptr<ImBuddyConfirmationPolicy>&) override {}
  void onImBuddyGroups(const ImUserGroupList& groups) override {
    for (const auto& g : groups) (void)g->userList().size();
  }
  void onImUserInfoQueried(const std::shared_ptr<ImUserInfo>&, int32_t) override {}
  void onImBuddyConfirmationPolicyQueried(const std::shared_ptr<ImBuddyConfirmationPolicy>&, bool,
                                          const std::shared_ptr<ImUserInfo>&, int32_t) override {}
  void onAddImBuddyResult(int32_t, const std::optional<std::string>&,
                          const std::shared_ptr<ImUserInfo>&) override {}
  void onImBuddyAdded(const std::shared_ptr<ImUserInfo>&, std::optional<uint32_t>) override {}
  void onImBuddyRequest(const std::shared_ptr<ImUserInfo>&, const std::optional<std::string>&,
                        const std::optional<std::string>&, bool) override {}
  void onImBuddyRemoved(const std::shared_ptr<ImUserInfo>&, int32_t) override {}
  void onUserMovedToBlackList(const std::shared_ptr<ImUserInfo>&, int32_t) override {}
  // The message-list handlers from here to onImMessageSyncChat all go through read(), so the
  // attachment range check holds for each kind of delivery.
  void onImMessagesArrived(const ImMessageList& list) override { read(list); }
  void onImOfflineMessagesArrived(const ImMessageList& list, uint32_t) override { read(list); }
  void onImMessagesReachedServer(const ImMessageList& list) override { read(list); }
  void onImMessagesSavedOnServer(const ImMessageList& list) override { read(list); }
  void onImMessagesReachedPeer(const ImMessageList& list) override { read(list); }
  void onImMessagesReadByPeer(const ImMessageList& list) override { read(list); }
  void onImMessageSyncChat(uint32_t, const ImMessageList& list) override { read(list); }
  void onImMessageSyncRead(uint32_t, uint32_t) override {}
  void onAlbumRemoved(int32_t) override {}
  void onUpdateMyInfoResult(int32_t) override {}
  void onUpdateMyPortraitResult(int32_t) override {}
  void onUpdateMyBuddyConfirmationPolicyResult(int32_t) override {}
  void onOtherClientsOnlineStatus(const ImClientInfoList&) override {}
  void onKickOtherClientResult(int32_t) override {}
  void onSetImStateAck(bool) override {}
  void onImStatusNoticeAnswered() override {}
  void onImMyTermList(const ImClientInfoList&) override {}
  void onSetImGenericStoreAck(int32_t, uint32_t) override {}
  void onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& m) override { (void)m->content(); }

 private:
  static void read(const ImMessageList& list) {
    for (const auto& m : list) {
      // A message without text counts as empty, so its attachments may only have the range 0, 0;
      // anything else traps.
      const auto text = m->msgText().value_or("");
      for (const auto& a : m->attachmentList()) {
        // Bytes bound units because no UTF-8 character has fewer bytes than UTF-16 units: "é" is 2
        // bytes and 1 unit, an emoji outside the basic plane 4 bytes and 2 units. Widening before
        // the addition keeps a 32-bit sum from wrapping: 4294967295 + 2 would become 1 and pass
        // for a one-byte text.
        const TextRange r = a->rangeInMessage();
        // Ranges count UTF-16 units of the text: never past its bytes.
        if (uint64_t(r.location) + r.length > text.size()) __builtin_trap();
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and shared by both wrappers, which live as long as the process. What an input does
  // can therefore depend on the inputs before it.
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  // Declared before the wrappers that are given its address: statics are destroyed in reverse
  // order, so the reader outlives both.
  static Reader reader;
  static ImWrapper im(link, &reader);
  static CommunityMessageWrapper community(link, &reader);
  // The partial parse accepts an envelope that lacks required fields, and IsInitialized then turns
  // it down. The && keeps that check from running on bytes that failed to parse.
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (!protocol) return 0;
  // The order matters: the community wrapper is offered only what the IM wrapper did not report as
  // handled. If the IM wrapper returned true for a community notice, the second reader would never
  // be tried. The last result is dropped, since an envelope that neither takes is a valid outcome.
  if (!im.handleProtocol(protocol)) (void)community.handleProtocol(protocol);
  return 0;
}
