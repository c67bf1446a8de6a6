#pragma once
// A driver executable started by a test or a benchmark: its stdin takes the driver's commands and every line
// it writes on stdout is kept, to be waited for in real time.
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kivotest {

class DriverProcess {
 public:
  // argv[0] is the executable.
  explicit DriverProcess(const std::vector<std::string>& argv);
  virtual ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The process, until it has been waited for (quit, terminate, kill).
  pid_t pid() const { return pid_; }
  void send(const std::string& command);
  // Waits (real time) until some line starts with the prefix; answers that line, empty after the time. The
  // default limit is generous: sanitizer builds of the drivers start slowly on a loaded machine.
  std::string waitLine(const std::string& prefix, int timeoutMs = 30000);
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, int timeoutMs = 30000);
  std::vector<std::string> linesWith(const std::string& prefix);
  size_t count(const std::string& prefix) { return linesWith(prefix).size(); }
  // Sends the command and waits for one more line with the prefix than there was before; answers it.
  std::string ask(const std::string& command, const std::string& prefix, int timeoutMs = 30000);
  std::vector<std::string> lines();
  // Ends the process (quit, then a kill after `graceMs`: a loaded machine is slow to wind down); answers its
  // exit code (-1 when killed).
  int quit(int graceMs = 15000);
  // Ends the process with SIGTERM, as a person's interrupt does, then a kill after `graceMs`; answers its exit
  // code (-1 when killed).
  int terminate(int graceMs = 15000);
  // Ends the process at once, as a crash would; false when it was not running.
  bool kill();

 private:
  int awaitExit(int graceMs);

  pid_t pid_ = -1;
  int stdin_ = -1;
  int exitStatus_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

}  // namespace kivotest
