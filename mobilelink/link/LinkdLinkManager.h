#pragma once
// The one TCP link to a link server: a ciphered socket, the two-step login (prepare-login with the cookie,
// then login), heartbeats in the foreground, the sparse sleep beat in push mode, answers to the server's
// connection checks and its global kick. Every time-out belongs to the socket that started it: a late
// time-out of an earlier connection leaves a newer one alone. Runs on the link loop (LinkQueue); its status
// may be read from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "mobilelink/link/KivoAsyncSocket.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/wire/ProtoUtil.h"
#include "platform/core/RunLoop.h"

class KivoConfig;

class LinkdStatusDelegate {
 public:
  virtual ~LinkdStatusDelegate() = default;
  virtual void linkdConnecting() {}
  virtual void linkdLoginSuccess() {}
  virtual void linkdLoginFail(int /*reason*/) {}
  virtual void linkdDisconnected(int /*reason*/) {}
};

class LinkdKickOffDelegate {
 public:
  virtual ~LinkdKickOffDelegate() = default;
  virtual void linkdKickOff() = 0;
};

class LinkdLinkManager : public BaseLinkManager, public KivoAsyncSocketDelegate, public UriDataHandler {
 public:
  enum Status : int32_t { kDisconnected = 0, kConnecting = 1, kLoggedIn = 2, kNeverConnected = 3, kLoginFailed = 4 };
  enum Reason : int {
    kReasonTimeout = 2,
    kReasonRefused = 8,
    kReasonKicked = 9,
    kReasonNoHeartbeat = 10,
    kReasonLocal = 11,
    kReasonSocket = 12,
  };
  static constexpr int kMaxUnansweredPings = 5;

  explicit LinkdLinkManager(KivoConfig* config = nullptr);
  ~LinkdLinkManager() override;

  bool connectHost(const std::string& host, int32_t port);
  void disconnect();
  bool sendData(const ByteBuffer& packet);
  void enterPushMode();
  void leavePushMode();
  // The push-mode beat; true when it was written.
  bool pushBeat();

  std::shared_ptr<KivoAsyncSocket> socket() const { return socket_; }
  bool isPushMode() const { return isPushMode_; }
  int32_t pingCount() const { return pingCount_; }
  int32_t linkdStatus() const { return linkdStatus_.load(); }
  void setDataHandler(UriDataHandler* h) { dataHandler_ = h; }
  void setKickOffHandler(LinkdKickOffDelegate* h) { kickOffHandler_ = h; }
  void setDelegate(LinkdStatusDelegate* d) { delegate_ = d; }
  // Seconds between heartbeats: half the read time-out while the application is active, else 20.
  static int pingInterval();

  void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;
  void kivosockConnected(KivoAsyncSocket& sock) override;
  void kivosockConnectFail(KivoAsyncSocket& sock) override;
  void kivosockDisconnected(KivoAsyncSocket& sock) override;
  void kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) override;

 private:
  void regHandlers();
  void notifyConnecting();
  void notifyLoginSuccess();
  void notifyLoginFail(int reason);
  void notifyDisconnect(int reason);
  void prepareLogin();
  void login();
  void heartBeat();
  void connectTimeout();
  void prepareLoginTimeout();
  void loginTimeout();
  void handleGlobalKick();
  void handlePingResToImLinkd();
  void writeDirect(int32_t uri, const Marshallable& message);
  void closeSocket();
  // Runs `action` after `seconds` only while the current socket is still `sock`.
  platform::RunLoop::Id afterForSocket(double seconds, void (LinkdLinkManager::*action)());
  void cancel(platform::RunLoop::Id& id);

  KivoConfig* config_;
  bool isDisconnecting_ = false;
  std::shared_ptr<KivoAsyncSocket> socket_;
  // Socket events reach this object on its own queue.
  std::shared_ptr<SockEventForwarder> sockEvents_ = SockEventForwarder::create(this, LinkQueue::post);
  bool isPushMode_ = false;
  int32_t pingCount_ = 0;
  std::atomic<int32_t> linkdStatus_{kNeverConnected};
  UriDataHandler* dataHandler_ = nullptr;
  LinkdKickOffDelegate* kickOffHandler_ = nullptr;
  LinkdStatusDelegate* delegate_ = nullptr;
  platform::RunLoop::Id connectTimeout_ = 0;
  platform::RunLoop::Id prepareTimeout_ = 0;
  platform::RunLoop::Id loginTimeout_ = 0;
  platform::RunLoop::Id heartbeat_ = 0;
};
