#pragma once
// Sends each finished call's statistics package to the statistics server over a short TCP connection of its
// own (opened for one report, closed right after), and keeps the packages that could not go out in a bounded
// history, saved to a file, that goes out with the next report reaching the server. Sending runs on the
// serial queue "stat"; the socket reports on the link's socket thread and is moved to that queue.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "mobilelink/client/CallSeams.h"
#include "mobilelink/client/StatPackage.h"
#include "mobilelink/link/KivoAsyncSocket.h"
#include "platform/core/Dispatch.h"

struct StatServerConfig {
  std::string primaryHost = "127.0.0.1";
  std::string secondHost;
  int32_t port = 6666;
};

class StatisticsLinkManager : public std::enable_shared_from_this<StatisticsLinkManager> {
 public:
  using ConnectHandler = std::function<void(bool connected)>;
  static constexpr const char* kAddrKey = "STAT_ADDR";
  static constexpr const char* kSecondAddrKey = "STAT_ADDR_WT";

  StatisticsLinkManager(std::shared_ptr<platform::DispatchQueue> queue, StatServerConfig config);
  ~StatisticsLinkManager();

  // Called on the statistics queue.
  void setConnectHandler(ConnectHandler handler) { connectHandler_ = std::move(handler); }
  void connect();
  void disconnect();
  bool sendData(const platform::Bytes& bytes);
  bool isConnected() const { return isConnected_.load(); }
  // One stored (or resolved and stored) server address, picked at random; nullopt when none is known.
  std::optional<std::string> getRandonHost();

 private:
  class Events;
  void onConnected(uint64_t attempt);
  void onLost(uint64_t attempt);
  void handleTimeout(uint64_t attempt);
  std::vector<std::string> addresses(const char* key, const std::string& host);

  std::shared_ptr<platform::DispatchQueue> queue_;
  StatServerConfig config_;
  ConnectHandler connectHandler_;
  std::shared_ptr<KivoAsyncSocket> socket_;
  std::atomic<bool> isConnected_{false};
  uint64_t attempt_ = 0;  // events of an earlier connection are dropped
  bool waiting_ = false;  // the handler is still owed an answer for this attempt
};

class StatSdk : public StatSink {
 public:
  // Files live in `directory` (the documents directory by default).
  explicit StatSdk(StatServerConfig config = StatServerConfig(), std::string directory = std::string(),
                   size_t historyCapacity = HistoryQueue::kDefaultCapacity);
  ~StatSdk() override;

  void logCallStart(const CallStat& stat) override;
  void sendData(const CallStat& stat) override;
  void closeLink() override;

  // Waits until the statistics queue has run what was handed to it (tests).
  void flush();
  size_t historySize();
  std::string historyPath() const { return directory_ + "/kivo_stat_history"; }
  std::string currentCallPath() const { return directory_ + "/cur_call"; }
  // The record saved when the current call's screen was ready, if any.
  std::shared_ptr<CallStat> loadLastCall() const;

 private:
  void doSendData(const CallStat& stat);
  void processHistory();
  void onSendFailed(const platform::Bytes& bytes);
  void doCloseLink();
  // Whether the sink is still there and not being destroyed (read on the statistics queue, where the
  // destructor clears it).
  static bool isAlive(const std::weak_ptr<bool>& alive);

  std::string directory_;
  size_t historyCapacity_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  std::shared_ptr<StatisticsLinkManager> link_;
  std::unique_ptr<HistoryQueue> histories_;  // touched on the statistics queue
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // cleared on the statistics queue
};
