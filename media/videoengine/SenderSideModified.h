#pragma once
// The sending half of the modified rate control, closer to RFC 5348: an initial window at the first feedback,
// a set of recent receive rates that limits every rate, data-limited handling, a doubling slow start and one
// no-feedback timer rule for every mode.
#include "media/videoengine/RecvSet.h"
#include "media/videoengine/SenderSide.h"

namespace videosdk {

class SenderSideModified : public SenderSide {
 public:
  void initParam(int32_t x, int32_t xInst) override;
  // An RTT sample for the transmission with link sequence seq; disarms the timer as feedback does.
  void updateRtt(int32_t seq, int32_t sendTime, int32_t delay);
  void onFeedback(int32_t seq, int32_t rate, int32_t p) override;
  void updateRate();

  void setDataLimited(bool limited) { dataLimited_ = limited; }
  bool dataLimited() const { return dataLimited_; }
  int32_t recvLimit() const { return recvLimit_; }
  const RecvSet& recvSet() const { return recvSet_; }

 protected:
  int32_t timerInterval() override;
  void onTimerExpired(int32_t now) override;

 private:
  void updateRecvSet(int32_t now, int32_t rate, int32_t p);

  int32_t recvLimit_ = RecvSet::kUnlimited;
  bool dataLimited_ = false;
  RecvSet recvSet_;
};

}  // namespace videosdk
