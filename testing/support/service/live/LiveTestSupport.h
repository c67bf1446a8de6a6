#pragma once
// Test support of the live web client: the loopback live-show service with the configuration pointed at it,
// the shared HTTP core, a client over it and a delegate that records every call. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveCore.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/live/LivePeer.h"

namespace livetest {

using platform::Value;
using Params = std::vector<std::pair<std::string, std::string>>;

// One delegate call: its operation, the ids it got and the records.
struct Call {
  std::string op;
  std::vector<Value> ids;
  LiveCoreDelegate::Lives lives;
  LiveCoreDelegate::Programs programs;
  LiveCoreDelegate::Categories categories;
  LiveCoreDelegate::Timeline timeline;
  LiveCoreDelegate::Followees followees;
  LiveCoreDelegate::Fans fans;
  std::shared_ptr<platform::Object> record;
  std::shared_ptr<PageCtrl> pageCtrl;
  int64_t number = 0;
  bool flag = false;
  platform::Error error;
  Value context;
  // What the client's controller said while the delegate was told.
  bool firstPage = false;
};

class RecordingDelegate : public LiveCoreDelegate {
 public:
  std::vector<Call> calls;
  std::function<std::shared_ptr<PageCtrl>(const std::string& op)> controllerOf;

  const Call* last(const std::string& op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->op == op) return &*it;
    return nullptr;
  }
  size_t count(const std::string& op) const {
    size_t n = 0;
    for (const auto& c : calls) n += c.op == op;
    return n;
  }

  void onLiveCategoryRequested(const Categories& categories, int64_t defaultCategoryId) override {
    add("category").categories = categories;
    calls.back().number = defaultCategoryId;
  }
  void onNeoRecommendInfoRequested(const Timeline& programs, const Id& categoryId) override {
    add("timeline", {categoryId}).timeline = programs;
  }
  void onNeoRecommendLiveInfoRequested(const Lives& lives, const Id& categoryId, const Id& sid,
                                       const Id& subSid) override {
    add("liveInfo", {categoryId, sid, subSid}).lives = lives;
  }
  void onRequestHottestLive(const Lives& lives) override { add("hottest").lives = lives; }
  void onRequestCategoryLive(const Lives& lives, const Id& categoryId) override {
    add("categoryLive", {categoryId}).lives = lives;
  }
  void onRequestPreviewProgram(const Programs& programs) override { add("preview").programs = programs; }
  void onRequestMySubcribeProgram(const Programs& programs) override {
    add("subscribed").programs = programs;
  }
  void onLiveWorldInfoRequested(const std::shared_ptr<LiveWorldInfo>& info) override {
    add("world").record = info;
  }
  void onRecommentLive(const Lives& lives, const Id& liveId) override {
    add("recommend", {liveId}).lives = lives;
  }
  void onSearchLiveList(const Lives& lives, const Id& content) override {
    add("search", {content}).lives = lives;
  }
  void onLiveFollowStatus(const std::shared_ptr<FollowStatus>& status, const Id& liveId) override {
    add("followStatus", {liveId}).record = status;
  }
  void onFollowLiveRequested(bool result, const std::shared_ptr<MyFolloweeInfo>& followee,
                             const Id& liveId) override {
    add("follow", {liveId}).record = followee;
    calls.back().flag = result;
  }
  void onCancelFollowRequested(bool result, const Id& liveId) override {
    add("cancelFollow", {liveId}).flag = result;
  }
  void onUnsubscribeLiveRequested(bool result, const Id& liveId, const Id& cateId) override {
    add("unsubscribeLive", {liveId, cateId}).flag = result;
  }
  void onSubscribeProgram(bool result, const Id& aid) override { add("subscribe", {aid}).flag = result; }
  void onUnsubscribeProgram(bool result, const Id& aid) override { add("unsubscribe", {aid}).flag = result; }
  void onSubscribeNeoRecommendProgram(bool result, const Id& aid, const Id& sid) override {
    add("neoSubscribe", {aid, sid}).flag = result;
  }
  void onUnsubscribeNeoRecommendProgram(bool result, const Id& aid, const Id& sid) override {
    add("neoUnsubscribe", {aid, sid}).flag = result;
  }
  void onMyFolloweeRequested(const Followees& followees) override {
    add("myFollowees").followees = followees;
  }
  void onOtherFolloweeRequseted(const Followees& followees, const Id& uid) override {
    add("otherFollowees", {uid}).followees = followees;
  }
  void onMyFanRequested(const Fans& fans) override { add("myFans").fans = fans; }
  void onOtherFanRequested(const Fans& fans, const Id& uid) override { add("otherFans", {uid}).fans = fans; }
  void onMyFolloweeCountRequested(int64_t count) override { add("myFolloweeCount").number = count; }
  void onMyFanCountRequested(int64_t count) override { add("myFanCount").number = count; }
  void onOtherFolloweeCountRequested(int64_t count, const Id& uid) override {
    add("otherFolloweeCount", {uid}).number = count;
  }
  void onOtherFanCountRequested(int64_t count, const Id& uid) override {
    add("otherFanCount", {uid}).number = count;
  }
  void onMyLiveRequested(const Lives& lives) override { add("myLive").lives = lives; }
  void onLivesByUidRequested(const Lives& lives, const Id& uid,
                             const std::shared_ptr<PageCtrl>& pageCtrl) override {
    add("livesByUid", {uid}).lives = lives;
    calls.back().pageCtrl = pageCtrl;
    calls.back().firstPage = pageCtrl && pageCtrl->isFirstPage();
  }
  void onNewMySubcribeLiveRequested(const std::shared_ptr<MySubscriteData>& data) override {
    add("subscribeContent").record = data;
  }
  void onNewStartLiveRequested(const Lives& lives, const Id& categoryId) override {
    add("newest", {categoryId}).lives = lives;
  }
  void onDeleteLiveRecord(const Id& recordId) override { add("deleteRecord", {recordId}); }
  void onError(const platform::Error& error, const platform::Value& context) override {
    add("error").error = error;
    calls.back().context = context;
  }

 private:
  Call& add(const std::string& op, std::vector<Value> ids = {}) {
    Call c;
    c.op = op;
    c.ids = std::move(ids);
    if (controllerOf) {
      if (auto pageCtrl = controllerOf(op)) c.firstPage = pageCtrl->isFirstPage();
    }
    calls.push_back(std::move(c));
    return calls.back();
  }
};

class LiveTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(peer.start());
    Value live;
    live.set("liveHost", peer.liveHost());
    live.set("programHost", peer.programHost());
    live.set("categoryHost", peer.categoryHost());
    live.set("liveWorldHost", peer.liveWorldHost());
    Value http;
    http.set("timeoutSeconds", 5.0);
    Value root = platform::Configuration::sharedObject().root();
    root.set("live", live);
    root.set("http", http);
    platform::Configuration::sharedObject().setRoot(root);
    core = std::make_unique<LiveCore>(HTTPCore::sharedObject());
    core->setDelegate(&delegate);
  }
  void TearDown() override {
    core.reset();
    KivoTest::TearDown();
    peer.stop();
  }

  bool waitCalls(size_t n) {
    return runUntil([&] { return delegate.calls.size() >= n; });
  }
  bool waitRequests(size_t n) {
    return runUntil([&] { return peer.requestCount() >= n; });
  }
  // The live host's path of a request.
  static std::string lv(const std::string& path) {
    return std::string(kivotest::LivePeer::kLivePrefix) + path;
  }
  static std::string pg(const std::string& path) {
    return std::string(kivotest::LivePeer::kProgramPrefix) + path;
  }
  static Params common(const std::string& uid = "0") {
    return {{"from", "phone"}, {"version", "6"}, {"lang", "zh-CN"}, {"uid", uid}};
  }
  static Params join(Params a, const Params& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // A JSON answer the peer gives once for the path.
  void scriptJson(const std::string& path, const std::string& body) {
    peer.scriptNext(path, kivotest::HttpResponse::json(body));
  }
  static std::shared_ptr<LiveCategory> category(int64_t id, int64_t parentId, int64_t parentLevel) {
    auto c = std::make_shared<LiveCategory>();
    c->setCateId(id);
    c->setParentId(parentId);
    c->setParentLevel(parentLevel);
    return c;
  }

  kivotest::LivePeer peer;
  RecordingDelegate delegate;
  std::unique_ptr<LiveCore> core;
};

}  // namespace livetest
