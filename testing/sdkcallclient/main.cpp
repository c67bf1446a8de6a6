// kivo-sdkcall-client: one signed-in user of the channel-protocol call road in a process of its own, for
// end-to-end call tests against the loopback front end (account and call services) and media proxy. It
// signs in through the account core on the real clock, runs the call road with a stand-in of the call front
// that prints every report, hears a tone on its microphone and writes its speaker to a WAV file, and speaks
// a line protocol:
//
//   commands on stdin:  login                    sign in as the user given on the command line
//                       call <uid> <type>        place a call with protocol type 2 (VoIP first) or 3
//                       accept                   answer the ringing call
//                       hangup                   hang up, cancel or reject the current call
//                       state                    the road's state
//                       channel                  open a channel session (once) and tell whether its voice
//                                                is on
//                       quit
//   events on stdout:   ready | login <0|1> | prepared | accepted <uid> | established <uid> | rejected <uid>
//                       request <uid> | end <terminate reason> | channel <0|1> | done
//                       state <state type> <call status> <direction> <peer uid> <peer version> <mic 0|1>
//                         <bytes of the last call session>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "media/facade/ChannelSession.h"
#include "media/facade/IntelligentMediaToolbox.h"
#include "platform/audio/AudioHardware.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/account/core/AuthCore.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/call/SDKCallCore.h"
#include "service/link/ProtoLink.h"
#include "testing/driver/CommandLines.h"

namespace {

struct Options {
  std::vector<uint16_t> ports;
  std::string user;
  std::string home;
  double toneHz = 0;
  std::string wav;
  std::string log;
};

std::mutex g_out;

void emit(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_out);
  fprintf(stdout, "%s\n", line.c_str());
  fflush(stdout);
}

// Log lines go to a file the test may read: stdout carries the protocol.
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

// The call front's stand-in: it admits nothing by itself and prints what the road reports.
class Front : public SDKCallCoreDelegate {
 public:
  void onCallPrepared() override { emit("prepared"); }
  void onCallAccepted(uint32_t uid) override { emit("accepted " + std::to_string(uid)); }
  void onCallEstablished(uint32_t uid) override { emit("established " + std::to_string(uid)); }
  void onCallRejected(uint32_t uid) override { emit("rejected " + std::to_string(uid)); }
  void onCallRequest(uint32_t uid) override { emit("request " + std::to_string(uid)); }
  void onCallTerminatedReason(int32_t reason) override { emit("end " + std::to_string(reason)); }
};

std::vector<uint16_t> parsePorts(const char* text) {
  std::vector<uint16_t> ports;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    ports.push_back(static_cast<uint16_t>(std::strtoul(part.c_str(), nullptr, 10)));
  return ports;
}

bool parseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--ports")
      o->ports = parsePorts(value);
    else if (key == "--user")
      o->user = value;
    else if (key == "--home")
      o->home = value;
    else if (key == "--tone")
      o->toneHz = std::strtod(value, nullptr);
    else if (key == "--wav")
      o->wav = value;
    else if (key == "--log")
      o->log = value;
    else
      return false;
  }
  return !o->ports.empty() && !o->user.empty() && !o->home.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseArgs(argc, argv, &options)) {
    fprintf(stderr,
            "usage: kivo-sdkcall-client --ports P1,P2,... --user NAME --home DIR [--tone HZ] [--wav WAV] "
            "[--log FILE]\n");
    return 2;
  }
  platform::Paths::setHome(options.home);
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
  if (options.toneHz > 0) hardware.setCaptureTone(options.toneHz, 0.4f);
  if (!options.wav.empty() && !hardware.setPlayoutFile(options.wav)) {
    fprintf(stderr, "cannot write %s\n", options.wav.c_str());
    return 1;
  }

  auto auth = std::make_unique<AuthCore>();
  auth->setHostName("127.0.0.1", options.ports);
  Front front;
  SDKCallCore::createWithLink(ProtoLink::shared(), CoreStorage::shared());
  SDKCallCore& road = *SDKCallCore::sharedInstance();
  road.setDelegate(&front);
  int loginPosts = 0;
  platform::NotificationCenter::defaultCenter().addObserver(
      &loginPosts, kLoginStateNotification, [&](const platform::Notification& n) {
        ++loginPosts;
        emit(std::string("login ") + (n.userInfo[kLoginStateLoggedinKey].asBool() ? "1" : "0"));
      });

  std::shared_ptr<ChannelSession> channel;
  kivotest::WatchCommandLines(loop, [&](const std::string& command, std::istringstream& in) {
    if (command == "login") {
      auth->login(options.user, "pw-" + options.user);
    } else if (command == "call") {
      uint32_t uid = 0;
      int type = 0;
      in >> uid >> type;
      road.call(uid, type);
    } else if (command == "accept") {
      road.accept(road.peerUid(), 1);
    } else if (command == "hangup") {
      road.hungUp(road.peerUid());
    } else if (command == "state") {
      const auto& session = road.callSession();
      emit("state " + std::to_string(road.currentStateType()) + " " + std::to_string(road.getCallStat()) +
           " " + std::to_string(road.getCallDirection()) + " " + std::to_string(road.peerUid()) + " " +
           std::to_string(road.peerVersion()) + " " + (session && session->isMicOpened() ? "1" : "0") + " " +
           std::to_string(road.getNetworkDataTraffic()));
    } else if (command == "channel") {
      if (!channel) {
        const auto cookie =
            CoreStorage::sharedObject().authStorage()->cookie().value_or(platform::Bytes{'k'});
        channel = IntelligentMediaToolbox::sharedObject().createChannelSession();
        channel->connect({}, CoreStorage::sharedObject().authStorage()->uid(), 1, 1, cookie, 1, nullptr);
      }
      emit(std::string("channel ") + (channel->isMediaVoiceEnabled() ? "1" : "0"));
    }
  });
  emit("ready");
  loop.run();

  platform::NotificationCenter::defaultCenter().removeObserver(&loginPosts);
  road.setDelegate(nullptr);
  SDKCallCore::destroy();
  channel.reset();
  auth.reset();
  platform::DispatchQueue::drainAll();
  hardware.closePlayout();
  platform::Singletons::resetAll();
  platform::DispatchQueue::drainAll();
  emit("done");
  return 0;
}
