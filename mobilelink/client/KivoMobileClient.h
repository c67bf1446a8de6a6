#pragma once
// The mobile link SDK's one client object: logs the user in to the mobile link (with up to three immediate
// retries), logs out, places calls and hands incoming ones on, sends transparent messages and asks whether a
// user can be reached; every event reaches the registered ClientListeners on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "mobilelink/client/CallController.h"
#include "mobilelink/link/LinkdLinkManager.h"
#include "mobilelink/link/TransparentTransmitter.h"
#include "platform/core/ThreadAnnotations.h"

class ClientListener {
 public:
  virtual ~ClientListener() = default;
  virtual void onClientStarted() = 0;
  virtual void onClientConnecting() = 0;
  virtual void onClientFailed(int reason) = 0;
  virtual void onClientDisconnected() = 0;
  virtual void onClientKicked() = 0;
  virtual void onClientTransmitMsg(int32_t msgId, int result) = 0;
  virtual void onClientRecv(const std::string& user, const std::string& msg) = 0;
  virtual void onSdkIncomingCall(const std::shared_ptr<Call>& call) = 0;
  virtual void onIncomingGroupCall(const std::shared_ptr<Call>& call) = 0;
  virtual void onUserQueryResult(const std::string& user, int state) = 0;
  // Optional: listeners that want missed calls say so.
  virtual bool implementsMissedIncomingCall() const { return false; }
  virtual void onMissedIncomingCall(const std::string& /*callerName*/) {}
};

// What the client drives below it: the login road, the link and the transmitter.
class ClientRoad {
 public:
  virtual ~ClientRoad() = default;
  virtual void login(const std::string& appId, const std::string& secret, int envType, int authType,
                     const std::string& userId, const std::string& userToken, std::function<void(int)> handler) = 0;
  virtual void logout() = 0;
  virtual void stop() = 0;
  virtual bool isConnected() = 0;
  virtual KivoConfig& config() = 0;
  virtual void queryUserState(const std::string& name, std::function<void(const std::string&, int)> handler) = 0;
  virtual int32_t transparentMsg(const std::string& text, const std::string& user) = 0;
};

class KivoMobileClientImpl : public IncomingCallDelegate,
                             public LinkdStatusDelegate,
                             public LinkdKickOffDelegate,
                             public TransparentTrasmitterDelegate {
 public:
  static constexpr uint32_t kMaxLoginRetries = 3;

  KivoMobileClientImpl(ClientRoad* road, CallController* controller);
  ~KivoMobileClientImpl() override;
  KivoMobileClientImpl(const KivoMobileClientImpl&) = delete;
  KivoMobileClientImpl& operator=(const KivoMobileClientImpl&) = delete;

  void setEnvType(int type) { envType_ = type; }
  int envType() const { return envType_; }
  std::string userId();
  bool isCookieValid();
  void login(const std::string& appId, const std::string& secret, int authType, const std::string& userId,
             const std::string& userToken, std::function<void(int)> handler);
  void setOutSideBusy(bool busy) { isOutSideBusy_ = busy; }
  bool isOutSideBusy() const { return isOutSideBusy_; }
  void logout();
  // Not owned; a listener removes itself before it goes away.
  void addClientListener(ClientListener* listener);
  void removeClientListener(ClientListener* listener);
  bool isStarted() { return road_->isConnected(); }
  bool isKeepInBackground();
  void setIsKeepInBackground(bool keep);
  void stop();
  std::shared_ptr<Call> call(const std::string& userName, int type);
  int32_t transmit(const std::string& user, const std::string& msg);
  void setIsDebug(bool on);
  void queryUserState(const std::string& userName);

  // IncomingCallDelegate
  void onIncomingCall(const std::shared_ptr<InternalCall>& call) override;
  void onMissedIncomingCall(const std::string& callerName) override;
  // LinkdStatusDelegate
  void linkdConnecting() override;
  void linkdLoginSuccess() override;
  void linkdLoginFail(int reason) override;
  void linkdDisconnected(int reason) override;
  // LinkdKickOffDelegate
  void linkdKickOff() override;
  // TransparentTrasmitterDelegate
  void onTransmitMessageRes(int32_t msgId, int resCode) override;
  void onRecvTransmitMessage(const std::string& user, const std::string& msg) override;

  static int userStateOf(int resCode);

 private:
  void doLogin(const std::string& appId, const std::string& secret, int authType, const std::string& userId,
               const std::string& userToken, std::function<void(int)> handler);
  // Queues one delivery on the main thread to a snapshot of the listeners.
  void notify(std::function<void(ClientListener&)> call, bool missedOnly = false);
  void sendTrasmitterNotification(const std::string* user, const std::string* msg, int32_t msgId, int res);

  ClientRoad* road_;
  CallController* controller_;
  platform::Mutex listenersMutex_;
  std::set<ClientListener*> clientListeners_ GUARDED_BY(listenersMutex_);
  uint32_t loginCount_ = 0;
  bool isOutSideBusy_ = false;
  int envType_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class KivoMobileSDK {
 public:
  static constexpr const char* kVersion = "kivomobile_ios_v0.2";
  static std::string version() { return kVersion; }
  // The one client of the process: the first call (from any thread) builds the SDK's objects and then the
  // client; later calls answer the same object.
  static KivoMobileClientImpl& getSDKClient();
  // Tears the SDK's objects down (tests).
  static void resetSharedObject();
};
