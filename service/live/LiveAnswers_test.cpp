// The live-show service's answers as the delegate receives them, and the failures in their forms.
#include <gtest/gtest.h>

#include "service/http/URLFetcher.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/live/LiveTestSupport.h"

namespace livetest {
namespace {

using nlohmann::json;

// Compares what the delegate received with the records the test peer serves. The helpers turn a
// stored record into the values expected from the client.
class LiveAnswersTest : public LiveTest {
 protected:
  json peerLives() { return peer.data()["lives"]; }
  std::string based(std::string text) {
    const size_t at = text.find("{base}");
    // The marker is six characters long and only its first occurrence is replaced; text without it
    // comes back unchanged.
    if (at != std::string::npos) text.replace(at, 6, peer.baseUrl());
    return text;
  }
  static std::optional<int64_t> num(const json& o, const char* key) {
    // A missing key becomes an empty optional, so it can be compared directly with a field the
    // client left unset. A key of the wrong type, null included, makes get throw and fails the
    // test.
    return o.contains(key) ? std::optional<int64_t>(o[key].get<int64_t>()) : std::nullopt;
  }
  static std::optional<std::string> str(const json& o, const char* key) {
    return o.contains(key) ? std::optional<std::string>(o[key].get<std::string>()) : std::nullopt;
  }
};

TEST_F(LiveAnswersTest, HottestLivesAreTheServicesRecordsFieldByFieldWithTheClientsThumbnailSize) {
  // 240 is an ordinary size; 0 shows that the value is written into the address as it is and not
  // taken for "no size set".
  for (int32_t imageType : {240, 0}) {
    // waitCalls counts the recorded calls, so those of the previous round have to go first.
    delegate.calls.clear();
    core->setLiveImageType(imageType);
    core->requestHottestLive(0);
    ASSERT_TRUE(waitCalls(1));
    const auto& lives = delegate.calls[0].lives;
    json expected = peerLives();
    // The answer is expected with the most users first. The sort is stable, so records with equal
    // counts stay in stored order; each stored record needs a users value for this.
    std::stable_sort(expected.begin(), expected.end(), [](const json& a, const json& b) {
      return a["users"].get<int64_t>() > b["users"].get<int64_t>();
    });
    ASSERT_EQ(expected.size(), lives.size());
    for (size_t i = 0; i < lives.size(); ++i) {
      const json& e = expected[i];
      const LiveInfo& l = *lives[i];
      EXPECT_EQ(num(e, "sid"), l.sid());
      EXPECT_EQ(num(e, "subSid"), l.subSid());
      EXPECT_EQ(str(e, "channelName"), l.channelName());
      std::string thumb = based(e["thumb"].get<std::string>());
      // Replaces the eight characters of the stored size, so size=120 becomes size=240 in the
      // first round. A stored address without that text would make replace throw.
      thumb.replace(thumb.find("size=120"), 8, "size=" + std::to_string(imageType));
      EXPECT_EQ(thumb, l.thumb());
      EXPECT_EQ(num(e, "liveId"), l.liveId());
      EXPECT_EQ(str(e, "liveName"), l.liveName());
      EXPECT_EQ(str(e, "liveUserName"), l.liveUserName());
      EXPECT_EQ(num(e, "liveTime"), l.liveTime());
      EXPECT_EQ(num(e, "users"), l.users());
      EXPECT_EQ(num(e, "limit"), l.limit());
      EXPECT_EQ(num(e, "isRecommend"), l.isRecommend());
      EXPECT_EQ(num(e, "start"), l.start());
      // Two fields change their name on the way: tabId is read as cateId, and specificRecommend as
      // specificType.
      EXPECT_EQ(num(e, "tabId"), l.cateId());
      EXPECT_EQ(num(e, "specificRecommend"), l.specificType());
      // Record ids belong to recorded lives; a running one must leave the field unset.
      EXPECT_FALSE(l.recordId());
    }
  }
}

TEST_F(LiveAnswersTest, ProgrammesGetSize320AndAThumbnailWithoutSizeStaysAsItIs) {
  json data = peer.data();
  // Reservations are stored by uid, and the requests here are made as uid 0, so this user has
  // reserved 502 and 503.
  data["reservations"]["0"] = {502, 503};
  peer.setData(data);
  core->requestPreviewProgram();
  core->requestMySubscribeProgram();
  // Both requests are under way at once, so the answers are looked up by operation and not by
  // position.
  ASSERT_TRUE(waitCalls(2));
  const auto* preview = delegate.last("preview");
  ASSERT_TRUE(preview);
  ASSERT_EQ(2u, preview->programs.size());  // status 1 only
  EXPECT_EQ(501, preview->programs[0]->aid());
  EXPECT_EQ(peer.baseUrl() + "/thumbs/p501.png?size=320", preview->programs[0]->thumb());
  // This stored address has no size to replace, and none is added.
  EXPECT_EQ(peer.baseUrl() + "/thumbs/p503.png", preview->programs[1]->thumb());
  EXPECT_EQ("每周五晚上的现场音乐会", preview->programs[0]->info());
  // The value does not fit into 32 bits, so it also checks that the field is read at full width.
  EXPECT_EQ(1766080000000, preview->programs[0]->start());
  const auto* subscribed = delegate.last("subscribed");
  ASSERT_TRUE(subscribed);
  // As many as were reserved above: this list follows the user's reservations, not the status that
  // limits the preview.
  ASSERT_EQ(2u, subscribed->programs.size());
  EXPECT_EQ(1, subscribed->programs[0]->reserved());
  EXPECT_EQ(42, subscribed->programs[0]->reserveCount());  // 40 and two users' reservations
}

TEST_F(LiveAnswersTest, CategoriesWithTheirSubCategoriesAndTheDefaultId) {
  core->requestLiveCategory();
  ASSERT_TRUE(waitCalls(1));
  const Call& c = delegate.calls[0];
  // The default category id is reported as the number of the call, beside the list itself.
  EXPECT_EQ(100, c.number);
  ASSERT_EQ(5u, c.categories.size());
  // Index 1, because the default category with id 100 comes first.
  const LiveCategory& music = *c.categories[1];
  EXPECT_EQ("音乐", music.cateName());
  EXPECT_EQ(1, music.cateId());
  EXPECT_EQ(0, music.parentId());
  EXPECT_EQ(0, music.parentLevel());
  EXPECT_EQ(2, music.liveCount());
  EXPECT_EQ(peer.baseUrl() + "/icons/1.png", music.cateIcon());
  ASSERT_EQ(2u, music.subCates().size());
  EXPECT_EQ(12, music.subCates()[1]->cateId());
  // A sub-category points back to its parent: id 1 at level 1, where a top category has 0 for
  // both.
  EXPECT_EQ(1, music.subCates()[1]->parentId());
  EXPECT_EQ(1, music.subCates()[1]->parentLevel());
  EXPECT_EQ(1, music.subCates()[1]->liveCount());
  EXPECT_TRUE(music.subCates()[1]->subCates().empty());
  // "subTabs" null leaves an empty list.
  EXPECT_EQ(100, c.categories[0]->cateId());
  EXPECT_TRUE(c.categories[0]->subCates().empty());
  EXPECT_EQ(3u, c.categories[3]->subCates().size());
  // The education category has no sub-categories: its screen makes its own two.
  EXPECT_EQ(1007, c.categories[4]->cateId());
  EXPECT_TRUE(c.categories[4]->subCates().empty());
}

TEST_F(LiveAnswersTest, ACategoryAnswerWithoutItsDefaultIdCallsNothingAndLogs) {
  kivotest::LogCapture log;
  // The list itself is well formed; the missing default id alone keeps the delegate from being
  // called.
  scriptJson("/ct/phone/5.0", R"({"code":1,"data":[{"tabId":1,"tabName":"x"}]})");
  core->requestLiveCategory();
  // The line is written where the answer is handled, which then calls nothing.
  ASSERT_TRUE(runUntil([&] { return log.contains(" : defaultTabId: (null)"); }));
  EXPECT_TRUE(log.contains("onLiveCategoryRequested—— data: [{\"tabId\":1,\"tabName\":\"x\"}]"));
  // A call that must not happen cannot be waited for. The count means something only because the
  // log line has already shown that the answer was handled.
  EXPECT_EQ(0u, delegate.count("category"));
}

TEST_F(LiveAnswersTest, ATimelineObjectOfSeveralArraysBecomesOneListWithThumbnailsUnchanged) {
  json data = peer.data();
  // Uid 0 subscribes to 603 only, so the sub flag has to differ between the entries.
  data["timelineSubs"]["0"] = {603};
  peer.setData(data);
  core->requestNeoRecommendProgramByCategory(category(1008, 0, 0));
  ASSERT_TRUE(waitCalls(1));
  const Call& c = delegate.calls[0];
  EXPECT_EQ(Value(1008), c.ids[0]);
  // The size and the set are checked together: three entries with three different ids leave no
  // room for a duplicate or a missing one.
  ASSERT_EQ(3u, c.timeline.size());
  std::set<int64_t> aids;
  // An entry without an id counts as 0, which the expected set does not contain.
  for (const auto& p : c.timeline) aids.insert(p->aid().value_or(0));
  // Compared as a set, so the test does not depend on the order in which the arrays are joined.
  EXPECT_EQ((std::set<int64_t>{601, 602, 603}), aids);
  for (const auto& p : c.timeline) {
    if (p->aid() == 601) {
      // The address keeps its stored size=120; the client's own thumbnail size applies to live
      // lists, not here.
      EXPECT_EQ(peer.baseUrl() + "/thumbs/t601.png?size=120", p->thumb());
      EXPECT_EQ(88, p->asid());
      EXPECT_EQ(1003, p->subSid());
      EXPECT_EQ("08:00:00", p->fromTime());
      // The days stay one text, exactly as the service wrote them, and are not split or sorted.
      EXPECT_EQ("1,2,3,4,5,6,0", p->cycleDate());
      EXPECT_EQ(0, p->sub());
    }
    if (p->aid() == 603) {
      EXPECT_EQ(1, p->sub());
      EXPECT_EQ(32, p->subNum());
    }
  }
}

TEST_F(LiveAnswersTest, TheSubscriptionContentIsSplitAndEachPartSortedByStart) {
  scriptJson(lv("/live/queryLivesAndPrograms"),
             R"({"code":1,"liveInfos":[{"sid":1,"liveId":7}],"programs":[
                 {"aid":1,"start":300,"status":2},{"aid":2,"start":100,"status":1},{"aid":3,"start":200,"status":2},
                 {"aid":4,"start":200,"status":2},{"aid":5,"status":1},{"aid":6,"start":50}]})");
  core->requestNewMySubcribeLive();
  ASSERT_TRUE(waitCalls(1));
  auto data = std::dynamic_pointer_cast<MySubscriteData>(delegate.calls[0].record);
  ASSERT_TRUE(data);
  ASSERT_EQ(1u, data->playingLiveInMyFollows().size());
  auto aids = [](const MySubscriteData::Programs& list) {
    std::vector<int64_t> out;
    for (const auto& p : list) out.push_back(p->aid().value_or(0));
    return out;
  };
  // Status 2 selects ids 1, 3 and 4 with starts 300, 200 and 200. Sorted by start, 3 and 4 come
  // first and keep their order in the answer, then 1.
  EXPECT_EQ((std::vector<int64_t>{3, 4, 1}), aids(data->playingProgram()));
  // Everything else lands here, also id 6, which has no status. Id 5 has no start and sorts ahead
  // of 50 and 100, so the order is 5, 6, 2.
  EXPECT_EQ((std::vector<int64_t>{5, 6, 2}), aids(data->notStartProgram()));
}

TEST_F(LiveAnswersTest, TheSubscriptionContentOfTheService) {
  core->requestNewMySubcribeLive();
  ASSERT_TRUE(waitCalls(1));
  auto data = std::dynamic_pointer_cast<MySubscriteData>(delegate.calls[0].record);
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->playingLiveInMyFollows().empty());  // uid 0 follows nobody
  EXPECT_TRUE(data->playingProgram().empty());
}

TEST_F(LiveAnswersTest, FollowStatusReadsFollowedAsThePartGivesIt) {
  struct Case {
    const char* data;
    bool followed;
  };
  // Only the number 0 means not followed. A missing field, any other number tried here and even
  // the text "0" read as followed.
  const std::vector<Case> cases = {{R"({"users":5})", true},
                                   {R"({"users":5,"followed":0})", false},
                                   {R"({"users":5,"followed":1})", true},
                                   {R"({"users":5,"followed":2})", true},
                                   {R"({"users":5,"followed":"0"})", true}};
  for (const auto& k : cases) {
    // Each case waits for one call, so the previous one must be cleared.
    delegate.calls.clear();
    scriptJson(lv("/live/followStatus"), std::string(R"({"code":1,"data":)") + k.data + "}");
    core->requestLiveFollowStatus(20001);
    ASSERT_TRUE(waitCalls(1));
    auto status = std::dynamic_pointer_cast<FollowStatus>(delegate.calls[0].record);
    ASSERT_TRUE(status);
    EXPECT_EQ(k.followed, status->followed()) << k.data;
    EXPECT_EQ(5, status->users());
    // The id asked for is handed back with the answer, which does not contain it in this script.
    EXPECT_EQ(Value(20001), delegate.calls[0].ids[0]);
  }
}

TEST_F(LiveAnswersTest, ANumberSentAsTextAndATextSentAsANumberReadAsAbsent) {
  scriptJson(
      lv("/live/liveList"),
      R"({"code":1,"data":[{"sid":"1001","subSid":3,"liveName":7,"users":1.5,"start":null}, 5, "x"]})");
  core->requestHottestLive(0);
  ASSERT_TRUE(waitCalls(1));
  ASSERT_EQ(1u, delegate.calls[0].lives.size());  // elements that are not objects are skipped
  // Each field is judged on its own: the text sid, the numeric liveName and the null start are
  // absent, while subSid is read normally and the record is kept. A fraction is still a number, so
  // 1.5 users is cut to 1.
  const LiveInfo& l = *delegate.calls[0].lives[0];
  EXPECT_FALSE(l.sid());
  EXPECT_EQ(3, l.subSid());
  EXPECT_FALSE(l.liveName());
  EXPECT_EQ(1, l.users());
  EXPECT_FALSE(l.start());
}

TEST_F(LiveAnswersTest, WorldCountsAndOneUsersLists) {
  // Eight requests run side by side, and their answers may arrive in any order. Each is therefore
  // looked up by its operation name.
  core->requestLiveWorldInfo();
  core->requestOtherFanCountByUid(20001);
  core->requestOtherFolloweeCountByUid(10002);
  core->requestOtherFolloweeByUid(10002);
  core->requestOtherFanByUid(20001);
  core->requestRedommendList(20001, 1001, 1003);
  core->requestNewStartLive(category(1, 0, 0));
  core->requestNeoRecommendLiveByCategoryId(1008, 4001, 4005);
  ASSERT_TRUE(waitCalls(8));
  auto world = std::dynamic_pointer_cast<LiveWorldInfo>(delegate.last("world")->record);
  EXPECT_EQ(1280, world->channelCount());
  EXPECT_EQ(56321, world->onlineCount());
  EXPECT_EQ(3, delegate.last("otherFanCount")->number);
  EXPECT_EQ(Value(20001), delegate.last("otherFanCount")->ids[0]);
  EXPECT_EQ(2, delegate.last("otherFolloweeCount")->number);
  const auto& followees = delegate.last("otherFollowees")->followees;
  ASSERT_EQ(2u, followees.size());
  EXPECT_EQ("小鹿", followees[0]->nick());
  // The channel and sub-channel ids are joined by a colon; the field is set only for a user who is
  // live.
  EXPECT_EQ("1001:1003", followees[0]->sidSsid());  // live now
  EXPECT_EQ(3, followees[0]->fansNum());
  EXPECT_EQ(2, followees[0]->vipType());
  EXPECT_EQ(5, followees[0]->vipGrade());
  EXPECT_FALSE(followees[1]->sidSsid());  // demo is not live
  const auto& fans = delegate.last("otherFans")->fans;
  ASSERT_EQ(3u, fans.size());
  EXPECT_EQ(10001, fans[0]->uid());
  const auto* recommended = delegate.last("recommend");
  ASSERT_EQ(2u, recommended->lives.size());
  EXPECT_EQ(20003, recommended->lives[0]->liveId());
  const auto* newest = delegate.last("newest");
  ASSERT_EQ(2u, newest->lives.size());
  EXPECT_EQ(20002, newest->lives[0]->liveId());  // latest start first
  EXPECT_EQ(Value(1), newest->ids[0]);
  const auto* info = delegate.last("liveInfo");
  ASSERT_EQ(1u, info->lives.size());
  EXPECT_EQ("Ranked night", info->lives[0]->liveName());
  // All three arguments of the request come back in their order, so a receiver can match the
  // answer to what was asked.
  EXPECT_EQ((std::vector<Value>{Value(1008), Value(4001), Value(4005)}), info->ids);
}

TEST_F(LiveAnswersTest, RecordedLivesOfAUserCarryRecordIdsAndTheirTotal) {
  core->requestLivesByUid(10001);
  ASSERT_TRUE(waitCalls(1));
  const Call& c = delegate.calls[0];
  ASSERT_EQ(2u, c.lives.size());
  EXPECT_EQ("rec-10001-1", c.lives[0]->recordId());
  EXPECT_EQ(peer.baseUrl() + "/records/rec-10001-1.html", c.lives[0]->recordUrl());
  EXPECT_EQ(1, c.lives[0]->decodeStatus());
  EXPECT_TRUE(c.firstPage);
  // The total equals the two lives already delivered, so no further page is announced.
  EXPECT_EQ(2, c.pageCtrl->amount());
  EXPECT_FALSE(c.pageCtrl->hasMoreData());
}

// --- Failures ---

TEST_F(LiveAnswersTest, FailuresReachTheDelegateInTheirForms) {
  struct Case {
    const char* name;
    kivotest::HttpResponse response;
    std::string domain;
    int64_t code;
  };
  // Kept out of the table below because its error comes from the transfer itself and has no fixed
  // domain and code to compare with.
  kivotest::HttpResponse closed = kivotest::HttpResponse::json(R"({"code":1,"data":[]})");
  closed.closeMidBody = true;
  // The cases fall into four groups. A bad HTTP status keeps its number, here 503. A body that
  // cannot be parsed gives 888. A numeric failure code with a text message gives both, so code 5
  // and "x" become domain "x" with code 5. Any other shape is an unknown error with -1, and that
  // includes the code 1 sent as text, although its data is present.
  const std::vector<Case> cases = {
      {"status", kivotest::HttpResponse::text(503, "busy"), kURLFetcherStatusDomain, 503},
      {"not json", kivotest::HttpResponse::text(200, "<html>oops</html>"), kLiveJsonParseErrorDomain, 888},
      {"not utf-8", kivotest::HttpResponse::json("{\"code\":1,\"message\":\"\xff\"}"),
       kLiveJsonParseErrorDomain, 888},
      {"empty", kivotest::HttpResponse::text(200, ""), kLiveJsonParseErrorDomain, 888},
      {"code and message", kivotest::HttpResponse::json(R"({"code":5,"message":"x"})"), "x", 5},
      {"code without message", kivotest::HttpResponse::json(R"({"code":0})"), kLiveUnknownErrorDomain, -1},
      {"message of another type", kivotest::HttpResponse::json(R"({"code":7,"message":3})"),
       kLiveUnknownErrorDomain, -1},
      {"code as text", kivotest::HttpResponse::json(R"({"code":"1","data":[]})"), kLiveUnknownErrorDomain,
       -1},
      {"not an object", kivotest::HttpResponse::json(R"([1,2])"), kLiveUnknownErrorDomain, -1},
  };
  for (const auto& k : cases) {
    delegate.calls.clear();
    // A scripted response serves a single request, so each case installs its own just before
    // asking.
    peer.scriptNext(lv("/live/liveList"), k.response);
    core->requestHottestLive(0);
    ASSERT_TRUE(waitCalls(1)) << k.name;
    const Call& c = delegate.calls[0];
    // Checked with ASSERT, because the error and context fields below mean nothing for a
    // successful call.
    ASSERT_EQ("error", c.op) << k.name;
    EXPECT_EQ(k.domain, c.error.domain) << k.name;
    EXPECT_EQ(k.code, c.error.code) << k.name;
    // The context names the request that failed and carries its page controller, so the receiver
    // can tell which list the error concerns.
    EXPECT_EQ(Value(kHottestLiveRequestedNotification), c.context[kLiveContextRequest]);
    EXPECT_EQ(core->hottestPageCtrl(),
              std::dynamic_pointer_cast<PageCtrl>(c.context[kLiveContextPageCtrl].asObject()));
    // A failure has to end the loading state as well, not only a success.
    EXPECT_FALSE(core->hottestPageCtrl()->isLoading());
  }
  // A closed connection fails the transfer with the HTTP core's error.
  delegate.calls.clear();
  peer.scriptNext(lv("/live/liveList"), closed);
  core->requestHottestLive(0);
  ASSERT_TRUE(waitCalls(1));
  EXPECT_EQ("error", delegate.calls[0].op);
  // The body is cut off, and the error must say that the transfer failed and not that the text was
  // bad JSON.
  EXPECT_NE(kLiveJsonParseErrorDomain, delegate.calls[0].error.domain);
}

TEST_F(LiveAnswersTest, AFailureIsReportedWithItsOwnContextAfterItsControllerWasReplaced) {
  peer.scriptNext(lv("/live/liveList"), kivotest::HttpResponse::json(R"({"code":9,"message":"late"})"));
  // The failing answer is held back under a name, so that a second request can overtake it.
  peer.holdNext(lv("/live/liveList"), "older");
  core->requestHottestLive(0);
  // Taken before the second request, which puts a new controller in its place.
  auto older = core->hottestPageCtrl();
  // The first request must have reached the peer before the second is made; otherwise the second
  // could pick up the held failure.
  ASSERT_TRUE(waitRequests(1));
  core->requestHottestLive(1);
  // This is the answer to the second request; the first is still held.
  ASSERT_TRUE(waitCalls(1));
  peer.release("older");
  ASSERT_TRUE(waitCalls(2));
  // The late failure arrives second. It must carry the controller it was started with and not the
  // one that is current by now.
  const Call& c = delegate.calls[1];
  ASSERT_EQ("error", c.op);
  EXPECT_EQ("late", c.error.domain);
  EXPECT_EQ(older, std::dynamic_pointer_cast<PageCtrl>(c.context[kLiveContextPageCtrl].asObject()));
  EXPECT_NE(older, core->hottestPageCtrl());
}

TEST_F(LiveAnswersTest, WithoutADelegateNothingHappensButThePageIsNoLongerLoading) {
  // The recorder still exists but is detached, so its empty list at the end shows that nothing was
  // delivered.
  core->setDelegate(nullptr);
  peer.scriptNext(lv("/live/liveList"), kivotest::HttpResponse::json(R"({"code":2})"));
  core->requestHottestLive(0);
  // With no delegate to wait on, the loading flag is the only sign that the answer was handled.
  ASSERT_TRUE(runUntil([&] { return !core->hottestPageCtrl()->isLoading(); }));
  // The first request ends in a scripted failure, while this one gets the peer's ordinary answer,
  // so both ways of finishing are covered.
  core->requestSearchLive("歌");
  ASSERT_TRUE(runUntil([&] { return !core->searchLivePageCtrl()->isLoading(); }));
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_TRUE(core->searchLivePageCtrl()->isFirstPage());
}

}  // namespace
}  // namespace livetest
