// The live model against the loopback live-show service: requests and their deferred notices, the live
// cache before the network, the paging merge, the category switch, follows and subscriptions mirrored in the
// held lists, the in-flight marks, the error path and the changes of account.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Paths.h"
#include "service/types/account/AuthNotifications.h"
#include "service/live/LiveNoticeParser.h"
#include "testing/support/service/live/LiveModelTestSupport.h"

namespace livetest {
namespace {

using platform::Value;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class LiveModelRequestsTest : public LiveModelTest {};

TEST_F(LiveModelRequestsTest, AnAnswerIsPostedUnderTheRequestsNameAfterTheCallbackReturned) {
  // Starts as true so that the check at the end also fails if the observer below was not called at
  // all.
  bool postedDuringCompletion = true;
  // The web client observes the completion first; this observer runs right after it in the same turn.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(kLiveRequestNotification),
      [&](const platform::Notification&) {
        // A count above zero here would mean the model posted from inside the completion callback
        // instead of deferring the notice.
        postedDuringCompletion = postsOf(kLiveWorldInfoNotification) > 0;
      });
  model->requestLiveWorldInfo();
  ASSERT_TRUE(waitPost(kLiveWorldInfoNotification));
  // The observer captures a local by reference, so it has to go before the test returns.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_FALSE(postedDuringCompletion);
  const auto* post = lastPost(kLiveWorldInfoNotification);
  EXPECT_EQ(model, post->sender);
  auto world = std::dynamic_pointer_cast<LiveWorldInfo>(post->info[kLiveWorldInfoData].asObject());
  ASSERT_TRUE(world);
  EXPECT_EQ(1280, world->channelCount().value_or(0));
  // This compares pointers: the posted object is the very one the model holds, not an equal copy.
  EXPECT_EQ(world, model->liveWorldInfo());
}

// The rows run one after another on the same model, and the checks after the loop read the lists
// and counts those rows left behind. Moving or removing a row can therefore break a check further
// down.
TEST_F(LiveModelRequestsTest, EveryRequestReachesTheServiceAndItsAnswerIsPostedUnderItsName) {
  loginAlice();
  struct Row {
    const char* notification;
    std::string path;
    std::function<void(LiveModel&)> send;
  };
  // The lambda of the delete row captures this pointer by value, so the table shares ownership of
  // the record.
  auto recorded = std::make_shared<LiveInfo>();
  recorded->setSid(1001);
  recorded->setSubSid(1002);
  recorded->setRecordId("rec-10001-1");
  recorded->setStart(1765900000000);
  const std::vector<Row> rows = {
      {kLiveCategoryRequestedNotification, "/ct/phone/5.0", [](LiveModel& m) { m.requestLiveCategory(); }},
      {kHottestLiveRequestedNotification, lv("/live/liveList"),
       [](LiveModel& m) { m.requestHottestLive(0); }},
      {kCategoryLiveRequestedNotification, lv("/live/liveList"),
       [](LiveModel& m) { m.requestLiveByCategory(category(11, 1, 1), 0); }},
      {kPriviewProgramRequestedNotification, lv("/live/program"),
       [](LiveModel& m) { m.requestPreviewProgram(); }},
      {kMySubscribeProgramRequestedNotification, lv("/live/program"),
       [](LiveModel& m) { m.requestMyProgram(); }},
      {kRecommentLiveListReceivedNotification, lv("/live/recommendList"),
       [](LiveModel& m) { m.requestRedommendList(20001, 1001, 1003); }},
      {kLiveFollowStatusNotification, lv("/live/followStatus"),
       [](LiveModel& m) { m.requestLiveFollowStatus(20001); }},
      {kSearchLiveListNotification, lv("/live/search"), [](LiveModel& m) { m.requestSearchLive("歌"); }},
      {kMyFolloweeRequestedNotification, lv("/homepage/myAnchors"),
       [](LiveModel& m) { m.requestMyFollowee(); }},
      {kOtherFolloweeRequestedNotification, lv("/homepage/myAnchors"),
       [](LiveModel& m) { m.requestOtherFolloweeByUid(10002); }},
      {kMyFanRequestedNotification, lv("/homepage/myFans"), [](LiveModel& m) { m.requestMyFan(); }},
      {kOtherFanRequestedNotification, lv("/homepage/myFans"),
       [](LiveModel& m) { m.requestOtherFanByUid(20001); }},
      {kMyFolloweeCountRequestedNotification, lv("/homepage/myAnchorNum"),
       [](LiveModel& m) { m.requestMyFolloweeCount(); }},
      {kMyFanCountRequestedNotification, lv("/homepage/myFansNum"),
       [](LiveModel& m) { m.requestMyFanCount(); }},
      {kOtherFanCountRequestedNotification, lv("/homepage/myFansNum"),
       [](LiveModel& m) { m.requestOtherFanCountByUid(20001); }},
      {kMyLiveRequestedNotification, lv("/live/myLive"), [](LiveModel& m) { m.requestMyLive(); }},
      {kLivesByUidRequestedNotification, lv("/live/myLive"),
       [](LiveModel& m) { m.requestLivesByUid(10001); }},
      {kNewStartLiveNotification, lv("/live/newestBroad"),
       [](LiveModel& m) { m.requestNewStartLive(category(1)); }},
      {kDeleteLiveRecordNotification, lv("/live/deleteLiveRecord"),
       [recorded](LiveModel& m) { m.requestDeleteLiveRecord(recorded); }},
  };
  for (const auto& row : rows) {
    // Both counts are taken just before the send because rows share paths, as the two on
    // /live/liveList do, so an absolute number would depend on the order of the table.
    const size_t before = requestsTo(row.path);
    const size_t posted = postsOf(row.notification);
    row.send(*model);
    ASSERT_TRUE(waitPost(row.notification, posted + 1)) << row.notification;
    // Exactly one more request: a call that sent two, or none, fails here even if its notice was
    // posted.
    EXPECT_EQ(before + 1, requestsTo(row.path)) << row.notification;
    EXPECT_FALSE(lastPost(row.notification)->info.has(kLiveRequestError)) << row.notification;
  }
  EXPECT_EQ("音乐", model->getCateNameByID(1));
  EXPECT_EQ("", model->getCateNameByID(11));  // sub-categories are not searched
  EXPECT_EQ("", model->getCateNameByID(4242));
  // Answered from the list that the requestMyFollowee row loaded; a missing uid counts as not
  // followed.
  EXPECT_TRUE(model->checkUidInMyFollowees(20001));
  EXPECT_FALSE(model->checkUidInMyFollowees(20003));
  EXPECT_FALSE(model->checkUidInMyFollowees(std::nullopt));
  ASSERT_TRUE(model->otherFolloweesByUid(10002));
  EXPECT_EQ(2u, model->otherFolloweesByUid(10002)->size());
  EXPECT_EQ(3, lastPost(kOtherFanCountRequestedNotification)->info[kOtherFanCount].asInt());
  EXPECT_EQ(20001, lastPost(kOtherFanCountRequestedNotification)->info[kLiveUidKey].asInt());
  EXPECT_EQ(2u, model->recommendLives()->size());
  EXPECT_EQ(&model->httpCore(), &HTTPCore::sharedObject());
  // Shows which lists the clearing may drop: the recommended lives go, while the hottest lives
  // stay held.
  model->clearUnusedMemoryCache();
  EXPECT_FALSE(model->recommendLives());
  EXPECT_TRUE(model->hottestLives());
}

// One model fills the cache, then a second one starts with no lists while the service holds back
// its answers. The first notice of each kind must then come from the cache and the second from the
// network.
TEST_F(LiveModelRequestsTest, ANewModelPostsTheCachedListsBeforeTheNetworkAnswers) {
  loginAlice();
  model->requestLiveCategory();
  model->requestHottestLive(0);
  model->requestPreviewProgram();
  model->requestMyProgram();
  ASSERT_TRUE(waitPost(kLiveCategoryRequestedNotification));
  ASSERT_TRUE(waitPost(kHottestLiveRequestedNotification));
  ASSERT_TRUE(waitPost(kPriviewProgramRequestedNotification));
  ASSERT_TRUE(waitPost(kMySubscribeProgramRequestedNotification));
  settle();  // the cache writes
  const size_t hottest = model->hottestLives()->size();
  const size_t preview = model->previewPrograms()->size();
  const size_t subscribed = model->subscribePrograms()->size();
  // The product is zero as soon as one list is empty. Without this the size comparisons below
  // could pass on empty lists and prove nothing.
  ASSERT_GT(hottest * preview * subscribed, 0u);

  makeModel();
  // Dropping the first model's notices lets the waits below count from one again.
  modelPosts.clear();
  live.holdNext("/ct/phone/5.0", "categories");
  live.holdNext(lv("/live/liveList"), "hottest");
  // Both programme requests go to the same path, so it takes two holds, one for the preview and
  // one for the subscribed programmes.
  live.holdNext(lv("/live/program"), "preview");
  live.holdNext(lv("/live/program"), "subscribed");
  model->requestLiveCategory();
  model->requestHottestLive(0);
  model->requestPreviewProgram();
  model->requestMyProgram();
  const std::vector<const char*> names = {
      kLiveCategoryRequestedNotification, kHottestLiveRequestedNotification,
      kPriviewProgramRequestedNotification, kMySubscribeProgramRequestedNotification};
  for (const char* name : names) {
    ASSERT_TRUE(waitPost(name)) << name;
    // The gates are still closed at this point, so the cache is the one possible source of the
    // notice.
    EXPECT_EQ(kDataFromCache, dataFrom(lastPost(name))) << name;
  }
  // The default category id comes with the network answer; after the gates open it is checked to
  // be 100.
  EXPECT_FALSE(lastPost(kLiveCategoryRequestedNotification)->info.has(kLiveCategoryDefaultId));
  EXPECT_EQ(hottest, model->hottestLives()->size());
  EXPECT_EQ(preview, model->previewPrograms()->size());
  EXPECT_EQ(subscribed, model->subscribePrograms()->size());
  for (const char* gate : {"categories", "hottest", "preview", "subscribed"}) live.release(gate);
  for (const char* name : names) {
    // The second notice of each name is the network answer, the first having come from the cache.
    ASSERT_TRUE(waitPost(name, 2)) << name;
    EXPECT_EQ(kDataFromNet, dataFrom(lastPost(name))) << name;
  }
  EXPECT_EQ(100, lastPost(kLiveCategoryRequestedNotification)->info[kLiveCategoryDefaultId].asInt());

  // With the lists held, a later cache read changes nothing: the network answer won.
  live.holdNext("/ct/phone/5.0", "again");
  model->requestLiveCategory();
  model->requestHottestLive(0);  // held: not even read
  settle();
  // The two are the cache notice and the network notice from above. The new answer is still held,
  // so a third would have come from a cache read.
  EXPECT_EQ(2u, postsOf(kLiveCategoryRequestedNotification));
  live.release("again");
}

// Loads 12 and then 11, so that 12 is in the cache while 11 is current. Asking for 11 again must
// keep its lives, and going back to 12 must drop them and show the cached ones first.
TEST_F(LiveModelRequestsTest, TheCategorySwitchKeepsTheSameCategoryAndPostsTheCachedLivesOfAnother) {
  // Each answer is held until the (empty) cache read of its category is done, so that read finds nothing.
  for (int64_t id : {12, 11}) {
    const std::string gate = "first " + std::to_string(id);
    live.holdNext(lv("/live/liveList"), gate);
    model->requestLiveByCategory(category(id, 1, 1), 0);
    settle();
    live.release(gate);
    // The number of notices expected so far: one after category 12, two after category 11.
    ASSERT_TRUE(waitPost(kCategoryLiveRequestedNotification, id == 12 ? 1 : 2));
  }
  settle();
  ASSERT_TRUE(model->categoryLives());
  EXPECT_EQ(11, model->curCategoryId().value_or(0));

  // The same category again: the lives stay, no cache read.
  live.holdNext(lv("/live/liveList"), "same");
  model->requestLiveByCategory(category(11, 1, 1), 0);
  settle();
  // The answer is held back, so the lives seen here are those from before the request, and the
  // count of two shows that no cached list was posted.
  EXPECT_TRUE(model->categoryLives());
  EXPECT_EQ(2u, postsOf(kCategoryLiveRequestedNotification));
  live.release("same");
  ASSERT_TRUE(waitPost(kCategoryLiveRequestedNotification, 3));

  // Another category: the lives are dropped and the cached lives of 12 posted before the answer.
  live.holdNext(lv("/live/liveList"), "other");
  model->requestLiveByCategory(category(12, 1, 1), 0);
  // Checked without any wait: the old lives are dropped during the call itself, so a reader cannot
  // take them for those of the new category.
  EXPECT_FALSE(model->categoryLives());
  ASSERT_TRUE(waitPost(kCategoryLiveRequestedNotification, 4));
  const auto* cached = lastPost(kCategoryLiveRequestedNotification);
  EXPECT_EQ(kDataFromCache, dataFrom(cached));
  EXPECT_EQ(12, cached->info[kLiveCategoryID].asInt());
  // The cached lives are also put into the held list, not merely posted.
  EXPECT_EQ(1u, model->categoryLives()->size());
  live.release("other");
  ASSERT_TRUE(waitPost(kCategoryLiveRequestedNotification, 5));
  EXPECT_EQ(kDataFromNet, dataFrom(lastPost(kCategoryLiveRequestedNotification)));
}

TEST_F(LiveModelRequestsTest, AFirstPageReplacesTheHeldListAndALaterPageAppends) {
  // The service has 60 lives and the first page brings 50, so the next page brings the remaining
  // 10. Held lists must grow from 50 to 60, while what a notice carries differs between the
  // hottest list and a category.
  setLives(60);
  model->requestHottestLive(0);
  ASSERT_TRUE(waitPost(kHottestLiveRequestedNotification));
  EXPECT_EQ(50u, model->hottestLives()->size());
  model->hottestPageCtrl()->loadNextPage();
  ASSERT_TRUE(waitPost(kHottestLiveRequestedNotification, 2));
  EXPECT_EQ(60u, model->hottestLives()->size());
  // The hottest list posts the whole list.
  EXPECT_EQ(60u, lastPost(kHottestLiveRequestedNotification)->info[kLiveData].size());
  EXPECT_EQ(100, lastPost(kHottestLiveRequestedNotification)->info[kLiveCategoryID].asInt());
  settle();
  EXPECT_EQ(50u, model->liveStorage()->queryHottestLives().size());  // the first page of the last fetch

  // A category's lives post the page just received.
  live.holdNext(lv("/live/liveList"), "category");
  model->requestLiveByCategory(category(11, 1, 1), 0);
  settle();  // the cache read of the new category finds nothing before the answer is saved
  live.release("category");
  ASSERT_TRUE(waitPost(kCategoryLiveRequestedNotification));
  model->liveCategoryPageCtrl()->loadNextPage();
  ASSERT_TRUE(waitPost(kCategoryLiveRequestedNotification, 2));
  EXPECT_EQ(10u, lastPost(kCategoryLiveRequestedNotification)->info[kLiveData].size());
  // The notice had the 10 lives of the second page, while the held list has 50 + 10 = 60.
  EXPECT_EQ(60u, model->categoryLives()->size());

  // An empty first page empties the held list.
  live.scriptNext(lv("/live/liveList"), kivotest::HttpResponse::json(R"({"code":1,"data":[]})"));
  model->requestHottestLive(0);
  ASSERT_TRUE(waitPost(kHottestLiveRequestedNotification, 3));
  // Held but empty is different from not held: the optional must have a value, so an empty answer
  // still counts as an answer.
  ASSERT_TRUE(model->hottestLives());
  EXPECT_TRUE(model->hottestLives()->empty());
}

// Two requests are in flight together, and each answer must land under its own uid without
// touching the other.
TEST_F(LiveModelRequestsTest, OtherUsersFansAreHeldPerUid) {
  model->requestOtherFanByUid(20001);
  model->requestOtherFanByUid(20002);
  ASSERT_TRUE(waitPost(kOtherFanRequestedNotification, 2));
  ASSERT_TRUE(model->otherFansByUid(20001) && model->otherFansByUid(20002));
  EXPECT_EQ(3u, model->otherFansByUid(20001)->size());
  EXPECT_EQ(1u, model->otherFansByUid(20002)->size());
  // The two here are the uids, not the fans: 20001 has three fans and 20002 has one, so a flat
  // list would have given 1, 3 or 4.
  EXPECT_EQ(2u, lastPost(kOtherFanRequestedNotification)->info[kOtherFanData].size());
  // Asked again from the first page: replaced, not doubled.
  model->requestOtherFanByUid(20001);
  ASSERT_TRUE(waitPost(kOtherFanRequestedNotification, 3));
  EXPECT_EQ(3u, model->otherFansByUid(20001)->size());
  EXPECT_TRUE(model->otherFanPageCtrlWithUid(20001));
  // A uid that was not asked for has no page controller, so callers must be ready for null.
  EXPECT_FALSE(model->otherFanPageCtrlWithUid(4242));
}

// Each test starts with the user logged in and both her subscription content and her followees
// loaded, because follow and subscription answers are checked by the change they make to those
// held lists.
class LiveModelFollowTest : public LiveModelTest {
 protected:
  void SetUp() override {
    LiveModelTest::SetUp();
    loginAlice();
    // The login asked for the subscription content.
    ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
    model->requestMyFollowee();
    ASSERT_TRUE(waitPost(kMyFolloweeRequestedNotification));
  }
  // Keeps the order of the list, so a comparison also checks positions. A record without a uid
  // shows up as 0.
  static std::vector<int64_t> uidsOf(const LiveModel::Followees& list) {
    std::vector<int64_t> out;
    for (const auto& f : list) out.push_back(f->uid().value_or(0));
    return out;
  }
};

TEST_F(LiveModelFollowTest, AFollowPutsTheAnchorFirstAndMarksTheWatchedLiveRead) {
  watched = std::make_shared<LiveInfo>();
  watched->setLiveId(20003);
  watched->setSid(4001);
  watched->setSubSid(4005);
  // The read mark is made from the sub-channel and the minute the live began, which is the current
  // minute less this value. At minute 1000 the mark would be for 4005 and 912.
  watched->setLiveTime(88);
  model->requestFollowLive(20003);
  // The mark is set during the call, before any answer can have been handled.
  EXPECT_TRUE(model->isFollowLiveRequesting(20003));
  ASSERT_TRUE(waitPost(kFollowLiveRequestedNotification));
  EXPECT_FALSE(model->isFollowLiveRequesting(20003));
  EXPECT_EQ(20003, lastPost(kFollowLiveRequestedNotification)->info[kLiveID].asInt());
  // The new anchor goes in front of the two already held, which keep their order.
  EXPECT_EQ((std::vector<int64_t>{20003, 20001, 20002}), uidsOf(*model->myFollowees()));
  const uint32_t minute = static_cast<uint32_t>(platform::Clock::current().nowSeconds() / 60);
  EXPECT_EQ(1u, model->subscribeReadArr().count(LiveModel::makeBigIntFrom(4005, minute - 88)));
  // The marks are written to disk on a queue of their own. Reading the file before that queue is
  // done could find it absent or out of date.
  model->waitForFileQueue();
  std::string file;
  ASSERT_TRUE(platform::readFile(LiveModel::getSubscribeReadHistoryFileName(), &file));
  // Decoding the file must give back exactly the marks in memory, so a mark that is saved but not
  // readable fails too.
  EXPECT_EQ(model->subscribeReadArr(),
            LiveNoticeParser::unarchiveReadMarks(platform::Bytes(file.begin(), file.end())));
}

TEST_F(LiveModelFollowTest, AnUnfollowRemovesTheAnchorAndItsLiveAndPostsTheListFirst) {
  ASSERT_TRUE(model->mySubscribeData());
  ASSERT_EQ(3u, model->mySubscribeData()->playingLiveInMyFollows().size());
  // After this the list contains just the notices of the unfollow, which is why the fixed
  // positions 0 and 1 can be used below.
  modelPosts.clear();
  model->requestCancelFollowLive(20001);
  EXPECT_TRUE(model->isFollowLiveRequesting(20001));
  ASSERT_TRUE(waitPost(kCancelFollowLiveRequestedNotification));
  EXPECT_FALSE(model->isFollowLiveRequesting(20001));
  ASSERT_EQ(2u, modelPosts.size());
  EXPECT_EQ(kMyFolloweeRequestedNotification, modelPosts[0].name);
  // This list notice follows a local change, so it names neither the cache nor the network as its
  // source.
  EXPECT_FALSE(modelPosts[0].info.has(kDataFrom));
  EXPECT_EQ(1u, modelPosts[0].info[kMyFolloweeData].size());
  EXPECT_EQ(kCancelFollowLiveRequestedNotification, modelPosts[1].name);
  EXPECT_EQ((std::vector<int64_t>{20002}), uidsOf(*model->myFollowees()));
  for (const auto& l : model->mySubscribeData()->playingLiveInMyFollows()) EXPECT_NE(20001, l->liveId());
  // Three lives less the one of 20001 leaves two; the loop above alone would also pass if too many
  // had been removed.
  EXPECT_EQ(2u, model->mySubscribeData()->playingLiveInMyFollows().size());
}

TEST_F(LiveModelFollowTest, SubscribingAPreviewProgrammeMirrorsItInTheHeldListsAndTheCache) {
  model->requestPreviewProgram();
  ASSERT_TRUE(waitPost(kPriviewProgramRequestedNotification));
  model->requestSubscribeProgram(501);
  EXPECT_TRUE(model->isSubscribeProgramRequesting(501));
  ASSERT_TRUE(waitPost(kSubscribeProgramNotification));
  EXPECT_FALSE(model->isSubscribeProgramRequesting(501));
  // Gives null when the aid is absent, so the result serves as a yes or no as well. A record
  // without an aid does not match.
  auto find = [](const LiveModel::Programs& list, int64_t aid) -> std::shared_ptr<ProgramInfo> {
    for (const auto& p : list)
      if (p->aid() == aid) return p;
    return nullptr;
  };
  auto p501 = find(*model->previewPrograms(), 501);
  ASSERT_TRUE(p501);
  EXPECT_EQ(1, p501->reserved().value_or(0));
  // The count goes from 12 to 13 here and back to 12 after the unsubscription at the end.
  EXPECT_EQ(13, p501->reserveCount().value_or(0));
  // Status 1 (not begun): first among the programmes not started.
  ASSERT_FALSE(model->mySubscribeData()->notStartProgram().empty());
  // A pointer comparison: the preview list and the subscription content share one record, so a
  // change through one shows in the other.
  EXPECT_EQ(p501, model->mySubscribeData()->notStartProgram().front());
  // The cache is written after the notice, so the query below has to wait for it.
  settle();
  auto cached = find(model->liveStorage()->queryPreviewProgram(), 501);
  ASSERT_TRUE(cached);
  EXPECT_EQ(1, cached->reserved().value_or(0));

  // Unsubscribing removes the programme from both lists of the content and unmarks the preview.
  ASSERT_TRUE(find(model->mySubscribeData()->playingProgram(), 502));
  EXPECT_FALSE(find(*model->previewPrograms(), 502));  // on air: not among the previews
  model->requestUnSubscribeProgram(502);
  ASSERT_TRUE(waitPost(kUnsubscribeProgramNotification));
  EXPECT_FALSE(find(model->mySubscribeData()->playingProgram(), 502));
  model->requestUnSubscribeProgram(501);
  ASSERT_TRUE(waitPost(kUnsubscribeProgramNotification, 2));
  EXPECT_FALSE(find(model->mySubscribeData()->notStartProgram(), 501));
  // The pointer taken earlier still names the preview's record. The fallback of -1 makes an unset
  // value fail, where 0 would have hidden it.
  EXPECT_EQ(0, p501->reserved().value_or(-1));
  EXPECT_EQ(12, p501->reserveCount().value_or(0));
}

TEST_F(LiveModelFollowTest, InFlightMarksEndOnEveryAnswerAndAreNotMadeForUnsentRequests) {
  // A live unsubscription of a kind the web client does not send: nothing sent, nothing marked.
  const size_t before = requestsTo(lv("/live/noticeSubscribe"));
  model->requestUnSubscribeLive(20003, 1234);
  // A mark left for a request that was not sent would have no answer to end it, and the live would
  // look busy for good.
  EXPECT_FALSE(model->isSubscribeLiveRequesting(20003));
  settle();
  EXPECT_EQ(before, requestsTo(lv("/live/noticeSubscribe")));

  // Confirmed by the service: the live leaves the content.
  model->requestUnSubscribeLive(20003, 1001);
  EXPECT_TRUE(model->isSubscribeLiveRequesting(20003));
  ASSERT_TRUE(waitPost(kUnsubscribeLiveRequestedNotification));
  EXPECT_FALSE(model->isSubscribeLiveRequesting(20003));
  EXPECT_EQ(1001, lastPost(kUnsubscribeLiveRequestedNotification)->info[kLiveCategoryID].asInt());

  // A follow answer without the anchor's record: the mark ends, nothing else happens.
  live.scriptNext(lv("/live/followv2"), kivotest::HttpResponse::json(R"({"code":1})"));
  model->requestFollowLive(20003);
  // This answer brings no notice, so the mark itself is polled. The settle afterwards gives an
  // unwanted notice time to appear before the count is checked.
  ASSERT_TRUE(runUntil([&] { return !model->isFollowLiveRequesting(20003); }));
  settle();
  EXPECT_EQ(0u, postsOf(kFollowLiveRequestedNotification));
  EXPECT_EQ(2u, model->myFollowees()->size());
}

TEST_F(LiveModelFollowTest, UnsubscribedLiveIsRemovedWhenTheServiceConfirmsIt) {
  // Looks the live up afresh on each call, so the same check serves before and after the answer.
  auto subscribedLive = [&] {
    for (const auto& l : model->mySubscribeData()->playingLiveInMyFollows())
      if (l->liveId() == 20003) return true;
    return false;
  };
  // Without this the last check could pass for a live that was not there to begin with.
  ASSERT_TRUE(subscribedLive());
  // The content's record carries the category the screens pass; the service confirms with data 1.
  for (const auto& l : model->mySubscribeData()->playingLiveInMyFollows())
    if (l->liveId() == 20003) l->setCateId(1001);
  live.scriptNext(lv("/live/noticeSubscribe"), kivotest::HttpResponse::json(R"({"code":1,"data":1})"));
  model->requestUnSubscribeLive(20003, 1001);
  ASSERT_TRUE(waitPost(kUnsubscribeLiveRequestedNotification));
  EXPECT_FALSE(subscribedLive());
}

TEST_F(LiveModelRequestsTest, AFailureIsPostedUnderItsNameWithTheContextAndChangesNothing) {
  loginAlice();
  model->requestHottestLive(0);
  ASSERT_TRUE(waitPost(kHottestLiveRequestedNotification));
  settle();
  // Copies the list but shares its records, so the comparison at the end fails if the failed
  // request replaced, reordered or dropped any of them.
  const auto held = *model->hottestLives();
  struct Row {
    const char* notification;
    std::string path;
    std::function<void(LiveModel&)> send;
    // Left null for requests without an in-flight mark; the loop then skips both checks of it.
    std::function<bool(LiveModel&)> inFlight = nullptr;
  };
  const std::vector<Row> rows = {
      {kHottestLiveRequestedNotification, lv("/live/liveList"),
       [](LiveModel& m) { m.requestHottestLive(0); }},
      {kLiveCategoryRequestedNotification, "/ct/phone/5.0", [](LiveModel& m) { m.requestLiveCategory(); }},
      {kFollowLiveRequestedNotification, lv("/live/followv2"),
       [](LiveModel& m) { m.requestFollowLive(20003); },
       [](LiveModel& m) { return m.isFollowLiveRequesting(20003); }},
      {kCancelFollowLiveRequestedNotification, lv("/live/followv2"),
       [](LiveModel& m) { m.requestCancelFollowLive(20001); },
       [](LiveModel& m) { return m.isFollowLiveRequesting(20001); }},
      {kSubscribeProgramNotification, lv("/live/subscribe"),
       [](LiveModel& m) { m.requestSubscribeProgram(501); },
       [](LiveModel& m) { return m.isSubscribeProgramRequesting(501); }},
      {kUnsubscribeLiveRequestedNotification, lv("/live/noticeSubscribe"),
       [](LiveModel& m) { m.requestUnSubscribeLive(20003, 1001); },
       [](LiveModel& m) { return m.isSubscribeLiveRequesting(20003); }},
      {kSubscribeNeoRecommendProgramNotification, pg("/program/subscribe"),
       [](LiveModel& m) { m.requsetNeoRecommendSubscribeProgram(601, 1001); },
       [](LiveModel& m) { return m.isSubscribeNeoRecommendProgramRequesting(601); }},
      {kNewMySubscribeContentRequestedNotification, lv("/live/queryLivesAndPrograms"),
       [](LiveModel& m) { m.requestNewMySubcribeLive(); }},
      {kMyFolloweeCountRequestedNotification, lv("/homepage/myAnchorNum"),
       [](LiveModel& m) { m.requestMyFolloweeCount(); }},
  };
  for (const auto& row : rows) {
    // Scripted for this row's path just before the send, so each request meets its own refusal.
    live.scriptNext(row.path, kivotest::HttpResponse::json(R"({"code":7,"message":"refused"})"));
    const size_t posted = postsOf(row.notification);
    row.send(*model);
    if (row.inFlight) {
      // The mark must be seen between the send and the answer; otherwise its absence after the
      // failure would say nothing.
      EXPECT_TRUE(row.inFlight(*model)) << row.notification;
    }
    ASSERT_TRUE(waitPost(row.notification, posted + 1)) << row.notification;
    const auto* post = lastPost(row.notification);
    const auto error = LiveModel::requestErrorOf(post->info);
    ASSERT_TRUE(error) << row.notification;
    EXPECT_EQ(7, error->code) << row.notification;
    // The context comes back with the notice and carries the request's own name, by which a
    // receiver can tell what failed.
    EXPECT_EQ(row.notification, post->info[kLiveContextRequest].asString());
    if (row.inFlight) {
      EXPECT_FALSE(row.inFlight(*model)) << row.notification;
    }
  }
  EXPECT_EQ(held, *model->hottestLives());
  settle();
  // The cache, too, keeps the list of the last good answer.
  EXPECT_EQ(held.size(), model->liveStorage()->queryHottestLives().size());

  // A request name the error path does not know posts nothing.
  const size_t total = modelPosts.size();
  // Calls the delegate directly with a made-up name, since the requests above all carry names the
  // error path knows.
  Value context;
  context.set(kLiveContextRequest, "kSomethingElseNotification");
  liveCore->delegate()->onError(platform::Error("test", 1, "refused"), context);
  settle();
  EXPECT_EQ(total, modelPosts.size());
}

class LiveModelAccountTest : public LiveModelTest {};

// Three stages on one model: a first login, the same uid again, and a change of user. The count of
// refresh notices tells a reset from a login that leaves the lists alone.
TEST_F(LiveModelAccountTest, TheFirstLoginClearsTheSameUidAgainDoesNotAndAChangeOfUserStartsAfresh) {
  loginAlice();
  // There is no wait before this check, so the refresh notice must already have been posted when
  // loginAlice returns.
  EXPECT_EQ(1u, postsOf(kUserAccountChangeRefreshNotification));
  EXPECT_EQ(model, lastPost(kUserAccountChangeRefreshNotification)->sender);
  EXPECT_EQ(kAliceUid, model->lastLoginUid().value_or(0));
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  // Fills two lists so that the next stage has something it could wrongly clear.
  model->requestMyFollowee();
  model->requestPreviewProgram();
  ASSERT_TRUE(waitPost(kMyFolloweeRequestedNotification));
  ASSERT_TRUE(waitPost(kPriviewProgramRequestedNotification));

  // The same uid logging in again clears nothing.
  platform::NotificationCenter::defaultCenter().post(kLoginSucceededNotification);
  EXPECT_EQ(1u, postsOf(kUserAccountChangeRefreshNotification));
  EXPECT_TRUE(model->myFollowees());
  EXPECT_TRUE(model->previewPrograms());

  // Another user: the counters are zeroed, the user's lists dropped and his own asked for.
  auto counters = model->subscribeNotifyInfo();
  // Both paths have been requested before, so later requests are recognised by a rise over these
  // counts.
  const size_t anchors = requestsTo(lv("/homepage/myAnchors"));
  const size_t contents = requestsTo(lv("/live/queryLivesAndPrograms"));
  platform::NotificationCenter::defaultCenter().post(kLoggedInUserChangeNotification);
  // The model takes a new counters object rather than zeroing the old one, so a pointer kept from
  // before the change no longer follows the model.
  EXPECT_NE(counters, model->subscribeNotifyInfo());
  EXPECT_EQ(0, model->subscribeNotifyInfo()->countOfAllShows());
  // The lists are gone as soon as the notice has been delivered, before any new answer, so the
  // previous user's data is not shown in the meantime.
  EXPECT_FALSE(model->myFollowees());
  EXPECT_FALSE(model->mySubscribeData());
  // The new requests reach the service some time later, so the counts are polled; more than one
  // request to a path is accepted.
  ASSERT_TRUE(runUntil([&] {
    return requestsTo(lv("/homepage/myAnchors")) > anchors &&
           requestsTo(lv("/live/queryLivesAndPrograms")) > contents;
  }));
}

}  // namespace
}  // namespace livetest
