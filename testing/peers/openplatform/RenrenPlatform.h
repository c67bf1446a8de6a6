#pragma once
// The loopback Renren open platform that sharing to Renren meets: the login dialog, the user information and
// the photo upload.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One user record of the user-information answer; an empty name is written as a record without a name.
struct RenrenUser {
  std::string uid;
  std::string name;
};

// The loopback Renren open platform, written from the platform's side, under a path prefix of an HTTP peer
// (default "/openplatform/renren"):
// - POST <prefix>/oauth/authorize: the login dialog (its form is recorded, "ua" among it) with a cookie on
//   the answer; its approve link goes to redirect_uri with "#access_token=..&expires_in=..&session_key=..
//   &session_secret=..", its refuse link with "#error=login_denied";
// - POST <prefix>/restserver.do: method "users.getInfo" answers the configured user records (a list),
//   "photos.upload" records the photo and its caption and answers {"pid":..}; a wrong token answers
//   {"error_code":2000}.
// Safe from any thread.
class RenrenPlatform {
 public:
  explicit RenrenPlatform(HttpPeer& peer, std::string prefix = "/openplatform/renren");

  void setUsers(std::vector<RenrenUser> users);
  std::string dialogUrl() const;
  std::string apiUrl() const;
  std::vector<std::map<std::string, std::string>> dialogForms() const;
  std::vector<std::map<std::string, std::string>> photos() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
  std::string prefix_;
};

}  // namespace kivotest
