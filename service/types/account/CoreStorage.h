#pragma once
// The process's shared sign-in state: logged-in and hidden-login flags, the feature switches stated at launch
// and the current sign-in's results, read by the account core, the link and the feature services.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AuthStorage.h"

// The service client's shared sign-in state: the logged-in flag, the hidden-login flag, the four feature
// switches the application states at launch, and the results of the current sign-in. One per process.
class CoreStorage : public platform::Object {
 public:
  static CoreStorage& sharedObject();
  static std::shared_ptr<CoreStorage> shared();
  static void resetSharedObject();

  std::string className() const override { return "CoreStorage"; }

  // The results of the current sign-in; an empty one is made when there is none.
  std::shared_ptr<AuthStorage> authStorage();
  void setAuthStorage(std::shared_ptr<AuthStorage> storage);

  bool loggedIn() const { return loggedIn_.load(); }
  void setLoggedIn(bool v) { loggedIn_.store(v); }
  bool loginHide() const { return loginHide_.load(); }
  void setLoginHide(bool v) { loginHide_.store(v); }
  bool supportQun() const { return supportQun_.load(); }
  void setSupportQun(bool v) { supportQun_.store(v); }
  bool supportIm() const { return supportIm_.load(); }
  void setSupportIm(bool v) { supportIm_.store(v); }
  bool supportVideo() const { return supportVideo_.load(); }
  void setSupportVideo(bool v) { supportVideo_.store(v); }
  bool supportSocialNotice() const { return supportSocialNotice_.load(); }
  void setSupportSocialNotice(bool v) { supportSocialNotice_.store(v); }

 private:
  platform::Mutex mutex_;
  std::shared_ptr<AuthStorage> authStorage_ GUARDED_BY(mutex_);
  std::atomic<bool> loggedIn_{false};
  std::atomic<bool> loginHide_{false};
  std::atomic<bool> supportQun_{false};
  std::atomic<bool> supportIm_{false};
  std::atomic<bool> supportVideo_{false};
  std::atomic<bool> supportSocialNotice_{false};
};
