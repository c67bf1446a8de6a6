#pragma once
// The loopback Sina Weibo open platform that binding and sharing to Sina Weibo meet: the authorisation code
// and its access token, the user record, posts with and without a picture, and follows.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One API request the platform received: its method name ("statuses/upload.json") and parameters.
struct SinaWeiboCall {
  std::string method;
  std::map<std::string, std::string> params;  // query, form or multipart fields; the picture under "pic"
};

// The loopback Sina Weibo open platform, written from the platform's side, under a path prefix of an HTTP
// peer (default "/openplatform/sina"):
// - GET <prefix>/oauth2/authorize: the login page; its approve link goes to the request's redirect_uri with
//   "?code=" and a fresh code, its refuse link with the refusal code 21330;
// - POST <prefix>/oauth2/access_token: {"access_token","expires_in","uid"} for a code it handed out (once),
//   {"error_code":21325} otherwise;
// - GET <prefix>/2/users/show.json: the user record with "screen_name" (left out when none is set);
// - POST <prefix>/2/statuses/upload.json and update.json: {"id":...}, or {"error_code":20019} for a
//   repeated text; POST <prefix>/2/friendships/create.json: the followed user.
// Every API request is recorded; setDelayMs(method, ms) slows one method's answers. Safe from any thread.
class SinaWeiboPlatform {
 public:
  explicit SinaWeiboPlatform(HttpPeer& peer, std::string prefix = "/openplatform/sina");

  void setAccount(std::string uid, std::string screenName, std::string token = "sina-token",
                  int expiresIn = 157679999);
  void setDelayMs(const std::string& method, int delayMs);

  std::string authorizeUrl() const;
  std::string tokenUrl() const;
  std::string apiBase() const;
  std::vector<SinaWeiboCall> calls() const;
  std::vector<HttpRequest> authorizeRequests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
  std::string prefix_;
};

}  // namespace kivotest
