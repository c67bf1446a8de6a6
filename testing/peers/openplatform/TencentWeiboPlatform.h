#pragma once
// The loopback Tencent Weibo open platform that sharing to Tencent Weibo meets: the authorisation page, the
// user information and posts of pictures.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One post the platform received.
struct TencentWeiboPost {
  std::string path;  // "/t/add_pic" or "/t/add_pic_url"
  std::string accessToken;
  std::map<std::string, std::string> fields;  // form fields, the picture's bytes under "pic"
};

// The loopback Tencent Weibo open platform, written from the platform's side, under a path prefix of an
// HTTP peer (default "/openplatform/tqq"):
// - GET <prefix>/cgi-bin/oauth2/authorize: the login page; its approve link goes to the request's
//   redirect_uri with "#access_token=..&expires_in=..&openid=..&openkey=.." (the configured grant), its
//   refuse link to redirect_uri with "?code=" and the refusal code;
// - GET <prefix>/api/user/info: {"ret":0,"data":{"nick":..,"name":..}} for the granted token, ret 3 for
//   any other token or when no nickname is configured;
// - POST <prefix>/api/t/add_pic (multipart, picture in "pic") and <prefix>/api/t/add_pic_url: {"ret":0},
//   or the scripted refusal (e.g. ret 4, errcode 67 for duplicate content); each is recorded.
// setDelayMs makes every API answer slow, holdLoginPage holds the login page. Safe from the test's thread.
class TencentWeiboPlatform {
 public:
  struct Grant {
    std::string accessToken = "tqq-token";
    std::string openid = "tqq-openid";
    std::string openkey = "tqq-openkey";
    std::string expiresIn = "604800";  // empty: no lifetime member at all
  };

  explicit TencentWeiboPlatform(HttpPeer& peer, std::string prefix = "/openplatform/tqq");

  void setGrant(Grant grant);
  void setAccount(std::string nick, std::string name);  // an empty nick: the user-information call fails
  void setPostRefusal(int ret, int errcode);            // ret 0: posts succeed
  void setDelayMs(int delayMs);
  // The login page's answers wait for HttpPeer::openGate(gate) ("" answers at once again).
  void holdLoginPage(std::string gate);

  std::string authorizeUrl() const;
  std::string apiBase() const;
  // The page's links for a login page address the client asked for.
  static std::string approveLinkOf(const std::string& pageHtml);
  static std::string refuseLinkOf(const std::string& pageHtml);

  std::vector<TencentWeiboPost> posts() const;
  std::vector<HttpRequest> authorizeRequests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
  std::string prefix_;
};

}  // namespace kivotest
