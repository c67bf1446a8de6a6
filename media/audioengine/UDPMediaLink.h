#pragma once
// The media link to one media server address over UDP: a connectivity check, the login with a 2 s
// time-out, then a ping every 3 s, a peer ping every 5 s and a peer keep-alive (relayed by the server)
// every second; or standby as a slave (a check every 3 s, no login). Three silent pings, or three
// unanswered slave checks, report the link lost.
#include <atomic>
#include <cstdint>

#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/MediaLink.h"
#include "media/audioengine/P2pPing3Stat.h"
#include "media/runtime/IntAverage.h"

namespace audiosdk {

// Average over the most recent keys of the smallest value seen for each key.
// Updated on the network thread; the average may be read from any thread.
class UpdateableMinIntAverage {
 public:
  explicit UpdateableMinIntAverage(int capacity);
  int insertOrUpdate(int key, int value);
  int avg() const { return avg_.load(std::memory_order_relaxed); }

 private:
  int capacity_;
  std::vector<std::pair<int, int>> table_;
  int sum_ = 0;
  int next_ = 0;
  bool full_ = false;
  std::atomic<int> avg_{-1};
};

class UDPMediaLink : public MediaLink {
 public:
  UDPMediaLink(NetworkLooper* looper, int groupCode, uint32_t ip, uint16_t port, IConnectListener* listener,
               const LoginInfo* loginInfo);
  ~UDPMediaLink() override;

  void checkConnection() override;
  void login() override;
  void logout(bool keepAlive) override;
  void startSlave() override;
  bool isLogined() override { return logined_; }
  void handleConnectedEvent() override {}
  void stop() override;
  int getRttMS() override { return rtt_.avg(); }
  int getLatestRttMS() override { return rtt_.last(); }
  int getRttRS() override { return rttRS_.avg(); }
  void getP2pRttStat(P2pRttResult& result) override { p2pPing3Stat_.getP2pRttStat(result); }

  void enableFirstCheck(bool on);
  bool isSlaveMode() const { return slaveMode_; }
  P2pPing3Stat& p2pPing3Stat() { return p2pPing3Stat_; }

 private:
  // One handler object per packet kind; each acts on the link it is given.
  class Handler : public ILinkDataHandler {
   public:
    using Fn = void (UDPMediaLink::*)(int uri, const char* data, int len);
    explicit Handler(Fn fn) : fn_(fn) {}
    void onLinkData(int uri, const char* data, int len, MediaLink* link) override {
      (static_cast<UDPMediaLink*>(link)->*fn_)(uri, data, len);
    }

   private:
    Fn fn_;
  };

  void onLogining(int uri, const char* data, int len);
  void onPingRes(int uri, const char* data, int len);
  void onP2pPing3(int uri, const char* data, int len);
  void onSlaveCheckRes(int uri, const char* data, int len);
  void onFirstCheckRes(int uri, const char* data, int len);
  void onP2pKeepAlive2(int uri, const char* data, int len);
  void onP2pKeepAlive2Ack(int uri, const char* data, int len);

  void loginSucceeded();
  void startLoginedTask();
  void stopLoginedTask();
  void stopSlaveCheckTask();
  void sendRealRtt(uint32_t subSid, uint32_t uid, int rtt1, int rtt2);
  void sendWrapped(const std::string& inner);

  void onPingTask();
  void onSlaveCheckTask();
  void onLoginTimeoutTask();
  void onP2pPing3Task();
  void onP2pKeepAlive2Task();

  LoginInfo loginInfo_;
  std::atomic<bool> logined_{false};  // read by the sending threads
  bool slaveMode_ = false;
  int slaveCheckMissed_ = 0;
  uint32_t p2pPingSeq_ = 0;
  IntAverage rtt_{6};
  UpdateableMinIntAverage rttRS_{6};
  P2pPing3Stat p2pPing3Stat_;

  FunctionTimer<3> pingTask_;
  FunctionTimer<3> slaveCheckTask_;
  FunctionTimer<2> loginTimeoutTask_;
  FunctionTimer<5> p2pPing3Task_;
  FunctionTimer<1> p2pKeepAlive2Task_;

  Handler loginingHandler_{&UDPMediaLink::onLogining};
  Handler pingDataHandler_{&UDPMediaLink::onPingRes};
  Handler p2pPing3DataHandler_{&UDPMediaLink::onP2pPing3};
  Handler slaveCheckHandler_{&UDPMediaLink::onSlaveCheckRes};
  Handler firstCheckHandler_{&UDPMediaLink::onFirstCheckRes};
  Handler p2pKeepAlive2Handler_{&UDPMediaLink::onP2pKeepAlive2};
  Handler p2pKeepAlive2AckHandler_{&UDPMediaLink::onP2pKeepAlive2Ack};
};

}  // namespace audiosdk
