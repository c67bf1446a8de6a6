// The VoIP signalling as the link hands it on: an envelope of type 282 whose carrier holds a kind (the
// input's first byte) and one nested message (the rest), offered to the VoIP wrapper, which parses the
// nested message whole and turns headers, capabilities, proxy lists and frame settings into values.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "service/im/call/VoIPWrapper.h"

namespace {

// Reads every value it is given whole.
class Reader : public VoIPWrapperDelegate {
 public:
  void onVoIPInitReqAck(const std::string& uuid, int32_t version) override {
    if (version != 2 && version != 3) __builtin_trap();
    (void)uuid.size();
  }
  void onVoIPInitResult(const std::string&, const VoIPCapability& cap, uint32_t, uint32_t,
                        const std::vector<MediaProxyInfo>& list, const MediaFrameInfo&) override {
    read(cap, list);
  }
  void onVoIPInviteRequest(const std::string&, uint32_t, const VoIPCapability& cap, uint32_t, uint32_t,
                           const std::vector<MediaProxyInfo>& list, const MediaFrameInfo&) override {
    read(cap, list);
  }
  void onVoIPInviteRequestAck(const std::string&, int32_t state) override { reply(state); }
  void onVoIPInviteAnswer(const std::string&, int32_t response) override { reply(response); }
  void onVoIPCheck(const VoIPHeader& header) override { (void)header.uuid->size(); }
  void onVoIPInviteAnswerAck(const std::string&) override {}
  void onVoIPBye(const std::string&) override {}
  void onVoIPByeAck(const std::string&) override {}

 private:
  static void reply(int32_t value) {
    if (value != 1 && value != 2) __builtin_trap();
  }
  static void read(const VoIPCapability& cap, const std::vector<MediaProxyInfo>& list) {
    (void)cap.videoCodecList.value_or("").size();
    for (const auto& proxy : list) (void)proxy.description();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static VoIPWrapper voip(link, &reader);
  kivofuzz::InputSplitter input(data, size);
  const int32_t kind = input.byte() % 14;
  const auto rest = input.rest();
  KvProtos::KvProto proto;
  proto.set_type(static_cast<KvProtos::KvProto::Type>(VoIPWrapper::kEnvelopeType));
  proto.mutable_voip_proto()->set_uri(kind);
  proto.mutable_voip_proto()->set_payload(std::string(rest.begin(), rest.end()));
  (void)voip.handleProtocol(ProxyProtocol::protocolWithKvProto(proto));
  return 0;
}
