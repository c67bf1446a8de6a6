#include "mobilelink/sdk/OpBase.h"

#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/util/SdkUtil.h"

OpBase::~OpBase() {
  stopTimeoutCheck();
  if (isRunning_ && dataSource_ && resUri_) {
    if (isWrapRequest_) dataSource_->unregWrapUri(resUri_, this);
    else dataSource_->unregUri(resUri_, this);
  }
}

bool OpBase::execute() {
  if (reqUri_ == 0) {
    Log::e("req", "OpBase.execute self.reqUri = 0");  // a request without a uri is a programming error
    return false;
  }
  if (!dataSource_ || !dataSource_->isConnected()) {
    Log::e("req", "OpBase.execute (%X) but !isConnected", reqUri_);
    return false;
  }
  std::optional<ByteBuffer> packet = getReqData();
  if (!packet) {
    Log::e("req", "OpBase.execute (%X) reqData = nil", reqUri_);
    return false;
  }
  isRunning_ = true;
  if (timeout_ > 0) startTimeoutCheck(timeout_);
  if (resUri_ != 0) {
    if (isWrapRequest_) dataSource_->regWrapUri(resUri_, this);
    else dataSource_->regUri(resUri_, this);
    dataSource_->ensureSend(*packet, resUri_);
    Log::i("req", "ensure req=%X res=%X", reqUri_, resUri_);
  } else {
    dataSource_->send(*packet);
    Log::i("req", "normal req=%X", reqUri_);
  }
  return true;
}

void OpBase::onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) {
  handleUri(uri, data, hasHead, isOffline);
  cleanUp();
}

void OpBase::onWrapUri(int32_t uri, ByteBuffer& data) {
  handleWrapUri(uri, data);
  cleanUp();
}

void OpBase::onTimeout() {
  timeoutId_ = 0;
  handleTimeout();
  cleanUp();
}

void OpBase::handleUri(int32_t, ByteBuffer&, bool, bool) { Log::w("req", "onUri req=%X res=%X", reqUri_, resUri_); }
void OpBase::handleWrapUri(int32_t, ByteBuffer&) { Log::w("req", "onWrapUri req=%X res=%X", reqUri_, resUri_); }
void OpBase::handleTimeout() { Log::w("req", "handleTimeout req=%X res=%X", reqUri_, resUri_); }

void OpBase::startTimeoutCheck(int32_t seconds) {
  stopTimeoutCheck();
  timeoutId_ = LinkQueue::loop().postAfter(seconds, [this] { onTimeout(); });
}

void OpBase::stopTimeoutCheck() {
  if (timeoutId_) LinkQueue::loop().cancel(timeoutId_);
  timeoutId_ = 0;
}

void OpBase::cleanUp() {
  isRunning_ = false;
  stopTimeoutCheck();
  if (dataSource_ && resUri_) {
    if (isWrapRequest_) dataSource_->unregWrapUri(resUri_, this);
    else dataSource_->unregUri(resUri_, this);
  }
}
