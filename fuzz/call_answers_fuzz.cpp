// The session-call and phone-book answers as the link hands them on: an envelope read as the link reads
// it (a partial parse, then the required-field check) offered to the call wrapper and the phone-book
// wrapper, which turn proxy lists, events, matches and texts into values.
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/im/call/CallWrapper.h"
#include "service/im/phonebook/PhoneBookWrapper.h"

namespace {

class Reader : public CallWrapperDelegate, public PhoneBookCoreDelegate {
 public:
  void onCallRequestSuccess(uint32_t, uint32_t) override {}
  void onCallRequestFailed() override {}
  void onCallResponse(int32_t response, uint32_t) override {
    if (response != 1 && response != 2) __builtin_trap();
  }
  void onCallCanceled() override {}
  void onIncomingCallRequest(uint32_t, uint32_t, int32_t version) override {
    if (version < 1 || version > 3) __builtin_trap();
  }
  void onJoinLineSuccessWithPeerUid(uint32_t, const std::vector<MediaProxyInfo>& list, uint32_t,
                                    uint32_t) override {
    for (const auto& p : list) (void)p.description();
  }
  void onJoinLineFailed() override {}
  void onCallEvent(int32_t event, uint32_t) override {
    if (event < 0 || event > 5 || event == 4) __builtin_trap();
  }
  void onMediaInfoChanged(int32_t type, const std::vector<MediaProxyInfo>& list, uint32_t) override {
    if (type < -1 || type > 1) __builtin_trap();
    for (const auto& p : list) (void)p.description();
  }
  void onPeerCapability(uint32_t, bool, bool) override {}

  void onQueryBindMobileAck(int32_t, const std::string& user, const std::string&,
                            const std::string& mobile) override {
    if (user.find('\0') != std::string::npos || mobile.find('\0') != std::string::npos) __builtin_trap();
  }
  void onStartVerifyPhoneAck(int32_t, int32_t isNew, const std::string&) override {
    if (isNew != 0 && isNew != 1) __builtin_trap();
  }
  void onVerifySMSCodeAck(int32_t, const std::string&) override {}
  void onUpdateContactAck(int32_t, int32_t) override {}
  void onSearchContactAck(int32_t, const PhoneBookRelationshipList& list, int32_t) override {
    for (const auto& r : list)
      if (r->tag().find('\0') != std::string::npos) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static CallWrapper call(link, &reader);
  static PhoneBookWrapper phoneBook(link, &reader);
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (!protocol) return 0;
  if (!call.handleProtocol(protocol)) (void)phoneBook.handleProtocol(protocol);
  return 0;
}
