#include "mobilelink/link/LinkdManager.h"

#include <algorithm>

#include "mobilelink/link/LbsManager.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Singletons.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
constexpr double kKeepAlivePeriod = 600;
bool appActive() {
  return platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Active;
}
bool appInBackground() {
  return platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Background;
}
// A login handler as its caller expects it: answered on the main thread.
LinkdManager::Handler onMain(LinkdManager::Handler handler) {
  if (!handler) return handler;
  return [handler = std::move(handler)](int code) { LinkQueue::toMain([handler, code] { handler(code); }); };
}
}  // namespace

// ---- LinkdReconnector ----

LinkdReconnector::LinkdReconnector(LinkdManager* linkd) : linkd_(linkd) { reset(); }

LinkdReconnector::~LinkdReconnector() {
  *alive_ = false;
  if (scheduled_) LinkQueue::loop().cancel(scheduled_);
}

void LinkdReconnector::reset() {
  if (scheduled_) LinkQueue::loop().cancel(scheduled_);
  scheduled_ = 0;
  ++attempt_;
  curInterval_ = 0;
  enable_ = true;
  needAuth_ = false;
}

double LinkdReconnector::getInterval() {
  const double now = curInterval_;
  curInterval_ = curInterval_ < kFirstStep ? kFirstStep : std::min(curInterval_ * 2, kCap);
  return now;
}

std::optional<double> LinkdReconnector::scheduledAt() const {
  if (!scheduled_) return std::nullopt;
  return scheduledAt_;
}

void LinkdReconnector::linkdDisconnected(int reason) {
  Log::i("linkd", "LinkdReconnector linkdDisconnected %d", reason);
  if (reason == LinkdLinkManager::kReasonKicked || reason == LinkdLinkManager::kReasonLocal) return;
  scheduleNext();
}

void LinkdReconnector::scheduleNext() {
  if (!enable_) {
    Log::i("linkd", "scheduleNext but not enabled");
    return;
  }
  if (linkd_->isConnected()) {
    Log::i("linkd", "scheduleNext but already connected");
    return;
  }
  if (!NetUtil::isNetworkAvaiable()) {
    Log::i("linkd", "scheduleNext but no network");
    return;
  }
  if (!linkd_->config().userData().isCookieValid()) {
    Log::i("linkd", "scheduleNext but no cookie");
    return;
  }
  // The attempt started here supersedes any still under way, whose failure then schedules nothing more.
  ++attempt_;
  if (scheduled_) LinkQueue::loop().cancel(scheduled_);
  scheduled_ = 0;
  const double interval = getInterval();
  if (interval <= kFirstStep) {
    doConnect();
  } else {
    scheduledAt_ = static_cast<double>(platform::Clock::current().monotonicMicros()) / 1e6 + interval;
    scheduled_ = LinkQueue::loop().postAfter(interval, [this] {
      scheduled_ = 0;
      doConnect();
    });
  }
  Log::i("linkd", "scheduleNext in %.2f seconds", interval);
}

void LinkdReconnector::doConnect() {
  if (!enable_) {
    Log::i("linkd", "Schedule reconnector but disabled");
    return;
  }
  Log::i("linkd", "Do reconnect in foreground");
  if (needAuth_) {
    needAuth_ = false;
    linkd_->connectWithAuthType(authType_, resultHandler(attempt_, false));
    return;
  }
  linkd_->connect(resultHandler(attempt_, true));
}

std::function<void(int)> LinkdReconnector::resultHandler(uint64_t attempt, bool cookieLogin) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, attempt, cookieLogin](int code) {
    LinkQueue::run([this, alive, attempt, cookieLogin, code] {
      auto a = alive.lock();
      if (!a || !*a) return;
      if (code == 22 && !cookieLogin) {
        Log::w("linkd", "Reconnect linkd failed but invalid cookie");
        return;
      }
      if (code == 22) {
        // The location service refused the cookie: log in again with the credentials at once.
        Log::w("linkd", "Connect linkd failed invalid cookie, reconnect");
        needAuth_ = true;
        doConnect();
        return;
      }
      attemptEnded(attempt, code);
    });
  };
}

void LinkdReconnector::attemptEnded(uint64_t attempt, int code) {
  if (code == 200 || attempt != attempt_) return;
  Log::i("linkd", "Reconnect failed: %d", code);
  scheduleNext();
}

// ---- LinkdManager ----

LinkdManager& LinkdManager::sharedInstance() { return platform::SharedObject<LinkdManager>::get("LinkdManager"); }
void LinkdManager::resetSharedObject() { platform::SharedObject<LinkdManager>::reset(); }

LinkdManager::LinkdManager(KivoConfig* config, LbsManager* lbs)
    : config_(config ? config : &KivoConfig::sharedInstance()), lbs_(lbs ? lbs : &LbsManager::sharedInstance()) {
  linkMgr_.setDelegate(this);
  linkMgr_.setDataHandler(this);
  linkMgr_.setKickOffHandler(this);
  regNotifications();
}

LinkdManager::~LinkdManager() {
  *alive_ = false;
  unregNotifications();
  linkMgr_.setDelegate(nullptr);
  linkMgr_.setDataHandler(nullptr);
  linkMgr_.setKickOffHandler(nullptr);
  ensureSender_.reset();
  endBackgroundTask();
}

void LinkdManager::onLink(std::function<void()> block) {
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::run([alive, block = std::move(block)] {
    auto a = alive.lock();
    if (a && *a) block();
  });
}

void LinkdManager::beginBackgroundTask() {
  endBackgroundTask();
  auto& app = platform::Application::sharedApplication();
  Log::i("linkd", "Enter LinkdManager.connect remaining:%f", app.backgroundTimeRemaining());
  // The expiry is told on the main thread; the task belongs to the link loop.
  std::weak_ptr<bool> alive = alive_;
  bgTask_ = app.beginBackgroundTask([this, alive] {
    LinkQueue::run([this, alive] {
      auto a = alive.lock();
      if (a && *a) endBackgroundTask();
    });
  });
}

void LinkdManager::endBackgroundTask() {
  if (bgTask_ == platform::kInvalidBackgroundTask) return;
  Log::d("linkd", "LinkdManager backgroundTask stopped");
  platform::Application::sharedApplication().endBackgroundTask(bgTask_);
  bgTask_ = platform::kInvalidBackgroundTask;
}

void LinkdManager::connectWithAuthType(int32_t authType, Handler handler) {
  onLink([this, authType, handler = onMain(std::move(handler))] { connectNow(authType, handler); });
}

void LinkdManager::connectNow(int32_t authType, Handler handler) {
  beginBackgroundTask();
  // A refused cookie makes the reconnector log in again with the credentials, so it keeps the auth type of
  // the last login that used them rather than that of the cookie logins; a login that has to wait for the
  // location login under way counts too, since the refusal of a cookie leaves it waiting for the reconnector.
  if (authType != 3) reconnector_.setAuthType(authType);
  if (!NetUtil::isNetworkAvaiable()) {
    Log::w("linkd", "LinkdManager.doConnect but no network");
    if (handler) handler(kResNoNetwork);
    return;
  }
  if (isConnected()) {
    Log::i("linkd", "LinkdManager.doConnect but isConnected");
    if (handler) handler(200);
    return;
  }
  if (isLBSConnecting_) {
    Log::i("linkd", "LinkdManager.doConnect but lbs logining");
    addLoginHandler(std::move(handler));
    return;
  }
  if (isConnecting()) {
    Log::i("linkd", "LinkdManager.doConnect but isConnecting");
    addLoginHandler(std::move(handler));
    return;
  }
  Log::i("linkd", "LinkdManager.doConnect authType=%d", authType);
  if (authType == 3) doConnect(std::move(handler));
  else doConnectWithAuthType(authType, std::move(handler));
}

void LinkdManager::doConnect(Handler handler) {
  if (!config_->userData().isCookieValid()) {
    Log::w("linkd", "LinkdManager.doConnect with cookie but cookie invalid");
    if (handler) handler(kResNoCookie);
    endBackgroundTask();
    return;
  }
  if (auto addr = getNextAddr()) {
    connectAsync(*addr, std::move(handler));
    return;
  }
  doConnectWithAuthType(3, std::move(handler));
}

void LinkdManager::doConnectWithAuthType(int32_t authType, Handler handler) {
  isLBSConnecting_ = true;
  std::weak_ptr<bool> alive = alive_;
  lbs_->loginLbsWithAuthType(authType, [this, alive, handler](int code) {
    auto a = alive.lock();
    if (!a || !*a) return;
    isLBSConnecting_ = false;
    if (code == 200) {
      parseIpInfos(config_->userData().linkAddrs);
      if (auto addr = getNextAddr()) {
        connectAsync(*addr, handler);
        return;
      }
      code = kResNoAddress;
    }
    if (handler) handler(code);
    endBackgroundTask();
  });
}

void LinkdManager::connectAsync(const HostPortPair& addr, Handler handler) {
  addLoginHandler(std::move(handler));
  if (!linkMgr_.connectHost(addr.host, addr.port)) {
    // Refused only while the link is connecting or logged in: the waiting handler is answered by its outcome.
    Log::w("linkd", "LinkdManager.connectAsync refused");
  }
}

void LinkdManager::disconnect() {
  onLink([this] { disconnectNow(); });
}

void LinkdManager::resetReconnect() {
  onLink([this] { reconnector_.reset(); });
}

void LinkdManager::disableReconnect() {
  onLink([this] { reconnector_.setEnable(false); });
}

void LinkdManager::enterPushMode() {
  onLink([this] { linkMgr_.enterPushMode(); });
}

void LinkdManager::leavePushMode() {
  onLink([this] { linkMgr_.leavePushMode(); });
}

void LinkdManager::disconnectNow() {
  Log::i("linkd", "LinkdManager.disconnect");
  if (isConnected() || isConnecting()) linkMgr_.disconnect();
  linkdAddrs_ = std::vector<HostPortPair>();
}

void LinkdManager::addStatusListener(LinkdStatusDelegate* listener) {
  platform::MutexLock lock(listenersMutex_);
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
    Log::w("linkd", "addStatusListener but already exists");
    return;
  }
  listeners_.push_back(listener);
}

void LinkdManager::removeStatusListener(LinkdStatusDelegate* listener) {
  platform::MutexLock lock(listenersMutex_);
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) {
    Log::w("linkd", "removeStatusListener but not found");
    return;
  }
  listeners_.erase(it);
}

std::vector<LinkdStatusDelegate*> LinkdManager::listenerSnapshot() {
  platform::MutexLock lock(listenersMutex_);
  return listeners_;
}

void LinkdManager::addLoginHandler(Handler handler) {
  if (handler) loginHandlers_.push_back(std::move(handler));
}

void LinkdManager::report(int handlerCode, bool answersHandlers, std::function<void(LinkdStatusDelegate&)> tell) {
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::post([this, alive, handlerCode, answersHandlers, tell = std::move(tell)] {
    auto a = alive.lock();
    if (!a || !*a) return;
    // Handlers added from here on wait for the next outcome.
    std::vector<Handler> waiting;
    if (answersHandlers) waiting.swap(loginHandlers_);
    tell(reconnector_);
    LinkQueue::toMain([this, alive, handlerCode, waiting = std::move(waiting), tell] {
      for (auto& h : waiting) h(handlerCode);
      auto b = alive.lock();
      if (!b || !*b) return;
      for (auto* l : listenerSnapshot()) tell(*l);
    });
  });
}

bool LinkdManager::ensureSend(const ByteBuffer& packet, int32_t resUri) {
  ensureSender_.send(packet, resUri);
  return true;
}

void LinkdManager::linkdConnecting() {
  Log::i("linkd", "linkdConnecting");
  report(0, false, [](LinkdStatusDelegate& l) { l.linkdConnecting(); });
}

void LinkdManager::linkdLoginSuccess() {
  Log::i("linkd", "linkdLoginSuccess");
  endBackgroundTask();
  report(200, true, [](LinkdStatusDelegate& l) { l.linkdLoginSuccess(); });
}

void LinkdManager::linkdLoginFail(int reason) {
  Log::i("linkd", "linkdLoginFail: %d", reason);
  report(reason, true, [reason](LinkdStatusDelegate& l) { l.linkdLoginFail(reason); });
}

void LinkdManager::linkdDisconnected(int reason) {
  Log::i("linkd", "linkdDisconnected: %d", reason);
  report(reason, true, [reason](LinkdStatusDelegate& l) { l.linkdDisconnected(reason); });
}

void LinkdManager::linkdKickOff() {
  // After the disconnect reported just before: the login is wiped on the link loop, then the handler hears
  // of the kick on the main thread.
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::post([this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    logoutNow();
    LinkQueue::toMain([this, alive] {
      auto b = alive.lock();
      if (!b || !*b) return;
      if (LinkdKickOffDelegate* handler = kickOffHandler_.load()) handler->linkdKickOff();
    });
  });
}

void LinkdManager::parseIpInfos(const std::vector<IpInfo>& infos) {
  if (!linkdAddrs_) linkdAddrs_ = std::vector<HostPortPair>();
  if (infos.empty()) {
    Log::w("linkd", "parseIpInfos but infos is empty");
    return;
  }
  std::vector<std::vector<HostPortPair>> groups;
  size_t count = 0;
  for (const auto& info : infos) {
    std::vector<HostPortPair> group;
    for (int64_t p : info.mTcpPorts) group.push_back({IpInfo::getIpString(info.mIp), static_cast<uint16_t>(p)});
    count += group.size();
    groups.push_back(std::move(group));
  }
  Log::i("linkd", "parseIpInfos countAll=%d", static_cast<int>(count));
  for (bool took = true; took;) {
    took = false;
    for (auto& group : groups) {
      if (group.empty()) continue;
      HostPortPair pair = group.back();
      group.pop_back();
      took = true;
      if (std::find(linkdAddrs_->begin(), linkdAddrs_->end(), pair) != linkdAddrs_->end()) {
        Log::i("linkd", "ignore duplicate addr: %s:%d", pair.host.c_str(), pair.port);
        continue;
      }
      Log::i("linkd", "addr: %s:%d", pair.host.c_str(), pair.port);
      linkdAddrs_->push_back(std::move(pair));
    }
  }
}

std::optional<HostPortPair> LinkdManager::getNextAddr() {
  if (!linkdAddrs_) {
    linkdAddrs_ = std::vector<HostPortPair>();
    parseIpInfos(config_->userData().linkAddrs);
  }
  if (linkdAddrs_->empty()) return std::nullopt;
  HostPortPair next = linkdAddrs_->back();
  if (appActive()) linkdAddrs_->pop_back();  // in the background the same address is tried again
  return next;
}

void LinkdManager::onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) {
  ensureSender_.onRes(uri);
  try {
    if (uri == linkuri::kOfflineMsgRequestRes) {
      ackOffline();
      if (hasHead) ProtoUtil::skipHead(data);
      PSC_OfflineMsgRequestNormalRes res;
      res.unmarshall(data);
      const int32_t self = config_->userData().uid;
      std::map<int32_t, std::vector<OfflineMsgRec>> groups;
      for (const auto& [key, list] : res.msgDict)
        for (const auto& rec : list.msgList)
          if (rec.uid != self) groups[rec.m_uTextType].push_back(rec);
      onOfflineMsg(groups);
      return;
    }
    handlers_.deliver("linkd", uri, data, hasHead, isOffline, [this](int32_t inner) { ensureSender_.onRes(inner); });
  } catch (const ByteBufferError& e) {
    Log::e("linkd", "drop uri=%X: %s", uri, e.what());
  }
}

void LinkdManager::onOfflineMsg(const std::map<int32_t, std::vector<OfflineMsgRec>>& groups) {
  Log::i("offline", "onOfflineMsg count= %d", static_cast<int>(groups.size()));
  for (const auto& [type, list] : groups) onOfflineTextUri(type, list);
}

void LinkdManager::onOfflineTextUri(int32_t textType, const std::vector<OfflineMsgRec>& msgList) {
  Log::i("offline", "onOfflineTextUri:%d msgList count= %d", textType, static_cast<int>(msgList.size()));
  if (textType != 4) return;
  for (const auto& rec : msgList) {
    ByteBuffer buf = ByteBuffer::wrap(rec.text);
    onUri(rec.m_uOUri, buf, false, true);
  }
}

void LinkdManager::fetchOffline() {
  if (auto packet = ProtoUtil::packProto(linkuri::kOfflineMsgRequest, PCS_OfflineMsgRequestNormal())) send(*packet);
}

void LinkdManager::ackOffline() {
  if (auto packet = ProtoUtil::packProto(linkuri::kOfflineMsgAck, PCS_OfflineMsgNormalACK())) send(*packet);
}

// ---- platform events ----

void LinkdManager::regNotifications() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, platform::kApplicationDidBecomeActiveNotification,
                     [this](const platform::Notification&) { onLink([this] { applicationDidBecomeActive(); }); });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification&) { onLink([this] { applicationDidEnterBackground(); }); });
  center.addObserver(this, platform::kApplicationDidFinishLaunchingNotification,
                     [this](const platform::Notification&) { onLink([this] { applicationDidFinishLaunching(); }); });
  reachability_ = platform::Reachability::createWithAddress("0.0.0.0");
  if (reachability_) {
    std::weak_ptr<bool> alive = alive_;
    reachability_->setCallback([this, alive](platform::Reachability&, uint32_t flags) {
      auto a = alive.lock();
      if (a && *a) onLink([this, flags] { reachabilityChanged(flags); });
    });
    reachability_->scheduleWithMainQueue();
  }
}

void LinkdManager::unregNotifications() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (reachability_) {
    reachability_->unschedule();
    reachability_->setCallback(nullptr);
  }
}

void LinkdManager::reachabilityChanged(uint32_t flags) {
  const bool reachable = flags & platform::kReachabilityReachable;
  if (reachable) {
    Log::i("linkd", "network reachable");
    if (!isConnected()) {
      reconnector_.reset();
      connect(reconnectResult(reconnector_.attempt(), nullptr));
    }
  } else {
    Log::i("linkd", "network unreachable, remove linkd addresses");
    linkdAddrs_ = std::vector<HostPortPair>();
  }
  if (reachable && !(flags & platform::kReachabilityIsWWAN)) KivoEnv::setWifi();
  else KivoEnv::setWwan();
}

LinkdManager::Handler LinkdManager::reconnectResult(uint64_t attempt, std::function<void()> onLoggedIn) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, attempt, onLoggedIn = std::move(onLoggedIn)](int code) {
    auto a = alive.lock();
    if (!a || !*a) return;
    if (code == 200) {
      if (onLoggedIn) onLoggedIn();
      return;
    }
    onLink([this, attempt, code] { reconnector_.attemptEnded(attempt, code); });
  };
}

// The application's keep-alive handler is set and cleared on the main thread; the handler's work runs on the
// link loop.
void LinkdManager::registerKeepAlive() {
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::toMain([this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    platform::Application::sharedApplication().setKeepAliveTimeout(kKeepAlivePeriod,
                                                                   [this, alive] { keepAliveFired(alive); });
  });
}

void LinkdManager::clearKeepAlive() {
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::toMain([alive] {
    auto a = alive.lock();
    if (a && *a) platform::Application::sharedApplication().clearKeepAliveTimeout();
  });
}

void LinkdManager::keepAliveFired(const std::weak_ptr<bool>& alive) {
  auto a = alive.lock();
  if (!a || !*a) return;
  onLink([this, alive] {
    if (!config_->userData().isCookieValid()) {
      clearKeepAlive();
      return;
    }
    connect([this, alive](int code) {
      auto b = alive.lock();
      if (b && *b && code == 200) enterPushMode();
    });
  });
}

void LinkdManager::applicationDidFinishLaunching() {
  Log::d("linkd", "applicationDidFinishLaunching");
  if (!appInBackground()) return;
  Log::w("linkd", "Device boot");
  if (!config_->userData().keepBackground) {
    Log::w("linkd", "userData.keepBackground = NO; so do nothing");
    return;
  }
  if (config_->userData().isCookieValid()) connect([](int) {});
  registerKeepAlive();
}

void LinkdManager::applicationDidBecomeActive() {
  Log::d("linkd", "applicationDidBecomeActive");
  if (config_->userData().isCookieValid()) {
    reconnector_.reset();
    connect(reconnectResult(reconnector_.attempt(), [this] {
      if (appInBackground()) enterPushMode();
      else leavePushMode();
    }));
  }
  clearKeepAlive();
}

void LinkdManager::applicationDidEnterBackground() {
  Log::d("linkd", "applicationDidEnterBackground");
  if (!config_->userData().keepBackground) {
    Log::w("linkd", "userData.keepBackground = NO; so don't send sleep ping");
    return;
  }
  enterPushMode();
  registerKeepAlive();
}

// ---- KivoGlobals ----

void KivoGlobals::login(const std::string& appId, const std::string& secret, uint32_t envType, int32_t authType,
                        const std::string& userId, const std::string& userToken, std::function<void(int)> handler) {
  auto& lbs = LbsManager::sharedInstance();
  auto& linkd = LinkdManager::sharedInstance();
  LinkQueue::run([&lbs, &linkd, appId, secret, envType, authType, userId, userToken, handler = onMain(std::move(handler))] {
    loginOnLink(lbs, linkd, appId, secret, envType, authType, userId, userToken, handler);
  });
}

void KivoGlobals::loginOnLink(LbsManager& lbs, LinkdManager& linkd, const std::string& appId,
                              const std::string& secret, uint32_t envType, int32_t authType, const std::string& userId,
                              const std::string& userToken, const std::function<void(int)>& handler) {
  if (envType != lbs.getLBSIndex()) {
    Log::e("linkd", "LBS environment changed to: %u", envType);
    lbs.selectLBSAddrs(envType);
  }
  if (linkd.isConnected()) {
    Log::i("linkd", "linkd is already connected.");
    if (handler) handler(200);
    return;
  }
  if (!NetUtil::isNetworkAvaiable()) {
    Log::w("linkd", "login fail due to no network.");
    if (handler) handler(12);
    return;
  }
  auto& data = linkd.config().userData();
  if (data.isCookieValid() && data.appIdStr == appId && data.appSecret == secret && data.name == userId &&
      !linkd.isLBSConnecting()) {
    linkd.connect([authType, handler](int code) {
      Log::v("linkd", "linkd connect resCode=%d", code);
      if (code == 22) {
        LinkdManager::sharedInstance().connectWithAuthType(authType, [handler](int result) {
          Log::v("linkd", "linkd connectWithAuthType resCode=%d", result);
          if (handler) handler(result);
        });
        return;
      }
      if (handler) handler(code);
    });
    return;
  }
  if (linkd.isLBSConnecting()) Log::v("linkd", "LBS logining");
  data.appIdStr = appId;
  data.appSecret = secret;
  data.name = userId;
  data.token = userToken;
  linkd.connectWithAuthType(authType, [handler](int code) {
    Log::v("linkd", "linkd connectWithAuthType1 resCode=%d", code);
    if (handler) handler(code);
  });
}

void KivoGlobals::logout() { LinkdManager::sharedInstance().logout(); }

void LinkdManager::logout() {
  onLink([this] { logoutNow(); });
}

void LinkdManager::logoutNow() {
  disconnectNow();
  reconnector_.setEnable(false);
  lbs_->disconnectNow();
  config_->userData().clear();
}
