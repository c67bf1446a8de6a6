// Runs the kivo executable in a fresh home and checks its log on standard output and in the day's file.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "testing/driver/DriverProcess.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Whether the process has a handler of its own for the signal (its SigCgt in /proc).
bool catchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

const std::regex kStartLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[0x[0-9a-f]+\] \[2\] -------application start-------)");

class KivoRunTest : public kivotest::KivoTest {
 protected:
  // The application's services are refused in the configuration of its home, so that a kivo-peers on the
  // built-in addresses beside the test never answers it.
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(refused.writeConfiguration(home() + "/config.json"));
  }
  // Runs kivo for no time at all; answers its standard output lines.
  std::vector<std::string> runKivo() {
    setenv("KIVO_HOME", home().c_str(), 1);
    kivotest::DriverProcess kivo({KIVO_EXECUTABLE, "--run-for", "0"});
    EXPECT_TRUE(kivo.started());
    EXPECT_FALSE(kivo.waitLine("", 30000).empty());
    kivo.waitFor([](const std::vector<std::string>& lines) {
      return !lines.empty() && lines.back().find("-------application stop-------") != std::string::npos;
    });
    EXPECT_EQ(kivo.quit(), 0);
    unsetenv("KIVO_HOME");
    return kivo.lines();
  }
  std::string logDir() const { return home() + "/Library/Caches/logs/"; }
  std::vector<fs::path> logFiles() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(logDir())) out.push_back(e.path());
    return out;
  }
  static std::vector<std::string> fileLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  kivotest::RefusedServices refused;
};

TEST_F(KivoRunTest, RunWritesTheStartLineToStandardOutputAndTheDaysFileAndASecondRunAppends) {
  auto out = runKivo();
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(std::regex_match(out[0], kStartLine)) << out[0];
  for (const auto& line : out) EXPECT_EQ(line.find("] [1] "), std::string::npos) << line;

  auto files = logFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(\d{4}-\d\d-\d\d\.log)")));
  struct stat st {};
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto first = fileLines(files[0]);
  EXPECT_EQ(first, out);

  // A file made just now is younger than two days and stays.
  std::ofstream(logDir() + "keep.txt") << "x";
  auto again = runKivo();
  auto second = fileLines(files[0]);
  ASSERT_EQ(second.size(), first.size() + again.size());
  EXPECT_TRUE(std::regex_match(second[first.size()], kStartLine));
  EXPECT_TRUE(fs::exists(logDir() + "keep.txt"));
}

TEST_F(KivoRunTest, AClosedStandardOutputDoesNotEndTheRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads what kivo writes
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  setenv("KIVO_HOME", home().c_str(), 1);
  std::vector<std::string> args = {KIVO_EXECUTABLE, "--run-for", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  unsetenv("KIVO_HOME");
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The day's file still has the run.
  auto files = logFiles();
  ASSERT_EQ(files.size(), 1u);
  auto lines = fileLines(files[0]);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines[0], kStartLine));
}

TEST_F(KivoRunTest, TheDisplayShowsTheRunningScreenAndItsAddressGoesToStandardOutputOnly) {
  setenv("KIVO_HOME", home().c_str(), 1);
  kivotest::DriverProcess kivo({KIVO_EXECUTABLE, "--display", "0"});
  ASSERT_TRUE(kivo.started());
  const std::string line = kivo.waitLine("display: ");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(display: http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))")))
      << line;
  const int port = std::stoi(match[1]);
  const std::string token = match[2];
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(10);
  auto refused = client.Get("/frame.png");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // Until the first frame is drawn the display answers 503 after a while, and the page asks again; a display
  // that never draws fails here, well before the test's own time-out.
  int status = 503;
  std::string body;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (status == 503) {
    ASSERT_TRUE(std::chrono::steady_clock::now() < giveUp) << "the display never drew its first frame";
    auto frame = client.Get("/frame.png?token=" + token);
    ASSERT_TRUE(frame);
    status = frame->status;
    body = frame->body;
  }
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body.substr(0, 4), "\x89PNG");
  EXPECT_EQ(kivo.terminate(), 0);
  EXPECT_TRUE(kivo.waitFor([](const std::vector<std::string>& lines) {
    return !lines.empty() && lines.back().find("-------application stop-------") != std::string::npos;
  }));
  unsetenv("KIVO_HOME");
  // The token is on standard output once, and never in the day's log.
  size_t printed = 0;
  for (const auto& out : kivo.lines()) printed += out.find(token) != std::string::npos;
  EXPECT_EQ(printed, 1u);
  for (const auto& file : logFiles())
    for (const auto& logged : fileLines(file)) EXPECT_EQ(logged.find(token), std::string::npos) << logged;
}

// kivo whose standard output is a pipe of one line: each line is written as one packet of a pipe with room for
// one, so the process never runs more than a line ahead of what the test has read. Reading up to a line of
// its choice, the test holds the process there: it cannot finish the second write after that line.
class HeldKivo {
 public:
  explicit HeldKivo(const std::string& home) {
    int fds[2];
    if (pipe2(fds, O_DIRECT | O_CLOEXEC) != 0) return;
    out_ = fds[0];
    if (fcntl(fds[1], F_SETPIPE_SZ, 1) <= 0) {
      close(fds[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> env = {"KIVO_HOME=" + home};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("KIVO_HOME=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp, argv{const_cast<char*>(KIVO_EXECUTABLE), nullptr};
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, KIVO_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
  }
  ~HeldKivo() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  HeldKivo(const HeldKivo&) = delete;
  HeldKivo& operator=(const HeldKivo&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line the process wrote; nothing once its output has ended (or nothing came in kEventWait).
  std::optional<std::string> next() {
    while (pending_.empty()) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(kivotest::kEventWait.count())) != 1) return std::nullopt;
      char packet[4096];
      const ssize_t n = read(out_, packet, sizeof packet);
      if (n <= 0) return std::nullopt;
      std::istringstream lines(std::string(packet, size_t(n)));
      for (std::string line; std::getline(lines, line);) pending_.push_back(line);
    }
    std::string line = pending_.front();
    pending_.pop_front();
    return line;
  }
  // Reads up to the first line that holds `text`; false when the output ended first.
  bool readPast(const std::string& text) {
    for (auto line = next(); line; line = next())
      if (line->find(text) != std::string::npos) return true;
    return false;
  }
  // Whether a signal sent to the process still waits to be taken by one of its threads (false once it ended).
  bool signalPending(int signal) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("State:", 0) == 0 && line.find("zombie") != std::string::npos) return false;
      if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
  }
  // Its exit code once it has ended, or -1 when a signal ended it.
  int exitCode() {
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, 0);
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::deque<std::string> pending_;
};

// Ctrl-C pressed twice: a second SIGTERM while the application ends is taken, wherever in its ending it
// comes: held at each line of the ending in turn, from the one after it says it ends on a signal to its last
// (the stop line, after the teardown: the queues drained, the stores written and closed). The teardown runs
// to its end, leaving no store with a transaction to roll back, the process exits normally, and a signal
// that came before the teardown's end is told in the log.
TEST_F(KivoRunTest, ASecondSignalWhileTheApplicationEndsIsTakenAndTheTeardownRunsToItsEnd) {
  const std::string stop = "-------application stop-------";
  const std::string told = "1 more terminating signal came while the application ended; taken";
  bool heldAtTheStopLine = false;
  size_t read = 0;  // lines of the ending read before the second signal
  for (int run = 0; run < 64 && !heldAtTheStopLine; ++run) {
    SCOPED_TRACE("the second signal with " + std::to_string(read) + " lines of the ending read");
    // A first start in a home of its own each time (a later one would not ask for the push registration).
    const std::string runHome = home() + "/" + std::to_string(run);
    fs::create_directories(runHome);
    ASSERT_TRUE(refused.writeConfiguration(runHome + "/config.json"));
    HeldKivo kivo(runHome);
    ASSERT_TRUE(kivo.started());
    // Launched, with the main loop turning: the push registration's answer, asked at launch, is logged on
    // its first turn.
    std::optional<std::string> line;
    while ((line = kivo.next()) && line->find("Did register remote notification") == std::string::npos &&
           line->find("Register remote notification failed") == std::string::npos) {
    }
    ASSERT_TRUE(line) << "never launched";
    ASSERT_TRUE(catchesSignal(kivo.pid(), SIGTERM));
    ASSERT_EQ(::kill(kivo.pid(), SIGTERM), 0);
    ASSERT_TRUE(kivo.readPast("Terminating on a signal"));
    std::vector<std::string> ending;
    while (ending.size() < read && (line = kivo.next())) {
      ending.push_back(*line);
      if (line->find(stop) != std::string::npos) break;
    }
    // The process cannot finish its second write after the last line read: the signal comes before that.
    ASSERT_EQ(::kill(kivo.pid(), SIGTERM), 0);
    ASSERT_TRUE(kivotest::waitUntil([&] { return !kivo.signalPending(SIGTERM); }));
    while ((line = kivo.next())) ending.push_back(*line);
    EXPECT_EQ(kivo.exitCode(), 0);
    ASSERT_FALSE(ending.empty());
    ASSERT_NE(ending.back().find(stop), std::string::npos) << ending.back();
    const size_t stopAt = ending.size() - 1;
    if (stopAt > read + 1) {
      // Held before the stop line: before the teardown's end, which tells of the signal.
      EXPECT_TRUE(std::any_of(ending.begin(), ending.end(),
                              [&](const std::string& l) { return l.find(told) != std::string::npos; }));
      ++read;
    } else if (stopAt == read + 1) {
      heldAtTheStopLine = true;
    } else {
      // This ending was shorter than the last one: the stop line was written already; hold at it next.
      read = std::max<size_t>(stopAt, 1) - 1;
    }
    // The day's file is whole once the process has ended.
    std::vector<std::string> lines;
    for (auto& e : fs::directory_iterator(runHome + "/Library/Caches/logs")) lines = fileLines(e.path());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(stop), std::string::npos) << lines.back();
    EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("terminating signal") != std::string::npos; }),
              1);
    for (auto& e : fs::directory_iterator(runHome + "/Library/Caches/dbs"))
      EXPECT_EQ(e.path().string().find("-journal"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(heldAtTheStopLine) << "the second signal never came at the ending's last line";
}

}  // namespace
