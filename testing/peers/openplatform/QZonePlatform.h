#pragma once
// The loopback QZone open platform that sharing to QZone meets: the authorisation page, the user's nickname
// and the share post.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The loopback QQ Connect (QZone) open platform, written from the platform's side, under a path prefix of
// an HTTP peer (default "/openplatform/qzone"):
// - GET <prefix>/oauth2.0/authorize: the login page; its approve link goes to the request's redirect_uri
//   with "#access_token=..&expires_in=..&openid=..", its refuse link with "#error=access_denied";
// - GET <prefix>/user/get_user_info: {"ret":0,"nickname":..} for the granted token; ret 100030 when no
//   nickname is set or the token is wrong;
// - POST <prefix>/share/add_share: {"ret":0} or the scripted refusal; each share's form is recorded.
// Safe from any thread.
class QZonePlatform {
 public:
  explicit QZonePlatform(HttpPeer& peer, std::string prefix = "/openplatform/qzone");

  void setNickname(std::string nickname);
  void setShareRefusal(int ret);
  // The shares' answers wait for HttpPeer::openGate(gate) ("" answers at once again); shares are still
  // recorded as they arrive.
  void holdShares(std::string gate);

  std::string authorizeUrl() const;
  std::string apiBase() const;
  std::vector<std::map<std::string, std::string>> shares() const;
  std::vector<HttpRequest> authorizeRequests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
  std::string prefix_;
};

}  // namespace kivotest
