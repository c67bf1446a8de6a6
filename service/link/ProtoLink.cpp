/*
 * Keeps one live connection to the front end, chosen by a race. connect() starts several probe
 * sockets towards the configured host; the first to report a connection becomes activeSocket_ and
 * the others are dropped. If none does before the time-out, a second round tries randomly drawn
 * fallback addresses, and a second time-out gives up with a notification. The callbacks check
 * state_ and so ignore events that come too late. Once connected, outgoing protocols go to the
 * active socket, and incoming ones are offered to the registered wrappers in turn until one takes
 * them. There are no locks: the code relies on the main thread.
 */
#include "service/link/ProtoLink.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/Application.h"
#include "platform/foundation/Configuration.h"
#include "service/link/BaseWrapper.h"
#include "service/link/NetworkInfo.h"

namespace {

constexpr const char* kHostTimeoutSelector = "onConnectingToHostTimeout";
constexpr const char* kFallbackTimeoutSelector = "onConnectingToFallbackTimeout";

// The defaults point at kivo-peers on this machine.
constexpr const char* kDefaultHost = "127.0.0.1";
constexpr uint16_t kDefaultFirstPort = 18000;
constexpr int kDefaultPortCount = 7;
constexpr int kDefaultFallbackCount = 6;

// Consecutive ports from the first one: 18000 to 18006.
std::vector<uint16_t> defaultPorts() {
  std::vector<uint16_t> ports;
  for (int i = 0; i < kDefaultPortCount; ++i) ports.push_back(static_cast<uint16_t>(kDefaultFirstPort + i));
  return ports;
}

// Keeps the valid entries in their order and drops the others one by one, so a single bad entry
// does not cost the list. With 18000, 0 and 70000 the result is just 18000; without the range test
// the cast would turn 70000 into 4464. An empty result tells the caller to keep its defaults.
std::vector<uint16_t> portsFrom(const platform::Value& value, const char* key) {
  std::vector<uint16_t> ports;
  for (const auto& item : value.asArray()) {
    const int64_t port = item.asInt(-1);
    if (!item.isInt() || port <= 0 || port > 65535) {
      logError("ProtoLink", "Ignoring an invalid entry of frontend.%s in the configuration", key);
      continue;
    }
    ports.push_back(static_cast<uint16_t>(port));
  }
  return ports;
}

std::vector<std::string> addressesFrom(const platform::Value& value) {
  std::vector<std::string> out;
  for (const auto& item : value.asArray())
    if (item.isString() && !item.asString().empty()) out.push_back(item.asString());
  return out;
}

// The member initialisers are the complete default set; settingsFromConfiguration replaces only
// those that the configuration gives usable values for.
struct FrontendSettings {
  std::string host = kDefaultHost;
  std::vector<uint16_t> ports = defaultPorts();
  std::vector<std::string> fallbackIPs = std::vector<std::string>(kDefaultFallbackCount, kDefaultHost);
  std::vector<uint16_t> fallbackPorts = defaultPorts();
};

FrontendSettings settingsFromConfiguration() {
  FrontendSettings s;
  const platform::Value section = platform::Configuration::sharedObject().section("frontend");
  if (section.isNone()) return s;
  if (section["host"].isString() && !section["host"].asString().empty()) s.host = section["host"].asString();
  if (auto ports = portsFrom(section["ports"], "ports"); !ports.empty()) {
    // A configured port list also replaces the default fallback ports. The fallbackPorts entry is
    // read afterwards, so its own list wins when it has a valid one.
    s.ports = ports;
    s.fallbackPorts = ports;
  }
  if (auto ips = addressesFrom(section["fallbackAddresses"]); !ips.empty()) s.fallbackIPs = ips;
  if (auto ports = portsFrom(section["fallbackPorts"], "fallbackPorts"); !ports.empty())
    s.fallbackPorts = ports;
  return s;
}

}  // namespace

ProtoLink& ProtoLink::sharedObject() { return platform::SharedObject<ProtoLink>::get("ProtoLink"); }
std::shared_ptr<ProtoLink> ProtoLink::shared() {
  return platform::SharedObject<ProtoLink>::shared("ProtoLink");
}
void ProtoLink::resetSharedObject() { platform::SharedObject<ProtoLink>::reset(); }

// A delegating constructor cannot initialise members itself, so the other constructor runs with
// defaults, seeding the generator and adding the observers, and the configured values are assigned
// afterwards.
ProtoLink::ProtoLink() : ProtoLink(kDefaultHost, defaultPorts(), {kDefaultHost}, defaultPorts()) {
  const FrontendSettings s = settingsFromConfiguration();
  host_ = s.host;
  ports_ = s.ports;
  fallbackIPs_ = s.fallbackIPs;
  fallbackPorts_ = s.fallbackPorts;
}

ProtoLink::ProtoLink(std::string host, std::vector<uint16_t> ports, std::vector<std::string> fallbackIPs,
                     std::vector<uint16_t> fallbackPorts)
    : host_(std::move(host)),
      ports_(std::move(ports)),
      fallbackIPs_(std::move(fallbackIPs)),
      fallbackPorts_(std::move(fallbackPorts)),
      random_(std::random_device{}()) {
  setState(kProtoLinkStateIdle);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification& n) { handleEnterBackground(n); });
  center.addObserver(this, platform::kApplicationWillEnterForegroundNotification,
                     [this](const platform::Notification& n) { handleEnterForeground(n); });
}

// The observers and the timed calls hold a bare this, so both are withdrawn first. The sockets
// lose their delegate before they are disconnected, so that closing them cannot call back into an
// object being destroyed.
ProtoLink::~ProtoLink() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  if (activeSocket_) {
    activeSocket_->setDelegate(nullptr);
    activeSocket_->disconnect();
    activeSocket_.reset();
  }
  destroyProbeSockets();
}

// Only stores the values: probes already under way keep their targets, and the new ones are used
// when the next round starts.
void ProtoLink::setHostName(const std::string& host, const std::vector<uint16_t>& ports) {
  platform::assertMainThread();
  host_ = host;
  ports_ = ports;
}

std::string ProtoLink::getFallbackIp() {
  platform::assertMainThread();
  // An empty list has to leave here, because size() - 1 would wrap round to a huge upper bound for
  // the draw. getPort() guards itself the same way and returns 0.
  if (fallbackIPs_.empty()) return std::string();
  std::uniform_int_distribution<size_t> pick(0, fallbackIPs_.size() - 1);
  return fallbackIPs_[pick(random_)];
}

uint16_t ProtoLink::getPort() {
  platform::assertMainThread();
  if (ports_.empty()) return 0;
  std::uniform_int_distribution<size_t> pick(0, ports_.size() - 1);
  return ports_[pick(random_)];
}

// Posts only when the connected state is entered or left. Going from idle through both connecting
// states to connected gives one notification, with true; falling back to idle gives one with
// false. The new state is stored before posting, so observers that ask the link already see it.
void ProtoLink::setState(int32_t state) {
  platform::assertMainThread();
  const int32_t old = state_;
  state_ = state;
  if (old != state && (old == kProtoLinkStateConnected || state == kProtoLinkStateConnected)) {
    platform::Value info;
    info.set(kProtoLinkStateConnectedKey, state == kProtoLinkStateConnected);
    platform::NotificationCenter::defaultCenter().post(kProtoLinkStateNotification, shared_from_this(), info);
  }
}

std::string ProtoLink::connectedHost() const {
  platform::assertMainThread();
  return activeSocket_ ? activeSocket_->connectedHost() : std::string();
}

uint32_t ProtoLink::connectedPort() const { return activeSocket_ ? activeSocket_->connectedPort() : 0; }

// True means that an attempt is running or the link is already connected, not that this call
// connected it. Reachability is checked first, so without a network the answer is false whatever
// the state. The outcome comes later through notifications.
bool ProtoLink::connect() {
  platform::assertMainThread();
  if (NetworkInfo::sharedObject().networkState() == kNetworkStateNotReachable) return false;
  if (state_ != kProtoLinkStateIdle) return true;
  // Made once and kept for later attempts; after a failure it is still empty, so the next
  // connect() tries again.
  if (!rsaHelper_) rsaHelper_ = RSA_Helper::create(keyGenerator_);
  if (!rsaHelper_) {
    logError(__func__, "The connection attempt fails: no RSA key for the key exchange");
    platform::NotificationCenter::defaultCenter().post(kProtoLinkFailToSelectServerNotification,
                                                       shared_from_this());
    return false;
  }
  activeSocket_.reset();
  // Has to precede the probes: onSocket ignores a connection reported while the state is still
  // idle.
  setState(kProtoLinkStateConnectingHost);
  startProbes(false);
  // A time-out left over from an earlier attempt must not cut this one short.
  auto& loop = platform::RunLoop::main();
  loop.cancelPerforms(this);
  loop.performAfter(this, platform::Selector(kHostTimeoutSelector, [this] { onConnectingToHostTimeout(); }),
                    kConnectingToHostTimeout);
  return true;
}

// Starts a fresh round. The previous round's sockets go first, so a late connection from the host
// round cannot win during the fallback round.
void ProtoLink::startProbes(bool fallback) {
  destroyProbeSockets();
  createProbeSockets();
  // Copy: a probe that fails at once must not change the list being walked.
  const auto probes = probeSocketList_;
  for (const auto& probe : probes) {
    // Drawn inside the loop, so each probe gets its own random fallback address and port; two
    // probes may still draw the same pair.
    const std::string host = fallback ? getFallbackIp() : host_;
    probe->connectToHost(host, getPort());
  }
}

// The sockets get the key helper as a plain pointer; the link remains its owner.
void ProtoLink::createProbeSockets() {
  for (int i = 0; i < kProbeCount; ++i)
    probeSocketList_.push_back(ProtoSocket::create(this, rsaHelper_.get()));
}

void ProtoLink::destroyProbeSockets() {
  // The list is emptied before any socket is touched, so code reached from a disconnect finds no
  // half-closed probes in it.
  auto probes = std::move(probeSocketList_);
  probeSocketList_.clear();
  for (auto& probe : probes) {
    probe->setDelegate(nullptr);
    probe->disconnect();
  }
}

void ProtoLink::onConnectingToHostTimeout() {
  logInfo(__func__, "Failed to connect to proxy server hostname");
  // The call may fire after the race is decided; then a connected link must not be thrown back
  // into connecting.
  if (state_ != kProtoLinkStateConnectingHost) return;
  logInfo(__func__, "Use fall back address to connect");
  setState(kProtoLinkStateConnectingFallback);
  startProbes(true);
  platform::RunLoop::main().performAfter(
      this, platform::Selector(kFallbackTimeoutSelector, [this] { onConnectingToFallbackTimeout(); }),
      kConnectingToFallbackTimeout);
}

void ProtoLink::onConnectingToFallbackTimeout() {
  logInfo(__func__, "Failed to connect to proxy server fallback ip addresses");
  if (state_ == kProtoLinkStateConnectingFallback) {
    destroyProbeSockets();
    // Idle is set before the notification, so an observer that answers it with connect() starts a
    // new attempt instead of being told that one is running.
    setState(kProtoLinkStateIdle);
    platform::NotificationCenter::defaultCenter().post(kProtoLinkFailToSelectServerNotification,
                                                       shared_from_this());
  } else {
    logError(__func__, "receive fallback connecting timeout while not in connecting fall back status");
  }
}

// Ends the race: the reporting socket is moved to activeSocket_, and the rest are detached before
// being closed so that they report nothing more. The time-outs are cancelled at once, since either
// of them would otherwise fire later.
void ProtoLink::onSocket(ProtoSocket& sock, const std::string& host, uint16_t port) {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this);
  if (state_ != kProtoLinkStateConnectingHost && state_ != kProtoLinkStateConnectingFallback) return;
  auto probes = std::move(probeSocketList_);
  probeSocketList_.clear();
  for (auto& probe : probes) {
    if (probe.get() == &sock) {
      activeSocket_ = probe;
      logInfo(__func__, "%s:%d is connected for ProtoLink, other proto socket will be dropped", host.c_str(),
              port);
    } else {
      probe->setDelegate(nullptr);
      probe->disconnect();
    }
  }
  // connect() cleared activeSocket_, so it is set here only if the reporting socket was among the
  // current probes. Otherwise all probes have just been closed and the link returns to idle.
  if (activeSocket_) {
    setState(kProtoLinkStateConnected);
  } else {
    logError(__func__, "Invalid socket connected");
    setState(kProtoLinkStateIdle);
  }
}

// Only the loss of the active socket matters. A probe that fails during the race is ignored, and
// the round goes on until another connects or the time-out comes.
void ProtoLink::onSocketDidDisconnect(ProtoSocket& sock) {
  platform::assertMainThread();
  if (state_ != kProtoLinkStateConnected || activeSocket_.get() != &sock) return;
  // Must come before the reset, which may release the last reference to sock; sock is not used
  // after it.
  sock.setDelegate(nullptr);
  activeSocket_.reset();
  setState(kProtoLinkStateIdle);
}

void ProtoLink::disconnect() {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this);
  if (activeSocket_) {
    activeSocket_->setDelegate(nullptr);
    activeSocket_->disconnect();
    activeSocket_.reset();
  }
  setState(kProtoLinkStateIdle);
  destroyProbeSockets();
}

bool ProtoLink::writeProto(const ProxyProtocol& protocol) {
  platform::assertMainThread();
  if (!isConnected() || !activeSocket_) {
    logError(__func__, "Call writeProto while not connected");
    return false;
  }
  return activeSocket_->writeProto(protocol);
}

bool ProtoLink::writeProto(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol) {
    logError(__func__, "Call writeProto without a protocol");
    return false;
  }
  return writeProto(*protocol);
}

// Registration order is the order in which protocols are offered. Null and duplicates are refused
// with false. The link is handed a plain pointer, so a wrapper has to be unregistered before it is
// destroyed.
bool ProtoLink::registerWrapper(BaseWrapper* wrapper) {
  platform::assertMainThread();
  if (!wrapper) return false;
  for (const auto& r : wrappers_)
    if (r.wrapper == wrapper) return false;
  // Each registration gets a new serial, so a wrapper that leaves and returns, or a new one at the
  // same address, is told apart from the earlier entry.
  wrappers_.push_back(Registered{wrapper, nextSerial_++});
  return true;
}

bool ProtoLink::unregisterWrapper(BaseWrapper* wrapper) {
  platform::assertMainThread();
  auto it = std::find_if(wrappers_.begin(), wrappers_.end(),
                         [wrapper](const Registered& r) { return r.wrapper == wrapper; });
  if (it == wrappers_.end()) return false;
  wrappers_.erase(it);
  return true;
}

void ProtoLink::onSocket(ProtoSocket& sock, const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!isConnected() || activeSocket_.get() != &sock) return;
  // Walk a snapshot; a wrapper that left during the walk (by serial) is skipped.
  const auto snapshot = wrappers_;
  for (const auto& entry : snapshot) {
    const bool stillThere = std::any_of(wrappers_.begin(), wrappers_.end(),
                                        [&entry](const Registered& r) { return r.serial == entry.serial; });
    if (!stillThere) continue;
    // The first wrapper to return true takes the protocol and later ones do not see it; if none
    // does, it is dropped silently.
    if (entry.wrapper->handleProtocol(protocol)) return;
  }
}

void ProtoLink::handleEnterBackground(const platform::Notification& notification) {
  platform::assertMainThread();
  auto app = std::dynamic_pointer_cast<platform::Application>(notification.sender);
  if (!app) return;
  // The application may keep the handler longer than the link lives, so it holds a weak reference
  // and does nothing once the link is gone. It also checks the connection on each run, as the link
  // may drop while in the background.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  app->setKeepAliveTimeout(kKeepAliveInterval, [weak] {
    auto self = std::static_pointer_cast<ProtoLink>(weak.lock());
    if (self && self->isConnected() && self->activeSocket_) self->activeSocket_->writeHeatBeat();
  });
}

void ProtoLink::handleEnterForeground(const platform::Notification& notification) {
  platform::assertMainThread();
  auto app = std::dynamic_pointer_cast<platform::Application>(notification.sender);
  if (app) app->clearKeepAliveTimeout();
}
