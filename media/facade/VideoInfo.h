#pragma once
// One received video stream as the facade and the video view name it: the stream id (the publisher's uid in
// its upper half) and the user group id (the sub-channel in its upper half, the app id in its lower half).
#include <cstdint>
#include <string>

class VideoInfo {
 public:
  VideoInfo() = default;
  VideoInfo(uint64_t streamId, uint64_t userGroupId) : streamId_(streamId), userGroupId_(userGroupId) {}

  uint64_t streamId() const { return streamId_; }
  void setStreamId(uint64_t id) { streamId_ = id; }
  uint64_t userGroupId() const { return userGroupId_; }
  void setUserGroupId(uint64_t id) { userGroupId_ = id; }

  bool isEqual(const VideoInfo& other) const {
    return streamId_ == other.streamId_ && userGroupId_ == other.userGroupId_;
  }
  bool operator==(const VideoInfo& other) const { return isEqual(other); }
  // Either id missing: no stream.
  bool isEmpty() const { return streamId_ == 0 || userGroupId_ == 0; }
  uint32_t getUid() const { return uint32_t(streamId_ >> 32); }
  uint32_t getAppId() const { return uint32_t(userGroupId_); }
  std::string description() const;

 private:
  uint64_t streamId_ = 0;
  uint64_t userGroupId_ = 0;
};
