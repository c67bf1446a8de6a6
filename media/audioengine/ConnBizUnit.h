#pragma once
// Decides which media server addresses the call's media flows through. It checks every UDP port of every
// address at once and takes the first answer as the prime link, a link of another group as the slave
// (standby with one connection wanted, logged in with two), falls back to TCP when no UDP address answers
// within 3 s, and reports every change of the connection state to the media client.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/EngineTimers.h"
#include "media/audioengine/MediaLink.h"
#include "media/audioengine/UDPMediaLink.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class ConnBizUnit : public IConnectListener {
 public:
  ConnBizUnit(NetworkLooper* looper, const LoginInfo* loginInfo, const std::vector<IPInfo>* addrs);
  ~ConnBizUnit() override;
  ConnBizUnit(const ConnBizUnit&) = delete;
  ConnBizUnit& operator=(const ConnBizUnit&) = delete;

  void setMediaNetworkListener(IMediaNetworkListener* l) { networkListener_ = l; }
  void setMediaAddrsRegetListener(IRequestMSListener* l) { regetListener_ = l; }
  void start();
  void setConnectionNumber(int n);
  void onResetAddress(const std::vector<IPInfo>& addrs);
  void setClosing();
  void stop();

  UDPMediaLink* getPrimeLink();
  UDPMediaLink* getSlaveLink();
  MediaLink* getTcpLink();
  int state() const { return state_; }
  std::vector<IPInfo> addresses() EXCLUDES(addrLock_);

  void onCheckSuccess(MediaLink* link) override;
  void onLoginSuccess(MediaLink* link) override;
  void onDisconnected(MediaLink* link) override;
  void onLoginFailed(MediaLink* link, bool keepAddress) override;

 private:
  void notifyStateChange(int state, int msgCode);
  void tryRegetMS() EXCLUDES(addrLock_);
  void startCheckAllUDP();
  void startCheckSlaveUDP();
  void checkAddresses(bool onlyOtherGroups);
  void onCheckTimeout();
  void onLinkError(MediaLink* link);
  void startTryTCPConn();
  void onConnNumberSwitched();
  void dealWithNewAddrs();
  void release(MediaLink* link);
  void releaseCheckingLinks();

  NetworkLooper* looper_;
  LoginInfo loginInfo_;
  int connNum_ = 1;
  platform::Mutex addrLock_;
  std::deque<IPInfo> addrs_ GUARDED_BY(addrLock_);
  FunctionTimer<0> startLoginTask_;
  FunctionTimer<3> checkTimeoutTask_;
  FunctionTimer<0> connNumSwitchTask_;
  FunctionTimer<0> reSetAddressTask_;
  FunctionOneShot delayedTCPLoginTask_;
  UDPMediaLink* primeLink_ = nullptr;
  UDPMediaLink* slaveLink_ = nullptr;
  UDPMediaLink* switchingLink_ = nullptr;
  MediaLink* tcpLink_ = nullptr;
  uint32_t tcpStartMs_ = 0;
  std::map<uint64_t, UDPMediaLink*> checkingLinks_;
  IRequestMSListener* regetListener_ = nullptr;
  IMediaNetworkListener* networkListener_ = nullptr;
  int state_ = DISCONNECTED;
  // The loop thread changes the link pointers under it (and reads them without it); other threads read them
  // through the getters. A link closed under it reports nothing at once (its end comes from its own tasks on
  // the loop), and the timers registered under it run on a later pass.
  platform::Mutex unitLock_ ACQUIRED_BEFORE(addrLock_);
  bool started_ = false;
  // Set by the host thread when the client disconnects, read by the network thread on a link error.
  std::atomic<bool> closing_{false};
};

}  // namespace audiosdk
