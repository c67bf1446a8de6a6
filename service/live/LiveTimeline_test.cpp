// The programme timelines of the live model against the loopback programme and live services: the 600 s
// rule per category, the lookups of channels without a playing programme, the three held lists and the
// subscribe state marked in the very items handed out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/support/service/live/LiveModelTestSupport.h"

namespace livetest {
namespace {

using nlohmann::json;

// Loads the loopback live service with three category timelines and a live for channel 7001 before
// each test. Category 8001 mixes a channel that is on air with one that is not, 9001 has a single
// programme on air, and 1234 a single one not on air, so each test picks the category whose
// lookups it needs.
class LiveTimelineTest : public LiveModelTest {
 protected:
  void SetUp() override {
    LiveModelTest::SetUp();
    // The edits are made on a copy, so the service knows nothing of them until setData hands it
    // back at the end.
    json data = live.data();
    // Builds a programme whose channel fields all carry the same id. The subscriber count starts
    // at 4, which is where the 5 after subscribing and the 4 after unsubscribing come from.
    auto item = [](int aid, int sid, int status) {
      return json{{"aid", aid},
                  {"sid", sid},
                  {"asid", sid},
                  {"ssid", sid},
                  {"name", "p" + std::to_string(aid)},
                  {"hotText", ""},
                  {"thumb", ""},
                  {"users", 0},
                  {"subNum", 4},
                  {"fromTime", "08:00:00"},
                  {"week", "1"},
                  {"cycleDate", "1"},
                  {"duration", 30},
                  {"status", status},
                  {"include", 0}};
    };
    // 8001: channel 7001 has three programmes none on air, 7002 one on air; 9001: all on air.
    data["timeline"]["8001"] = {{"today", {item(801, 7001, 0), item(802, 7001, 2), item(803, 7002, 1)}},
                                {"week", {item(801, 7001, 0)}}};
    data["timeline"]["9001"] = {{"today", {item(901, 7002, 1)}}};
    data["timeline"]["1234"] = {{"today", {item(991, 7001, 0)}}};
    // This live is what a lookup of channel 7001 finds; its name and its 55 users must turn up in
    // the item appended to the timeline.
    data["lives"].push_back({{"sid", 7001},
                             {"subSid", 7001},
                             {"liveId", 20002},
                             {"liveName", "夜曲"},
                             {"thumb", "{base}/thumbs/7001.png"},
                             {"users", 55},
                             {"liveTime", 3},
                             {"tabId", 11}});
    live.setData(data);
  }
  size_t programmeRequests() const { return requestsTo(pg("/program/userSubProgramsWithStatus")); }
  size_t lookups() const { return requestsTo(lv("/live/liveInfo")); }
};

TEST_F(LiveTimelineTest, ACategoryIsFetchedAtMostOncePer600SecondsUnlessEnforced) {
  model->requestNeoRecommendProgramByCategory(category(9001), false);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  model->requestNeoRecommendProgramByCategory(category(9001), false);
  // Still inside the 600 s, so the request after it must be dropped just like the immediate repeat
  // before it.
  runFor(599);
  model->requestNeoRecommendProgramByCategory(category(9001), false);
  settle();
  EXPECT_EQ(1u, programmeRequests());
  // A request that is held back posts nothing either, so a caller can't count on a notification
  // for each call.
  EXPECT_EQ(1u, postsOf(kNeoRecommendInfoByCategoryIdRequestNotification));
  // Another category is not held back by it.
  model->requestNeoRecommendProgramByCategory(category(1234), false);
  ASSERT_TRUE(runUntil([&] { return programmeRequests() == 2; }));
  // 600 s after the answer the category is asked again.
  runFor(1.5);
  // The clock has now run at least 599 + 1.5 = 600.5 s since the first answer, just past the
  // limit.
  model->requestNeoRecommendProgramByCategory(category(9001), false);
  ASSERT_TRUE(runUntil([&] { return programmeRequests() == 3; }));
  // The third post follows those of 9001 and 1234. Waiting for it means the ordinary request is
  // answered before the enforced pair is sent.
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification, 3));
  // The enforced form always sends.
  model->requestNeoRecommendProgramByCategory(category(9001), true);
  model->requestNeoRecommendProgramByCategory(category(9001), true);
  // Three requests went out before, and 3 + 2 = 5: the second enforced call is sent although the
  // first was made just before it.
  ASSERT_TRUE(runUntil([&] { return programmeRequests() == 5; }));
}

// The one programme of 9001 has status 1, so no channel is left to look up and the post need not
// wait for a second answer.
TEST_F(LiveTimelineTest, AnAnswerWhoseChannelsAllPlayIsPostedAtOnce) {
  model->requestNeoRecommendProgramByCategory(category(9001), false);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  // Gives a stray lookup time to reach the service; without it the zero below could pass too
  // early.
  settle();
  EXPECT_EQ(0u, lookups());
  const auto* post = lastPost(kNeoRecommendInfoByCategoryIdRequestNotification);
  EXPECT_EQ(9001, post->info[kNeoRecommendCategoryID].asInt());
  EXPECT_EQ(kDataFromNet, dataFrom(post));
  EXPECT_EQ(1u, post->info[kCategoryNeoRecommendPrograms].size());
  ASSERT_TRUE(model->categorySoundNovelPrograms());
  EXPECT_EQ(1u, model->categorySoundNovelPrograms()->size());
}

TEST_F(LiveTimelineTest, ChannelsWithoutAPlayingProgrammeAreLookedUpOnceAndTheirLivesAppended) {
  model->requestNeoRecommendProgramByCategory(category(8001), false);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  settle();
  // One lookup for 7001 (channel and sub-channel both the channel id), none for the playing 7002.
  const auto asked = live.requestsTo(lv("/live/liveInfo"));
  // Channel 7001 stands in three items with statuses 0, 2 and 0, yet it is asked for once, so the
  // channels are gathered without duplicates.
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("7001", asked[0].param("sid"));
  EXPECT_EQ("7001", asked[0].param("subSid"));
  // The one notification carries the list completed with the live.
  ASSERT_EQ(1u, postsOf(kNeoRecommendInfoByCategoryIdRequestNotification));
  const auto items = recordsOf<NeoRecommendProgramInfo>(
      lastPost(kNeoRecommendInfoByCategoryIdRequestNotification)->info[kCategoryNeoRecommendPrograms]);
  // Three items of today, one of the week and the appended live make 3 + 1 + 1 = 5.
  ASSERT_EQ(5u, items.size());
  const auto& added = items.back();
  // Each fallback here differs from the expected value, so a field that was never set fails the
  // check instead of passing by chance.
  EXPECT_EQ(0, added->aid().value_or(-1));
  EXPECT_EQ(1, added->status().value_or(0));
  EXPECT_EQ(1, added->include().value_or(0));
  EXPECT_EQ(7001, added->asid().value_or(0));
  EXPECT_EQ("夜曲", added->name().value_or(""));
  EXPECT_EQ(55, added->users().value_or(0));
  EXPECT_EQ("", added->week().value_or("x"));
  // The two time fields differ: week is set but empty, while fromTime is not set at all.
  EXPECT_FALSE(added->fromTime());
  ASSERT_TRUE(model->categorySoundOfMusicPrograms());
  EXPECT_EQ(5u, model->categorySoundOfMusicPrograms()->size());
}

TEST_F(LiveTimelineTest, AnotherCategoryIsPostedButNotHeld) {
  model->requestNeoRecommendProgramByCategory(category(1234), false);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  settle();
  // The lookup for 7001 is still made for a category whose list is not held, and the notification
  // then comes without a programme list.
  EXPECT_EQ(1u, lookups());
  ASSERT_EQ(1u, postsOf(kNeoRecommendInfoByCategoryIdRequestNotification));
  EXPECT_FALSE(
      lastPost(kNeoRecommendInfoByCategoryIdRequestNotification)->info.has(kCategoryNeoRecommendPrograms));
  EXPECT_FALSE(model->neoRecommendProgramsOf(1234));
}

TEST_F(LiveTimelineTest, SubscribingMarksEveryMatchingItemAndItsObserversLearnIt) {
  loginAlice();
  model->requestNeoRecommendProgramByCategory(category(8001), false);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  // Copies the list but not the programmes: its elements point to the model's own records, so
  // marks made later by the model show up here.
  auto held = *model->categorySoundOfMusicPrograms();
  std::vector<std::string> seen;
  for (const auto& item : held)
    if (item->aid() == 801)
      item->addObserver([&](const std::string& key, NeoRecommendProgramInfo&) { seen.push_back(key); });
  model->requsetNeoRecommendSubscribeProgram(801, 7001);
  // The aid counts as requesting from the call until its answer, and the mark is already cleared
  // when the notification can be seen.
  EXPECT_TRUE(model->isSubscribeNeoRecommendProgramRequesting(801));
  ASSERT_TRUE(waitPost(kSubscribeNeoRecommendProgramNotification));
  EXPECT_FALSE(model->isSubscribeNeoRecommendProgramRequesting(801));
  int marked = 0;
  for (const auto& item : held) {
    if (item->aid() != 801) continue;
    ++marked;
    EXPECT_EQ(1, item->sub().value_or(0));
    // The answer raises the count by one, 4 + 1 = 5, in both copies of programme 801.
    EXPECT_EQ(5, item->subNum().value_or(0));
  }
  EXPECT_EQ(2, marked);  // today's and the week's item
  // Two items each report sub and subNum, 2 x 2 = 4. This must be checked before unsubscribing,
  // which sets the same fields again while the observers are still attached.
  EXPECT_EQ(4u, seen.size());
  EXPECT_EQ(801, lastPost(kSubscribeNeoRecommendProgramNotification)->info[kAID].asInt());
  EXPECT_EQ(7001, lastPost(kSubscribeNeoRecommendProgramNotification)->info[kSID].asInt());

  model->requestNeoRecommendUnSubscribeProgram(801, 7001);
  ASSERT_TRUE(waitPost(kUnsubscribeNeoRecommendProgramNotification));
  for (const auto& item : held) {
    if (item->aid() == 801) {
      // The fallback of -1 tells a sub set back to 0 from one that was lost.
      EXPECT_EQ(0, item->sub().value_or(-1));
      EXPECT_EQ(4, item->subNum().value_or(0));
    }
  }

  // An aid no held list contains changes nothing and still posts.
  model->requsetNeoRecommendSubscribeProgram(4242, 7001);
  // The second post is awaited because the subscription to 801 already made the first under this
  // name.
  ASSERT_TRUE(waitPost(kSubscribeNeoRecommendProgramNotification, 2));
}

TEST_F(LiveTimelineTest, ALookupAnsweredWithNothingOnAirStillPostsTheTimeline) {
  // A success code without any live replaces the service's next lookup answer, so there is nothing
  // to append and the timeline keeps its 3 + 1 = 4 items.
  live.scriptNext(lv("/live/liveInfo"), kivotest::HttpResponse::json(R"({"code":1})"));
  model->requestNeoRecommendProgramByCategory(category(8001), false);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  settle();
  ASSERT_EQ(1u, postsOf(kNeoRecommendInfoByCategoryIdRequestNotification));
  const auto* post = lastPost(kNeoRecommendInfoByCategoryIdRequestNotification);
  EXPECT_FALSE(post->info.has(kLiveRequestError));
  EXPECT_EQ(4u, post->info[kCategoryNeoRecommendPrograms].size());
  EXPECT_EQ(4u, model->categorySoundOfMusicPrograms()->size());
}

TEST_F(LiveTimelineTest, AFailedLookupIsPostedUnderItsOwnNameAndTheHeldListStays) {
  live.scriptNext(lv("/live/liveInfo"), kivotest::HttpResponse::json(R"({"code":3,"message":"no"})"));
  model->requestNeoRecommendProgramByCategory(category(8001), false);
  ASSERT_TRUE(waitPost(kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification));
  settle();
  EXPECT_TRUE(lastPost(kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification)
                  ->info.has(kLiveRequestError));
  // A failed lookup replaces the timeline notification instead of adding to it, so a listener must
  // watch both names to learn how a request ended.
  EXPECT_EQ(0u, postsOf(kNeoRecommendInfoByCategoryIdRequestNotification));
  ASSERT_TRUE(model->categorySoundOfMusicPrograms());
  // The four fetched items are held even though no timeline notification announced them.
  EXPECT_EQ(4u, model->categorySoundOfMusicPrograms()->size());

  // A failed programme request leaves the fetch time: the rule still holds the next one back.
  live.scriptNext(pg("/program/userSubProgramsWithStatus"), kivotest::HttpResponse::json(R"({"code":3})"));
  // Enforced, because 8001 was fetched a moment ago and the ordinary form would be held back
  // before it could meet the scripted failure.
  model->requestNeoRecommendProgramByCategory(category(8001), true);
  ASSERT_TRUE(waitPost(kNeoRecommendInfoByCategoryIdRequestNotification));
  EXPECT_TRUE(lastPost(kNeoRecommendInfoByCategoryIdRequestNotification)->info.has(kLiveRequestError));
  const size_t sent = programmeRequests();
  model->requestNeoRecommendProgramByCategory(category(8001), false);
  settle();
  // The time of the earlier successful fetch still counts, so the failure does not open the way
  // for an ordinary request.
  EXPECT_EQ(sent, programmeRequests());
}

}  // namespace
}  // namespace livetest
