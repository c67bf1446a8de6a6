// Paging over the live-show service's lists: page advance, the end of a list, a failed page, a replaced
// controller and a list asked again while the HTTP core still holds its identical first page.
#include <gtest/gtest.h>

#include "testing/support/service/live/LiveTestSupport.h"

namespace livetest {
namespace {

using nlohmann::json;

class LivePagingTest : public LiveTest {
 protected:
  // A data set of `n` lives in one category, so the hottest list holds n rows.
  void setLives(int n) {
    json data = peer.data();
    json lives = json::array();
    for (int i = 0; i < n; ++i)
      lives.push_back(
          {{"sid", 5000 + i}, {"subSid", 1}, {"liveId", 30000 + i}, {"users", 10000 - i}, {"tabId", 11}});
    data["lives"] = lives;
    peer.setData(data);
  }
  std::vector<kivotest::LivePeerRequest> hottestRequests() const {
    return peer.requestsTo(lv("/live/liveList"));
  }
  // Runs until the controller's page was answered.
  bool answered(const std::shared_ptr<PageCtrl>& pageCtrl) {
    return runUntil([&] { return !pageCtrl->isLoading(); });
  }
};

TEST_F(LivePagingTest, PagesAdvanceUntilAShortOrEmptyPageEndsTheList) {
  struct Case {
    int lives;
    std::vector<size_t> pageRows;
    int64_t endIndex;
  };
  // A full page keeps more data; a short page ends the list after advancing, an empty one without.
  for (const Case& k : {Case{100, {50, 50, 0}, 100}, Case{120, {50, 50, 20}, 150}}) {
    setLives(k.lives);
    peer.clearRequests();
    delegate.calls.clear();
    delegate.controllerOf = [this](const std::string&) { return core->hottestPageCtrl(); };
    core->requestHottestLive(0);
    auto pageCtrl = core->hottestPageCtrl();
    for (size_t page = 0; page < k.pageRows.size(); ++page) {
      if (page > 0) pageCtrl->loadNextPage();
      ASSERT_TRUE(waitCalls(page + 1)) << k.lives;
      EXPECT_EQ(k.pageRows[page], delegate.calls[page].lives.size()) << k.lives << " page " << page;
      EXPECT_EQ(page == 0, delegate.calls[page].firstPage);
      EXPECT_FALSE(pageCtrl->isFirstPage());
      EXPECT_EQ(page + 1 < k.pageRows.size(), pageCtrl->hasMoreData());
    }
    EXPECT_EQ(k.endIndex, pageCtrl->startIndex());
    const auto sent = hottestRequests();
    ASSERT_EQ(k.pageRows.size(), sent.size());
    for (size_t page = 0; page < sent.size(); ++page) {
      EXPECT_EQ(std::to_string(page * 50), sent[page].param("startIndex"));
      EXPECT_EQ("50", sent[page].param("count"));
    }
    // An ended list sends nothing and stays marked loading.
    pageCtrl->loadNextPage();
    EXPECT_TRUE(pageCtrl->isLoading());
    EXPECT_EQ(0u, HTTPCore::sharedObject().taskCount());
    core->requestLiveWorldInfo();
    ASSERT_TRUE(waitCalls(k.pageRows.size() + 1));
    EXPECT_EQ(k.pageRows.size(), hottestRequests().size());
  }
}

TEST_F(LivePagingTest, TwoLoadsBeforeTheAnswerSendOnePage) {
  setLives(80);
  core->requestHottestLive(0);
  ASSERT_TRUE(waitCalls(1));
  auto pageCtrl = core->hottestPageCtrl();
  peer.holdNext(lv("/live/liveList"), "second");
  pageCtrl->loadNextPage();
  pageCtrl->loadNextPage();
  EXPECT_EQ(1u, HTTPCore::sharedObject().taskCount());
  ASSERT_TRUE(waitRequests(2));
  peer.release("second");
  ASSERT_TRUE(waitCalls(2));
  core->requestLiveWorldInfo();
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(2u, hottestRequests().size());
  EXPECT_EQ(30u, delegate.calls[1].lives.size());
}

TEST_F(LivePagingTest, AFailedPageIsAskedAgainFromTheSameIndex) {
  setLives(80);
  core->requestHottestLive(0);
  ASSERT_TRUE(waitCalls(1));
  auto pageCtrl = core->hottestPageCtrl();
  peer.scriptNext(lv("/live/liveList"), kivotest::HttpResponse::text(500, "down"));
  pageCtrl->loadNextPage();
  ASSERT_TRUE(waitCalls(2));
  EXPECT_EQ("error", delegate.calls[1].op);
  EXPECT_FALSE(pageCtrl->isLoading());
  EXPECT_EQ(50, pageCtrl->startIndex());
  EXPECT_TRUE(pageCtrl->hasMoreData());
  EXPECT_FALSE(pageCtrl->isFirstPage());
  pageCtrl->loadNextPage();
  ASSERT_TRUE(waitCalls(3));
  EXPECT_EQ(30u, delegate.calls[2].lives.size());
  const auto sent = hottestRequests();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ("50", sent[1].param("startIndex"));
  EXPECT_EQ("50", sent[2].param("startIndex"));
}

TEST_F(LivePagingTest, ANewerRequestReplacesTheControllerAndTheOlderAnswerIsDroppedOnlyForSixLists) {
  struct Case {
    const char* name;
    std::string path;
    std::function<std::shared_ptr<PageCtrl>(LiveCore&)> request;
    bool olderDelivered;
  };
  const std::vector<Case> cases = {
      {"hottest", lv("/live/liveList"),
       [](LiveCore& l) {
         l.requestHottestLive(0);
         return l.hottestPageCtrl();
       },
       false},
      {"preview", lv("/live/program"),
       [](LiveCore& l) {
         l.requestPreviewProgram();
         return l.previewPageCtrl();
       },
       false},
      {"my fans", lv("/homepage/myFans"),
       [](LiveCore& l) {
         l.requestMyFan();
         return l.myFanPageCtrl();
       },
       false},
      {"other fans", lv("/homepage/myFans"),
       [](LiveCore& l) {
         l.requestOtherFanByUid(20001);
         return l.otherFanPageCtrlDictionary().at(20001);
       },
       false},
      {"search", lv("/live/search"),
       [](LiveCore& l) {
         l.requestSearchLive("a");
         return l.searchLivePageCtrl();
       },
       true},
      {"lives by uid", lv("/live/myLive"), [](LiveCore& l) { return l.requestLivesByUid(20001); }, true},
  };
  for (const auto& k : cases) {
    delegate.calls.clear();
    // The record starts empty: "other fans" asks the path "my fans" asked just before, and a request of
    // the last case must not pass for this case's older one (the hold would then catch the newer).
    peer.clearRequests();
    peer.holdNext(k.path, k.name);
    auto older = k.request(*core);
    ASSERT_TRUE(runUntil([&] { return !peer.requestsTo(k.path).empty(); }));
    peer.clearRequests();
    auto newer = k.request(*core);
    ASSERT_NE(older, newer);
    ASSERT_TRUE(waitCalls(1)) << k.name;
    peer.release(k.name);
    ASSERT_TRUE(answered(older)) << k.name;
    core->requestLiveWorldInfo();
    ASSERT_TRUE(runUntil([&] { return delegate.last("world"); }));
    EXPECT_EQ(k.olderDelivered ? 3u : 2u, delegate.calls.size()) << k.name;
  }
}

TEST_F(LivePagingTest, AReplacedControllerIsReleasedOnceItsPageIsAnswered) {
  peer.holdNext(lv("/live/liveList"), "older");
  core->requestHottestLive(0);
  std::weak_ptr<PageCtrl> older = core->hottestPageCtrl();
  ASSERT_TRUE(waitRequests(1));
  core->requestHottestLive(0);
  ASSERT_TRUE(waitCalls(1));
  EXPECT_FALSE(older.expired());  // its page is in flight
  peer.release("older");
  ASSERT_TRUE(runUntil([&] { return older.expired(); }));
  EXPECT_EQ(1u, delegate.calls.size());
}

TEST_F(LivePagingTest, AListAskedAgainWhileItsFirstPageWaitsKeepsThatPageAndItsAnswer) {
  struct Case {
    const char* name;
    std::string path;
    std::function<std::shared_ptr<PageCtrl>(LiveCore&)> request;
    const char* op;
  };
  const std::vector<Case> cases = {
      {"hottest", lv("/live/liveList"),
       [](LiveCore& l) {
         l.requestHottestLive(1);
         return l.hottestPageCtrl();
       },
       "hottest"},
      {"other fans", lv("/homepage/myFans"),
       [](LiveCore& l) {
         l.requestOtherFanByUid(20001);
         return l.otherFanPageCtrlDictionary().at(20001);
       },
       "otherFans"},
  };
  for (const auto& k : cases) {
    delegate.calls.clear();
    peer.clearRequests();
    // Both transfer slots held, so the list's first page waits in the HTTP core's queue (an open gate
    // stays open: each case has its own).
    const std::string slots = std::string("slots for ") + k.name;
    peer.holdNext("/lw/kivoliveworld", slots);
    peer.holdNext("/ct/phone/5.0", slots);
    core->requestLiveWorldInfo();
    core->requestLiveCategory();
    ASSERT_TRUE(waitRequests(2)) << k.name;
    auto waiting = k.request(*core);
    EXPECT_TRUE(waiting->isLoading()) << k.name;
    // A second screen asks for the same list: the HTTP core refuses the identical page, and the waiting
    // one stays the list's controller.
    EXPECT_EQ(waiting, k.request(*core)) << k.name;
    // A controller refused on its own is not left loading: nothing will ever answer that page.
    auto refused = std::make_shared<PageCtrl>(HTTPCore::sharedObject());
    refused->setBaseUrl(waiting->baseUrl());
    refused->setRequestContext(waiting->requestContext());
    refused->loadNextPage();
    EXPECT_FALSE(refused->isLoading()) << k.name;
    peer.release(slots);
    ASSERT_TRUE(runUntil([&] { return delegate.count(k.op) == 1; })) << k.name;
    EXPECT_FALSE(waiting->isLoading()) << k.name;
    EXPECT_FALSE(waiting->isFirstPage()) << k.name;
    EXPECT_EQ(1u, peer.requestsTo(k.path).size()) << k.name;
    // Once answered, the list can be asked again from the start.
    auto again = k.request(*core);
    EXPECT_NE(waiting, again) << k.name;
    ASSERT_TRUE(runUntil([&] { return delegate.count(k.op) == 2; })) << k.name;
    EXPECT_EQ(2u, peer.requestsTo(k.path).size()) << k.name;
    // The refused controller can ask again; its answer, no longer the list's, is dropped.
    refused->loadNextPage();
    ASSERT_TRUE(answered(refused)) << k.name;
    EXPECT_EQ(3u, peer.requestsTo(k.path).size()) << k.name;
    EXPECT_EQ(2u, delegate.count(k.op)) << k.name;
  }
}

}  // namespace
}  // namespace livetest
