#pragma once
// The one entry of the mobile link to the link servers: serves connection requests (with the saved cookie
// and a known address, or through a location-service login first), rotates the link-server addresses,
// answers waiting requests and status listeners, dispatches received packets, wrapped answers and offline
// messages to the handlers of their uris, sends plainly or reliably, and reconnects with back-off.
// Runs on the link loop (LinkQueue): the operations below may be called from any thread and run there;
// login handlers and status listeners are answered on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "mobilelink/link/LinkdLinkManager.h"
#include "mobilelink/sdk/EnsureSender.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/sdk/UserData.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/Application.h"

namespace platform {
class Reachability;
}

class LinkdManager;
class LbsManager;

// Answers a dropped link with reconnections at growing intervals: 0, 2, 4, 8, ... up to 600 seconds. An
// attempt that fails schedules the next one, so a server that is down for a while is tried until it is back.
// Lives on the link loop and hears the link's status there, before the listeners on the main thread.
class LinkdReconnector : public LinkdStatusDelegate {
 public:
  static constexpr double kFirstStep = 2;
  static constexpr double kCap = 600;

  explicit LinkdReconnector(LinkdManager* linkd);
  ~LinkdReconnector() override;

  void setEnable(bool on) { enable_ = on; }
  bool enable() const { return enable_; }
  void reset();
  double getInterval();
  void scheduleNext();
  void doConnect();
  // The attempt a connection started now belongs to; a reset or a newer attempt supersedes it.
  uint64_t attempt() const { return attempt_; }
  // A connection attempt made to bring the link back ended with `code`: a failure schedules the next
  // attempt unless the attempt has been superseded meanwhile.
  void attemptEnded(uint64_t attempt, int code);
  // When the scheduled reconnection is due, in seconds of the monotonic clock; none when nothing waits.
  std::optional<double> scheduledAt() const;
  int32_t authType() const { return authType_; }
  void setAuthType(int32_t t) { authType_ = t; }
  bool needAuth() const { return needAuth_; }

  void linkdLoginSuccess() override { reset(); }
  void linkdDisconnected(int reason) override;

 private:
  std::function<void(int)> resultHandler(uint64_t attempt, bool cookieLogin);

  double curInterval_ = 0;
  LinkdManager* linkd_;
  bool enable_ = true;
  bool needAuth_ = false;
  int32_t authType_ = 3;
  platform::RunLoop::Id scheduled_ = 0;
  double scheduledAt_ = 0;
  uint64_t attempt_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class LinkdManager : public DataSource, public LinkdStatusDelegate, public UriDataHandler, public LinkdKickOffDelegate {
 public:
  using Handler = std::function<void(int code)>;
  static constexpr int kResNoCookie = 7;
  static constexpr int kResNoNetwork = 12;
  static constexpr int kResNoAddress = 14;

  static LinkdManager& sharedInstance();
  static void resetSharedObject();
  // Over the shared record and location service by default; tests give a second user its own.
  explicit LinkdManager(KivoConfig* config = nullptr, LbsManager* lbs = nullptr);
  ~LinkdManager() override;
  KivoConfig& config() { return *config_; }
  // Disconnects, stops reconnecting, disconnects the location service and clears the saved login.
  void logout();

  void connectWithAuthType(int32_t authType, Handler handler);
  void connect(Handler handler) { connectWithAuthType(3, std::move(handler)); }
  void disconnect();
  bool isConnecting() const { return linkMgr_.linkdStatus() == LinkdLinkManager::kConnecting; }
  // A location-service login started here is under way.
  bool isLBSConnecting() const { return isLBSConnecting_.load(); }
  int32_t linkdStatus() const { return linkMgr_.linkdStatus(); }
  // Told on the main thread.
  void setKickOffHandler(LinkdKickOffDelegate* handler) { kickOffHandler_ = handler; }
  void resetReconnect();
  void disableReconnect();
  void enterPushMode();
  void leavePushMode();

  // Listeners are told on the main thread.
  void addStatusListener(LinkdStatusDelegate* listener);
  void removeStatusListener(LinkdStatusDelegate* listener);

  bool isConnected() const override { return linkMgr_.linkdStatus() == LinkdLinkManager::kLoggedIn; }
  bool send(const ByteBuffer& packet) override { return linkMgr_.sendData(packet); }
  bool ensureSend(const ByteBuffer& packet, int32_t resUri) override;
  void regUri(int32_t uri, UriDataHandler* handler) override { handlers_.reg(uri, handler); }
  void unregUri(int32_t uri, UriDataHandler* handler) override { handlers_.unreg(uri, handler); }
  void regWrapUri(int32_t uri, WrapUriDataHandler* handler) override { handlers_.regWrap(uri, handler); }
  void unregWrapUri(int32_t uri, WrapUriDataHandler* handler) override { handlers_.unregWrap(uri, handler); }

  void onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) override;
  void fetchOffline();
  void ackOffline();

  // The link's status, from the link-server link on the link loop: on a later turn there the reconnector
  // hears it and the waiting login handlers are taken; then, on the main thread, they are answered and the
  // listeners told, in order.
  void linkdConnecting() override;
  void linkdLoginSuccess() override;
  void linkdLoginFail(int reason) override;
  void linkdDisconnected(int reason) override;
  void linkdKickOff() override;

  // Addresses still to try, the next last.
  std::vector<HostPortPair> linkdAddrs() const { return linkdAddrs_ ? *linkdAddrs_ : std::vector<HostPortPair>(); }
  void parseIpInfos(const std::vector<IpInfo>& infos);
  std::optional<HostPortPair> getNextAddr();
  LinkdReconnector& reconnector() { return reconnector_; }
  LinkdLinkManager& linkManager() { return linkMgr_; }

  // Platform events, on the link loop.
  void reachabilityChanged(uint32_t flags);
  void applicationDidBecomeActive();
  void applicationDidEnterBackground();
  void applicationDidFinishLaunching();

 private:
  // Runs the block on the link loop (now when already there) while this manager lives.
  void onLink(std::function<void()> block);
  void connectNow(int32_t authType, Handler handler);
  void disconnectNow();
  void logoutNow();
  void addLoginHandler(Handler handler);
  void report(int handlerCode, bool answersHandlers, std::function<void(LinkdStatusDelegate&)> tell);
  void doConnect(Handler handler);
  void doConnectWithAuthType(int32_t authType, Handler handler);
  void connectAsync(const HostPortPair& addr, Handler handler);
  void beginBackgroundTask();
  void endBackgroundTask();
  void onOfflineMsg(const std::map<int32_t, std::vector<OfflineMsgRec>>& groups);
  void onOfflineTextUri(int32_t textType, const std::vector<OfflineMsgRec>& msgList);
  void regNotifications();
  void unregNotifications();
  void registerKeepAlive();
  void clearKeepAlive();
  void keepAliveFired(const std::weak_ptr<bool>& alive);
  // The handler of a connection that brings the link back (network regained, application active): a
  // failure goes on with the reconnector's back-off, a login runs `onLoggedIn`.
  Handler reconnectResult(uint64_t attempt, std::function<void()> onLoggedIn);
  std::vector<LinkdStatusDelegate*> listenerSnapshot();

  KivoConfig* config_;
  LbsManager* lbs_;
  LinkdReconnector reconnector_{this};
  platform::BackgroundTaskId bgTask_ = platform::kInvalidBackgroundTask;
  LinkdLinkManager linkMgr_{config_};
  std::atomic<bool> isLBSConnecting_{false};
  std::optional<std::vector<HostPortPair>> linkdAddrs_;
  HandlerSets handlers_;
  std::atomic<LinkdKickOffDelegate*> kickOffHandler_{nullptr};
  platform::Mutex listenersMutex_;
  std::vector<LinkdStatusDelegate*> listeners_ GUARDED_BY(listenersMutex_);
  EnsureSender ensureSender_{this};
  std::vector<Handler> loginHandlers_;
  std::shared_ptr<platform::Reachability> reachability_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The client's entry to the link: login and logout, from any thread; the road runs on the link loop and
// the handler is answered on the main thread.
class KivoGlobals {
 public:
  // Logs in with the application's id, secret and the user's id and token (auth type 1 or 2), or with the
  // saved cookie when the same user is logged in again.
  static void login(const std::string& appId, const std::string& secret, uint32_t envType, int32_t authType,
                    const std::string& userId, const std::string& userToken, std::function<void(int)> handler);
  // Disconnects the link servers and the location service, stops reconnecting and clears the saved login.
  static void logout();

 private:
  static void loginOnLink(LbsManager& lbs, LinkdManager& linkd, const std::string& appId, const std::string& secret,
                          uint32_t envType, int32_t authType, const std::string& userId, const std::string& userToken,
                          const std::function<void(int)>& handler);
};
