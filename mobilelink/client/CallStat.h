#pragma once
// The statistics record of one call: made when the call's screen is ready, filled by the call controller as
// the call goes on, kept in a keyed archive while the call runs and packed for the statistics server at its
// end. Times are milliseconds of the SDK clock counted from the call's start time.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Object.h"

class CallStat : public platform::Object, public platform::Coding {
 public:
  using Extras = std::map<int16_t, int32_t>;
  using InfoMap = std::map<int16_t, platform::Bytes>;
  static constexpr const char* kClassName = "CallStat";

  CallStat() = default;
  CallStat(const CallStat& other);
  CallStat& operator=(const CallStat& other);
  bool operator==(const CallStat& other) const;

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // A record read from the coder positioned on its keys; an absent key reads as 0 or empty.
  static std::shared_ptr<CallStat> initWithCoder(platform::KeyedUnarchiver& coder);
  // Makes the class readable from archives (once per process is enough; more is harmless).
  static void registerForArchives();
  std::string description() const;

  Extras extras() const;
  void setExtras(Extras extras);
  InfoMap infoMaps() const;
  void setInfoMaps(InfoMap infoMaps);

  int32_t uid = 0;
  int32_t sid = 0;
  int32_t appType = 0;
  int16_t mediaType = 0;
  int16_t netType = 0;
  int32_t appVersion = 0;
  int32_t callStartReqTime = 0;
  int32_t callReqChannTime = 0;
  int32_t callStartCallTime = 0;
  int32_t callRecvAlertTime = 0;
  int32_t callStartCallResTime = 0;
  int32_t callJoinChannTime = 0;
  int32_t callLoginMSTime = 0;
  int32_t callFirstVoiceTime = 0;
  int32_t callBrokenTime = 0;
  int32_t callBrokenCount = 0;
  int32_t callAllTime = 0;
  int32_t stopCallReason = 0;
  bool isCaller = false;
  int32_t peerOnlineStatus = 0;
  bool isLinkdConnected = false;
  bool isNetworkAvailable = false;
  int16_t peerNetType = 0;
  int32_t isDebug = 0;
  bool isJoinFail = false;
  int32_t joinFailReqId = 0;
  int32_t videoDuration = 0;
  int32_t callPressAcceptOrReject = 0;

 private:
  mutable platform::Mutex mapsMutex_;
  Extras extras_ GUARDED_BY(mapsMutex_);
  InfoMap infoMaps_ GUARDED_BY(mapsMutex_);
};
