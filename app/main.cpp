// The kivo process: installs the daily logging, announces the start and runs the application with its
// delegate (window, side deck, composition root and login) until it is stopped by SIGINT/SIGTERM or, with
// --run-for SECONDS, for that long. With --screenshot DIR it writes a PNG of the
// screen into DIR each time what is shown changes and settles. With --display [PORT] it shows the screen
// live on a local web page (the port from the configuration's display.port by default) and prints the
// page's address, with its token, on standard output only. With --open LINK the application is launched
// with that link, as the phone's system hands one over (e.g. "kivo://channel/1001" joins that channel once
// the login is done). The texts sent from the phone's message composer go to the carrier's message centre
// (the configuration's device.smsCenter).
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/core/Allocator.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/device/SmsCenter.h"
#include "platform/display/WebDisplay.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRecorder.h"
#include "protocols/SchemaSetUp.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/LogExt.h"
#include "ui/app/Kivo2AppDelegate.h"

namespace {

void usage() {
  fprintf(stderr, "usage: kivo [--run-for SECONDS] [--screenshot DIR] [--display [PORT]] [--open LINK]\n");
}

// A port number: digits only, at most 65535.
int portArgument(const char* text) {
  if (!*text || std::strlen(text) > 5 || std::strspn(text, "0123456789") != std::strlen(text)) return -1;
  const int port = std::atoi(text);
  return port <= 65535 ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread runs: frame-sized buffers go back to the system when freed.
  platform::setUpAllocator();
  double runFor = -1;
  std::string screenshotDir;
  bool display = false;
  int displayPort = -1;
  std::string launchLink;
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
    } else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc && argv[i + 1][0]) {
      launchLink = argv[++i];
    } else if (std::strcmp(argv[i], "--display") == 0) {
      display = true;
      if (i + 1 < argc && portArgument(argv[i + 1]) >= 0) displayPort = portArgument(argv[++i]);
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
  std::unique_ptr<platform::WebDisplay> liveDisplay;
  if (display) {
    liveDisplay = std::make_unique<platform::WebDisplay>();
    if (!liveDisplay->start(displayPort >= 0 ? displayPort : platform::WebDisplay::configuredPort())) {
      fprintf(stderr, "kivo: the display cannot listen (see the log)\n");
      platform::Logger::flush();
      return 1;
    }
    // The address carries the page's token: standard output only, never the day's log.
    std::printf("display: %s\n", liveDisplay->address().c_str());
    std::fflush(stdout);
  }
  // The phone's carrier network: the texts the user sends go to the configured message centre.
  auto smsCenter = platform::SmsCenter::install(platform::SmsCenter::configuredAddress());
  // The application runs its delegate until it terminates: on SIGINT or SIGTERM, or after --run-for. From
  // then on, until the process ends, these signals are taken without effect.
  auto& application = platform::Application::sharedApplication();
  auto delegate = std::make_shared<Kivo2AppDelegate>();
  if (runFor >= 0) platform::RunLoop::main().postAfter(runFor, [&application] { application.terminate(); });
  platform::Value launchOptions;
  if (!launchLink.empty())
    launchOptions = platform::Value(
        platform::Value::Dictionary{{platform::kApplicationLaunchOptionsURLKey, platform::Value(launchLink)}});
  int status = application.run(delegate.get(), launchOptions);
  if (recorder) recorder->stop();
  if (liveDisplay) liveDisplay->stop();
  // The delegate and its screens go first, then the application's objects in reverse order of their
  // creation, after the work queued for them.
  application.setDelegate(nullptr);
  platform::DispatchQueue::drainAll();
  delegate.reset();
  platform::SmsComposer::setCarrier(nullptr);
  smsCenter.reset();
  AppModel::releaseSharedObjects();
  // A second Ctrl-C meanwhile was taken, so that the stores above were written whole.
  platform::Application::logFurtherQuitSignals();

  logInfo("main", "-------application stop-------");
  platform::Logger::flush();
  return status;
}
