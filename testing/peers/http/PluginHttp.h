#pragma once
// The loopback plug-in web service: the plug-in directory with a user's subscriptions, subscribing, and each
// plug-in's messages, outlines, content items and pictures, for the plug-in screens.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One plug-in of the service's directory. An interval left out is not sent.
struct PeerPlugin {
  int64_t appId = 0;
  std::string name;
  std::string logo;  // address of the logo picture
  std::string describe;
  int subscribe = 1;  // the state of a user who never changed it
  std::optional<int64_t> interval = 300;
};

// One item of a content page, and the preview item of an outline.
struct PeerPluginItem {
  int64_t itemId = 0;
  std::string preText;
  std::string image;  // address of the item's picture
  std::string postText;
  int64_t ding = 0;
};

// One outline a plug-in published; its content is the items published under its content id.
struct PeerPluginOutline {
  int64_t contentId = 0;
  std::string title;
  int isArticle = 0;
  int64_t quantity = 0;
  std::string pubDate;
  std::optional<PeerPluginItem> item;  // the preview; left out of the answer when absent
};

// The plug-in web service on a loopback HTTP peer, written from the server's side, under "/plugin":
//   GET /plugin/list?uid=U                              the directory with user U's subscription states
//   GET /plugin/manage?uid=U&appId=A&subscribe=S        sets U's state of A to S (0 or 1); {"code": 1}, or
//                                                       the refusal code set with refuseSubscriptions
//   GET /plugin/message?appId=A                         A's newest outline ("data" absent when none)
//   GET /plugin/outline?appId=A&contentId=C&count=N     A's outlines below content id C, newest first, at
//                                                       most N: {"outlines": [...]}
//   GET /plugin/content?contentId=C&itemId=I&count=N&all=0  the items of content C above item id I (-1: from
//                                                       the first), ascending, at most N
//   GET /plugin/pic/<name>                              the logo, preview and content pictures
// Every answer is JSON {"code", "message", "data"}; a request whose parameters are not decimal numbers is
// answered with code 400. Queued answers replace the next answers of an endpoint ("list", "manage",
// "message", "outline", "content"): other codes, bodies that are not JSON, slow answers (delayMs, gate).
// With numbersAsTexts every number of the data is sent as a JSON text. Routes answer from state that tests
// may change at any time.
class PluginHttp {
 public:
  explicit PluginHttp(HttpPeer& peer);
  ~PluginHttp();
  PluginHttp(const PluginHttp&) = delete;
  PluginHttp& operator=(const PluginHttp&) = delete;

  static constexpr const char* kPrefix = "/plugin";
  // The client's base address for this service.
  std::string baseUrl() const { return peer_.baseUrl() + kPrefix; }
  // The address of a picture served at /plugin/pic/<name>.
  std::string pictureUrl(const std::string& name) const { return baseUrl() + "/pic/" + name; }

  // Replaces (or adds) a plug-in of the directory; the directory keeps the order of adding.
  void setPlugin(const PeerPlugin& plugin);
  void removePlugin(int64_t appId);
  // Publishes an outline of a plug-in: the newest when its content id is the largest.
  void publish(int64_t appId, const PeerPluginOutline& outline);
  // The items of a content.
  void setContent(int64_t contentId, std::vector<PeerPluginItem> items);
  void addPicture(const std::string& name, std::string bytes);
  // A picture answered after `delayMs`, or with `status` and no picture (slow and failing downloads).
  void addPicture(const std::string& name, std::string bytes, int delayMs, int status = 200);
  // A picture whose answers wait until the peer's gate of this name opens.
  void addHeldPicture(const std::string& name, std::string bytes, std::string gate);
  // An opaque PNG of a known size: a band of the colour that darkens from left to right.
  static std::string picture(int width, int height, uint8_t red = 60, uint8_t green = 150, uint8_t blue = 230);

  // The state of user `uid` for plug-in `appId`: what was set, else the plug-in's own.
  int subscription(int64_t uid, int64_t appId) const;
  void setSubscription(int64_t uid, int64_t appId, int state);
  // Every later subscription change is answered with this code and not applied (1 applies them again).
  void refuseSubscriptions(int code);
  void setNumbersAsTexts(bool texts);
  void queueAnswers(const std::string& endpoint, std::vector<HttpResponse> answers);

  // The requests that reached the service, in order.
  std::vector<HttpRequest> requests() const;
  // Those of one endpoint.
  std::vector<HttpRequest> requests(const std::string& endpoint) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
