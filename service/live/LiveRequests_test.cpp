// Every request of the live web client against the loopback live-show service: the address, the parameters
// in their order as the service decodes them, signed out and signed in, and what is not sent.
#include <gtest/gtest.h>

#include <functional>

#include "platform/device/Reachability.h"
#include "service/account/core/AuthModel.h"
#include "service/live/LiveConfig.h"
#include "testing/fixture/LogCapture.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/support/service/live/LiveTestSupport.h"
#include "utils/codec/HashUtils.h"

namespace livetest {
namespace {

struct Row {
  const char* name;
  std::function<void(LiveCore&)> send;
  std::string path;
  Params params;
};

class LiveRequestsTest : public LiveTest {
 protected:
  static constexpr const char* kAnyTicket = "<web token>";
  std::vector<std::string> tickets;

  // Sends each row alone and checks what the service received.
  void expectRows(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
      peer.clearRequests();
      const size_t before = delegate.calls.size();
      row.send(*core);
      ASSERT_TRUE(waitRequests(1)) << row.name;
      const auto got = peer.requests();
      ASSERT_EQ(1u, got.size()) << row.name;
      EXPECT_EQ(row.path, got[0].path) << row.name;
      // A web token is made fresh for each request: any ticket but "0" stands where kAnyTicket is expected.
      Params params = got[0].params;
      for (size_t i = 0; i < params.size() && i < row.params.size(); ++i) {
        if (row.params[i].second == kAnyTicket && params[i].first == "ticket" && params[i].second != "0") {
          tickets.push_back(params[i].second);
          params[i].second = kAnyTicket;
        }
      }
      EXPECT_EQ(row.params, params) << row.name;
      // Let the answer in before the next row, so that no address is still waiting at the HTTP core.
      ASSERT_TRUE(runUntil([&] { return delegate.calls.size() > before; })) << row.name;
    }
  }

  static Params paged(Params p) { return join(std::move(p), {{"startIndex", "0"}, {"count", "50"}}); }

  std::vector<Row> signedOutRows(const std::string& uid, const std::string& ticket) {
    auto c = [&](Params p) { return join(common(uid), p); };
    auto live = std::make_shared<LiveInfo>();
    live->setSid(1001);
    live->setSubSid(1002);
    live->setRecordId("rec-10001-1");
    live->setStart(1765900000000);
    return {
        {"category", [](LiveCore& l) { l.requestLiveCategory(); }, "/ct/phone/5.0", {}},
        {"preview", [](LiveCore& l) { l.requestPreviewProgram(); }, lv("/live/program"),
         paged(c({{"tabId", "101"}}))},
        {"subscribed", [](LiveCore& l) { l.requestMySubscribeProgram(); }, lv("/live/program"),
         paged(c({{"tabId", "102"}}))},
        {"category lives", [](LiveCore& l) { l.requestLiveByCategory(category(12, 1, 1), 2); },
         lv("/live/liveList"), paged(c({{"sortType", "2"}, {"tabId", "1"}, {"subTabId", "12"}}))},
        {"timeline", [](LiveCore& l) { l.requestNeoRecommendProgramByCategory(category(1008, 0, 0)); },
         pg("/program/userSubProgramsWithStatus"), c({{"tabId", "1008"}})},
        {"live info", [](LiveCore& l) { l.requestNeoRecommendLiveByCategoryId(1008, 1001, 1003); },
         lv("/live/liveInfo"), c({{"sid", "1001"}, {"subSid", "1003"}})},
        {"hottest", [](LiveCore& l) { l.requestHottestLive(0); }, lv("/live/liveList"),
         paged(c({{"sortType", "0"}, {"tabId", "100"}, {"subTabId", "100"}}))},
        {"world",
         [](LiveCore& l) { l.requestLiveWorldInfo(); },
         "/lw/kivoliveworld",
         {{"from", "phone"}, {"version", "6"}, {"lang", "zh-CN"}}},
        {"follow status", [](LiveCore& l) { l.requestLiveFollowStatus(20001); }, lv("/live/followStatus"),
         c({{"liveId", "20001"}})},
        {"follow", [](LiveCore& l) { l.requestFollowLive(20003); }, lv("/live/followv2"),
         c({{"liveId", "20003"}, {"ticket", ticket}, {"cancel", "0"}, {"retUserInfo", "1"}})},
        {"cancel follow", [](LiveCore& l) { l.requestCancelFollowLive(20003); }, lv("/live/followv2"),
         c({{"liveId", "20003"}, {"ticket", ticket}, {"cancel", "1"}})},
        {"unsubscribe live", [](LiveCore& l) { l.requestUnSubscribeLive(20003, 1002); },
         lv("/live/noticeSubscribe"),
         c({{"ticket", ticket}, {"targetUid", "20003"}, {"operation", "cancel"}, {"type", "2"}})},
        {"subscribe", [](LiveCore& l) { l.requestSubscribeProgram(501); }, lv("/live/subscribe"),
         c({{"aid", "501"}, {"reserve", "1"}, {"ticket", ticket}})},
        {"unsubscribe", [](LiveCore& l) { l.requestUnSubscribeProgram(501); }, lv("/live/subscribe"),
         c({{"aid", "501"}, {"reserve", "0"}, {"ticket", ticket}})},
        {"timeline subscribe", [](LiveCore& l) { l.requsetNeoRecommendSubscribeProgram(601, 1001); },
         pg("/program/subscribe"), c({{"aid", "601"}, {"cancel", "0"}, {"ticket", ticket}, {"sid", "1001"}})},
        {"timeline unsubscribe", [](LiveCore& l) { l.requestNeoRecommendUnSubscribeProgram(601, 1001); },
         pg("/program/subscribe"), c({{"aid", "601"}, {"cancel", "1"}, {"ticket", ticket}, {"sid", "1001"}})},
        {"search", [](LiveCore& l) { l.requestSearchLive("歌"); }, lv("/live/search"),
         paged(c({{"tabId", "0"}, {"searchType", "3"}, {"content", "歌"}}))},
        {"my followees", [](LiveCore& l) { l.requestMyFollowee(); }, lv("/homepage/myAnchors"),
         c({{"startIndex", "0"}, {"count", "50"}})},
        {"my fans", [](LiveCore& l) { l.requestMyFan(); }, lv("/homepage/myFans"), paged(c({}))},
        {"my followee count", [](LiveCore& l) { l.requestMyFolloweeCount(); }, lv("/homepage/myAnchorNum"),
         c({})},
        {"my fan count", [](LiveCore& l) { l.requestMyFanCount(); }, lv("/homepage/myFansNum"), c({})},
        {"my lives", [](LiveCore& l) { l.requestMyLive(); }, lv("/live/myLive"), paged(c({{"fanUid", uid}}))},
        {"recommended", [](LiveCore& l) { l.requestRedommendList(20001, 1001, 1003); },
         lv("/live/recommendList"),
         c({{"count", "20"},
            {"liveId", "20001"},
            {"sid", "1001"},
            {"subSid", "1003"},
            {"tabId", "0"},
            {"devId", "mobileid"},
            {"switch", "1"},
            {"standTime", "0"}})},
        {"subscription content", [](LiveCore& l) { l.requestNewMySubcribeLive(); },
         lv("/live/queryLivesAndPrograms"), c({{"fanUid", uid}})},
        {"newest", [](LiveCore& l) { l.requestNewStartLive(category(12, 1, 1)); }, lv("/live/newestBroad"),
         c({{"tabId", "1"}, {"count", "20"}})},
        {"delete record", [live](LiveCore& l) { l.requestDeleteLiveRecord(live); },
         lv("/live/deleteLiveRecord"),
         c({{"sid", "1001"},
            {"subSid", "1002"},
            {"recordId", "rec-10001-1"},
            {"startTime", "1765900000000"},
            {"ticket", ticket}})},
    };
  }

  std::vector<Row> otherUserRows(const std::string& myUid = "0") {
    auto c = [](Params p) { return join(common("20001"), p); };
    return {
        {"other followees", [](LiveCore& l) { l.requestOtherFolloweeByUid(20001); },
         lv("/homepage/myAnchors"), c({{"startIndex", "0"}, {"count", "50"}})},
        {"other fans", [](LiveCore& l) { l.requestOtherFanByUid(20001); }, lv("/homepage/myFans"),
         paged(c({}))},
        {"other followee count", [](LiveCore& l) { l.requestOtherFolloweeCountByUid(20001); },
         lv("/homepage/myAnchorNum"), c({})},
        {"other fan count", [](LiveCore& l) { l.requestOtherFanCountByUid(20001); },
         lv("/homepage/myFansNum"), c({})},
        {"lives by uid", [](LiveCore& l) { l.requestLivesByUid(20001); }, lv("/live/myLive"),
         paged(join(common(myUid), {{"fanUid", "20001"}}))},
    };
  }
};

TEST_F(LiveRequestsTest, SignedOutEveryRequestCarriesUidZeroAndTicketZero) {
  expectRows(signedOutRows("0", "0"));
  // The service refuses the ticket "0" with a code and a message.
  const Call* last = delegate.last("error");
  ASSERT_TRUE(last);
  EXPECT_EQ("ticket invalid", last->error.domain);
  EXPECT_EQ(3, last->error.code);
}

TEST_F(LiveRequestsTest, AnotherUsersRequestsCarryThatUsersUid) { expectRows(otherUserRows()); }

TEST_F(LiveRequestsTest, CategoryParametersFollowTheParentAndTheLevel) {
  struct Case {
    int64_t id, parentId, parentLevel;
    std::string tabId, subTabId, newestTabId;
  };
  // The live list looks at the parent id, the newest list at the level.
  const std::vector<Case> cases = {
      {11, 0, 0, "11", "11", "11"},
      {12, 7, 1, "7", "12", "7"},
      {13, 7, 0, "7", "13", "13"},
      {14, 0, 1, "14", "14", "0"},
  };
  for (const auto& k : cases) {
    peer.clearRequests();
    core->requestLiveByCategory(category(k.id, k.parentId, k.parentLevel), 1);
    core->requestNewStartLive(category(k.id, k.parentId, k.parentLevel));
    ASSERT_TRUE(waitRequests(2));
    for (const auto& r : peer.requests()) {
      if (r.path == lv("/live/liveList")) {
        EXPECT_EQ(k.tabId, r.param("tabId")) << k.id;
        EXPECT_EQ(k.subTabId, r.param("subTabId")) << k.id;
      } else {
        EXPECT_EQ(k.newestTabId, r.param("tabId")) << k.id;
      }
    }
    ASSERT_TRUE(runUntil([&] { return !core->liveCategoryPageCtrl()->isLoading(); }));
  }
}

TEST_F(LiveRequestsTest, ASearchTextReachesTheServiceExactlyAsTyped) {
  const std::string typed = "夜间 歌会 & a=b 100% +x?#/";
  core->requestSearchLive(typed);
  ASSERT_TRUE(waitRequests(1));
  const auto r = peer.requests()[0];
  EXPECT_EQ(typed, r.param("content"));
  // No value of its own gets in: the parameters are exactly those of a search.
  EXPECT_EQ((std::vector<std::string>{"from", "version", "lang", "uid", "tabId", "searchType", "content",
                                      "startIndex", "count"}),
            r.keys());
  ASSERT_TRUE(waitCalls(1));
  ASSERT_EQ("search", delegate.calls[0].op);
  EXPECT_EQ(Value(typed), delegate.calls[0].ids[0]);
  EXPECT_EQ(Value(typed), core->searchLivePageCtrl()->requestContext()[kLiveContextSearchContent]);
}

TEST_F(LiveRequestsTest, RequestsThatSendNothing) {
  kivotest::LogCapture log;
  core->requestCreateLive(20001, "live", 1, 11, 1001);
  core->requestUnSubscribeLive(20003, 1004);
  core->requestLiveByCategory(nullptr, 0);
  core->requestLiveByCategory(std::make_shared<LiveCategory>(), 0);
  core->requestNewStartLive(std::make_shared<LiveCategory>());
  core->requestNeoRecommendProgramByCategory(std::make_shared<LiveCategory>());
  core->requestDeleteLiveRecord(std::make_shared<LiveInfo>());
  core->requestSearchLive(std::nullopt);
  core->requestOtherFanByUid(std::nullopt);
  core->requestOtherFolloweeByUid(std::nullopt);
  core->requestOtherFanCountByUid(std::nullopt);
  core->requestOtherFolloweeCountByUid(std::nullopt);
  // A later request on the same road is the first the service sees, and the only answer.
  core->requestLiveWorldInfo();
  ASSERT_TRUE(waitCalls(1));
  ASSERT_EQ(1u, peer.requestCount());
  EXPECT_EQ("/lw/kivoliveworld", peer.requests()[0].path);
  EXPECT_EQ("world", delegate.calls[0].op);
  EXPECT_TRUE(core->otherFanPageCtrlDictionary().empty());
  EXPECT_TRUE(log.contains("a category without id is not asked for"));
  EXPECT_TRUE(log.contains("a live without record id is not deleted"));
  EXPECT_TRUE(log.contains("no search text, nothing is asked for"));
  EXPECT_TRUE(log.contains("no uid, nothing is asked for"));
}

TEST_F(LiveRequestsTest, TheHostsAreConfigurationAndEveryValueIsEncoded) {
  Value live;
  live.set("liveHost", "https://live.example.com:8443/api/");
  live.set("programHost", "https://programme.example.com");
  Value root = platform::Configuration::sharedObject().root();
  root.set("live", live);
  platform::Configuration::sharedObject().setRoot(root);
  EXPECT_EQ("https://live.example.com:8443/api/live/x?from=phone&version=6&lang=zh-CN&uid=0",
            core->getCommonUrl("/live/x?"));
  EXPECT_EQ("https://live.example.com:8443/api/homepage/y?from=phone&version=6&lang=zh-CN&uid=4294967295",
            core->getCommonUrl("/homepage/y?", 4294967295));
  EXPECT_EQ("https://programme.example.com/program/z?from=phone&version=6&lang=zh-CN&uid=0",
            core->getNeoRecommendCommonUrl("/program/z?"));
  std::string url = "h/p?";
  LiveCore::addUrlParam(url, "a", "1&b=2");
  LiveCore::addUrlParam(url, "c", "-._~ +/%é");
  EXPECT_EQ("h/p?a=1%26b%3D2&c=-._~%20%2B%2F%25%C3%A9", url);
  // Unset roles keep their defaults.
  EXPECT_EQ(LiveConfig::defaults().categoryHost, LiveConfig::current().categoryHost);
}

// Signed in at the loopback front end: the account's uid and web token, which the service checks.
class LiveSignedInTest : public LiveRequestsTest {
 protected:
  static constexpr uint32_t kUid = 10001;

  void SetUp() override {
    LiveRequestsTest::SetUp();
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    ASSERT_TRUE(front.start({0, 0, 0}));
    accounts = std::make_unique<kivotest::AccountFrontend>(front);
    kivotest::PeerAccount demo;
    demo.username = "demo";
    demo.digest = HashUtils::sha1HexString("password");
    demo.uid = kUid;
    demo.passport = "demo";
    accounts->addAccount(demo);
    peer.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      return uid == kUid && accounts->checkToken("demo", ticket).has_value();
    });
    auto& auth = AuthModel::sharedObject();
    auth.setHostName("127.0.0.1", front.ports());
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kLoginSucceededNotification, [this](const platform::Notification&) { loggedIn = true; });
    auth.login("demo", "password");
    ASSERT_TRUE(runUntil([&] { return loggedIn; }));
    ASSERT_TRUE(auth.webToken());
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    LiveRequestsTest::TearDown();
    front.stop();
  }

  kivotest::FrontendPeer front;
  std::unique_ptr<kivotest::AccountFrontend> accounts;
  bool loggedIn = false;
};

TEST_F(LiveSignedInTest, EveryRequestCarriesTheAccountsUidAndWebTokenAndNoLogLineHoldsIt) {
  kivotest::LogCapture log;
  expectRows(signedOutRows(std::to_string(kUid), kAnyTicket));
  ASSERT_EQ(8u, tickets.size());
  // The service took every ticket.
  EXPECT_EQ(0u, delegate.count("error"));
  EXPECT_TRUE(delegate.last("follow")->flag);
  expectRows(otherUserRows(std::to_string(kUid)));
  for (const auto& line : log.lines()) {
    for (const auto& ticket : tickets) EXPECT_EQ(std::string::npos, line.find(ticket)) << line;
  }
}

TEST_F(LiveSignedInTest, FollowsSubscriptionsAndDeletionsShowInLaterAnswers) {
  auto step = [&](const std::function<void()>& send, const std::string& op) {
    const size_t before = delegate.count(op);
    send();
    ASSERT_TRUE(runUntil([&] { return delegate.count(op) > before || delegate.count("error") > 0; })) << op;
    ASSERT_EQ(0u, delegate.count("error")) << op << ": " << delegate.last("error")->error.domain;
  };
  step([&] { core->requestFollowLive(20003); }, "follow");
  auto followee = std::dynamic_pointer_cast<MyFolloweeInfo>(delegate.last("follow")->record);
  ASSERT_TRUE(followee);
  EXPECT_EQ(20003, followee->uid());
  EXPECT_EQ("Mia", followee->nick());
  EXPECT_EQ("4001:4005", followee->sidSsid());
  EXPECT_EQ(1, followee->fansNum());
  step([&] { core->requestMyFolloweeCount(); }, "myFolloweeCount");
  EXPECT_EQ(3, delegate.last("myFolloweeCount")->number);
  step([&] { core->requestLiveFollowStatus(20003); }, "followStatus");
  EXPECT_TRUE(std::dynamic_pointer_cast<FollowStatus>(delegate.last("followStatus")->record)->followed());
  step([&] { core->requestCancelFollowLive(20003); }, "cancelFollow");
  EXPECT_FALSE(delegate.last("cancelFollow")->flag);
  EXPECT_EQ(Value(20003), delegate.last("cancelFollow")->ids[0]);
  step([&] { core->requestMyFollowee(); }, "myFollowees");
  EXPECT_EQ(2u, delegate.last("myFollowees")->followees.size());

  // Live subscriptions by category type: the first cancel removes one, the second finds none.
  step([&] { core->requestUnSubscribeLive(20003, 1001); }, "unsubscribeLive");
  EXPECT_TRUE(delegate.last("unsubscribeLive")->flag);
  EXPECT_EQ((std::vector<Value>{Value(20003), Value(1001)}), delegate.last("unsubscribeLive")->ids);
  step([&] { core->requestUnSubscribeLive(20003, 1001); }, "unsubscribeLive");
  EXPECT_FALSE(delegate.last("unsubscribeLive")->flag);

  step([&] { core->requestSubscribeProgram(501); }, "subscribe");
  EXPECT_EQ(Value(501), delegate.last("subscribe")->ids[0]);
  step([&] { core->requestNewMySubcribeLive(); }, "subscribeContent");
  auto content = std::dynamic_pointer_cast<MySubscriteData>(delegate.last("subscribeContent")->record);
  ASSERT_EQ(1u, content->playingProgram().size());
  ASSERT_EQ(2u, content->notStartProgram().size());
  EXPECT_EQ(501, content->notStartProgram()[0]->aid());  // the earlier start first
  EXPECT_EQ(2u, content->playingLiveInMyFollows().size());

  step([&] { core->requsetNeoRecommendSubscribeProgram(601, 1001); }, "neoSubscribe");
  EXPECT_EQ((std::vector<Value>{Value(601), Value(1001)}), delegate.last("neoSubscribe")->ids);
  step([&] { core->requestNeoRecommendProgramByCategory(category(1008, 0, 0)); }, "timeline");
  for (const auto& p : delegate.last("timeline")->timeline) {
    if (p->aid() == 601) {
      EXPECT_EQ(1, p->sub());
    }
  }

  step([&] { core->requestMyLive(); }, "myLive");
  auto record = delegate.last("myLive")->lives.at(0);
  EXPECT_EQ("rec-10001-1", record->recordId());
  step([&] { core->requestDeleteLiveRecord(record); }, "deleteRecord");
  EXPECT_EQ(Value("rec-10001-1"), delegate.last("deleteRecord")->ids[0]);
  step([&] { core->requestMyLive(); }, "myLive");
  ASSERT_EQ(1u, delegate.last("myLive")->lives.size());
  EXPECT_EQ("rec-10001-2", delegate.last("myLive")->lives[0]->recordId());
  EXPECT_EQ(1, core->myLivePageCtrl()->amount());
}

}  // namespace
}  // namespace livetest
