/*
 * Ages the kept request packets with a one-second timer and resends them or gives them up by the
 * schedule in configTable. A request enters through addToQAList, which also starts the timer, and
 * leaves when removeDataFromQAList hears of its answer, when its last attempt runs out, or when
 * the whole list is cleared. The list is keyed by request uri and guarded by mutex_, which is
 * released before the session or the resend callback is called. After stopQaThread, the next added
 * request starts the timer again.
 */
#include "mobilelink/call/CallQualityAssurance.h"

#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/RunLoop.h"

namespace {
constexpr const char* kTag = "call_assurance";
using Lock = platform::MutexLock;
}  // namespace

// Each row gives the request, its answer, the seconds each attempt waits and the number of
// resends. Two resends need three waits, since the last one ends in failure. kAlerting has both
// roles: it answers kStartCall and itself waits for kStartCallConfirm. The answer wait is a single
// 120 with no resend.
const std::map<int32_t, QAConfig>& CallQualityAssurance::configTable() {
  static const std::map<int32_t, QAConfig> table = [] {
    const QAConfig rows[] = {
        {calluri::kRequestChannel2, calluri::kRequestChannel2Res, {3, 5, 6}, 2},
        {calluri::kJoinChannel2, calluri::kJoinChannelRes, {3, 5, 6}, 2},
        {calluri::kStartCall, calluri::kAlerting, {5, 10, 15}, 2},
        {calluri::kAlerting, calluri::kStartCallConfirm, {3, 5, 10}, 2},
        {calluri::kStartCallConfirm, calluri::kStartCallConfirmAck, {3, 5, 10}, 2},
        {kAnswerWaitUri, kAnswerWaitResUri, {120}, 0},
        {calluri::kStartCallRes, calluri::kContractAck, {3, 5, 10}, 2},
        {calluri::kExChangeInfo, calluri::kExChangeInfoAck, {3, 5, 10}, 2},
        {calluri::kReGetMediaServer, calluri::kReGetMediaServerRes, {3, 5, 6}, 2},
        {calluri::kStopCall, calluri::kStopCallAck, {3, 5, 6}, 2},
    };
    std::map<int32_t, QAConfig> out;
    for (const auto& row : rows) out[row.mReqUri] = row;
    return out;
  }();
  return table;
}

CallQualityAssurance::CallQualityAssurance(Resend resend) : resend_(std::move(resend)) {
  // Lets removeDataFromQAList find the request when the caller knows only the answer; kAlerting,
  // for example, leads to kStartCall.
  for (const auto& [req, config] : configTable()) mQaRes2ReqConfig[config.mResUri] = req;
}

// The flag goes down first, so an expiry still queued on the link loop returns before it touches
// this object. stopQaThread then invalidates the timer, whose callback holds a bare pointer to it.
CallQualityAssurance::~CallQualityAssurance() {
  *alive_ = false;
  stopQaThread();
}

void CallQualityAssurance::start(SdkCallSession& session) {
  mCallSession = &session;
  startChecking();
}

void CallQualityAssurance::startChecking() {
  if (timer_) return;
  isRunning_ = true;
  auto& app = platform::Application::sharedApplication();
  stopBgTask();
  Log::i("call", "Enter doOnQa remaining:%f", app.backgroundTimeRemaining());
  std::weak_ptr<bool> alive = alive_;
  // The expiry is told on the main thread; the task belongs to the link loop.
  bgTask_ = app.beginBackgroundTask([this, alive] {
    LinkQueue::run([this, alive] {
      auto a = alive.lock();
      if (!a || !*a) return;
      Log::i("call", "Expire doOnQa remaining:%f", platform::Application::sharedApplication().backgroundTimeRemaining());
      // Only the background task ends here; the timer stays scheduled.
      stopBgTask();
    });
  });
  Log::i("call", "CallQualityAssurance.onQa");
  timer_ = platform::Timer::scheduled(kPassSeconds, true, [this] { onQaPass(); });
}

void CallQualityAssurance::stopBgTask() {
  if (bgTask_ == platform::kInvalidBackgroundTask) return;
  Log::i("call", "CallQualityAssurance backgroundTask stopped");
  platform::Application::sharedApplication().endBackgroundTask(bgTask_);
  bgTask_ = platform::kInvalidBackgroundTask;
}

void CallQualityAssurance::addToQAList(int32_t reqUri, const ByteBuffer& packet) {
  Log::v(kTag, "addtoQAList reqUri:%d", reqUri);
  {
    Lock lock(mutex_);
    auto config = configTable().find(reqUri);
    if (config == configTable().end()) {
      Log::v(kTag, "the original config didnot contain this uri:%d", reqUri);
      Log::e(kTag, "addtoQAList failed");
      return;
    }
    // One packet per request uri: while one is pending, a second is refused and the first keeps
    // its count.
    if (mQAElemMap.count(reqUri)) {
      Log::v(kTag, "elemMap haved contain this uri:%d", reqUri);
      Log::e(kTag, "addtoQAList failed");
      return;
    }
    QAByteBufferElem elem;
    elem.mQaConfig = config->second;
    elem.mPackData = packet;
    mQAElemMap[reqUri] = std::move(elem);
  }
  startChecking();
}

void CallQualityAssurance::removeDataFromQAList(int32_t resUri, int32_t reqUri) {
  Log::v(kTag, "removeDataFromQAList resuri:%d reqUri:%d", resUri, reqUri);
  Lock lock(mutex_);
  if (mQAElemMap.empty()) return;
  // Zero means the caller names only the answer, and the request is looked up from it.
  if (reqUri == 0) {
    auto found = mQaRes2ReqConfig.find(resUri);
    reqUri = found == mQaRes2ReqConfig.end() ? 0 : found->second;
  }
  if (mQAElemMap.erase(reqUri) == 0) Log::e(kTag, "removeStringDataFromQAList not find:cachedElem == null");
}

void CallQualityAssurance::clear() {
  Lock lock(mutex_);
  mQAElemMap.clear();
}

std::vector<int32_t> CallQualityAssurance::pendingUris() const {
  Lock lock(mutex_);
  std::vector<int32_t> out;
  for (const auto& [uri, elem] : mQAElemMap) out.push_back(uri);
  return out;
}

bool CallQualityAssurance::canRelease() const {
  Lock lock(mutex_);
  return !timer_ || mQAElemMap.empty();
}

void CallQualityAssurance::stopQaThread() {
  if (timer_) {
    isRunning_ = false;
    timer_->invalidate();
    timer_.reset();
    stopBgTask();
  }
  clear();
}

// One pass of the check: every pending request counts one more second; a request whose attempt ran out is
// resent, or, after its last attempt, handled as failed (one failure per pass).
void CallQualityAssurance::onQaPass() {
  if (!isRunning_) return;
  std::vector<ByteBuffer> resends;
  std::optional<QAByteBufferElem> failed;
  {
    Lock lock(mutex_);
    // Answers empty the list without stopping the timer, so idle passes end here and a later
    // request finds the timer running.
    if (mQAElemMap.empty()) return;
    for (auto& [uri, elem] : mQAElemMap) {
      // The count starts at -1, so the first wait takes one pass more than its number. With {3, 5,
      // 6} and two resends, the packet goes out again on passes 4 and 9 and fails on pass 15.
      ++elem.mCheckTimes;
      const auto& timeouts = elem.mQaConfig.mTimeoutVec;
      const size_t attempt = static_cast<size_t>(elem.mRetryTimes);
      if (attempt >= timeouts.size() || elem.mCheckTimes != timeouts[attempt]) continue;
      if (elem.mRetryTimes == elem.mQaConfig.mMaxRetryTimes) {
        failed = elem;
        // Requests later in key order are not counted on this pass, so their waits grow by a
        // second.
        break;
      }
      ++elem.mRetryTimes;
      elem.mCheckTimes = 0;
      if (elem.mType == 0) {
        Log::v(kTag, "resend call msg mRetryTimes:%d", elem.mRetryTimes);
        resends.push_back(elem.mPackData);
      }
    }
  }
  std::weak_ptr<bool> alive = alive_;
  for (auto& packet : resends) {
    packet.rewind();
    if (resend_) resend_(packet);
  }
  if (failed) {
    timeoutErrorHandler(*failed);
    // The session may have ended the call and with it this object's owner; nothing is touched afterwards
    // unless it still lives.
    auto a = alive.lock();
    if (!a || !*a) return;
  }
  if (!failed) return;
  bool settled;
  {
    Lock lock(mutex_);
    settled = mQAElemMap.empty();
  }
  if (settled) stopQaThread();
}

void CallQualityAssurance::timeoutErrorHandler(const QAByteBufferElem& elem) {
  const int32_t uri = elem.mQaConfig.mReqUri;
  switch (uri) {
    case kAnswerWaitUri:
    case calluri::kRequestChannel2:
    case calluri::kJoinChannel2:
    case calluri::kStartCall:
    case calluri::kAlerting: {
      {
        // Erased before the session hears of it, because its reaction may destroy this object. The
        // passed element is a copy, so it outlives the erased entry.
        Lock lock(mutex_);
        mQAElemMap.erase(uri);
      }
      if (mCallSession) mCallSession->onCallMsgTimeOut(uri);
      break;
    }
    case calluri::kStopCall:
      stopCall(elem);
      stopQaThread();
      break;
    // Confirmations, call answers, information exchanges and media server requests are dropped
    // here without telling the session.
    default: {
      Lock lock(mutex_);
      mQAElemMap.erase(uri);
      break;
    }
  }
}

void CallQualityAssurance::stopCall(const QAByteBufferElem& elem) {
  clear();
  if (mCallSession) mCallSession->onCallMsgTimeOut(elem.mQaConfig.mReqUri);
}

// Picks the reason by the request that timed out; isLocal chooses between this side's code and the
// one for the peer's time-out. -1 means there is no reason, as for kStopCall or a peer's
// kRequestChannel2.
int32_t CallQualityAssurance::getCallEndReasonByTimer(int32_t uri, bool isLocal) {
  switch (uri) {
    case kAnswerWaitUri: return isLocal ? callend::kNoAnswer : callend::kPeerNoAnswer;
    case calluri::kRequestChannel2: return isLocal ? callend::kChannelRequestFailed : -1;
    case calluri::kJoinChannel2: return isLocal ? callend::kChannelJoinFailed : callend::kPeerChannelJoinFailed;
    case calluri::kStartCall: return isLocal ? callend::kNoAlerting : callend::kPeerNoAlerting;
    case calluri::kAlerting: return isLocal ? callend::kNoConfirm : callend::kPeerNoConfirm;
    default: return -1;
  }
}
