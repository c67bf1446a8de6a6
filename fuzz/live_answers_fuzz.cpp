// The live-show service's answers as the live web client's completion dispatcher takes them: the first
// byte picks the request the answer belongs to (and whether the transfer failed), the rest is the body. The
// dispatcher checks the envelope and hands good answers to the parsers, whose records are read whole.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveCore.h"

namespace {

// The position of an entry is part of the input format: the first byte modulo the count selects
// it, so adding, removing or reordering entries changes which request an already saved input
// stands for. One byte can reach at most 256 entries.
const char* const kRequests[] = {
    kLiveCategoryRequestedNotification,
    kPriviewProgramRequestedNotification,
    kMySubscribeProgramRequestedNotification,
    kCategoryLiveRequestedNotification,
    kNeoRecommendInfoByCategoryIdRequestNotification,
    kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification,
    kHottestLiveRequestedNotification,
    kLiveWorldInfoNotification,
    kLiveFollowStatusNotification,
    kFollowLiveRequestedNotification,
    kCancelFollowLiveRequestedNotification,
    kUnsubscribeLiveRequestedNotification,
    kSubscribeProgramNotification,
    kUnsubscribeProgramNotification,
    kSubscribeNeoRecommendProgramNotification,
    kUnsubscribeNeoRecommendProgramNotification,
    kSearchLiveListNotification,
    kMyFolloweeRequestedNotification,
    kOtherFolloweeRequestedNotification,
    kMyFanRequestedNotification,
    kOtherFanRequestedNotification,
    kMyFolloweeCountRequestedNotification,
    kMyFanCountRequestedNotification,
    kOtherFolloweeCountRequestedNotification,
    kOtherFanCountRequestedNotification,
    kMyLiveRequestedNotification,
    kRecommentLiveListReceivedNotification,
    kLivesByUidRequestedNotification,
    kNewMySubscribeContentRequestedNotification,
    kNewStartLiveNotification,
    kDeleteLiveRecordNotification,
};
constexpr size_t kRequestCount = sizeof(kRequests) / sizeof(kRequests[0]);

// Reads every record it is given.
class Reader : public LiveCoreDelegate {
 public:
  // Running total of the lengths and numbers read, there to put each accessor's result to use. No
  // check depends on it; it carries on from input to input and, being unsigned, may wrap.
  size_t seen = 0;
  void onLiveCategoryRequested(const Categories& categories, int64_t) override {
    for (const auto& c : categories) seen += c->subCates().size() + c->cateName().value_or("").size();
  }
  void onNeoRecommendInfoRequested(const Timeline& programs, const Id&) override {
    for (const auto& p : programs) seen += p->thumb().value_or("").size() + p->sub().value_or(0);
  }
  void onRequestHottestLive(const Lives& lives) override { read(lives); }
  void onSearchLiveList(const Lives& lives, const Id&) override { read(lives); }
  void onMyLiveRequested(const Lives& lives) override { read(lives); }
  void onLivesByUidRequested(const Lives& lives, const Id&,
                             const std::shared_ptr<PageCtrl>& pageCtrl) override {
    // The page controller may be null and is tested first, while the lives are read
    // unconditionally.
    read(lives);
    seen += pageCtrl && pageCtrl->amount() ? 1 : 0;
  }
  void onNewMySubcribeLiveRequested(const std::shared_ptr<MySubscriteData>& data) override {
    read(data->playingLiveInMyFollows());
    for (const auto& p : data->playingProgram()) seen += p->thumb().value_or("").size();
    for (const auto& p : data->notStartProgram()) seen += p->thumb().value_or("").size();
  }
  void onFollowLiveRequested(bool, const std::shared_ptr<MyFolloweeInfo>& followee, const Id&) override {
    seen += followee->nick().value_or("").size();
  }
  void onMyFolloweeRequested(const Followees& followees) override { seen += followees.size(); }
  void onError(const platform::Error& error, const platform::Value&) override { seen += error.domain.size(); }

 private:
  // Entries are dereferenced without a test, so a null record in a list faults here. An absent
  // thumb counts as empty and an absent sid as 0.
  void read(const Lives& lives) {
    for (const auto& l : lives) seen += l->thumb().value_or("").size() + l->sid().value_or(0);
  }
};

struct Client {
  Client() {
    // The HTTP core keeps its cache under the app home: a folder of the fuzzer's own.
    if (!kivofuzz::scratchFolder().empty()) setenv("KIVO_HOME", kivofuzz::scratchFolder().c_str(), 1);
    // Built only after KIVO_HOME is set, because the cache location depends on it.
    http = std::make_unique<HTTPCore>();
    core = std::make_unique<LiveCore>(*http);
    core->setDelegate(&reader);
    core->setLiveImageType(240);
    pageCtrl = std::make_shared<PageCtrl>(*http);
  }
  // Members are destroyed in reverse order, so core goes before the http it was built on and
  // before the reader whose address it holds as delegate. Keep both declared above it.
  Reader reader;
  std::unique_ptr<HTTPCore> http;
  std::unique_ptr<LiveCore> core;
  std::shared_ptr<PageCtrl> pageCtrl;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and kept for the whole process, so whatever the cores remember
  // outlives a single input.
  static Client client;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  platform::Value context;
  // With the 31 entries above, byte 40 gives 40 % 31 = 9, the follow-live request.
  context.set(kLiveContextRequest, kRequests[pick % kRequestCount]);
  context.set(kLiveContextUid, 20001);
  // The controller is shared by all inputs, so its paging is put back to the start each time;
  // otherwise a result could depend on the input before it.
  client.pageCtrl->setHasMoreData(true);
  client.pageCtrl->setStartIndex(0);
  context.set(kLiveContextPageCtrl,
              platform::Value(std::static_pointer_cast<platform::Object>(client.pageCtrl)));
  platform::Value info;
  info.set(kHTTPCoreKeyContext, context);
  // An input of one byte gives an empty body.
  info.set(kHTTPCoreKeyReceivedData, platform::Bytes(data + 1, data + size));
  // Bytes 240 to 255 add an error whose code is the byte itself, and the body stays in place
  // beside it. They still select a request: 240 % 31 = 23, so they cover entries 23 to 30 and then
  // 0 to 7.
  if (pick >= 0xf0) info.set(kHTTPCoreKeyError, HTTPCoreError::value(platform::Error("fuzz", pick, "")));
  // The completion is handed straight to the handler, with no request sent from here; the context
  // built above stands in for the one a real request would carry.
  client.core->onHTTPCoreNotificationRequestFinished(
      {HTTPCore::completedNotificationNameWithTaskName(kLiveRequestNotification), nullptr, info});
  return 0;
}
