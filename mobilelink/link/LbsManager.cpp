#include "mobilelink/link/LbsManager.h"

#include <arpa/inet.h>

#include <algorithm>
#include <mutex>

#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr const char* kLbsIndexKey = "lbsIndex";

platform::Mutex gEnvMutex;
std::map<uint32_t, LbsEnvironment>& envOverrides() REQUIRES(gEnvMutex) {
  static std::map<uint32_t, LbsEnvironment> overrides;
  return overrides;
}

// Defaults point at the loopback peers; a deployment sets its own hosts.
LbsEnvironment defaultEnvironment(uint32_t index) {
  switch (index) {
    case 0: return {"127.0.0.1", "127.0.0.1", {6001, 5001, 4001}};
    case 1: return {"127.0.0.1", "127.0.0.2", {16001, 15001, 14001}};
    default: return {"localhost", "localhost", {6001, 5001, 4001}};
  }
}

}  // namespace

// ---- SelectFastestLink ----

SelectFastestLink::~SelectFastestLink() {
  sockEvents_->detach();
  for (auto& s : connectingSock_) s->disconnect();
}

void SelectFastestLink::addHost(const std::string& host, const std::vector<int32_t>& ports) {
  for (auto& h : hostDict_) {
    if (h.host == host) {
      h.ports = ports;
      return;
    }
  }
  hostDict_.push_back({host, ports});
}

void SelectFastestLink::clearHosts() {
  hostDict_.clear();
  racing_ = false;
  for (auto& s : connectingSock_) s->disconnect();
  connectingSock_.clear();
}

void SelectFastestLink::showMeTheFastestLink() {
  fastestLink_.reset();
  if (hostDict_.empty()) {
    Log::w("lbs", "showMeTheFastestLink but no host");
    reportFastestLinkd();
    return;
  }
  racing_ = true;
  for (const auto& h : hostDict_) connectNextPort(h.host);
  if (connectingSock_.empty()) {
    Log::w("lbs", "showMeTheFastestLink but no _connectingSock");
    reportFastestLinkd();
    return;
  }
  Log::i("lbs", "Testing %d links", static_cast<int>(connectingSock_.size()));
}

bool SelectFastestLink::connectNextPort(const std::string& host) {
  for (auto& h : hostDict_) {
    if (h.host != host || h.ports.empty()) continue;
    const int32_t port = h.ports.back();
    h.ports.pop_back();
    auto sock = KivoAsyncSocket::initWithHost(host, port);
    sock->setEnableCrypt(true);
    sock->setDataDelegate(sockEvents_);
    connectingSock_.push_back(sock);
    sock->connect();
    return true;
  }
  return false;
}

void SelectFastestLink::kivosockConnected(KivoAsyncSocket& sock) {
  if (!racing_ || fastestLink_) return;
  for (auto& s : connectingSock_) {
    if (s.get() == &sock) {
      fastestLink_ = s;
      Log::i("lbs", "Select the fastest link, detail:%s", sock.description().c_str());
      reportFastestLinkd();
      return;
    }
  }
}

KivoAsyncSocketDelegate* SelectFastestLink::handedOver(KivoAsyncSocket& sock) {
  auto winner = handedOver_.lock();
  return winner && winner.get() == &sock ? handOverDelegate_ : nullptr;
}

void SelectFastestLink::kivosockConnectFail(KivoAsyncSocket& sock) {
  if (auto* owner = handedOver(sock)) return owner->kivosockConnectFail(sock);
  failed(sock);
}

void SelectFastestLink::kivosockDisconnected(KivoAsyncSocket& sock) {
  if (auto* owner = handedOver(sock)) return owner->kivosockDisconnected(sock);
  failed(sock);
}

void SelectFastestLink::kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) {
  if (auto* owner = handedOver(sock)) owner->kivosock(sock, packet);
}

void SelectFastestLink::failed(KivoAsyncSocket& sock) {
  if (!racing_ || fastestLink_) return;
  auto self = sock.shared_from_this();
  sock.disconnect();  // a failed key exchange leaves the connection open
  connectingSock_.erase(std::remove(connectingSock_.begin(), connectingSock_.end(), self), connectingSock_.end());
  connectNextPort(sock.host());
  if (connectingSock_.empty()) reportFastestLinkd();
}

void SelectFastestLink::reportFastestLinkd() {
  racing_ = false;
  for (auto& s : connectingSock_)
    if (s != fastestLink_) s->disconnect();
  connectingSock_.clear();
  auto winner = fastestLink_;
  fastestLink_.reset();
  handedOver_ = winner;
  if (fastestLinkHandler_) fastestLinkHandler_(winner);
}

// ---- LbsLinkManager ----

LbsEnvironment LbsLinkManager::environment(uint32_t index) {
  const uint32_t key = index > 1 ? 2 : index;
  {
    platform::MutexLock lock(gEnvMutex);
    auto it = envOverrides().find(key);
    if (it != envOverrides().end()) return it->second;
  }
  // The configuration's "mobilelink" section: "environments": [{"host", "hostWT", "ports"}, ...] by index.
  LbsEnvironment env = defaultEnvironment(key);
  const platform::Value configured =
      platform::Configuration::sharedObject().section("mobilelink")["environments"].at(key);
  if (configured.isDictionary()) {
    if (configured["host"].isString()) env.host = configured["host"].asString();
    env.hostWT = configured["hostWT"].isString() ? configured["hostWT"].asString() : env.host;
    if (configured["ports"].isArray()) {
      env.ports.clear();
      for (const auto& p : configured["ports"].asArray())
        if (p.isInt() && p.asInt() > 0 && p.asInt() < 65536) env.ports.push_back(static_cast<int32_t>(p.asInt()));
    }
  }
  return env;
}

void LbsLinkManager::setEnvironment(uint32_t index, LbsEnvironment env) {
  platform::MutexLock lock(gEnvMutex);
  envOverrides()[index > 1 ? 2 : index] = std::move(env);
}

void LbsLinkManager::resetEnvironments() {
  platform::MutexLock lock(gEnvMutex);
  envOverrides().clear();
}

LbsLinkManager::LbsLinkManager() {
  auto& defaults = platform::UserDefaults::standard();
  const uint32_t index = defaults.hasKey(kLbsIndexKey) ? static_cast<uint32_t>(defaults.integerForKey(kLbsIndexKey)) : 2;
  setLbsAddrs(index);
  linkSelector_.setFastestLinkHandler([this](std::shared_ptr<KivoAsyncSocket> winner) { onFastest(std::move(winner)); });
  linkSelector_.setHandOverDelegate(this);
}

LbsLinkManager::~LbsLinkManager() {
  sockEvents_->detach();
  stopTimeoutCheck();
  linkSelector_.setFastestLinkHandler(nullptr);
  linkSelector_.setHandOverDelegate(nullptr);
  if (socket_) socket_->disconnect();
}

void LbsLinkManager::setLbsAddrs(uint32_t index) {
  const LbsEnvironment env = environment(index);
  lbsHost_ = env.host;
  lbsHostWT_ = env.hostWT;
  lbsPorts_ = env.ports;
  lbsIndex_ = index;
}

void LbsLinkManager::selectLBSAddrs(uint32_t index) {
  Log::i("lbs", "LbsLinkManager.selectLBSAddrs:%u", index);
  setLbsAddrs(index);
  platform::UserDefaults::standard().setInteger(kLbsIndexKey, index);
  platform::UserDefaults::standard().synchronize();
  disconnect();
}

bool LbsLinkManager::connect() {
  Log::i("lbs", "LbsLinkManager.connect");
  if (isConnected()) {
    Log::i("lbs", "LbsLinkManager.connect but already connected");
    return true;
  }
  if (isConnecting_) {
    Log::i("lbs", "LbsLinkManager.connect but already connecting");
    return true;
  }
  linkSelector_.clearHosts();
  if (socket_) socket_->disconnect();
  socket_.reset();
  auto& defaults = platform::UserDefaults::standard();
  bool added = false;
  for (const std::string& host : {lbsHost_, lbsHostWT_}) {
    if (host.empty()) continue;
    std::vector<std::string> addrs;
    if (auto cached = defaults.objectForKey(host); cached && cached->isArray())
      for (const auto& v : cached->asArray())
        if (v.isString()) addrs.push_back(v.asString());
    if (addrs.empty()) {
      Log::i("lbs", "resolve DNS: %s", host.c_str());
      if (auto resolved = NetUtil::resolveDNS(host)) {
        addrs = *resolved;
        platform::Value::Array list;
        for (const auto& a : addrs) list.push_back(platform::Value(a));
        defaults.setObject(host, platform::Value(list));
      }
    }
    for (const auto& a : addrs) {
      linkSelector_.addHost(a, lbsPorts_);
      added = true;
    }
  }
  if (!added) {
    Log::e("lbs", "LbsLinkManager.connect but no addrs");
    return false;
  }
  startTimeoutCheck();
  isConnecting_ = true;
  linkSelector_.showMeTheFastestLink();
  return true;
}

void LbsLinkManager::onFastest(std::shared_ptr<KivoAsyncSocket> winner) {
  stopTimeoutCheck();
  linkSelector_.clearHosts();
  isConnecting_ = false;
  if (winner) {
    socket_ = winner;
    socket_->setDataDelegate(sockEvents_);
    setIsConnected(true);
    if (loginListener_) loginListener_->lbsConnectSuccess();
    return;
  }
  const LbsEnvironment names = environment(2);
  auto& defaults = platform::UserDefaults::standard();
  defaults.removeObject(names.host);
  defaults.removeObject(names.hostWT);
  Log::w("lbs", "remove LBS IPs, because all failed");
  if (loginListener_) loginListener_->lbsConnectFailed();
}

void LbsLinkManager::disconnect() {
  stopTimeoutCheck();
  linkSelector_.clearHosts();
  if (socket_) socket_->disconnect();
  socket_.reset();
  setIsConnected(false);
  isConnecting_ = false;
}

bool LbsLinkManager::sendData(const ByteBuffer& packet) {
  if (!isConnected() || !socket_) return false;
  socket_->sendData(packet.data());
  return true;
}

void LbsLinkManager::startTimeoutCheck() {
  stopTimeoutCheck();
  timeoutId_ = LinkQueue::loop().postAfter(KivoEnv::tcpConnTimeout() + KivoEnv::ipReadTimeout(), [this] {
    timeoutId_ = 0;
    connectTimeout();
  });
}

void LbsLinkManager::stopTimeoutCheck() {
  if (timeoutId_) LinkQueue::loop().cancel(timeoutId_);
  timeoutId_ = 0;
}

void LbsLinkManager::connectTimeout() {
  Log::w("lbs", "LbsLinkManager.connectTimeout");
  if (loginListener_) loginListener_->lbsConnectFailed();
  disconnect();
}

void LbsLinkManager::kivosockConnected(KivoAsyncSocket& sock) {
  if (&sock == socket_.get()) setIsConnected(true);
}

void LbsLinkManager::kivosockConnectFail(KivoAsyncSocket& sock) { kivosockDisconnected(sock); }

void LbsLinkManager::kivosockDisconnected(KivoAsyncSocket& sock) {
  if (&sock != socket_.get()) return;
  setIsConnected(false);
  socket_.reset();
  if (loginListener_) loginListener_->lbsConnectFailed();
}

void LbsLinkManager::kivosock(KivoAsyncSocket&, const platform::Bytes& packet) {
  ByteBuffer buf = ByteBuffer::wrap(packet);
  const int32_t uri = ProtoUtil::peekUri(buf);
  if (dispatchRegistered(uri, buf, true, false)) return;
  if (dataHandler_) dataHandler_->onUri(uri, buf, true, false);
}

// ---- LbsLogin ----

LbsLogin::LbsLogin(LbsManager* mgr, KivoConfig* cfg, int32_t authType)
    : lbsMgr_(mgr), kivoCfg_(cfg), authType_(authType) {
  setReqUri(linkuri::kLoginLbs);
  setResUri(linkuri::kLoginLbsRes);
  setTimeout(KivoEnv::ipReadTimeout());
  setDataSource(mgr);
}

std::optional<ByteBuffer> LbsLogin::getReqData() {
  Log::i("lbs", "LbsLogin");
  const SDKUserData& data = kivoCfg_->userData();
  PCS_LoginLbs req;
  req.appId = data.appIdStr;
  req.appSecret = data.appSecret;
  req.authType = authType_;
  req.userId = data.name;
  req.deviceId = DeviceId::get();
  req.sdkVersion = KivoConfig::getSDKVersionCode();
  req.userFlag = ClientVerUtil::composeClientVer(ClientVerUtil::utilNetTypeToClientNetType(NetUtil::getCurrntNetType()));
  if (authType_ == 1 || authType_ == 2) req.token.assign(data.token.begin(), data.token.end());
  else if (authType_ == 3) req.token = data.cookie;
  if (authType_ == 3) req.uid = data.uid;
  return ProtoUtil::packProto(linkuri::kLoginLbs, req);
}

std::vector<IpInfo> LbsLogin::cimLinkdInfo2IpInfo(const std::vector<CImLinkdInfo>& infos) {
  std::vector<IpInfo> out;
  for (const auto& info : infos) {
    const std::string text(info.ip.begin(), info.ip.end());
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) continue;  // not a dotted IPv4 address
    std::vector<int64_t> ports;
    for (int16_t p : info.arrPort) ports.push_back(p);
    out.emplace_back(static_cast<uint32_t>(addr.s_addr), ports, ports);
  }
  return out;
}

void LbsLogin::handleUri(int32_t, ByteBuffer& data, bool hasHead, bool) {
  PCS_LoginLbsRes res;
  bool parsed = true;
  try {
    if (hasHead) ProtoUtil::skipHead(data);
    res.unmarshall(data);
  } catch (const ByteBufferError& e) {
    Log::e("lbs", "LbsLogin res unreadable: %s", e.what());
    parsed = false;
  }
  if (!parsed) {
    lbsMgr_->disconnectNow();
    answer(1);
    return;
  }
  Log::w("lbs", "LbsLogin res = %s", res.description().c_str());
  if (res.resCode == 200) {
    SDKUserData& user = kivoCfg_->userData();
    if (res.userId != user.name)
      Log::w("lbs", "login lbs result user id (%s) is not consistent with user config (%s)", res.userId.c_str(),
             user.name.c_str());
    if (authType_ != 3) user.appId = res.appId;
    user.cookie = res.cookie;
    user.uid = res.uid;
    user.linkAddrs = res.linkds ? cimLinkdInfo2IpInfo(*res.linkds) : std::vector<IpInfo>();
    user.loginTS = res.timestamp;
    user.clientIp = res.clientIp;
    user.save();
  }
  answer(res.resCode);
}

void LbsLogin::handleTimeout() {
  OpBase::handleTimeout();
  lbsMgr_->disconnectNow();
  answer(2);
}

void LbsLogin::failWith(int code) { answer(code); }

void LbsLogin::linkLost() {
  stopTimeoutCheck();
  onTimeout();
}

void LbsLogin::answer(int code) {
  if (!resHandler_) {
    Log::w("lbs", "LbsLogin res but no handler");
  } else {
    ResHandler handler = std::move(resHandler_);
    resHandler_ = nullptr;
    // The waiting side (the link-server manager) lives on the link loop as well.
    LinkQueue::post([handler, code] { handler(code); });
  }
  lbsMgr_->finished(this);
}

// ---- LbsManager ----

LbsManager& LbsManager::sharedInstance() { return platform::SharedObject<LbsManager>::get("LbsManager"); }
void LbsManager::resetSharedObject() { platform::SharedObject<LbsManager>::reset(); }

LbsManager::LbsManager(KivoConfig* config) : config_(config ? config : &KivoConfig::sharedInstance()) {
  lbsIndex_ = lbsLinkMgr_.lbsIndex();
  lbsLinkMgr_.setDataHandler(this);
  lbsLinkMgr_.setLoginListener(this);
}

LbsManager::~LbsManager() {
  *alive_ = false;
  lbsLinkMgr_.setLoginListener(nullptr);
  lbsLinkMgr_.setDataHandler(nullptr);
  ensureSender_.reset();
}

void LbsManager::loginLbsWithAuthType(int32_t authType, Handler handler) {
  if (!NetUtil::isNetworkAvaiable()) {
    Log::e("lbs", "loginLbs but no network");
    if (handler) handler(12);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::post([this, alive, authType, handler] {
    if (auto a = alive.lock(); a && *a) loginLbs(authType, handler);
  });
}

void LbsManager::loginLbs(int32_t authType, Handler handler) {
  auto op = std::make_shared<LbsLogin>(this, config_, authType);
  op->setResHandler(std::move(handler));
  if (lbsLinkMgr_.isConnected()) {
    runningOps_.push_back(op);
    if (!op->execute()) op->failWith(2);
    return;
  }
  pendingOps_.push_back(op);
  if (!lbsLinkMgr_.connect()) {
    // Without any address the connection attempt ends at once: the waiting logins fail now rather than
    // wait for ever.
    lbsConnectFailed();
  }
}

void LbsManager::selectLBSAddrs(uint32_t index) {
  lbsIndex_ = index;
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::run([this, alive, index] {
    if (auto a = alive.lock(); a && *a) lbsLinkMgr_.selectLBSAddrs(index);
  });
}

void LbsManager::disconnect() {
  std::weak_ptr<bool> alive = alive_;
  LinkQueue::run([this, alive] {
    if (auto a = alive.lock(); a && *a) disconnectNow();
  });
}

void LbsManager::disconnectNow() {
  Log::i("lbs", "disconnect lbs");
  pendingOps_.clear();
  lbsLinkMgr_.disconnect();
}

bool LbsManager::send(const ByteBuffer& packet) { return lbsLinkMgr_.sendData(packet); }

bool LbsManager::ensureSend(const ByteBuffer& packet, int32_t resUri) {
  ensureSender_.send(packet, resUri);
  return true;
}

void LbsManager::lbsConnectSuccess() {
  Log::i("lbs", "lbsConnectSuccess");
  auto ops = std::move(pendingOps_);
  pendingOps_.clear();
  for (auto& op : ops) {
    runningOps_.push_back(op);
    if (!op->execute()) op->failWith(2);
  }
}

void LbsManager::lbsConnectFailed() {
  Log::i("lbs", "lbsConnectFailed");
  auto ops = std::move(pendingOps_);
  pendingOps_.clear();
  // Requests already sent on a link that is now lost would wait for their time-out: they fail first.
  const auto sent = runningOps_;
  for (auto& op : sent)
    if (op->isRunning()) op->linkLost();
  for (auto& op : ops) {
    runningOps_.push_back(op);
    op->onTimeout();
  }
}

void LbsManager::finished(LbsLogin* op) {
  for (auto it = runningOps_.begin(); it != runningOps_.end(); ++it) {
    if (it->get() == op) {
      std::shared_ptr<LbsLogin> keep = *it;
      runningOps_.erase(it);
      LinkQueue::post([keep] {});  // let it go after the call that ended it
      return;
    }
  }
}

void LbsManager::onUri(int32_t uri, ByteBuffer& data, bool hasHead, bool isOffline) {
  ensureSender_.onRes(uri);
  try {
    handlers_.deliver("lbs", uri, data, hasHead, isOffline, [this](int32_t inner) { ensureSender_.onRes(inner); });
  } catch (const ByteBufferError& e) {
    Log::e("lbs", "drop uri=%X: %s", uri, e.what());
  }
}
