#pragma once
// A kivo-channel-client process started by a test or a benchmark: its stdin takes the client's commands and
// every line it writes on stdout is kept, to be waited for in real time.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivotest {

struct ChannelClientArgs {
  std::string program;   // the kivo-channel-client executable
  uint32_t proxyIp = 0;  // network order
  uint16_t tcpPort = 0;
  uint16_t udpPort = 0;
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  std::string wav;  // where it writes what it played (empty: nowhere)
};

class ChannelClientProcess {
 public:
  explicit ChannelClientProcess(const ChannelClientArgs& args);
  ~ChannelClientProcess();
  ChannelClientProcess(const ChannelClientProcess&) = delete;
  ChannelClientProcess& operator=(const ChannelClientProcess&) = delete;

  bool started() const { return pid_ > 0; }
  void send(const std::string& command);
  // Waits (real time) until some line starts with the prefix; answers that line, empty after the time. The
  // default time is generous: processes are slow to start and log in on a loaded machine.
  std::string waitLine(const std::string& prefix, int timeoutMs = 30000);
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, int timeoutMs = 30000);
  std::vector<std::string> linesWith(const std::string& prefix);
  size_t count(const std::string& prefix) { return linesWith(prefix).size(); }
  // Ends the process (quit, then a kill after fifteen seconds: a loaded machine is slow to wind down);
  // answers its exit code (-1 when killed).
  int quit();
  // Ends the process at once, as a crash would (no leave is sent); false when it was not running.
  bool kill();

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int exitStatus_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

}  // namespace kivotest
