#pragma once
// The identity of a video call and the features it uses.
#include <cstdint>

namespace videosdk {

class VideoId {
 public:
  void update(uint32_t uid, uint32_t sid) {
    uid_ = uid;
    sid_ = sid;
  }
  void featureEnableP2pInServer(bool on) { featureP2pInServer_ = on; }
  // Lets the control hub choose an error-correction configuration; without it the call sends no parity.
  void featureEnableFec(bool on) { featureFec_ = on; }
  void featureEnableP2pPunch(bool on, uint32_t localIpAddr) {
    featureP2pPunch_ = on;
    localIpAddr_ = localIpAddr;
  }
  void setIsCaller(bool caller) { isCaller_ = caller; }

  uint32_t uid() const { return uid_; }
  uint32_t sid() const { return sid_; }
  bool featureP2pInServer() const { return featureP2pInServer_; }
  bool featureFec() const { return featureFec_; }
  bool featureP2pPunch() const { return featureP2pPunch_; }
  uint32_t localIpAddr() const { return localIpAddr_; }
  bool isCaller() const { return isCaller_; }

 private:
  uint32_t uid_ = 0;
  uint32_t sid_ = 0;
  bool featureP2pInServer_ = false;
  bool featureFec_ = false;
  bool featureP2pPunch_ = false;
  uint32_t localIpAddr_ = 0;
  bool isCaller_ = false;
};

}  // namespace videosdk
