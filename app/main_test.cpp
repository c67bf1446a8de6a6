// Runs the kivo executable in a fresh home and checks its log on standard output and in the day's file.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

// Ctrl-C pressed twice: a second SIGTERM while the application ends, at gaps that fall before, into and after
// its teardown (the queues drained, the stores written and closed), is taken. The teardown runs to its end,
// leaving no store with a transaction to roll back, and the process exits normally.
TEST_F(KivoRunTest, ASecondSignalWhileTheApplicationEndsIsTakenAndTheTeardownRunsToItsEnd) {
  for (int round = 1; round <= 3; ++round)
    for (int gapMs : {0, 5, 10, 20, 50}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", second signal after " + std::to_string(gapMs) + " ms");
      // A first start in a home of its own each time (a later one would not ask for the push registration).
      const std::string runHome = home() + "/" + std::to_string(round) + "-" + std::to_string(gapMs);
      fs::create_directories(runHome);
      ASSERT_TRUE(refused.writeConfiguration(runHome + "/config.json"));
      setenv("KIVO_HOME", runHome.c_str(), 1);
      kivotest::DriverProcess kivo({KIVO_EXECUTABLE});
      unsetenv("KIVO_HOME");
      ASSERT_TRUE(kivo.started());
      // Launched, with the main loop turning: the push registration's answer, asked at launch, is logged on
      // its first turn.
      ASSERT_TRUE(kivo.waitFor([](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.find("Did register remote notification") != std::string::npos ||
                 l.find("Register remote notification failed") != std::string::npos;
        });
      }));
      ASSERT_TRUE(catchesSignal(kivo.pid(), SIGTERM));
      ASSERT_EQ(::kill(kivo.pid(), SIGTERM), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
      EXPECT_EQ(kivo.terminate(), 0);
      // The day's file is whole once the process has ended.
      std::vector<std::string> lines;
      for (auto& e : fs::directory_iterator(runHome + "/Library/Caches/logs")) lines = fileLines(e.path());
      ASSERT_FALSE(lines.empty());
      EXPECT_NE(lines.back().find("-------application stop-------"), std::string::npos) << lines.back();
      EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.find("terminating signal") != std::string::npos; }),
                1);
      for (auto& e : fs::directory_iterator(runHome + "/Library/Caches/dbs"))
        EXPECT_EQ(e.path().string().find("-journal"), std::string::npos) << e.path();
    }
}

}  // namespace
