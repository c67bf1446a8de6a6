/*
 * Starting a call replaces the previous record and re-arms the one-time send, so a record not yet
 * sent is dropped without a report. Without a sink the record is still built and still marked as
 * sent.
 */
#include "mobilelink/client/StatSdkManager.h"

#include "mobilelink/client/CallDetails.h"
#include "mobilelink/util/SdkUtil.h"

StatSdkManager::~StatSdkManager() {
  if (statSdk_) statSdk_->closeLink();
}

void StatSdkManager::initStat(bool incoming) {
  callStatSent_ = false;
  callStartTime_ = 0;
  callStat_ = std::make_unique<CallStat>();
  // Both ids come from one copy, so a login on another thread cannot mix two users.
  const KivoConfig::Identity user = config_->identity();
  callStat_->appType = user.appId;
  callStat_->netType = static_cast<int16_t>(NetUtil::getCurrntNetType());
  callStat_->appVersion = KivoConfig::getSDKVersionCode();
  callStat_->stopCallReason = stopreason::kInitial;
  callStat_->uid = user.uid;
  callStat_->mediaType = 2;
  callStat_->isCaller = !incoming;
  callStat_->isDebug = Debug::isDebug() ? 1 : 0;
  if (statSdk_) statSdk_->logCallStart(*callStat_);
}

void StatSdkManager::sendStat() {
  if (!callStat_ || callStatSent_) return;
  callStatSent_ = true;
  Log::d("Stat", "-- send stat \r:%s", callStat_->description().c_str());
  if (statSdk_) statSdk_->sendData(*callStat_);
}
