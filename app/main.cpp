// The kivo process: installs the daily logging, announces the start, builds the application's composition
// root (which logs in with the saved account or as a guest) and runs the main loop until it is stopped by
// SIGINT/SIGTERM or, with --run-for SECONDS, for that long. With --screenshot DIR it writes a PNG of the
// screen into DIR each time what is shown changes and settles.
#include <signal.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRecorder.h"
#include "protocols/SchemaSetUp.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/LogExt.h"

namespace {

void usage() { fprintf(stderr, "usage: kivo [--run-for SECONDS] [--screenshot DIR]\n"); }

}  // namespace

int main(int argc, char** argv) {
  double runFor = -1;
  std::string screenshotDir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--run-for") == 0 && i + 1 < argc) {
      char* end = nullptr;
      runFor = std::strtod(argv[++i], &end);
      if (!end || *end || runFor < 0) {
        usage();
        return 2;
      }
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc && argv[i + 1][0]) {
      screenshotDir = argv[++i];
    } else {
      usage();
      return 2;
    }
  }

  // A closed standard output makes a log write fail, which is dropped; it must not end the process.
  signal(SIGPIPE, SIG_IGN);
  // Logging first, so that the start line and everything after it reach the day's file.
  LogExt::prepareForLogging();
  setUpSchemas();

  // Signals arrive as a readable descriptor on the main loop.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  int sfd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);

  auto& loop = platform::RunLoop::main();
  if (sfd >= 0) {
    loop.watchFd(sfd, POLLIN, [&loop](int fd, short) {
      signalfd_siginfo info;
      while (read(fd, &info, sizeof info) == sizeof info) logInfo("main", "signal %u, stopping", info.ssi_signo);
      loop.stop();
    });
  }
  // Screens are measured and drawn with real fonts; the recorder watches the windows as they come.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  std::unique_ptr<platform::ScreenRecorder> recorder;
  if (!screenshotDir.empty()) {
    recorder = std::make_unique<platform::ScreenRecorder>(screenshotDir);
    recorder->start();
    logInfo("main", "screenshots go to %s", screenshotDir.c_str());
  }
  // The application's models and its login at start.
  AppModel::sharedObject();
  if (runFor >= 0) loop.postAfter(runFor, [&loop] { loop.stop(); });
  loop.run();
  if (recorder) recorder->stop();
  AppModel::releaseSharedObjects();

  logInfo("main", "-------application stop-------");
  platform::Logger::flush();
  if (sfd >= 0) close(sfd);
  return 0;
}
