/*
 * Turns the stored outcome of a call into text and maps stop-reason codes to a text and an end
 * cause. Both stopreason functions go through one table by way of findReason, so a code's text and
 * cause sit in the same row. CallDetails joins the end cause's text with what its CallFail
 * reports, and CallFail guards its code and text with one mutex.
 */
#include "mobilelink/client/CallDetails.h"

#include <array>
#include <cstdio>

std::string CallFail::failDesc() const {
  platform::MutexLock lock(mutex_);
  return failDesc_;
}

void CallFail::setFailDesc(std::string desc) {
  platform::MutexLock lock(mutex_);
  failDesc_ = std::move(desc);
}

std::string CallFail::description() const {
  char head[64];
  // failCode() and failDesc() each take the lock themselves, so it must not be held here. The
  // shift drops the low byte: 0x2a00 is printed as 42.
  std::snprintf(head, sizeof head, "failcode is %d and description is ", failCode() >> 8);
  return head + failDesc();
}

namespace {
// Indexed by the endcause values 0 to 6, so the order must follow those constants. Each text ends
// in a comma because the fail's description is appended directly.
constexpr std::array<const char*, 7> kEndCauseTexts = {"未知错误,", "取消呼出,", "对方拒接,", "呼叫失败,",
                                                       "挂断,",     "无人接听,", "对方忙,"};
// An end cause of -1 marks the reasons whose cause depends on the call.
struct ReasonRow {
  int32_t reason;
  const char* desc;
  int endCause;
};
constexpr int kDependsOnCall = -1;
constexpr const char* kNoDesc = "No Desc";
constexpr const char* kNoResponse = "No response from remote";
constexpr const char* kBroken = "Media connection was broken";
constexpr ReasonRow kReasons[] = {
    {0x100, kNoDesc, kDependsOnCall},
    {0x200, "Network is unavailable", 3},
    {0x300, "End for local has a system call", 6},
    {0x800, "Local Request Media Server fail", 3},
    {0x900, "Local Request Media Server fail", 3},
    {0xa00, kNoResponse, 3},
    {0xb00, kNoResponse, 3},
    {0xc00, kNoDesc, 5},
    {0xe00, kNoDesc, 0},
    {0xf00, kBroken, 3},
    {0x1000, kBroken, 3},
    {0x1100, "Local Recorder is unavailable", 3},
    {0x1200, kNoDesc, 0},
    {0x1300, kNoResponse, 3},
    {0x1400, "Call already handled", 0},
    {0x1500, kNoDesc, 0},
    {0x1600, kNoDesc, kDependsOnCall},
    {0x1800, "End for remote has a system call", 6},
    {0x1900, kNoDesc, 6},
    {0x1a00, kNoDesc, 6},
    {0x1b00, kNoDesc, 6},
    {0x1c00, kNoDesc, 6},
    {0x1d00, "Remote Request Media Server fail", 3},
    {0x1e00, kNoResponse, 3},
    {0x1f00, kNoResponse, 3},
    {0x2000, kNoDesc, 5},
    {0x2200, kNoDesc, 2},
    {0x2300, kBroken, 3},
    {0x2400, kBroken, 3},
    {0x2500, "Remote Recorder is unavailable", 3},
    {0x2600, kNoResponse, 3},
    {0x2700, kNoDesc, 0},
    {0x2800, "Remote user was not registerd", 3},
    {0x2900, "Remote user was not online", 3},
    {0x2a00, "Remote user query timeout", 3},
    {0x2b00, "Call already handled", 0},
};

// Matches the whole code, so 0x2a01 does not find the 0x2a00 row. The result points into the
// static table and stays valid.
const ReasonRow* findReason(int32_t reason) {
  for (const auto& row : kReasons) {
    if (row.reason == reason) return &row;
  }
  return nullptr;
}
}  // namespace

std::string CallDetails::description() const {
  std::string text;
  // A cause outside 0 to 6 adds no text instead of indexing past the array.
  if (callEndCause_ >= 0 && callEndCause_ < static_cast<int>(kEndCauseTexts.size())) text = kEndCauseTexts[callEndCause_];
  // setCallFail can store a null pointer, hence the test.
  return text + (callFail_ ? callFail_->description() : std::string());
}

std::string stopreason::description(int32_t reason) {
  const ReasonRow* row = findReason(reason);
  return row ? row->desc : kNoDesc;
}

int stopreason::endCause(int32_t reason, bool establishedOrIncoming) {
  const ReasonRow* row = findReason(reason);
  if (!row) return endcause::kUnknown;
  // For example, 0x1600 gives 4 when the flag is true and 1 when it is false, while 0x300 gives 6
  // either way.
  if (row->endCause == kDependsOnCall) return establishedOrIncoming ? endcause::kHungUp : endcause::kCancelled;
  return row->endCause;
}
