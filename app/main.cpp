// The kivo process: installs the daily logging, announces the start and runs the application with its
// delegate (window, side deck, composition root and login) until it is stopped by SIGINT/SIGTERM or, with
// --run-for SECONDS, for that long. With --screenshot DIR it writes a PNG of the
// screen into DIR each time what is shown changes and settles.
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRecorder.h"
#include "protocols/SchemaSetUp.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/LogExt.h"
#include "ui/shell/app/Kivo2AppDelegate.h"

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

  // Screens are measured and drawn with real fonts; the recorder watches the windows as they come.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  std::unique_ptr<platform::ScreenRecorder> recorder;
  if (!screenshotDir.empty()) {
    recorder = std::make_unique<platform::ScreenRecorder>(screenshotDir);
    recorder->start();
    logInfo("main", "screenshots go to %s", screenshotDir.c_str());
  }
  // The application runs its delegate until it terminates: on SIGINT or SIGTERM, or after --run-for.
  auto& application = platform::Application::sharedApplication();
  auto delegate = std::make_shared<Kivo2AppDelegate>();
  if (runFor >= 0) platform::RunLoop::main().postAfter(runFor, [&application] { application.terminate(); });
  int status = application.run(delegate.get());
  if (recorder) recorder->stop();
  // The delegate and its screens go first, then the application's objects in reverse order of their
  // creation, after the work queued for them.
  application.setDelegate(nullptr);
  platform::DispatchQueue::drainAll();
  delegate.reset();
  AppModel::releaseSharedObjects();

  logInfo("main", "-------application stop-------");
  platform::Logger::flush();
  return status;
}
