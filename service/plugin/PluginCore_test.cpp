// The plug-in web service client against the loopback plug-in service through the shared HTTP core: the
// address, context and user task key of each request, the callback each answer reaches, and the answers
// that reach none.
#include <gtest/gtest.h>

#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/plugin/PluginConfig.h"
#include "service/plugin/PluginCore.h"
#include "testing/support/plugin/PluginTestSupport.h"

namespace plugintest {
namespace {

using platform::Value;
using kivotest::HttpResponse;

// Gives each test a client, a delegate that records its calls, and an observer of its own on the
// completion notification. The observer hears of a finished task even when the client calls no
// delegate, so a test can tell an answer that was dropped from one that has not come yet.
class PluginCoreTest : public PluginTest {
 protected:
  // Shows up in the query of the list and manage requests; the message, outline and content
  // requests carry no uid.
  static constexpr uint32_t kUid = 10001;

  void SetUp() override {
    PluginTest::SetUp();
    // The expected numbers of the tests rest on this data. Plug-in 7 is subscribed with interval
    // 300, plug-in 9 is not subscribed and has no interval. Outline 100 is older than 101, so the
    // page before 101 holds just 100, and content 101 has three items, so the page after item 1
    // holds 2 and 3.
    service->setPlugin({7, "Kivo news", service->pictureUrl("l7.png"), "News", 1, 300});
    service->setPlugin({9, "Jokes", service->pictureUrl("l9.png"), "Jokes", 0, std::nullopt});
    service->publish(7, {100, "Older", 0, 1, "2026-01-01", kivotest::PeerPluginItem{1, "a", "", "b", 0}});
    service->publish(7, {101, "Newest", 1, 2, "2026-01-02", kivotest::PeerPluginItem{2, "pre", "", "post", 5}});
    service->setContent(101, {{1, "one", "", "", 0}, {2, "two", "", "", 0}, {3, "three", "", "", 0}});
    core = std::make_unique<PluginCore>(HTTPCore::sharedObject());
    core->setUid(kUid);
    core->setDelegate(&delegate);
    // The whole userInfo is kept, so a test can look at the context, user task key or error after
    // the exchange is over.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, HTTPCore::completedNotificationNameWithTaskName(kPluginRequestTaskName),
        [this](const platform::Notification& n) { completions.push_back(n.userInfo); });
  }
  void TearDown() override {
    // The handler writes into completions through this, so it has to be unregistered before the
    // fixture goes away.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    core.reset();
    PluginTest::TearDown();
  }

  // Sends, waits until the HTTP core reports the task done and answers the calls it made.
  std::vector<Call> exchange(const std::function<void()>& send) {
    // completions grows over the whole test and is not cleared between exchanges, so the size
    // before sending is the mark to wait past. The recorded delegate calls are cleared instead, so
    // that the result holds those of this exchange alone.
    const size_t before = completions.size();
    delegate.calls.clear();
    send();
    EXPECT_TRUE(runUntil([&] { return completions.size() > before; }));
    // The wait above can end as soon as the fixture's observer has run. Running until idle lets
    // the rest of the queued work finish, so an empty result means no callback and not a late one.
    runUntilIdle();
    return delegate.calls;
  }

  std::unique_ptr<PluginCore> core;
  RecordingDelegate delegate;
  std::vector<Value> completions;
};

TEST_F(PluginCoreTest, EachRequestHasItsAddressContextAndUserTaskKey) {
  // The manage request carries an object as its user task key, because its callback reports the
  // appId and type that were asked for. The outline request needs just the appId and carries the
  // bare number; the other three carry nothing.
  Value manageKey;
  manageKey.set("appId", 7);
  manageKey.set("subscribeType", 0);
  struct Row {
    const char* name;
    std::function<void(PluginCore&)> send;
    std::string target;
    Value userTaskKey;
  };
  // The content row sends the largest uint32_t, 4294967295, which would turn into -1 if the count
  // were printed as a signed number, while the start item -1 has to keep its sign.
  const std::vector<Row> rows = {
      {"list", [](PluginCore& c) { c.queryPluginList(); }, "/plugin/list?uid=10001", Value()},
      {"manage", [](PluginCore& c) { c.setSubscribe(7, 0); }, "/plugin/manage?uid=10001&appId=7&subscribe=0",
       manageKey},
      {"message", [](PluginCore& c) { c.queryLatestItem(7); }, "/plugin/message?appId=7", Value()},
      {"outline", [](PluginCore& c) { c.queryOutLineList(7, 101, 20); },
       "/plugin/outline?appId=7&contentId=101&count=20", Value(7)},
      {"content", [](PluginCore& c) { c.queryContent(101, -1, 4294967295u); },
       "/plugin/content?contentId=101&itemId=-1&count=4294967295&all=0", Value()},
  };
  for (const auto& row : rows) {
    // Without this the requests of earlier rows would still be counted, and the check for exactly
    // one request would fail from the second row on.
    peer.clearRequests();
    exchange([&] { row.send(*core); });
    const auto got = service->requests();
    ASSERT_EQ(1u, got.size()) << row.name;
    EXPECT_EQ("GET", got[0].method) << row.name;
    EXPECT_EQ(row.target, got[0].target) << row.name;
    // The exchange has waited for this row's completion, so the last entry belongs to the request
    // just sent.
    const Value& info = completions.back();
    EXPECT_EQ(Value(row.name), info[kHTTPCoreKeyContext]) << row.name;
    EXPECT_EQ(row.userTaskKey, info[kHTTPCoreKeyUserTaskKey]) << row.name;
    EXPECT_EQ(Value(kPluginRequestTaskName), info[kHTTPCoreKeyTaskName]) << row.name;
  }
}

TEST_F(PluginCoreTest, AnswersReachTheirCallbacksWithTheirRecords) {
  auto calls = exchange([&] { core->queryPluginList(); });
  ASSERT_EQ(1u, calls.size());
  ASSERT_EQ("list", calls[0].op);
  ASSERT_EQ(2u, calls[0].plugins.size());
  EXPECT_EQ(7, calls[0].plugins[0]->appId());
  EXPECT_EQ("Kivo news", calls[0].plugins[0]->name());
  EXPECT_EQ(service->pictureUrl("l7.png"), calls[0].plugins[0]->logoUrl());
  EXPECT_TRUE(calls[0].plugins[0]->isScribed());
  EXPECT_EQ(300, calls[0].plugins[0]->interval());
  EXPECT_FALSE(calls[0].plugins[1]->isScribed());
  // A missing interval has to arrive as an empty optional and not as some number; the model then
  // picks its default poll interval.
  EXPECT_FALSE(calls[0].plugins[1]->interval());

  calls = exchange([&] { core->queryLatestItem(7); });
  ASSERT_EQ(1u, calls.size());
  ASSERT_EQ("message", calls[0].op);
  // Both 100 and 101 were published for plug-in 7, and the message request answers with the newer
  // one.
  EXPECT_EQ(101, calls[0].outlines[0]->contentId());
  EXPECT_TRUE(calls[0].outlines[0]->isArticle());
  EXPECT_EQ("pre", calls[0].outlines[0]->contentItem()->preText());

  // The start outline is left out of the page: asking for up to 5 from 101 gives the single older
  // outline 100.
  calls = exchange([&] { core->queryOutLineList(7, 101, 5); });
  ASSERT_EQ(1u, calls.size());
  ASSERT_EQ("outline", calls[0].op);
  EXPECT_EQ(7, calls[0].appId);
  ASSERT_EQ(1u, calls[0].outlines.size());
  EXPECT_EQ(100, calls[0].outlines[0]->contentId());

  // The start item is left out as well: from item 1 the page holds items 2 and 3, so the first
  // record is 2.
  calls = exchange([&] { core->queryContent(101, 1, 5); });
  ASSERT_EQ(1u, calls.size());
  ASSERT_EQ("content", calls[0].op);
  EXPECT_EQ(101, calls[0].content->contentId());
  ASSERT_EQ(2u, calls[0].content->pluginAppItems().size());
  EXPECT_EQ(2, calls[0].content->pluginAppItems()[0]->itemId());

  // Plug-in 9 starts unsubscribed, so a stored 1 afterwards proves that the request changed the
  // state, and for this uid alone.
  calls = exchange([&] { core->setSubscribe(9, 1); });
  ASSERT_EQ(1u, calls.size());
  ASSERT_EQ("manage", calls[0].op);
  EXPECT_EQ(9, calls[0].appId);
  EXPECT_EQ(1, calls[0].scribeType);
  EXPECT_EQ(1, calls[0].resCode);
  EXPECT_EQ(1, service->subscription(kUid, 9));
  EXPECT_EQ(0, service->subscription(kUid + 1, 9));  // per user
}

TEST_F(PluginCoreTest, ASubscriptionAnswerIsHandedOnWhateverItsCode) {
  // The peer now answers code 0 and keeps the old state, so plug-in 7 stays at 1 although 0 was
  // asked for. The client passes the refusal on; it is the model that decides what a code means.
  service->refuseSubscriptions(0);
  auto calls = exchange([&] { core->setSubscribe(7, 0); });
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0, calls[0].resCode);
  EXPECT_EQ(0, calls[0].scribeType);
  EXPECT_EQ(1, service->subscription(kUid, 7));
  // An answer without a code reads as 0, which the model treats like a refusal because it changes
  // the state on code 1 alone.
  service->queueAnswers("manage", {HttpResponse::json(R"({"message":"no code"})")});
  calls = exchange([&] { core->setSubscribe(7, 0); });
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0, calls[0].resCode);
}

TEST_F(PluginCoreTest, AnswersThatMakeNoCallback) {
  struct Row {
    const char* name;
    const char* endpoint;
    HttpResponse answer;
    std::function<void(PluginCore&)> send;
  };
  // The rows fail in one of two ways: the body is not JSON at all (the markup pages and the
  // truncated object), or it is JSON whose data lacks the shape its context needs, such as an
  // empty or non-array directory or a missing outline.
  const std::vector<Row> rows = {
      {"html page", "list", HttpResponse::text(200, "<html>busy</html>", "text/html"),
       [](PluginCore& c) { c.queryPluginList(); }},
      {"html error", "manage", HttpResponse::text(502, "<html>bad gateway</html>", "text/html"),
       [](PluginCore& c) { c.setSubscribe(7, 1); }},
      {"empty directory", "list", HttpResponse::json(R"({"code":1,"data":[]})"),
       [](PluginCore& c) { c.queryPluginList(); }},
      {"directory not an array", "list", HttpResponse::json(R"({"code":1,"data":{"appId":7}})"),
       [](PluginCore& c) { c.queryPluginList(); }},
      {"no outline", "message", HttpResponse::json(R"({"code":1})"), [](PluginCore& c) { c.queryLatestItem(7); }},
      {"null outline", "message", HttpResponse::json(R"({"code":1,"data":null})"),
       [](PluginCore& c) { c.queryLatestItem(7); }},
      {"page without outlines", "outline", HttpResponse::json(R"({"code":1,"data":{}})"),
       [](PluginCore& c) { c.queryOutLineList(7, 101, 5); }},
      {"outlines not an array", "outline", HttpResponse::json(R"({"code":1,"data":{"outlines":"x"}})"),
       [](PluginCore& c) { c.queryOutLineList(7, 101, 5); }},
      {"content without data", "content", HttpResponse::json(R"({"code":0,"message":"gone"})"),
       [](PluginCore& c) { c.queryContent(101, -1, 5); }},
      {"truncated", "content", HttpResponse::json(R"({"code":1,"data":{"contentId":10)"),
       [](PluginCore& c) { c.queryContent(101, -1, 5); }},
  };
  for (const auto& row : rows) {
    service->queueAnswers(row.endpoint, {row.answer});
    // The exchange first waits for the completion, so each empty result is seen after the answer
    // has come in.
    EXPECT_TRUE(exchange([&] { row.send(*core); }).empty()) << row.name;
  }
}

// The client goes by the shape of the data and not by the code: code 5 with an outlines array is
// still a page. An empty page is handed on too, unlike an empty directory, since it tells the
// caller that nothing older came.
TEST_F(PluginCoreTest, AnOtherCodeWithDataIsStillHandedOn) {
  service->queueAnswers("outline", {HttpResponse::json(R"({"code":5,"data":{"outlines":[]}})")});
  auto calls = exchange([&] { core->queryOutLineList(7, 101, 5); });
  ASSERT_EQ(1u, calls.size());
  EXPECT_TRUE(calls[0].outlines.empty());
}

TEST_F(PluginCoreTest, ATransportErrorMakesNoCallback) {
  platform::Value plugin;
  plugin.set("baseUrl", "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/plugin");
  // The plug-in entry is set on a copy of the current root, so the rest of the configuration stays
  // as it was. The client already exists at this point, so the new address works because it is
  // read when a request is made.
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("plugin", plugin);
  platform::Configuration::sharedObject().setRoot(root);
  for (auto send : std::vector<std::function<void()>>{[&] { core->queryPluginList(); },
                                                       [&] { core->setSubscribe(7, 1); }}) {
    EXPECT_TRUE(exchange(send).empty());
    // A refused connection still ends in a completion, which carries the error; without one the
    // exchange would run into its wait limit.
    EXPECT_TRUE(HTTPCoreError::fromUserInfo(completions.back()));
  }
}

// A number sent as text is not converted but counts as absent, and the record is still built from
// its remaining fields. A missing subscribe value reads as not subscribed.
TEST_F(PluginCoreTest, NumbersSentAsTextsAreAbsent) {
  service->setNumbersAsTexts(true);
  auto calls = exchange([&] { core->queryPluginList(); });
  ASSERT_EQ(1u, calls.size());
  ASSERT_EQ(2u, calls[0].plugins.size());
  EXPECT_FALSE(calls[0].plugins[0]->appId());
  EXPECT_FALSE(calls[0].plugins[0]->isScribed());
  EXPECT_EQ("Kivo news", calls[0].plugins[0]->name());
  calls = exchange([&] { core->queryLatestItem(7); });
  ASSERT_EQ(1u, calls.size());
  EXPECT_FALSE(calls[0].outlines[0]->contentId());
  EXPECT_FALSE(calls[0].outlines[0]->contentItem()->itemId());
}

// The HTTP core refuses a task whose address is already waiting in its queue: with its one transfer slot
// held by a slow directory answer, two asks for the same newest outline send one request and one answer.
TEST_F(PluginCoreTest, ASecondRequestForAnAddressStillWaitingIsDroppedAndOneAnswerComes) {
  HTTPCore::sharedObject().setMaxConcurrentTaskCount(1);
  HttpResponse slow = HttpResponse::json(R"({"code":1,"data":[{"appId":7}]})");
  // The peer holds this answer back until the gate is opened, which keeps the single transfer slot
  // taken.
  slow.gate = "slow";
  service->queueAnswers("list", {slow});
  core->queryPluginList();
  // The directory request must have reached the peer before the next two are made. New requests go
  // to the head of the queue, so a message request could otherwise take the slot first and no
  // longer be waiting when the second one comes.
  ASSERT_TRUE(waitRequests(1));
  core->queryLatestItem(7);
  core->queryLatestItem(7);
  peer.openGate("slow");
  ASSERT_TRUE(runUntil([&] { return completions.size() >= 2; }));
  // Two completions are expected, one for the directory and one for the newest outline. Running on
  // until idle gives a third the time to show up, so the exact count below proves that the dropped
  // request is not reported.
  runUntilIdle();
  EXPECT_EQ(2u, completions.size());
  EXPECT_EQ(1u, service->requests("message").size());
  ASSERT_EQ(2u, delegate.calls.size());
  EXPECT_EQ("list", delegate.calls[0].op);
  EXPECT_EQ("message", delegate.calls[1].op);
  // Once answered, the same address may be asked again.
  EXPECT_EQ(1u, exchange([&] { core->queryLatestItem(7); }).size());
}

// The wait ends through the fixture's own observer, so the exchange finishes even though the
// client has nobody to hand the records to.
TEST_F(PluginCoreTest, NoDelegateDropsTheAnswer) {
  core->setDelegate(nullptr);
  EXPECT_TRUE(exchange([&] { core->queryPluginList(); }).empty());
}

// The check of one completion, without the network.
TEST_F(PluginCoreTest, CheckedAnswerCarriesTheTransferErrorOrTheParseError) {
  auto notification = [](Value info) {
    return platform::Notification{HTTPCore::completedNotificationNameWithTaskName(kPluginRequestTaskName),
                                  nullptr, std::move(info)};
  };
  Value failed;
  // The error goes in as the HTTP core would pack it and has to come out with the same domain and
  // code, not replaced by the parse error.
  failed.set(kHTTPCoreKeyError, HTTPCoreError::value(platform::Error("NSURLErrorDomain", -1001, "timed out")));
  auto res = PluginCore::handleRequestError(notification(failed));
  ASSERT_TRUE(res->error());
  EXPECT_EQ("NSURLErrorDomain", res->error()->domain);
  EXPECT_EQ(-1001, res->error()->code);

  // Besides empty, markup and cut-off bodies, the text null is refused although it is valid JSON,
  // and so are bytes that are not valid UTF-8.
  for (const std::string body : {"", "<html>", "{\"code\":1", "null", "\xff\xfe{}"}) {
    Value info;
    info.set(kHTTPCoreKeyReceivedData, platform::Bytes(body.begin(), body.end()));
    res = PluginCore::handleRequestError(notification(info));
    ASSERT_TRUE(res->error()) << body;
    EXPECT_EQ(kPluginJsonParseErrorDomain, res->error()->domain);
    EXPECT_EQ(kPluginJsonParseErrorCode, res->error()->code);
  }
  EXPECT_TRUE(PluginCore::handleRequestError(notification(Value()))->error());  // no body at all

  // Code 3 is not judged at this step: a body that parses has no error, and its code is left for
  // later steps to read.
  const std::string good = R"({"code":3,"data":[1]})";
  Value info;
  info.set(kHTTPCoreKeyReceivedData, platform::Bytes(good.begin(), good.end()));
  res = PluginCore::handleRequestError(notification(info));
  EXPECT_FALSE(res->error());
  EXPECT_EQ(3, res->jsonObjects()["code"].asInt());
}

// Every prefix of each golden answer, under each context: records are built or nothing is called, and
// nothing breaks.
TEST_F(PluginCoreTest, EveryPrefixOfTheGoldenAnswersIsHandledUnderEveryContext) {
  // One body for each shape of answer: directory, newest outline, outline page and content page.
  // Each is also fed to the contexts it was not made for.
  const std::vector<std::string> bodies = {
      R"({"code":1,"message":"ok","data":[{"appId":7,"name":"n","logo":"l","describe":"d","subscribe":1,"interval":300}]})",
      R"({"code":1,"data":{"appId":7,"contentId":101,"title":"t","isArticle":1,"quantity":2,"pubDate":"p","item":{"itemId":2,"preText":"a","image":"i","postText":"b","ding":5}}})",
      R"({"code":1,"data":{"outlines":[{"appId":7,"contentId":100,"item":{"itemId":1}},{"appId":7}]}})",
      R"({"code":1,"data":{"contentId":101,"title":"t","content":[{"itemId":1},{"itemId":2,"image":"i"}]}})",
  };
  Value manageKey;
  manageKey.set("appId", 7);
  manageKey.set("subscribeType", 1);
  size_t handedOn = 0;
  for (const char* context : {kPluginPathList, kPluginPathMessage, kPluginPathOutline, kPluginPathContent,
                              kPluginPathManage, "other"}) {
    for (const auto& body : bodies) {
      // The lengths run from 0 to the full size inclusive. Each shorter prefix lacks the closing
      // brace, so it is not JSON and must reach no callback.
      for (size_t n = 0; n <= body.size(); ++n) {
        Value info;
        info.set(kHTTPCoreKeyContext, context);
        info.set(kHTTPCoreKeyUserTaskKey, std::string(context) == kPluginPathManage ? manageKey : Value(7));
        info.set(kHTTPCoreKeyReceivedData, platform::Bytes(body.begin(), body.begin() + n));
        delegate.calls.clear();
        // The completion is handed straight to the client, without queue or network, so the calls
        // can be counted on the next line.
        core->onRequestFinished({"", nullptr, info});
        handedOn += delegate.calls.size();
        if (n < body.size()) {
          EXPECT_TRUE(delegate.calls.empty()) << context << " " << n;
        }
      }
    }
  }
  // Whole bodies only: "list" takes the one array, "message" and "content" every object "data" (3 each),
  // "outline" the one with "outlines", "manage" every JSON body (4), any other context none.
  EXPECT_EQ(1u + 3u + 1u + 3u + 4u, handedOn);
}

TEST_F(PluginCoreTest, BaseAddressIsConfigurationAndMayBeHttps) {
  platform::Value plugin;
  // The trailing slash is there on purpose: it has to be cut off, or joining a path word would
  // give a double slash.
  plugin.set("baseUrl", "https://plugins.example.com:8443/plugin/");
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("plugin", plugin);
  platform::Configuration::sharedObject().setRoot(root);
  EXPECT_EQ("https://plugins.example.com:8443/plugin", PluginConfig::current().baseUrl);
  // An empty plug-in entry has to bring back the default address and not leave the last one in
  // force.
  root.set("plugin", Value());
  platform::Configuration::sharedObject().setRoot(root);
  EXPECT_EQ(PluginConfig::defaults().baseUrl, PluginConfig::current().baseUrl);
  EXPECT_EQ("http://127.0.0.1:18080/plugin", PluginConfig::defaults().baseUrl);
}

}  // namespace
}  // namespace plugintest
