#pragma once
// The media link over TCP, the fallback when no UDP address answers: it logs in as soon as its secure
// channel is ready (2 s time-out), pings every 20 s and reports the link lost after three ping ticks
// without any received packet.
#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/MediaLink.h"
#include "media/runtime/IntAverage.h"

namespace audiosdk {

class TCPMediaLink : public MediaLink {
 public:
  TCPMediaLink(NetworkLooper* looper, int groupCode, uint32_t ip, uint16_t port, IConnectListener* listener,
               const LoginInfo& loginInfo);
  ~TCPMediaLink() override;

  void checkConnection() override;
  void login() override;
  void logout(bool keepAlive) override;
  void startSlave() override;
  bool isLogined() override { return logined_; }
  void handleConnectedEvent() override;
  void stop() override;
  int getRttMS() override { return rtt_.avg(); }
  int getLatestRttMS() override { return rtt_.last(); }
  int getRttRS() override { return 0; }
  void getP2pRttStat(P2pRttResult&) override {}

 private:
  class LoginedDataHandler : public ILinkDataHandler {
   public:
    void onLinkData(int uri, const char* data, int len, MediaLink* link) override {
      static_cast<TCPMediaLink*>(link)->onLoginedData(uri, data, len);
    }
  };

  void onLoginedData(int uri, const char* data, int len);
  void loginSucceeded();
  void startLoginedTask();
  void stopLoginedTask();
  void onPingTask();

  LoginInfo loginInfo_;
  std::atomic<bool> logined_{false};  // read by the sending threads
  IntAverage rtt_{3};
  FunctionTimer<2> loginTimeoutTask_;
  FunctionTimer<20> pingTask_;
  LoginedDataHandler loginedDataHandler_;
};

}  // namespace audiosdk
