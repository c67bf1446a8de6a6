#pragma once
// The share core between the share model and the microblog-share wrapper: bind, unbind, account and
// template requests down, the social service's answers up unchanged.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/share/WeiboShareWrapper.h"

// The thin facade over the microblog-share wrapper that the share model owns: requests go down to the
// wrapper unchanged, answers come up to the delegate. Main thread only.
class WeiboShareCore : private WeiboShareCoreDelegate {
 public:
  // A wrapper registered with the shared link.
  WeiboShareCore();
  explicit WeiboShareCore(std::unique_ptr<WeiboShareWrapper> wrapper);
  ~WeiboShareCore() override;
  WeiboShareCore(const WeiboShareCore&) = delete;
  WeiboShareCore& operator=(const WeiboShareCore&) = delete;

  WeiboShareCoreDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(WeiboShareCoreDelegate* delegate) { delegate_.store(delegate); }
  WeiboShareWrapper& wrapper() { return *wrapper_; }

  bool bindWeibo(int type, const std::string& name, const std::string& account) {
    return wrapper_->bindWeibo(type, name, account);
  }
  bool unbindWeibo(int type) { return wrapper_->unbindWeibo(type); }
  bool queryWeiboAccount() { return wrapper_->queryWeiboAccount(); }
  bool queryWeiboTemplate() { return wrapper_->queryWeiboTemplate(); }
  bool queryWeiboPublicInfo(const std::optional<std::vector<int64_t>>& uids,
                            const std::optional<std::vector<int>>& types) {
    return wrapper_->queryWeiboPublicInfo(uids, types);
  }

 private:
  void handleWeiboInfo(const WeiBoInfoList& accounts) override;
  void handleWeiboPublicInfo(const WeiBoInfoList& accounts) override;
  void handleWeiboTemplateInfo(const WeiBoShareTemplateList& templates) override;
  void handleWeiboUnBindResult(int result, int weiboType) override;
  void handleWeiboBindResult(int result, int weiboType) override;

  std::unique_ptr<WeiboShareWrapper> wrapper_;
  std::atomic<WeiboShareCoreDelegate*> delegate_{nullptr};
};
