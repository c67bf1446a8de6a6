// kivo-call-client: one user of the mobile link SDK in a process of its own, for end-to-end call tests
// against the loopback location service, link server, media server, video proxy and statistics collector.
// It runs the SDK's one client on the real clock with a microphone read from a WAV file, a speaker written to
// a WAV file and the simulated camera, and speaks a line protocol:
//
//   commands on stdin:  login                  log in with the user id and token given on the command line
//                       query <user>           ask whether a user can be reached
//                       call <user> <0|1>      place an audio (0) or video (1) call
//                       answer <0|1>           answer the ringing call, audio or video
//                       hangup                 hang up the current call
//                       video <0|1>            ask the peer to close (0) or open (1) video in the call
//                       videostat              the video frames counted so far in the current call and
//                                              the encoder's code rate
//                       quit
//   events on stdout:   ready | login <code> | started | connecting | failed <reason> | disconnected
//                       userstate <user> <state> | calling <call id> | callrefused | incoming <user> <type>
//                       mediainit | alerting | accepted | established | rejected <fail code>
//                       ended <end cause> <fail code> | remoteended <end cause> <fail code> | firstframe
//                       remotevideo <0|1> (the peer asked to close or open video)
//                       videostat <captured> <encoded> <played> <remote width> <remote height>
//                         <code rate in bit/s> | done
//
// Fail codes are written in hexadecimal. The SDK runs with its own defaults: its audio engine, its codec
// choice and its call roles. With --log the log lines (information and above) are also written to a file.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "media/videoengine/GLView.h"
#include "mobilelink/client/KivoMobileClient.h"
#include "mobilelink/client/KivoSdkOptions.h"
#include "mobilelink/link/LbsManager.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/audio/AudioHardware.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/Application.h"
#include "platform/foundation/Paths.h"
#include "testing/driver/CommandLines.h"

namespace {

struct Options {
  uint16_t lbsPort = 0;
  std::string user;
  std::string token;
  uint16_t statPort = 0;
  std::string mic;
  std::string wav;
  std::string home;
  std::string log;
  bool verbose = false;
};

std::mutex g_out;

void emit(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_out);
  fprintf(stdout, "%s\n", line.c_str());
  fflush(stdout);
}

std::string hex(int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(v));
  return text;
}

// Log lines go to stderr: stdout carries the protocol.
class StderrLogWriter : public platform::LogWriter {
 public:
  void write(const platform::LogRecord&, const std::string& line) override {
    fprintf(stderr, "%s\n", line.c_str());
  }
};

// Log lines also go to a file the test reads after the call.
class FileLogWriter : public platform::LogWriter {
 public:
  explicit FileLogWriter(FILE* file) : file_(file) {}
  ~FileLogWriter() override { fclose(file_); }
  void write(const platform::LogRecord&, const std::string& line) override {
    std::lock_guard<std::mutex> hold(mutex_);
    fprintf(file_, "%s\n", line.c_str());
    fflush(file_);
  }

 private:
  std::mutex mutex_;
  FILE* file_;
};

// The call screen stand-in: the views of a video call and the frames counted so far.
class Screen : public ClientListener, public CallListener {
 public:
  void onClientStarted() override { emit("started"); }
  void onClientConnecting() override { emit("connecting"); }
  void onClientFailed(int reason) override { emit("failed " + std::to_string(reason)); }
  void onClientDisconnected() override { emit("disconnected"); }
  void onClientKicked() override { emit("kicked"); }
  void onClientTransmitMsg(int32_t, int) override {}
  void onClientRecv(const std::string&, const std::string&) override {}
  void onSdkIncomingCall(const std::shared_ptr<Call>& call) override {
    show(call);
    emit("incoming " + call->remoteUserId() + " " + std::to_string(call->callType()));
  }
  void onIncomingGroupCall(const std::shared_ptr<Call>&) override {}
  void onUserQueryResult(const std::string& user, int state) override {
    emit("userstate " + user + " " + std::to_string(state));
  }

  void onMediaSDKInit(Call&) override { emit("mediainit"); }
  void onCallAlerting(Call&) override { emit("alerting"); }
  void onCallReject(Call& c) override { emit("rejected " + hex(c.callDetails()->callFail()->failCode())); }
  void onCallAccept(Call&) override { emit("accepted"); }
  void onCallEstablished(Call& c) override {
    // The screen starts the camera once the call is through.
    if (VideoController* video = c.videoController()) video->resumeCapture();
    emit("established");
  }
  void onCallReconnecting(Call&) override { emit("reconnecting"); }
  void onCallEnd(Call& c) override { emit("ended " + ending(c)); }
  void onCallRemoteEnd(Call& c) override { emit("remoteended " + ending(c)); }
  void onVideoFirstFrameArrived(Call&) override { emit("firstframe"); }
  void onVideoRemoteReqOpen(Call&) override { emit("remotevideo 1"); }
  void onVideoRemoteReqClose(Call&) override { emit("remotevideo 0"); }

  // A new call on the screen: its listener, its views, then the screen is ready.
  void show(const std::shared_ptr<Call>& call) {
    call_ = call;
    captured_ = encoded_ = played_ = 0;
    call->addCallListener(self_);
    if (VideoController* video = call->videoController()) video->setLocalView(&preview_, &remote_);
    call->uiReady();
  }
  const std::shared_ptr<Call>& call() const { return call_; }
  void setSelf(std::shared_ptr<CallListener> self) { self_ = std::move(self); }
  void forget() {
    call_.reset();
    self_.reset();
  }

  // The status text counts frames since its last reading; the totals add them up.
  std::string videoStat() {
    VideoController* video = call_ ? call_->videoController() : nullptr;
    if (!video) return "videostat 0 0 0 0 0 0";
    const std::string text = video->getVideoStatusInfo();
    int width = 0, height = 0;
    captured_ += field(text, "CapFrameRate:");
    encoded_ += field(text, "EncodeFrameRate:");
    played_ += field(text, "PlayFrameRate:");
    width = field(text, "Remote width:");
    if (const size_t at = text.find("Remote width:"); at != std::string::npos)
      height = field(text.substr(at), "height:");
    return "videostat " + std::to_string(captured_) + " " + std::to_string(encoded_) + " " +
           std::to_string(played_) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
           std::to_string(field(text, "CodeRate:"));
  }

 private:
  static std::string ending(Call& c) {
    return std::to_string(c.callDetails()->callEndCause()) + " " +
           hex(c.callDetails()->callFail()->failCode());
  }
  static int field(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
  }

  std::shared_ptr<Call> call_;
  std::shared_ptr<CallListener> self_;
  VideoHostView preview_{{0, 0, 120, 160}};
  VideoHostView remote_{{0, 0, 320, 480}};
  long captured_ = 0, encoded_ = 0, played_ = 0;
};

bool parseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--lbs")
      o->lbsPort = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
    else if (key == "--user")
      o->user = value;
    else if (key == "--token")
      o->token = value;
    else if (key == "--stat")
      o->statPort = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
    else if (key == "--mic")
      o->mic = value;
    else if (key == "--wav")
      o->wav = value;
    else if (key == "--home")
      o->home = value;
    else if (key == "--log")
      o->log = value;
    else if (key == "--verbose")
      o->verbose = std::strcmp(value, "1") == 0;
    else
      return false;
  }
  return o->lbsPort && !o->user.empty() && !o->token.empty() && o->statPort && !o->home.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseArgs(argc, argv, &options)) {
    fprintf(stderr,
            "usage: kivo-call-client --lbs PORT --user NAME --token TOKEN --stat PORT --home DIR [--mic WAV] "
            "[--wav WAV] [--log FILE] [--verbose 1]\n");
    return 2;
  }
  platform::Paths::setHome(options.home);
  if (options.verbose) {
    platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
    platform::Logger::addWriter(std::make_shared<StderrLogWriter>());
    Debug::setDebug(true);
  }
  if (!options.log.empty()) {
    FILE* file = fopen(options.log.c_str(), "w");
    if (!file) {
      fprintf(stderr, "cannot write %s\n", options.log.c_str());
      return 1;
    }
    platform::Logger::addWriter(std::make_shared<FileLogWriter>(file));
  }
  auto& loop = platform::RunLoop::main();
  platform::Application::sharedApplication().becomeActive();

  auto& hardware = platform::audio::AudioHardware::sharedObject();
  if (!options.mic.empty() && !hardware.setCaptureFile(options.mic, true)) {
    fprintf(stderr, "cannot read %s\n", options.mic.c_str());
    return 1;
  }
  if (!options.wav.empty() && !hardware.setPlayoutFile(options.wav)) {
    fprintf(stderr, "cannot write %s\n", options.wav.c_str());
    return 1;
  }

  LbsLinkManager::setEnvironment(2, {"127.0.0.1", "127.0.0.1", {options.lbsPort}});
  KivoSdkOptions sdk;
  sdk.statServer.primaryHost = "127.0.0.1";
  sdk.statServer.port = options.statPort;
  setKivoSdkOptions(sdk);

  KivoMobileClientImpl& client = KivoMobileSDK::getSDKClient();
  auto screen = std::make_shared<Screen>();
  screen->setSelf(screen);
  client.addClientListener(screen.get());

  kivotest::WatchCommandLines(loop, [&](const std::string& command, std::istringstream& in) {
    if (command == "login") {
      client.login("kivo-call-client", "secret", 1, options.user, options.token,
                   [](int code) { emit("login " + std::to_string(code)); });
    } else if (command == "query") {
      std::string user;
      in >> user;
      client.queryUserState(user);
    } else if (command == "call") {
      std::string user;
      int type = 0;
      in >> user >> type;
      auto call = client.call(user, type);
      if (!call) {
        emit("callrefused");
        return;
      }
      emit("calling " + std::to_string(call->callId()));
      screen->show(call);
    } else if (command == "answer") {
      int video = 0;
      in >> video;
      if (screen->call()) screen->call()->answer(video != 0);
    } else if (command == "hangup") {
      if (screen->call()) screen->call()->hangup(0);
    } else if (command == "video") {
      int open = 0;
      in >> open;
      if (screen->call()) open ? screen->call()->reqRemoteOpenVideo() : screen->call()->reqRemoteCloseVideo();
    } else if (command == "videostat") {
      emit(screen->videoStat());
    }
  });
  emit("ready");
  loop.run();

  // The engines stop with the SDK, before the speaker's file is closed and the rest goes.
  client.removeClientListener(screen.get());
  screen->forget();
  KivoMobileSDK::resetSharedObject();
  platform::DispatchQueue::drainAll();
  hardware.closePlayout();
  platform::Singletons::resetAll();
  platform::DispatchQueue::drainAll();
  emit("done");
  return 0;
}
