#include "mobilelink/link/LinkdLinkManager.h"

#include "mobilelink/sdk/UserData.h"
#include "mobilelink/util/SdkUtil.h"
#include "mobilelink/wire/LinkMessages.h"
#include "platform/device/Application.h"

LinkdLinkManager::LinkdLinkManager(KivoConfig* config)
    : config_(config ? config : &KivoConfig::sharedInstance()) {
  regHandlers();
}

LinkdLinkManager::~LinkdLinkManager() {
  sockEvents_->detach();
  cancel(connectTimeout_);
  cancel(prepareTimeout_);
  cancel(loginTimeout_);
  cancel(heartbeat_);
  if (socket_) socket_->disconnect();
}

void LinkdLinkManager::regHandlers() {
  for (int32_t uri : {linkuri::kPrepareLoginLinkdRes, linkuri::kLoginLinkdRes, linkuri::kPingImLinkd,
                      linkuri::kGlobalKick, linkuri::kPingCheckConn})
    regUriWithDelegate(uri, this);
}

void LinkdLinkManager::cancel(platform::RunLoop::Id& id) {
  if (id) LinkQueue::loop().cancel(id);
  id = 0;
}

platform::RunLoop::Id LinkdLinkManager::afterForSocket(double seconds, void (LinkdLinkManager::*action)()) {
  std::weak_ptr<KivoAsyncSocket> sock = socket_;
  return LinkQueue::loop().postAfter(seconds, [this, sock, action] {
    auto s = sock.lock();
    if (!s || s != socket_) return;  // started by an earlier connection
    (this->*action)();
  });
}

int LinkdLinkManager::pingInterval() {
  const auto state = platform::Application::sharedApplication().applicationState();
  return state == platform::ApplicationState::Active ? KivoEnv::ipReadTimeout() / 2 : 20;
}

void LinkdLinkManager::notifyConnecting() {
  Log::i("linkd", "notifyConnecting");
  linkdStatus_ = kConnecting;
  setIsConnected(false);
  if (delegate_) delegate_->linkdConnecting();
}

void LinkdLinkManager::notifyLoginSuccess() {
  cancel(connectTimeout_);
  Log::i("linkd", "notifyLoginSuccess");
  linkdStatus_ = kLoggedIn;
  setIsConnected(true);
  if (delegate_) delegate_->linkdLoginSuccess();
}

void LinkdLinkManager::notifyLoginFail(int reason) {
  cancel(connectTimeout_);
  cancel(prepareTimeout_);
  cancel(loginTimeout_);
  Log::i("linkd", "notifyLoginFail reason=%d", reason);
  linkdStatus_ = kLoginFailed;
  setIsConnected(false);
  if (delegate_) delegate_->linkdLoginFail(reason);
}

void LinkdLinkManager::notifyDisconnect(int reason) {
  cancel(connectTimeout_);
  cancel(prepareTimeout_);
  cancel(loginTimeout_);
  cancel(heartbeat_);
  Log::i("linkd", "notifyDisconnect reason=%d", reason);
  linkdStatus_ = kDisconnected;
  setIsConnected(false);
  if (delegate_) delegate_->linkdDisconnected(reason);
}

bool LinkdLinkManager::connectHost(const std::string& host, int32_t port) {
  Log::i("linkd", "connectHost:%s withPort:%d", host.c_str(), port);
  if (linkdStatus_ == kLoggedIn) {
    Log::w("linkd", "already conntected");
    return false;
  }
  if (linkdStatus_ == kConnecting) {
    Log::w("linkd", "already connecting...");
    return false;
  }
  closeSocket();
  isDisconnecting_ = false;
  pingCount_ = 0;
  socket_ = KivoAsyncSocket::initWithHost(host, port);
  socket_->setDataDelegate(sockEvents_);
  socket_->setEnableCrypt(true);
  cancel(connectTimeout_);
  // Covers the connection, the key exchange and both login steps.
  connectTimeout_ =
      afterForSocket(KivoEnv::tcpConnTimeout() + 2 * KivoEnv::ipReadTimeout(), &LinkdLinkManager::connectTimeout);
  socket_->connect();
  notifyConnecting();
  return true;
}

void LinkdLinkManager::connectTimeout() {
  connectTimeout_ = 0;
  Log::w("linkd", "connectTimeout");
  notifyLoginFail(kReasonTimeout);  // the socket is left to its own connect time-out
}

void LinkdLinkManager::closeSocket() {
  if (socket_) socket_->disconnect();
  socket_.reset();
}

void LinkdLinkManager::disconnect() {
  Log::i("linkd", "disconnect");
  if (linkdStatus_ != kLoggedIn) {
    Log::w("linkd", "already disconnected");
    return;
  }
  isDisconnecting_ = true;
  setIsConnected(false);
  closeSocket();
  notifyDisconnect(kReasonLocal);
}

bool LinkdLinkManager::sendData(const ByteBuffer& packet) {
  if (linkdStatus_ != kLoggedIn || !socket_) {
    Log::w("linkd", "sendData fail because not connected");
    return false;
  }
  if (packet.data().empty()) {
    Log::w("linkd", "sendData fail because of invalid arg");
    return false;
  }
  socket_->sendData(packet.data());
  return true;
}

void LinkdLinkManager::writeDirect(int32_t uri, const Marshallable& message) {
  auto packet = ProtoUtil::packProto(uri, message);
  if (packet && socket_) socket_->sendData(packet->data());
}

void LinkdLinkManager::kivosockConnected(KivoAsyncSocket& sock) {
  if (&sock != socket_.get()) return;
  Log::i("linkd", "kivosockConnected to:%s:%d", sock.host().c_str(), sock.port());
  prepareLogin();
}

void LinkdLinkManager::kivosockConnectFail(KivoAsyncSocket& sock) {
  if (&sock != socket_.get()) return;
  Log::w("linkd", "kivosockConnectFail to:%s:%d", sock.host().c_str(), sock.port());
  closeSocket();  // a failed key exchange leaves the connection open
  notifyLoginFail(kReasonSocket);
}

void LinkdLinkManager::kivosockDisconnected(KivoAsyncSocket& sock) {
  // Only the current socket reports: a socket this side closed never does, and one replaced since is
  // no longer heard.
  if (&sock != socket_.get()) return;
  Log::w("linkd", "kivosockDisconnected to:%s:%d _isDisconnecting=%d", sock.host().c_str(), sock.port(),
         isDisconnecting_ ? 1 : 0);
  isDisconnecting_ = false;
  socket_.reset();
  notifyDisconnect(kReasonSocket);
}

void LinkdLinkManager::kivosock(KivoAsyncSocket& sock, const platform::Bytes& packet) {
  if (&sock != socket_.get()) return;
  pingCount_ = 0;  // any packet is a sign of life
  ByteBuffer buf = ByteBuffer::wrap(packet);
  const int32_t uri = ProtoUtil::peekUri(buf);
  Log::d("linkd", "kivosock:recvData uri=%X, len=%d", uri, static_cast<int>(packet.size()));
  try {
    if (dispatchRegistered(uri, buf, true, false)) return;
    if (dataHandler_) dataHandler_->onUri(uri, buf, true, false);
  } catch (const ByteBufferError& e) {
    Log::e("linkd", "drop uri=%X: %s", uri, e.what());
  }
}

void LinkdLinkManager::prepareLogin() {
  const SDKUserData& data = config_->userData();
  PCS_PrepareLoginLinkd req;
  req.uid = data.uid;
  req.cookie = data.cookie;
  req.secret = data.appSecret;
  req.userName = data.name;
  req.deviceId = DeviceId::get();
  req.userFlag =
      ClientVerUtil::composeClientVer(ClientVerUtil::utilNetTypeToClientNetType(NetUtil::getCurrntNetType()));
  req.status = 0;
  Log::d("linkd", "prepareLogin req uid=%u, cookie size=%d", static_cast<uint32_t>(req.uid),
         static_cast<int>(req.cookie.size()));
  cancel(prepareTimeout_);
  prepareTimeout_ = afterForSocket(KivoEnv::ipReadTimeout(), &LinkdLinkManager::prepareLoginTimeout);
  writeDirect(linkuri::kPrepareLoginLinkd, req);
}

void LinkdLinkManager::prepareLoginTimeout() {
  prepareTimeout_ = 0;
  Log::w("linkd", "prepareLoginTimeout");
  closeSocket();
  notifyLoginFail(kReasonTimeout);
}

void LinkdLinkManager::login() {
  Log::i("linkd", "login");
  cancel(loginTimeout_);
  loginTimeout_ = afterForSocket(KivoEnv::ipReadTimeout(), &LinkdLinkManager::loginTimeout);
  writeDirect(linkuri::kLoginLinkd, PCS_LoginLinkd());
}

void LinkdLinkManager::loginTimeout() {
  loginTimeout_ = 0;
  Log::w("linkd", "handle loginTimeout");
  closeSocket();
  notifyLoginFail(kReasonTimeout);
}

void LinkdLinkManager::onUri(int32_t uri, ByteBuffer& data, bool, bool) {
  switch (uri) {
    case linkuri::kPrepareLoginLinkdRes: {
      cancel(prepareTimeout_);
      const int16_t res = ProtoUtil::peekRes(data);
      Log::i("linkd", "handlePrepareLoginRes=%d", res);
      if (linkdStatus_ != kConnecting) return;
      if (res == ProtoUtil::kResOk) {
        login();
      } else {
        closeSocket();
        notifyLoginFail(kReasonRefused);
      }
      break;
    }
    case linkuri::kLoginLinkdRes: {
      cancel(loginTimeout_);
      const int16_t res = ProtoUtil::peekRes(data);
      Log::i("linkd", "handleLoginRes=%d", res);
      if (linkdStatus_ != kConnecting) return;
      if (res != ProtoUtil::kResOk) {
        closeSocket();
        notifyLoginFail(kReasonRefused);
        return;
      }
      notifyLoginSuccess();
      if (platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Background)
        enterPushMode();
      else
        leavePushMode();
      break;
    }
    case linkuri::kPingImLinkd:
      Log::d("linkd", "pingRes");
      break;
    case linkuri::kGlobalKick:
      handleGlobalKick();
      break;
    case linkuri::kPingCheckConn:
      handlePingResToImLinkd();
      break;
    default:
      Log::w("linkd", "unknown uri=%d", uri);
  }
}

void LinkdLinkManager::heartBeat() {
  heartbeat_ = 0;
  Log::d("linkd", "ping isConnected=%d, _isPushMode=%d", isConnected() ? 1 : 0, isPushMode_ ? 1 : 0);
  if (linkdStatus_ != kLoggedIn || isPushMode_) return;
  PCS_PingImLinkd ping;
  ping.markIsScreenOn(true);
  writeDirect(linkuri::kPingImLinkd, ping);
  ++pingCount_;
  if (pingCount_ < kMaxUnansweredPings) {
    cancel(heartbeat_);
    heartbeat_ = afterForSocket(pingInterval(), &LinkdLinkManager::heartBeat);
    return;
  }
  Log::w("linkd", "ping count exceed limit");
  closeSocket();
  notifyDisconnect(kReasonNoHeartbeat);
}

void LinkdLinkManager::enterPushMode() {
  Log::i("linkd", "enterPushMode");
  isPushMode_ = true;
  cancel(heartbeat_);
  pushBeat();
}

bool LinkdLinkManager::pushBeat() {
  Log::d("linkd", "pushBeat isConnected=%d, _isPushMode=%d", isConnected() ? 1 : 0, isPushMode_ ? 1 : 0);
  if (linkdStatus_ != kLoggedIn || !isPushMode_) return false;
  Log::i("linkd", "pushBeat");
  auto packet = ProtoUtil::packProto(linkuri::kIMSleepPing, PCS_IMSleepPing());
  return packet && sendData(*packet);
}

void LinkdLinkManager::leavePushMode() {
  Log::i("linkd", "leavePushMode");
  isPushMode_ = false;
  cancel(heartbeat_);
  heartBeat();
}

void LinkdLinkManager::handlePingResToImLinkd() {
  PCS_PingCheckConnRes res;
  res.mUid = config_->userData().uid;
  writeDirect(linkuri::kPingCheckConnRes, res);
}

void LinkdLinkManager::handleGlobalKick() {
  Log::w("linkd", "handleGlobalKick");
  closeSocket();
  notifyDisconnect(kReasonKicked);
  if (kickOffHandler_) kickOffHandler_->linkdKickOff();
}
