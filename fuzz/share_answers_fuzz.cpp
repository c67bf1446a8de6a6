// What microblog sharing reads from outside: the social service's answers as the link hands them on (an
// envelope offered to the share wrapper, whose transmitted social message is parsed once more), and the
// stored account texts with their expiry members, and the addresses a login page navigates to. The first
// byte chooses: 0 an envelope, else a text.
#include <cstdint>
#include <memory>
#include <string>

#include "kivo_cs.pb.h"
#include "service/share/ShareConfig.h"
#include "service/share/ShareStorage.h"
#include "service/share/WeiboShareWrapper.h"

namespace {

class Reader : public WeiboShareCoreDelegate {
 public:
  void handleWeiboInfo(const WeiBoInfoList& accounts) override { add(accounts); }
  void handleWeiboPublicInfo(const WeiBoInfoList& accounts) override { add(accounts); }
  void handleWeiboTemplateInfo(const WeiBoShareTemplateList& templates) override {
    for (const auto& t : templates) sum_ += t->type + (t->content ? t->content->size() : 0);
  }
  void handleWeiboUnBindResult(int result, int weiboType) override { sum_ += result + weiboType; }
  void handleWeiboBindResult(int result, int weiboType) override { sum_ += result + weiboType; }

 private:
  void add(const WeiBoInfoList& accounts) {
    for (const auto& a : accounts) {
      sum_ += a->type;
      if (a->publicContent) sum_ += ShareStorage::parseText(*a->publicContent).size();
      if (a->privateContent) {
        auto members = ShareStorage::parseText(*a->privateContent);
        sum_ += ShareStorage::expirySeconds(ShareStorage::member(members, kWeiboTextExpireTime));
      }
    }
  }
  uint64_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static auto link = std::make_shared<ProtoLink>(
      "127.0.0.1", std::vector<uint16_t>{1}, std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1});
  static Reader reader;
  static WeiboShareWrapper wrapper(link, &reader);
  if (data[0] == 0) {
    auto protocol = ProxyProtocol::protocolFilledBy([&](KvProtos::KvProto* proto) {
      return proto->ParsePartialFromArray(data + 1, int(size - 1)) && proto->IsInitialized();
    });
    if (protocol) (void)wrapper.handleProtocol(protocol);
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto members = ShareStorage::parseText(text);
  (void)ShareStorage::expirySeconds(ShareStorage::member(members, kWeiboTextExpireTime));
  (void)ShareStorage::expirySeconds(text);
  // A navigation of a login page: the redirect check and its parameters.
  bool found = false;
  (void)isRedirectTo(text, "http://127.0.0.1:18080/m/");
  (void)urlParameter(text, "access_token", &found);
  (void)urlParameter(text, "code", &found);
  return 0;
}
