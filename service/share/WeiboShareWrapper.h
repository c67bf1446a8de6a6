#pragma once
// The microblog-share messages on the front-end link, as social envelopes inside transparent data: bind,
// unbind, bound-account list, templates and public information.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_soc.pb.h"
#include "service/link/BaseWrapper.h"
#include "service/share/WeiBoInfo.h"

// The codec of the microblog-share messages: bind, unbind, bound-account list, templates and public
// information travel as social envelopes inside transparent data of transmit type 1 (sent in type 279,
// received in type-280 notices). It consumes only the five answers of its own (templates recognised under
// the template request's type) and leaves every other notice to the wrappers after it. No state; answers
// are matched to requests by their social type alone. Main thread only.
class WeiboShareWrapper : public BaseWrapper {
 public:
  explicit WeiboShareWrapper(WeiboShareCoreDelegate* delegate = nullptr);
  explicit WeiboShareWrapper(std::shared_ptr<ProtoLink> link, WeiboShareCoreDelegate* delegate = nullptr);

  WeiboShareCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(WeiboShareCoreDelegate* delegate) { delegate_ = delegate; }

  // Each answers whether the link took the envelope. Account types outside the service's enumeration
  // (0 to 4) are refused without sending.
  bool bindWeibo(int type, const std::string& name, const std::string& account);
  bool unbindWeibo(int type);
  bool queryWeiboAccount();
  bool queryWeiboTemplate();
  bool queryWeiboPublicInfo(const std::optional<std::vector<int64_t>>& uids,
                            const std::optional<std::vector<int>>& types);
  bool sendSocRequest(const KvSocProtos::KvSoc& request);

  bool handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) override;
  // Dispatches one social envelope; true when it was one of the five answers.
  bool handleSocProtocol(const KvSocProtos::KvSoc& envelope);

 private:
  WeiboShareCoreDelegate* delegate_ = nullptr;
};
