// The completion dispatcher takes truncated, malformed and generated answers without a crash or a hang, and
// the records' observers hear every change of a subscription once.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "service/http/HTTPCore.h"
#include "testing/support/service/live/LiveGoldenAnswers.h"
#include "testing/support/service/live/LiveTestSupport.h"

namespace livetest {
namespace {

class LiveRobustnessTest : public LiveTest {
 protected:
  void SetUp() override {
    LiveTest::SetUp();
    // Current controllers for every paged list, so that fabricated answers reach their handlers.
    core->requestHottestLive(0);
    core->requestPreviewProgram();
    core->requestMySubscribeProgram();
    core->requestLiveByCategory(category(11, 1, 1), 0);
    core->requestSearchLive("x");
    core->requestMyLive();
    core->requestMyFan();
    core->requestOtherFanByUid(20001);
    livesByUid = core->requestLivesByUid(20001);
    ASSERT_TRUE(waitCalls(9));
    delegate.calls.clear();
  }

  // The answer of a request as the HTTP core would post it.
  void dispatch(const std::string& request, const std::string& body) {
    auto found = completions.find(request);
    if (found == completions.end()) found = completions.emplace(request, completionOf(request)).first;
    platform::Notification& n = found->second;
    if (auto pageCtrl = std::dynamic_pointer_cast<PageCtrl>(
            n.userInfo[kHTTPCoreKeyContext][kLiveContextPageCtrl].asObject())) {
      // A fresh list each time, so that every answer is read.
      pageCtrl->setHasMoreData(true);
      pageCtrl->setStartIndex(0);
    }
    n.userInfo.set(kHTTPCoreKeyReceivedData, platform::Bytes(body.begin(), body.end()));
    core->onHTTPCoreNotificationRequestFinished(n);
  }

  platform::Notification completionOf(const std::string& request) {
    Value context;
    context.set(kLiveContextRequest, request);
    context.set(kLiveContextUid, 20001);
    context.set(kLiveContextLiveID, 20001);
    std::shared_ptr<PageCtrl> pageCtrl;
    if (request == kHottestLiveRequestedNotification) pageCtrl = core->hottestPageCtrl();
    if (request == kPriviewProgramRequestedNotification) pageCtrl = core->previewPageCtrl();
    if (request == kMySubscribeProgramRequestedNotification) pageCtrl = core->subscribePageCtrl();
    if (request == kCategoryLiveRequestedNotification) pageCtrl = core->liveCategoryPageCtrl();
    if (request == kSearchLiveListNotification) pageCtrl = core->searchLivePageCtrl();
    if (request == kMyLiveRequestedNotification) pageCtrl = core->myLivePageCtrl();
    if (request == kMyFanRequestedNotification) pageCtrl = core->myFanPageCtrl();
    if (request == kOtherFanRequestedNotification) pageCtrl = core->otherFanPageCtrlDictionary().at(20001);
    if (request == kLivesByUidRequestedNotification) pageCtrl = livesByUid;
    if (pageCtrl)
      context.set(kLiveContextPageCtrl, Value(std::static_pointer_cast<platform::Object>(pageCtrl)));
    Value info;
    info.set(kHTTPCoreKeyContext, context);
    return {HTTPCore::completedNotificationNameWithTaskName(kLiveRequestNotification), nullptr, info};
  }

  std::map<std::string, platform::Notification> completions;
  std::shared_ptr<PageCtrl> livesByUid;
};

TEST_F(LiveRobustnessTest, EveryGoldenAnswerIsDeliveredWholeAndEveryPrefixIsTaken) {
  size_t answered = 0;
  std::set<std::string> cut;
  for (const auto& [request, body] : livegolden::answers()) {
    const size_t before = delegate.calls.size();
    dispatch(request, body);
    EXPECT_EQ(before + 1, delegate.calls.size()) << request;
    answered += delegate.calls.size() > before && delegate.calls.back().op != "error";
    // A prefix is never a whole answer, so each body is cut once, under the first request that gets it.
    if (!cut.insert(body).second) continue;
    for (size_t n = 0; n < body.size(); ++n) dispatch(request, body.substr(0, n));
  }
  EXPECT_EQ(livegolden::answers().size() - 1, answered);  // one golden answer is a failure
}

// Counts what it is told and reads the sizes of the lists, without keeping anything.
class CountingDelegate : public LiveCoreDelegate {
 public:
  size_t answers = 0;
  size_t errors = 0;
  size_t rows = 0;
  void onRequestHottestLive(const Lives& lives) override { count(lives.size()); }
  void onRequestCategoryLive(const Lives& lives, const Id&) override { count(lives.size()); }
  void onRequestPreviewProgram(const Programs& programs) override { count(programs.size()); }
  void onLiveCategoryRequested(const Categories& categories, int64_t) override { count(categories.size()); }
  void onNeoRecommendInfoRequested(const Timeline& programs, const Id&) override { count(programs.size()); }
  void onNewMySubcribeLiveRequested(const std::shared_ptr<MySubscriteData>& data) override {
    count(data->playingProgram().size() + data->notStartProgram().size());
  }
  void onError(const platform::Error&, const platform::Value&) override { ++errors; }

 private:
  void count(size_t n) {
    ++answers;
    rows += n;
  }
};

// Generated answers in five runs of their own seeds, which ctest runs side by side (the fuzz target goes
// much further: a whole answer costs milliseconds in a sanitizer build).
class LiveGeneratedAnswersTest : public LiveRobustnessTest, public ::testing::WithParamInterface<int> {};

TEST_P(LiveGeneratedAnswersTest, AreTakenWithoutACrash) {
  constexpr int kGenerated = 2000;
  CountingDelegate counting;
  core->setDelegate(&counting);
  std::mt19937 random(static_cast<unsigned>(GetParam()));
  const auto& golden = livegolden::answers();
  const std::vector<std::string> pieces = {"{",    "}",     "[",  "]",     ",",        ":",    "\"code\":1",
                                           "null", "\"x\"", "-1", "1e400", "\"data\"", "true", "\"\\ud800\""};
  const std::vector<std::string> heads = {R"({"code":1,"data":[)", R"({"code":1,"data":)", R"({"code":1,)",
                                          "{", ""};
  // Short answers: a head, a window of a golden answer with a few edits, and closers.
  const std::vector<std::string> values = {"null", "\"7\"", "-1",   "1e400", "true",
                                           "[]",   "{}",    "[{}]", "\"\""};
  for (int i = 0; i < kGenerated; ++i) {
    const auto& [request, base] = golden[random() % golden.size()];
    if (random() % 2) {
      // A value of another type for a key (the key's own value follows under a name nobody reads).
      std::string body = base;
      for (int e = 0, edits = 1 + static_cast<int>(random() % 3); e < edits; ++e) {
        const size_t colon = body.find(':', random() % body.size());
        if (colon == std::string::npos) break;
        body.insert(colon + 1, values[random() % values.size()] + ",\"~\":");
      }
      dispatch(request, body);
      continue;
    }
    const size_t from = random() % base.size();
    std::string body = heads[random() % heads.size()] + base.substr(from, random() % 64);
    const int edits = static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !body.empty(); ++e) {
      const size_t at = random() % body.size();
      switch (random() % 3) {
        case 0:
          body[at] = static_cast<char>(random());
          break;
        case 1:
          body.erase(at, 1 + random() % 8);
          break;
        default:
          body.insert(at, pieces[random() % pieces.size()]);
          break;
      }
    }
    body += std::string("]}}]}").substr(random() % 5);
    dispatch(request, body);
  }
  // Both roads are taken: whole answers with values of every type, and broken ones.
  EXPECT_GT(counting.answers, kGenerated / 20u);
  EXPECT_GT(counting.errors, kGenerated / 10u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LiveGeneratedAnswersTest, ::testing::Values(69, 70, 71, 72, 73));

TEST_F(LiveRobustnessTest, OversizedAndDeeplyNestedAnswersAreTaken) {
  constexpr size_t kDeep = 100000;
  CountingDelegate counting;
  core->setDelegate(&counting);
  // Oversized and deeply nested answers.
  std::string many = R"({"code":1,"data":[)";
  for (int i = 0; i < 5000; ++i) many += R"({"sid":1,"thumb":"a?size=1"},)";
  many += "{}]}";
  const size_t rowsBefore = counting.rows;
  dispatch(kHottestLiveRequestedNotification, many);
  EXPECT_EQ(5001u, counting.rows - rowsBefore);
  dispatch(kHottestLiveRequestedNotification, R"({"code":1,"data":)" + std::string(kDeep, '[') + "}");
  EXPECT_EQ(1u, counting.errors);  // the nesting is refused as no JSON
}

TEST(LiveThumbnailTest, EverySizeParameterIsRewritten) {
  struct Case {
    const char* in;
    int32_t size;
    const char* out;
  };
  for (const Case& k : {Case{"http://t/a.png?size=120", 240, "http://t/a.png?size=240"},
                        Case{"http://t/a.png?SIZE=12&Size=3&size=", 0, "http://t/a.png?size=0&size=0&size="},
                        Case{"http://t/a.png?resize=9x", 320, "http://t/a.png?resize=320x"},
                        Case{"size=", 1, "size="}, Case{"", 5, ""}}) {
    EXPECT_EQ(k.out, LiveCore::replaceBaseUrl(k.in, k.size)) << k.in;
  }
}

TEST(LiveRecordsTest, EverySetOfSubOrSubNumReachesEveryObserverOnce) {
  NeoRecommendProgramInfo info;
  std::vector<std::string> first, second;
  auto a = info.addObserver([&](const std::string& key, NeoRecommendProgramInfo&) { first.push_back(key); });
  info.addObserver([&](const std::string& key, NeoRecommendProgramInfo& i) {
    second.push_back(key + "=" +
                     std::to_string(key == "sub" ? i.sub().value_or(-1) : i.subNum().value_or(-1)));
  });
  info.setSub(1);
  info.setSubNum(10);
  info.setSub(1);  // the same value is still a set
  info.setName("x");
  info.setUsers(3);
  EXPECT_EQ((std::vector<std::string>{"sub", "subNum", "sub"}), first);
  EXPECT_EQ((std::vector<std::string>{"sub=1", "subNum=10", "sub=1"}), second);
  info.removeObserver(a);
  info.setSubNum(std::nullopt);
  EXPECT_EQ(3u, first.size());
  EXPECT_EQ("subNum=-1", second.back());
}

}  // namespace
}  // namespace livetest
