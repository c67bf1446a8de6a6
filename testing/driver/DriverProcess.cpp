/*
 * Runs a child process with pipes on its stdin and stdout. A reader thread splits the output into
 * lines and appends them under the mutex, and the waiting methods sleep on the condition variable
 * until the lines satisfy them. Lines are never removed, so a wait can be met by one that came
 * earlier; ask counts first to get past those.
 */
#include "testing/driver/DriverProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace kivotest {

DriverProcess::DriverProcess(const std::vector<std::string>& args) {
  // A command written after the driver ended must be an error, not the end of the test process.
  signal(SIGPIPE, SIG_IGN);
  if (args.empty()) return;
  int in[2], out[2];
  // Close-on-exec keeps the child from inheriting our pipe ends: holding the write end of its own
  // stdin, it would never see the end of input. The copies made by dup2 stay open.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here, so the reader gets end of file once the child's side of
  // stdout is closed, and at once if the spawn failed.
  close(in[0]);
  close(out[1]);
  stdin_ = in[1];
  reader_ = std::thread([this, fd = out[0]] {
    std::string pending;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      pending.append(buffer, size_t(n));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
        cv_.notify_all();
      }
    }
    close(fd);
  });
}

DriverProcess::~DriverProcess() {
  // The process has to end first: the reader leaves its loop only when the pipe closes, and the
  // join waits for that.
  quit();
  if (stdin_ >= 0) close(stdin_);
  if (reader_.joinable()) reader_.join();
}

void DriverProcess::send(const std::string& command) {
  const std::string line = command + "\n";
  if (stdin_ >= 0) (void)!write(stdin_, line.data(), line.size());
}

std::string DriverProcess::waitLine(const std::string& prefix, int timeoutMs) {
  std::string found;
  waitFor(
      [&](const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
          if (l.rfind(prefix, 0) == 0) {
            found = l;
            return true;
          }
        return false;
      },
      timeoutMs);
  return found;
}

bool DriverProcess::waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, int timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate runs with the mutex held, so it must not call lines, linesWith or count, which
  // lock it again.
  return cv_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return pred(lines_); });
}

std::vector<std::string> DriverProcess::linesWith(const std::string& prefix) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> out;
  for (const std::string& l : lines_)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

std::string DriverProcess::ask(const std::string& command, const std::string& prefix, int timeoutMs) {
  // Counted before sending, so a quick answer isn't missed: with 2 matching lines already there,
  // the third is the answer.
  const size_t before = count(prefix);
  send(command);
  std::string found;
  waitFor(
      [&](const std::vector<std::string>& lines) {
        size_t seen = 0;
        for (const std::string& l : lines)
          if (l.rfind(prefix, 0) == 0 && ++seen > before) {
            found = l;
            return true;
          }
        return false;
      },
      timeoutMs);
  return found;
}

std::vector<std::string> DriverProcess::lines() {
  std::lock_guard<std::mutex> hold(mutex_);
  return lines_;
}

int DriverProcess::quit(int graceMs) {
  // Already waited for, so the stored status is the answer; the destructor relies on this after an
  // earlier quit, terminate or kill.
  if (pid_ <= 0) return exitStatus_;
  send("quit");
  close(stdin_);
  stdin_ = -1;
  return awaitExit(graceMs);
}

int DriverProcess::terminate(int graceMs) {
  if (pid_ <= 0) return exitStatus_;
  ::kill(pid_, SIGTERM);
  return awaitExit(graceMs);
}

int DriverProcess::awaitExit(int graceMs) {
  int status = 0;
  for (int waited = 0; waited < graceMs && waitpid(pid_, &status, WNOHANG) == 0; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // 0 means still running after the grace time. If the loop above has reaped the process, this
  // call fails and leaves the status as it was.
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exitStatus_;
}

bool DriverProcess::kill() {
  if (pid_ <= 0) return false;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  exitStatus_ = -1;
  return true;
}

}  // namespace kivotest
