#pragma once
// One live show running in a channel (performer, category, time, recommendation, audience) as the live-show
// service reports it, kept in the live cache and listed by the live screens.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One live show running in a channel, as the live-show service reports it. The live cache keeps the fields
// that have a column; the others live only in memory.
class LiveInfo : public platform::Object {
 public:
  std::string className() const override { return "LiveInfo"; }

  // Minutes the show has been live.
  std::optional<int64_t> liveTime() const { return liveTime_; }
  void setLiveTime(std::optional<int64_t> v) { liveTime_ = v; }
  // The category the show belongs to; a show without one cannot be cached.
  std::optional<int64_t> cateId() const { return cateId_; }
  void setCateId(std::optional<int64_t> v) { cateId_ = v; }
  // Name of the performer.
  const std::optional<std::string>& liveUserName() const { return liveUserName_; }
  void setLiveUserName(std::optional<std::string> v) { liveUserName_ = std::move(v); }
  // 1 when the show is recommended.
  std::optional<int64_t> isRecommend() const { return isRecommend_; }
  void setIsRecommend(std::optional<int64_t> v) { isRecommend_ = v; }
  std::optional<int64_t> subscribeType() const { return subscribeType_; }
  void setSubscribeType(std::optional<int64_t> v) { subscribeType_ = v; }
  // The show's viewer-limit flag.
  std::optional<int64_t> limit() const { return limit_; }
  void setLimit(std::optional<int64_t> v) { limit_ = v; }
  // The service's special-recommendation value.
  std::optional<int64_t> specificType() const { return specificType_; }
  void setSpecificType(std::optional<int64_t> v) { specificType_ = v; }
  // Top channel where the show runs.
  std::optional<int64_t> sid() const { return sid_; }
  void setSid(std::optional<int64_t> v) { sid_ = v; }
  // Viewer count.
  std::optional<int64_t> users() const { return users_; }
  void setUsers(std::optional<int64_t> v) { users_ = v; }
  // Address of the show's recording.
  const std::optional<std::string>& recordUrl() const { return recordUrl_; }
  void setRecordUrl(std::optional<std::string> v) { recordUrl_ = std::move(v); }
  const std::optional<std::string>& channelName() const { return channelName_; }
  void setChannelName(std::optional<std::string> v) { channelName_ = std::move(v); }
  // Start time.
  std::optional<int64_t> start() const { return start_; }
  void setStart(std::optional<int64_t> v) { start_ = v; }
  // Sub-channel where the show runs.
  std::optional<int64_t> subSid() const { return subSid_; }
  void setSubSid(std::optional<int64_t> v) { subSid_ = v; }
  // Title of the show.
  const std::optional<std::string>& liveName() const { return liveName_; }
  void setLiveName(std::optional<std::string> v) { liveName_ = std::move(v); }
  std::optional<int64_t> decodeStatus() const { return decodeStatus_; }
  void setDecodeStatus(std::optional<int64_t> v) { decodeStatus_ = v; }
  std::optional<int64_t> liveId() const { return liveId_; }
  void setLiveId(std::optional<int64_t> v) { liveId_ = v; }
  // Id of the show's recording.
  const std::optional<std::string>& recordId() const { return recordId_; }
  void setRecordId(std::optional<std::string> v) { recordId_ = std::move(v); }
  // Address of the show's thumbnail.
  const std::optional<std::string>& thumb() const { return thumb_; }
  void setThumb(std::optional<std::string> v) { thumb_ = std::move(v); }

 private:
  std::optional<int64_t> liveTime_;
  std::optional<int64_t> cateId_;
  std::optional<std::string> liveUserName_;
  std::optional<int64_t> isRecommend_;
  std::optional<int64_t> subscribeType_;
  std::optional<int64_t> limit_;
  std::optional<int64_t> specificType_;
  std::optional<int64_t> sid_;
  std::optional<int64_t> users_;
  std::optional<std::string> recordUrl_;
  std::optional<std::string> channelName_;
  std::optional<int64_t> start_;
  std::optional<int64_t> subSid_;
  std::optional<std::string> liveName_;
  std::optional<int64_t> decodeStatus_;
  std::optional<int64_t> liveId_;
  std::optional<std::string> recordId_;
  std::optional<std::string> thumb_;
};
