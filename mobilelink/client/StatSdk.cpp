/*
 * Sends call statistics to a server over a short-lived connection and keeps what could not be sent
 * in a history file. StatSdk copies each record to a serial queue, packs it there and either sends
 * it or stores it and asks the link to connect. When the link reports the outcome, the history is
 * sent if possible, the connection is closed and the rest is saved. The link and the history are
 * used on that queue, which takes the place of locks. Attempt numbers in the link and a shared
 * alive flag in StatSdk let late callbacks be recognised and ignored.
 */
#include "mobilelink/client/StatSdk.h"

#include <cassert>
#include <random>

#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr const char* kConnTag = "stat-conn";
constexpr const char* kSdkTag = "stat-sdk";
}  // namespace

// Socket events, from the socket thread to the statistics queue.
class StatisticsLinkManager::Events : public KivoAsyncSocketDelegate {
 public:
  // Holds the link weakly, so waiting events do not prolong its life, and carries the number of
  // the attempt its socket was made for.
  Events(std::weak_ptr<StatisticsLinkManager> owner, std::shared_ptr<platform::DispatchQueue> queue, uint64_t attempt)
      : owner_(std::move(owner)), queue_(std::move(queue)), attempt_(attempt) {}
  void kivosockConnected(KivoAsyncSocket&) override { post(true); }
  void kivosockConnectFail(KivoAsyncSocket&) override { post(false); }
  void kivosockDisconnected(KivoAsyncSocket&) override { post(false); }
  void kivosock(KivoAsyncSocket&, const platform::Bytes&) override {}  // the server's data is ignored

 private:
  void post(bool connected) {
    // Captures copies instead of this, because the block may run after the Events object is gone.
    queue_->async([owner = owner_, attempt = attempt_, connected] {
      if (auto self = owner.lock()) {
        if (connected) self->onConnected(attempt);
        else self->onLost(attempt);
      }
    });
  }
  std::weak_ptr<StatisticsLinkManager> owner_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  uint64_t attempt_;
};

StatisticsLinkManager::StatisticsLinkManager(std::shared_ptr<platform::DispatchQueue> queue, StatServerConfig config)
    : queue_(std::move(queue)), config_(std::move(config)) {}

StatisticsLinkManager::~StatisticsLinkManager() {
  if (socket_) socket_->disconnect();
}

std::vector<std::string> StatisticsLinkManager::addresses(const char* key, const std::string& host) {
  auto& defaults = platform::UserDefaults::standard();
  std::vector<std::string> out;
  if (auto stored = defaults.objectForKey(key); stored && stored->isArray()) {
    for (const auto& v : stored->asArray())
      if (v.isString()) out.push_back(v.asString());
  }
  // A stored list with at least one string wins, and the host is then not looked up. A successful
  // lookup is stored under the key and serves later calls.
  if (!out.empty() || host.empty()) return out;
  if (auto resolved = NetUtil::resolveDNS(host)) {
    platform::Value::Array list;
    for (const auto& a : *resolved) list.emplace_back(a);
    defaults.setObject(key, platform::Value(std::move(list)));
    out = *resolved;
  }
  return out;
}

std::optional<std::string> StatisticsLinkManager::getRandonHost() {
  std::vector<std::string> all = addresses(kAddrKey, config_.primaryHost);
  const std::vector<std::string> second = addresses(kSecondAddrKey, config_.secondHost);
  // Both lists form one pool, so the choice is even over addresses, not over hosts: with three
  // primary and one second address, the second gets one pick in four.
  all.insert(all.end(), second.begin(), second.end());
  // Also keeps the remainder below from dividing by zero.
  if (all.empty()) return std::nullopt;
  static thread_local std::mt19937 random{std::random_device{}()};
  return all[random() % all.size()];
}

void StatisticsLinkManager::connect() {
  assert(queue_->isCurrent() && "the statistics link lives on its queue");
  const auto host = getRandonHost();
  if (!host) {
    Log::v(kConnTag, "getRandonHost return nil");
    return;
  }
  // A new number makes every event and timer of earlier attempts stale. It has to be taken before
  // the old socket is closed below, or that socket's disconnect event would count against the new
  // attempt.
  const uint64_t attempt = ++attempt_;
  waiting_ = true;
  // The timer is never cancelled; handleTimeout drops it when the attempt is over or already
  // decided.
  queue_->after(KivoEnv::tcpConnTimeout(), [weak = weak_from_this(), attempt] {
    if (auto self = weak.lock()) self->handleTimeout(attempt);
  });
  Log::i(kConnTag, "random host is %s", host->c_str());
  if (socket_) socket_->disconnect();
  socket_ = KivoAsyncSocket::initWithHost(*host, config_.port);
  socket_->setEnableCrypt(false);
  // Set before connect so that no event of the new socket is missed.
  socket_->setDataDelegate(std::make_shared<Events>(weak_from_this(), queue_, attempt));
  socket_->connect();
}

void StatisticsLinkManager::onConnected(uint64_t attempt) {
  // Without waiting_ a connection that succeeds after its timeout would be reported a second time,
  // with the opposite result.
  if (attempt != attempt_ || !waiting_) return;
  waiting_ = false;
  isConnected_ = true;
  Log::i(kConnTag, "Stat server connected");
  // Called last, because the handler may send, which needs isConnected_, or disconnect, which
  // resets this state.
  if (connectHandler_) connectHandler_(true);
}

void StatisticsLinkManager::onLost(uint64_t attempt) {
  if (attempt != attempt_) return;
  isConnected_ = false;
  // Losing a connection that was already reported only clears the flag; the handler hears one
  // result per attempt.
  if (!waiting_) return;
  waiting_ = false;
  if (connectHandler_) connectHandler_(false);
}

void StatisticsLinkManager::handleTimeout(uint64_t attempt) {
  if (attempt != attempt_ || !waiting_) return;
  waiting_ = false;
  if (connectHandler_) connectHandler_(false);
}

void StatisticsLinkManager::disconnect() {
  assert(queue_->isCurrent() && "the statistics link lives on its queue");
  Log::i(kConnTag, "link manager disconnect");
  // Makes pending events and timers stale, so closing on request does not call the handler.
  ++attempt_;
  waiting_ = false;
  if (socket_) socket_->disconnect();
  socket_.reset();
  isConnected_ = false;
}

bool StatisticsLinkManager::sendData(const platform::Bytes& bytes) {
  assert(queue_->isCurrent() && "the statistics link lives on its queue");
  if (bytes.empty() || !socket_ || !isConnected_) {
    Log::i(kConnTag, "send data failed because data limit < 0");
    return false;
  }
  // The true that follows means handed to the socket, not received by the server.
  socket_->sendData(bytes);
  return true;
}

// ---- StatSdk ----

StatSdk::StatSdk(StatServerConfig config, std::string directory, size_t historyCapacity)
    : directory_(directory.empty() ? platform::Paths::documentsDirectory() : std::move(directory)),
      historyCapacity_(historyCapacity),
      queue_(platform::DispatchQueue::serial("stat")),
      link_(std::make_shared<StatisticsLinkManager>(queue_, std::move(config))) {
  CallStat::registerForArchives();
  // The link calls this on the queue. A failed attempt also closes the link, which is what writes
  // the waiting packets to the file.
  link_->setConnectHandler([this, alive = std::weak_ptr<bool>(alive_)](bool connected) {
    if (!isAlive(alive)) return;
    if (connected) processHistory();
    doCloseLink();
  });
  // Nothing has been posted to the queue yet, so the history can be set here; afterwards it is
  // touched only on the queue.
  histories_ = HistoryQueue::loadFromFile(historyPath(), historyCapacity_);
  if (!histories_) Log::i(kSdkTag, "no history found");
}

// The link is the statistics queue's: it is closed there, after what was handed to the queue has run. A socket
// event of the closed connection that reaches the queue later finds an attempt that is over and no live sink.
StatSdk::~StatSdk() {
  // Clearing the flag on the queue means that no block can find it set and then lose the object
  // halfway through. The destructor must not run on the queue itself, since it waits for it.
  queue_->sync([this] {
    *alive_ = false;
    link_->disconnect();
  });
}

bool StatSdk::isAlive(const std::weak_ptr<bool>& alive) {
  const auto a = alive.lock();
  return a && *a;
}

void StatSdk::logCallStart(const CallStat& stat) {
  // The archiver takes a shared object, so the record is copied. The file is written on the
  // caller's thread, not on the queue.
  auto copy = std::make_shared<CallStat>(stat);
  if (!platform::KeyedArchiver::archiveRootObject(platform::Value(std::static_pointer_cast<platform::Object>(copy)),
                                                  currentCallPath())) {
    Log::e("current call", "archive to file failed");
  }
}

std::shared_ptr<CallStat> StatSdk::loadLastCall() const {
  const platform::Value v = platform::KeyedUnarchiver::unarchiveObjectWithFile(currentCallPath());
  // Gives null both for a missing file and for an archive that holds some other type.
  auto stat = std::dynamic_pointer_cast<CallStat>(v.asObject());
  if (!stat) Log::e("current call", "unarchive from file error");
  return stat;
}

void StatSdk::sendData(const CallStat& stat) {
  // The block has its own copy of the record, so the caller may change or destroy the original
  // straight away.
  queue_->async([this, alive = std::weak_ptr<bool>(alive_), stat = CallStat(stat)] {
    if (isAlive(alive)) doSendData(stat);
  });
}

void StatSdk::closeLink() {
  queue_->async([this, alive = std::weak_ptr<bool>(alive_)] {
    if (isAlive(alive)) doCloseLink();
  });
}

void StatSdk::doSendData(const CallStat& stat) {
  auto packet = PClientCallStaticPkg::pack(stat);
  if (!packet) {
    Log::e(kSdkTag, "stat package will not pack");
    return;
  }
  const platform::Bytes& bytes = packet->data();
  if (!NetUtil::isNetworkAvaiable()) {
    Log::e(kSdkTag, "network is un reachablility.");
    onSendFailed(bytes);
    doCloseLink();
    return;
  }
  if (!link_->isConnected()) {
    Log::i(kConnTag, "Not connected, try connect");
    // The packet goes into the history first, because the connect handler sends from there. The
    // link is not closed on this path, as that would end the attempt just begun.
    onSendFailed(bytes);
    link_->connect();
    return;
  }
  if (link_->sendData(bytes)) {
    Log::i(kSdkTag, "send callstat success and now deal with history");
    // The new packet goes out ahead of the older ones, which follow over the same connection.
    processHistory();
  } else {
    Log::e(kSdkTag, "send callstat failed");
    onSendFailed(bytes);
  }
  doCloseLink();
}

void StatSdk::processHistory() {
  while (histories_ && histories_->size() > 0) {
    auto item = histories_->poll();
    if (!item) break;
    if (!link_->sendData(*item)) {
      onSendFailed(*item);
      // The failed item has gone to the back, so A, B, C becomes B, C, A. Without the break the
      // loop would go on taking and returning items for as long as sending fails.
      break;
    }
    Log::i(kSdkTag, "has send a history item");
  }
}

void StatSdk::onSendFailed(const platform::Bytes& bytes) {
  logInfo("StatSdk", "send stat data failed and write file");
  // The pointer is null until the first failure when no history file could be loaded. This changes
  // memory only; doCloseLink writes the file.
  if (!histories_) histories_ = std::make_unique<HistoryQueue>(historyCapacity_);
  histories_->push(bytes);
}

void StatSdk::doCloseLink() {
  link_->disconnect();
  // An emptied history is saved too, replacing the old list, so packets already sent are not
  // loaded and sent again.
  if (histories_) histories_->saveToFile(historyPath());
}

void StatSdk::flush() {
  // Returns once the blocks queued before it have run. It does not wait for a connection attempt
  // they started, whose result is queued later.
  queue_->sync([] {});
}

size_t StatSdk::historySize() {
  size_t n = 0;
  // Read on the queue, which owns the history; a history not yet created counts as 0.
  queue_->sync([&] { n = histories_ ? histories_->size() : 0; });
  return n;
}
