/*
 * Asks the link server about a user by name and matches answers to questions by sequence id.
 * queryUserState moves the question to the link loop, where queryNow creates one operation that
 * builds the request, filters incoming answers in onUri and ends in handleUri or handleTimeout.
 * Either ending marks the operation finished and uses up its handler, whose result is then posted
 * to the main thread. Finished operations stay in the list until the next question sweeps them
 * out.
 */
#include "mobilelink/client/UserStateQuery.h"

#include <atomic>
#include <cstdlib>

#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Clock.h"

namespace {
constexpr const char* kTag = "linkd";
}

bool PCS_FetchAppUserInfo::marshall(ByteBuffer& buf) const {
  // The name goes out behind a two-byte length, so 65535 bytes is the limit; a longer name fails
  // before anything is written.
  if (toName.size() > 0xffff) return false;
  buf.putInt32(senderUid);
  ProtoUtil::marshallData(buf, toName);
  buf.putInt32(appId);
  buf.putInt32(seqId);
  return true;
}

bool PCS_FetchAppUserInfo::unmarshall(ByteBuffer& buf) {
  senderUid = buf.getInt32();
  toName = ProtoUtil::unmarshallData(buf).value_or(platform::Bytes());
  appId = buf.getInt32();
  seqId = buf.getInt32();
  return true;
}

bool PCS_FetchAppUserInfoRes::marshall(ByteBuffer& buf) const {
  if (toName.size() > 0xffff) return false;
  buf.putInt32(senderUid);
  ProtoUtil::marshallData(buf, toName);
  buf.putInt32(appId);
  buf.putInt32(seqId);
  buf.putInt16(resCode);
  return true;
}

bool PCS_FetchAppUserInfoRes::unmarshall(ByteBuffer& buf) {
  senderUid = buf.getInt32();
  toName = ProtoUtil::unmarshallData(buf).value_or(platform::Bytes());
  appId = buf.getInt32();
  seqId = buf.getInt32();
  resCode = buf.getInt16();
  return true;
}

// ---- QueryUserState ----

QueryUserState::QueryUserState(DataSource* ds, KivoConfig* config) : config_(config) {
  setReqUri(PCS_FetchAppUserInfo::kUri);
  setResUri(PCS_FetchAppUserInfoRes::kUri);
  setTimeout(KivoEnv::ipReadTimeout());
  setDataSource(ds);
}

int32_t QueryUserState::nextSeqId() {
  static std::atomic<int32_t> last{0};
  const int64_t seconds = std::llabs(platform::Clock::current().wallMicros() / 1000000);
  const int32_t now = static_cast<int32_t>(seconds & 0x7fffffff);
  int32_t prev = last.load();
  int32_t next;
  do {
    // With the last id 1000 and the clock at 1000 this gives 1001, and a clock set back still
    // counts up. When another thread stores first, the exchange reloads prev and the id is worked
    // out again.
    next = now > prev ? now : prev + 1;
  } while (!last.compare_exchange_weak(prev, next));
  return next;
}

std::optional<ByteBuffer> QueryUserState::getReqData() {
  const SDKUserData& user = config_->userData();
  PCS_FetchAppUserInfo req;
  req.senderUid = user.uid;
  req.toName.assign(userName_.begin(), userName_.end());
  req.appId = user.appId;
  // Each packet built takes a new id, so after a rebuild only an answer to the latest one gets
  // past onUri.
  seqId_ = nextSeqId();
  req.seqId = seqId_;
  return ProtoUtil::packProto(reqUri(), req);
}

void QueryUserState::onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) {
  if (uri == PCS_FetchAppUserInfoRes::kUri) {
    // Peek at the answer's sequence id: an answer to another question leaves this one waiting.
    PCS_FetchAppUserInfoRes res;
    const int32_t start = data.position();
    // A body cut before the id leaves res.seqId at 0, which matches no request that was built; one
    // cut after it still counts as ours.
    try {
      if (hasHead) ProtoUtil::skipHead(data);
      res.unmarshall(data);
    } catch (const ByteBufferError&) {
    }
    // handleUri skips the head and parses the same buffer again, so it must start from the
    // original position.
    data.setPosition(start);
    if (res.seqId != seqId_) {
      Log::d(kTag, "PCS_FetchAppUserInfoRes seqId %d is not ours (%d)", res.seqId, seqId_);
      return;
    }
  }
  OpBase::onUri(uri, data, hasHead, isOffline);
}

void QueryUserState::handleUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) {
  OpBase::handleUri(uri, data, hasHead, isOffline);
  if (uri != PCS_FetchAppUserInfoRes::kUri) return;
  PCS_FetchAppUserInfoRes res;
  try {
    if (hasHead) ProtoUtil::skipHead(data);
    res.unmarshall(data);
  } catch (const ByteBufferError&) {
    // A short body still ends the question: the fields read so far are reported, with resCode 0 if
    // only that is missing.
    Log::e(kTag, "receive PCS_FetchAppUserInfoRes but unmarshal fail.");
  }
  Log::i(kTag, "receive PCS_FetchAppUserInfoRes");
  finished_ = true;
  if (queryHandler_) {
    // Emptying the member before the call means a repeated answer or a late time-out finds nothing
    // to run.
    Handler handler = std::move(queryHandler_);
    queryHandler_ = nullptr;
    handler(std::string(res.toName.begin(), res.toName.end()), res.resCode);
  }
}

void QueryUserState::handleTimeout() {
  OpBase::handleTimeout();
  finished_ = true;
  if (queryHandler_) {
    Handler handler = std::move(queryHandler_);
    queryHandler_ = nullptr;
    handler(userName_, kResTimeout);
  }
}

// ---- UserStateQueries ----

void UserStateQueries::queryUserState(const std::string& userName, QueryUserState::Handler handler) {
  // An empty handler stays empty so that the checks before each call skip it; wrapped, it would
  // look callable and throw on the main thread.
  QueryUserState::Handler onMain;
  if (handler)
    onMain = [handler = std::move(handler)](const std::string& name, int result) {
      LinkQueue::toMain([handler, name, result] { handler(name, result); });
    };
  std::weak_ptr<bool> alive = alive_;
  // The task can run after this object is gone, so the flag is checked before any member is used.
  LinkQueue::run([this, alive, userName, onMain = std::move(onMain)] {
    if (auto a = alive.lock(); a && *a) queryNow(userName, onMain);
  });
}

void UserStateQueries::queryNow(const std::string& userName, QueryUserState::Handler handler) {
  // Finished questions are let go here, never inside their own callbacks.
  std::erase_if(ops_, [](const std::unique_ptr<QueryUserState>& op) { return op->finished() || !op->isRunning(); });
  if (!ds_ || !ds_->isConnected()) {
    Log::w(kTag, "queryUserState but linkd not connected");
    return;
  }
  auto op = std::make_unique<QueryUserState>(ds_, config_);
  op->setUserName(userName);
  op->setQueryHandler(std::move(handler));
  // An operation that did not start is not kept and is destroyed on return, together with its
  // handler.
  if (op->execute()) ops_.push_back(std::move(op));
}

UserStateQueries::~UserStateQueries() { *alive_ = false; }

size_t UserStateQueries::running() const {
  size_t n = 0;
  for (const auto& op : ops_) n += op->isRunning() ? 1 : 0;
  return n;
}
