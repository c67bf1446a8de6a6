// The group answers and notices as the link hands them on: an envelope read as the link reads it (a
// partial parse, then the required-field check) offered to the group wrapper, which turns it into group
// records (messages with their picture attachments, group infos, properties, nick names, modes) and
// answers some of them itself on a link that is down.
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/im/core/QunWrapper.h"

namespace {

// Touches every record it is given, so the conversions' results are read whole.
class Reader : public QunWrapperDelegate {
 public:
  void onQunInfo(const QunInfoList& l) override {
    for (const auto& q : l) (void)q->name();
  }
  void onQunIdsNotify(const QunInfoList& l) override {
    for (const auto& q : l) (void)q->qunId();
  }
  void onQunMessagesReceived(const QunMessageList& l) override {
    for (const auto& m : l) {
      const auto text = m->text().value_or("");
      for (const auto& a : m->attachmentList()) {
        const TextRange r = a->rangeInMessage();
        // Ranges count UTF-16 units of the text: never past its bytes.
        if (uint64_t(r.location) + r.length > text.size()) __builtin_trap();
      }
    }
  }
  void onQunPropertyInfos(const QunPropertyInfoList& l) override {
    for (const auto& p : l) (void)p->qunIconUrl();
  }
  void onQunMyNicks(const QunMyNickInfoList& l) override {
    for (const auto& n : l) (void)n->myQunNick();
  }
  void onQunAutoReceiveModeInfos(const QunAutoReceiveModeInfoList& l) override {
    for (const auto& i : l) (void)i->autoReceive();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static QunWrapper wrapper(link, &reader);
  auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
    return proto->ParsePartialFromArray(data, int(size)) && proto->IsInitialized();
  });
  if (!protocol) return 0;
  (void)wrapper.handleProtocol(protocol);
  return 0;
}
