#pragma once
// The share model: bind, unbind and query requests to the social service, the stored account texts kept in
// step with the bound list after every sign-in, the answers as notifications, and the share picture.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/share/WeiboShareCore.h"

class HTTPCore;

inline constexpr const char* kWeiboShareGetInfoNotification = "WeiboShareGetInfoNotification";
inline constexpr const char* kWeiboShareGetPublicInfoNotification = "WeiboShareGetPublicInfoNotification";
inline constexpr const char* kWeiboShareGetTemplateNotification = "WeiboShareGetTemplateNotification";
inline constexpr const char* kWeiboShareBindWeiboNotification = "WeiboShareBindWeiboNotification";
inline constexpr const char* kWeiboShareUnBindWeiboNotification = "WeiboShareUnBindWeiboNotification";
inline constexpr const char* kWeiboShareThumbDownloadedNotification = "WeiboShareThumbDownloadedNotification";
inline constexpr const char* kWeiboInfoKey = "WeiboInfo";
inline constexpr const char* kWeiboTemplateInfoKey = "WeiboTemplateInfo";
inline constexpr const char* kWeiboQueryResultKey = "WeiboQueryResult";
inline constexpr const char* kWeiboTypeKey = "WeiboType";
inline constexpr const char* kWeiboDownloadTaskName = "WeiboDownloadTaskName";

// The model of microblog sharing: the bind, unbind and query requests to the social service, the phone's
// stored account texts kept in step with the list the service returns after every sign-in, every answer
// posted as a notification, and the share picture's download. The lists travel as platform::Value arrays
// of WeiBoInfo / WeiBoShareTemplate objects. Main thread only.
//
// Life, as the application's root drives it: make one after the start-up login and after an account login
// whose uid changed (none after a guest login), and keep it until the next. A model made while a user is
// signed in (the root makes it while the sign-in notice is being delivered, which it then never hears)
// runs that sign-in's steps itself: texts stored for another uid are cleared, then the list is asked for.
class WeiboShareModel : private WeiboShareCoreDelegate {
 public:
  // Over a core whose wrapper is registered with the shared link, and the shared HTTP service.
  WeiboShareModel();
  WeiboShareModel(std::unique_ptr<WeiboShareCore> core, HTTPCore* httpCore);
  ~WeiboShareModel() override;
  WeiboShareModel(const WeiboShareModel&) = delete;
  WeiboShareModel& operator=(const WeiboShareModel&) = delete;

  bool bindWeibo(int type, const std::string& name, const std::string& account);
  bool unbindWeibo(int type);
  bool queryWeiboAccount();
  bool queryWeiboTemplate();
  bool queryWeiboPublicInfo(const std::optional<std::vector<int64_t>>& uids,
                            const std::optional<std::vector<int>>& types);
  void downloadLiveImage(const std::string& url);
  void readWeiboInfo();
  void clearAllShareInfo();

  WeiboShareCore& core() { return *weiboCore_; }
  std::optional<uint32_t> lastLoginUid() const { return lastLoginUid_; }
  // The user task key of this model's downloads.
  const std::string& userTaskKey() const { return userTaskKey_; }

 private:
  void handleWeiboInfo(const WeiBoInfoList& accounts) override;
  void handleWeiboPublicInfo(const WeiBoInfoList& accounts) override;
  void handleWeiboTemplateInfo(const WeiBoShareTemplateList& templates) override;
  void handleWeiboUnBindResult(int result, int weiboType) override;
  void handleWeiboBindResult(int result, int weiboType) override;
  void onLoginSucceeded();

  std::unique_ptr<WeiboShareCore> weiboCore_;
  HTTPCore* httpCore_ = nullptr;
  std::optional<uint32_t> lastLoginUid_;
  std::string userTaskKey_;
};
