// Live notices and the subscription counters: system and follow notices pushed by the loopback front end
// through the real live-notice core, the announcement in the foreground and in the background, the delayed
// refresh, the counting against the read marks, marking read, the read-history file and the newest notice
// time; and the notice parsers with malformed texts.
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/live/LiveNoticeParser.h"
#include "testing/support/service/live/LiveModelTestSupport.h"

namespace livetest {
namespace {

using platform::Value;

// Builds the expected announcement from the same localized format, putting the name in place of
// the first "%s". A format without "%s" would make replace throw std::out_of_range.
std::string startMessage(const std::string& name) {
  std::string format = platform::Bundle::mainBundle().localizedStringForKey("subscribe_start", "", "text");
  return format.replace(format.find("%s"), 2, name);
}

// Starts each test with alice logged in and her first content answer already posted. Counts of
// posts and requests therefore begin from a settled state, and the tests compare against a count
// taken beforehand or include that first answer in their totals.
class LiveNoticesTest : public LiveModelTest {
 protected:
  void SetUp() override {
    LiveModelTest::SetUp();
    loginAlice();
    ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
    settle();
  }
  size_t contentRequests() const { return requestsTo(lv("/live/queryLivesAndPrograms")); }
  // Whole minutes, the unit in which read marks and isNewLive take a live's start.
  uint32_t nowMinute() const { return static_cast<uint32_t>(platform::Clock::current().nowSeconds() / 60); }
  std::set<uint64_t> fileMarks() {
    // Writes go through a queue, so it must drain before the file is read, or the check could see
    // the previous content.
    model->waitForFileQueue();
    std::string contents;
    if (!platform::readFile(LiveModel::getSubscribeReadHistoryFileName(), &contents)) return {};
    return LiveNoticeParser::unarchiveReadMarks(platform::Bytes(contents.begin(), contents.end()));
  }
};

// Runs each notice through the push path, followed by a follow notice that serves as a marker. An
// ignored notice leaves no event to wait for, but once the marker is announced, its absence can be
// checked without a timeout.
TEST_F(LiveNoticesTest, SystemNoticesOfTheTwoApplicationsAnnounceTheirLiveAndOthersAreIgnored) {
  struct Case {
    uint32_t appId, msgType, msgClass;
    const char* xml;
    const char* announced;  // nullptr: ignored
  };
  // The first three rows cover the name choice: aname for 2000, description ahead of aname for
  // 18000, and aname again when the description is empty. The others each break one condition:
  // message class, message type, application id, the message element, and complete XML.
  const Case cases[] = {
      {2000, 0, 2, "<n><message><sid>1001</sid><subsid>1003</subsid><aname>夜间歌会</aname></message></n>",
       "夜间歌会"},
      {18000, 0, 2,
       "<n><message><sid>1001</sid><subsid>1003</subsid><description>周五音乐会</description>"
       "<aname>a</aname></message></n>",
       "周五音乐会"},
      {18000, 0, 2, "<n><message><sid>7</sid><description></description><aname>民谣</aname></message></n>",
       "民谣"},
      {2000, 0, 1, "<n><message><aname>x</aname></message></n>", nullptr},
      {2000, 1, 2, "<n><message><aname>x</aname></message></n>", nullptr},
      {2001, 0, 2, "<n><message><aname>x</aname></message></n>", nullptr},
      {2000, 0, 2, "<n><other/></n>", nullptr},
      {2000, 0, 2, "<n><message><aname>cut", nullptr},
  };
  for (const auto& c : cases) {
    statusBar.clear();
    // Posts accumulate over the whole loop, so each case compares with the count taken before its
    // own push.
    const size_t before = postsOf(kSystemMessageNotification);
    const size_t follows = postsOf(kFollowNoticeNotification);
    ASSERT_TRUE(directory().pushSystemMessage(c.appId, c.msgType, c.msgClass, 30, c.xml));
    // A follow notice after it: once that is announced, the system notice has been handled.
    ASSERT_TRUE(directory().pushFollowNotice(10003, R"({"sid":1,"subsid":2,"nick":"sentinel"})"));
    ASSERT_TRUE(waitPost(kFollowNoticeNotification, follows + 1)) << c.xml;
    ASSERT_FALSE(statusBar.empty());
    EXPECT_EQ(startMessage("sentinel"), statusBar.back().name);
    if (!c.announced) {
      // One entry means that only the marker was announced.
      EXPECT_EQ(1u, statusBar.size()) << c.xml;
      EXPECT_EQ(before, postsOf(kSystemMessageNotification)) << c.xml;
      continue;
    }
    // The notice was pushed before the marker, so it must be entry 0 and the marker entry 1.
    ASSERT_EQ(2u, statusBar.size()) << c.xml;
    EXPECT_EQ(startMessage(c.announced), statusBar[0].name);
    EXPECT_EQ(kLiveLocalNotificationType, statusBar[0].info["type"].asString());
    ASSERT_EQ(before + 1, postsOf(kSystemMessageNotification));
    auto info = std::dynamic_pointer_cast<SystemMessageInfo>(lastPost(kSystemMessageNotification)->sender);
    ASSERT_TRUE(info);
    EXPECT_EQ(c.announced, info->name().value_or(""));
  }
}

// Sends sid and subsid as JSON texts and tuid as a number, to show that both forms are read alike.
// It then checks that the content request waits for the random delay.
TEST_F(LiveNoticesTest, AFollowNoticeWithNumericTextsAnnouncesItsLiveAndAsksAgainAfterTheDelay) {
  randomValue = 0xfffffff3;  // lowest three bits: 3 s
  const size_t before = contentRequests();
  ASSERT_TRUE(
      directory().pushFollowNotice(10003, R"({"sid":"1001","subsid":"1003","nick":"小鹿","tuid":20001})"));
  ASSERT_TRUE(runUntil([&] { return !statusBar.empty(); }));
  auto info = std::dynamic_pointer_cast<FollowNoticeInfo>(lastPost(kFollowNoticeNotification)->sender);
  ASSERT_TRUE(info);
  EXPECT_EQ(1001, info->sid().value_or(0));
  // The notice has no asid, so the parser fills it from sid.
  EXPECT_EQ(1001, info->asid().value_or(0));
  EXPECT_EQ(1003, info->subsid().value_or(0));
  EXPECT_EQ(20001, info->tuid().value_or(0));
  EXPECT_EQ(startMessage("小鹿"), statusBar[0].name);
  EXPECT_EQ(1003, statusBar[0].info["subsid"].asInt());
  // Brackets the 3 s delay: nothing may be asked at 2.9 s, and the request must come once 3.1 s
  // have passed.
  runFor(2.9);
  settle();
  EXPECT_EQ(before, contentRequests());
  runFor(0.2);
  ASSERT_TRUE(runUntil([&] { return contentRequests() == before + 1; }));

  // Another type is ignored.
  statusBar.clear();
  ASSERT_TRUE(directory().pushFollowNotice(10004, R"({"sid":1})"));
  ASSERT_TRUE(directory().pushSystemMessage(2000, 0, 1, 0, "<n/>"));
  ASSERT_TRUE(directory().pushFollowNotice(10003, "[1, 2]"));  // not an object: dropped
  // Taken after the ignored pushes. If one of those were announced after all, the status bar would
  // hold a further entry or a name other than the marker's, and the last two checks would fail.
  const size_t follows = postsOf(kFollowNoticeNotification);
  ASSERT_TRUE(directory().pushFollowNotice(10003, R"({"sid":1,"nick":"sentinel"})"));
  ASSERT_TRUE(waitPost(kFollowNoticeNotification, follows + 1));
  ASSERT_EQ(1u, statusBar.size());
  EXPECT_EQ(startMessage("sentinel"), statusBar[0].name);
}

// In the background the notice must leave only the remembered live: no status bar entry and no
// delayed request. The request is made on the return to the foreground instead.
TEST_F(LiveNoticesTest, InTheBackgroundTheLiveIsRememberedAndNothingIsAsked) {
  platform::Application::sharedApplication().enterBackground();
  const size_t before = contentRequests();
  ASSERT_TRUE(directory().pushFollowNotice(10003, R"({"sid":1001,"subsid":1003,"nick":"小鹿"})"));
  ASSERT_TRUE(runUntil([&] { return model->liveNotifiedInBackground() != nullptr; }));
  EXPECT_EQ(1003, model->liveNotifiedInBackground()->subSid().value_or(0));
  EXPECT_EQ("小鹿", model->liveNotifiedInBackground()->liveName().value_or(""));
  // A delay taken from three bits is at most 7 s, so 8 s outlasts any that might have been
  // started.
  runFor(8);
  settle();
  EXPECT_TRUE(statusBar.empty());
  EXPECT_EQ(before, contentRequests());
  // The return to the foreground asks.
  platform::Application::sharedApplication().enterForeground();
  ASSERT_TRUE(runUntil([&] { return contentRequests() == before + 1; }));
}

// Follows both counters through three stages: the first content answer, marking read, and a second
// answer with the same shows. Marking read clears only the new count, while the total stays at 4.
TEST_F(LiveNoticesTest, ContentAnswersCountNewShowsAndMarkingReadZeroesTheCount) {
  // alice follows 20001 and 20002, subscribes the live of 20003 and reserved the playing 502.
  auto* counters = model->subscribeNotifyInfo().get();
  EXPECT_EQ(4, counters->countOfAllShows());
  EXPECT_EQ(4, counters->countOfNewShows());
  EXPECT_TRUE(counters->hasLiveAnchor());
  EXPECT_TRUE(counters->hasLiveProgram());
  // Both posts come from the first content answer; the later checks count up from these.
  EXPECT_EQ(1u, postsOf(kSubscribeNotifyChangedNotification));
  EXPECT_EQ(1u, postsOf(kIconBadgeShouldChangeNotification));
  EXPECT_EQ(static_cast<uint32_t>(platform::Clock::current().nowSeconds()), model->lastSubscribeInfoTime());

  model->markMySubscribeNotifyInfoRead();
  EXPECT_EQ(0, counters->countOfNewShows());
  EXPECT_EQ(4, counters->countOfAllShows());
  // Marking read adds a second badge post, with the model as its sender.
  ASSERT_EQ(2u, postsOf(kIconBadgeShouldChangeNotification));
  EXPECT_EQ(model, lastPost(kIconBadgeShouldChangeNotification)->sender);
  // The marks must have reached the file as well as memory, one for each of the four shows.
  EXPECT_EQ(model->subscribeReadArr(), fileMarks());
  EXPECT_EQ(4u, fileMarks().size());

  // Five minutes on, the same shows are still seen; the content is posted without a badge.
  clock().advanceSeconds(300);
  model->requestNewMySubcribeLive();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification, 2));
  EXPECT_EQ(0, model->subscribeNotifyInfo()->countOfNewShows());
  EXPECT_EQ(2u, postsOf(kIconBadgeShouldChangeNotification));
  EXPECT_EQ(1u, postsOf(kSubscribeNotifyChangedNotification));
}

// Pins both edges of the tolerance around a marked start: 9 minutes either way is still the same
// show, 10 minutes is a new one. The last check uses an unmarked id, which is new even at the same
// start.
TEST_F(LiveNoticesTest, TheNewnessTestToleratesAStartThatWandersByNineMinutes) {
  model->markMySubscribeNotifyInfoRead();
  const uint32_t start = nowMinute() - 42;  // the live of 1001/1003 has played 42 minutes
  EXPECT_FALSE(model->isNewLive(1003, start));
  EXPECT_FALSE(model->isNewLive(1003, start + 9));
  EXPECT_FALSE(model->isNewLive(1003, start - 9));
  EXPECT_TRUE(model->isNewLive(1003, start + 10));
  EXPECT_TRUE(model->isNewLive(1003, start - 10));
  EXPECT_TRUE(model->isNewLive(1004, start));
}

// Following the anchor being watched must mark that live as seen. The mark goes by the subSid 4005
// and by a start of 88 minutes ago, taken from the live time.
TEST_F(LiveNoticesTest, AFollowWhileWatchingMarksTheWatchedLiveRead) {
  watched = std::make_shared<LiveInfo>();
  watched->setLiveId(20003);
  watched->setSid(4001);
  watched->setSubSid(4005);
  watched->setLiveTime(88);
  model->requestFollowLive(20003);
  ASSERT_TRUE(waitPost(kFollowLiveRequestedNotification));
  EXPECT_FALSE(model->isNewLive(4005, nowMinute() - 88));
  model->requestNewMySubcribeLive();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification, 2));
  // 20003's live is now among the followed ones and seen; the other three are new.
  EXPECT_EQ(3, model->subscribeNotifyInfo()->countOfNewShows());
}

// Does not log in during set-up, unlike the fixture above: a test must be able to put a history
// file in place before the login that makes the model read it.
class LiveReadHistoryTest : public LiveModelTest {
 protected:
  // Writes the bytes under the name the model uses for this uid. Any bytes are accepted, so a test
  // can also plant a damaged file.
  void writeHistory(uint32_t uid, const platform::Bytes& bytes) {
    const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryLiveThumb);
    ASSERT_TRUE(platform::Paths::ensureDirectory(dir));
    ASSERT_TRUE(platform::writeFileAtomically(dir + "subscribe_read_history_" + std::to_string(uid),
                                              std::string(bytes.begin(), bytes.end())));
  }
  // Takes the uid explicitly, so it does not depend on who is logged in. The result of readFile is
  // ignored because a missing file leaves contents empty, which reads as no marks.
  std::set<uint64_t> readHistory(uint32_t uid) {
    model->waitForFileQueue();
    std::string contents;
    platform::readFile(FileUtils::getLocalDirectory(kLocalDirectoryLiveThumb) + "subscribe_read_history_" +
                           std::to_string(uid),
                       &contents);
    return LiveNoticeParser::unarchiveReadMarks(platform::Bytes(contents.begin(), contents.end()));
  }
  uint32_t nowMinute() const { return static_cast<uint32_t>(platform::Clock::current().nowSeconds() / 60); }
};

// Of the four planted marks, only those from the last day survive: 23 hours old stays, while 25
// hours old and 5 minutes ahead are dropped. The pruned set must be found both in memory and in
// the file.
TEST_F(LiveReadHistoryTest, TheHistoryIsReadOncePrunedToTheLastDayAndWrittenBack) {
  const uint32_t now = nowMinute();
  const uint64_t seen = LiveModel::makeBigIntFrom(1003, now - 42);      // the live playing now
  const uint64_t recent = LiveModel::makeBigIntFrom(9, now - 60 * 23);  // within the day
  const uint64_t old = LiveModel::makeBigIntFrom(9, now - 60 * 25);     // older than a day
  const uint64_t future = LiveModel::makeBigIntFrom(9, now + 5);
  writeHistory(kAliceUid, LiveNoticeParser::archiveReadMarks({seen, recent, old, future}));
  loginAlice();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  EXPECT_EQ((std::set<uint64_t>{seen, recent}), model->subscribeReadArr());
  EXPECT_EQ((std::set<uint64_t>{seen, recent}), readHistory(kAliceUid));
  // One of the four shows, the live 1003, is already marked in the planted file, which leaves
  // three new.
  EXPECT_EQ(3, model->subscribeNotifyInfo()->countOfNewShows());

  // The same user again: the file is not read again (a changed file is not seen).
  writeHistory(kAliceUid, LiveNoticeParser::archiveReadMarks({}));
  model->requestNewMySubcribeLive();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification, 2));
  EXPECT_EQ((std::set<uint64_t>{seen, recent}), model->subscribeReadArr());
}

// Bytes that are no archive must not stop the login flow: the model goes on with no marks and all
// four shows count as new.
TEST_F(LiveReadHistoryTest, AnUnreadableFileCountsAsEmpty) {
  writeHistory(kAliceUid,
               platform::Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
  loginAlice();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  EXPECT_TRUE(model->subscribeReadArr().empty());
  EXPECT_EQ(4, model->subscribeNotifyInfo()->countOfNewShows());
  // A foreign archive (not a set of marks) too.
  auto other = platform::KeyedArchiver::archivedDataWithRootObject(Value("hello"));
  ASSERT_TRUE(other);
  EXPECT_TRUE(LiveNoticeParser::unarchiveReadMarks(*other).empty());
}

// The time of the newest notice is kept in the user defaults under a key that ends in the uid, and
// a model created later must pick it up from there.
TEST_F(LiveReadHistoryTest, TheNewestNoticeTimeOfAUidSurvivesANewModel) {
  loginAlice();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  const uint32_t stamped = model->lastSubscribeInfoTime();
  EXPECT_EQ(static_cast<uint32_t>(platform::Clock::current().nowSeconds()), stamped);
  EXPECT_EQ(stamped,
            platform::UserDefaults::standard().integerForKey("UD_KEY_MY_SUBSCRIBE_NOTIFY_LATEST_TIME_10001"));
  // Moves the clock before the new model is made, so a time stamped afresh would differ by 100 s
  // and be noticed.
  clock().advanceSeconds(100);
  makeModel();
  EXPECT_EQ(stamped, model->lastSubscribeInfoTime());
}

// Alternates two ways of adding marks while writes may still be pending. The last write must
// contain every mark, not a set captured earlier.
TEST_F(LiveReadHistoryTest, MarksAddedWhileTheFileQueueWritesAreKept) {
  loginAlice();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  // Marking and following while earlier writes are still queued: the file ends with every mark.
  watched = std::make_shared<LiveInfo>();
  watched->setLiveId(20001);
  watched->setSubSid(77);
  watched->setLiveTime(5);
  for (int i = 0; i < 20; ++i) {
    // Live times 5 to 24 give 20 different start minutes, so each round adds its own mark although
    // the live id stays the same.
    watched->setLiveTime(5 + i);
    model->requestFollowLive(20001);
    model->markMySubscribeNotifyInfoRead();
    // The count of posts is cumulative. Waiting for i + 1 ensures that this round's follow is
    // answered before the next round changes the live time.
    ASSERT_TRUE(waitPost(kFollowLiveRequestedNotification, i + 1));
  }
  EXPECT_EQ(model->subscribeReadArr(), readHistory(kAliceUid));
  // 4 marks from the shows marked read, which repeated marking does not duplicate in a set, and 20
  // from the rounds.
  EXPECT_EQ(4u + 20u, model->subscribeReadArr().size());
}

// Only bob has a history file. Alice therefore starts without marks, and after the switch the
// marks must be exactly bob's before his shows are counted; a late read would report his one show
// as new.
TEST_F(LiveReadHistoryTest, AChangeOfUserReadsTheNewUsersFileBeforeCounting) {
  const uint32_t now = nowMinute();
  writeHistory(kBobUid, LiveNoticeParser::archiveReadMarks({LiveModel::makeBigIntFrom(1003, now - 42)}));
  loginAlice();
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification));
  EXPECT_TRUE(model->subscribeReadArr().empty());
  EXPECT_EQ(4, model->subscribeNotifyInfo()->countOfNewShows());
  // bob follows only 20001, whose live his history marks as seen.
  auth().logout();
  auth().login("bob", "password");
  // The second login and the second content answer, since both counts include alice's.
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  ASSERT_TRUE(waitPost(kNewMySubscribeContentRequestedNotification, 2));
  EXPECT_EQ((std::set<uint64_t>{LiveModel::makeBigIntFrom(1003, now - 42)}), model->subscribeReadArr());
  EXPECT_EQ(1, model->subscribeNotifyInfo()->countOfAllShows());
  EXPECT_EQ(0, model->subscribeNotifyInfo()->countOfNewShows());
}

// --- The parsers alone, with malformed and oversized texts ---

TEST(LiveNoticeParserTest, MalformedTruncatedAndOversizedNoticesGiveNothing) {
  const std::string good = "<n><message><sid>1</sid><aname>a</aname></message></n>";
  // Proves that the full text parses, so the failures below come from the cut alone.
  ASSERT_TRUE(LiveNoticeParser::parseSystemMessage(good, 2000));
  // Tries every proper prefix, from the empty text to the one missing only its last character.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(LiveNoticeParser::parseSystemMessage(good.substr(0, cut), 2000)) << cut;
  EXPECT_FALSE(LiveNoticeParser::parseSystemMessage("", 2000));
  EXPECT_FALSE(LiveNoticeParser::parseSystemMessage("not xml at all", 2000));
  EXPECT_FALSE(
      LiveNoticeParser::parseSystemMessage(std::string(LiveNoticeParser::kMaxNoticeBytes + 1, ' '), 2000));
  // Numbers that are not numbers, or too large, read as 0.
  auto info = LiveNoticeParser::parseSystemMessage(
      "<n><message><sid>12x</sid><subsid>99999999999999999999999</subsid><asid> 8 </asid></message></n>",
      18000);
  ASSERT_TRUE(info);
  // The fallback of -1 tells a field set to 0 from one never set.
  EXPECT_EQ(0, info->sid().value_or(-1));
  EXPECT_EQ(0, info->subsid().value_or(-1));
  EXPECT_EQ(8, info->asid().value_or(-1));
  // Application 18000 with neither description nor aname leaves the name unset, not empty.
  EXPECT_FALSE(info->name());
  // An entity is not expanded from outside.
  auto entity = LiveNoticeParser::parseSystemMessage(
      "<!DOCTYPE n [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><n><message><aname>&x;</aname></message></n>",
      2000);
  // A refused notice is accepted here as well; what must not happen is that file content appears
  // in the name.
  if (entity) {
    EXPECT_EQ(std::string::npos, entity->name().value_or("").find("root"));
  }

  const std::string json = R"({"sid":1001,"asid":88,"nick":"n","subsid":"3"})";
  for (size_t cut = 0; cut < json.size(); ++cut)
    EXPECT_FALSE(LiveNoticeParser::parseFollowNotice(json.substr(0, cut)));
  // The first four are valid JSON but not objects; the last two are broken JSON.
  for (const char* bad : {"[]", "1", "\"text\"", "null", "{", "{\"sid\":}"})
    EXPECT_FALSE(LiveNoticeParser::parseFollowNotice(bad)) << bad;
  auto follow = LiveNoticeParser::parseFollowNotice(json);
  ASSERT_TRUE(follow);
  EXPECT_EQ(88, follow->asid().value_or(0));
  EXPECT_EQ(3, follow->subsid().value_or(0));
  // Each member has an unexpected kind: a double beyond int64_t and an array both read as 0, a
  // number in a text field becomes "5", and null counts as absent.
  auto odd = LiveNoticeParser::parseFollowNotice(R"({"sid":1e300,"tuid":[1],"nick":5,"text":null})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(0, odd->sid().value_or(-1));
  EXPECT_EQ(0, odd->tuid().value_or(-1));
  EXPECT_EQ("5", odd->nick().value_or(""));
  EXPECT_FALSE(odd->text());
}

// The second mark is built from the largest 32-bit id, to check that large values survive the
// signed storage. Every shortened archive must give an empty set, not a part of the marks.
TEST(LiveNoticeParserTest, ReadMarksRoundTripAndTruncatedArchivesGiveNothing) {
  const std::set<uint64_t> marks = {LiveModel::makeBigIntFrom(1003, 29500000),
                                    LiveModel::makeBigIntFrom(0xffffffffu, 1)};
  const auto bytes = LiveNoticeParser::archiveReadMarks(marks);
  EXPECT_EQ(marks, LiveNoticeParser::unarchiveReadMarks(bytes));
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_TRUE(
        LiveNoticeParser::unarchiveReadMarks(platform::Bytes(bytes.begin(), bytes.begin() + cut)).empty());
}

}  // namespace
}  // namespace livetest
