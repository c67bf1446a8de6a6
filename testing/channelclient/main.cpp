// kivo-channel-client: one client of a channel in a process of its own, for end-to-end tests against the
// loopback media proxy. It starts the media library on the real clock with the simulated speaker playing
// into memory, runs one channel session job, writes what it plays to a WAV file, and speaks a line protocol:
//
//   commands on stdin:  text <ascii>           send a channel text (UTF-16 on the wire)
//                       open <stream> <app>    open a video stream of the current sub-channel (decimal)
//                       close <stream> <app>   close it
//                       addrs <app> <ver>      give the proxy's addresses for an app id again (ver: video)
//                       clear <app>            clear an app id's addresses
//                       alive <app> <1|0>      keep an app id's video link whether or not a stream needs it
//                       playout <0|1>          the speaker is lost or back
//                       speak <ms>             upload own voice: 300 ms of quiet, then a tone of <ms>,
//                                              captured by the microphone from a file of its own
//                       mic <1|0> [quality]    open or close the microphone (the recorder's audio capture)
//                       broadcast <app> <room> <program>
//                                              broadcast the camera on a video app id (version 2 addresses
//                                              given first with addrs)
//                       unbroadcast            end the broadcast, keeping the voice upload
//                       p2p <app> | p2pquery <app>   peer-to-peer distribution (ChannelClientP2P.h)
//                       quit
//   events on stdout:   ready | connected <app> <tcp> | disconnected <app> <tcp> | loginfailed <app>
//                       text <uid> <ascii> | audio <uid> <1|0> | streams <app> <ids...>
//                       video <app> <1|0> <code> <ids...> | render <app> <width> <height>
//                       upload <app> <1|0> | mic <result> | micstopped <code> | broadcast <result>
//                       marker <monotonic µs> | played <ms of audio> | spoke <ms> | done
//
// With --camera PATH --camera-size WxH the camera reads that I420 file (looping); with --pictures PATH every
// rendered picture is appended there as I420 of its own size.
//
// The client attaches its audio-video recorder job to the session once the session is active, as the
// channel facade does: the voice upload starts whenever the microphone runs and the audio link is up. With
// --mic the microphone reads that WAV file (once, then silence); without it, it hears silence.
//
// With --display 1 the phone's display page serves on a free port of 127.0.0.1 ("display <address>" once the
// client is ready): a browser on it is the client's speaker, microphone and camera.
//
// A marker is the onset of a burst of sound after at least 200 ms of quiet, stamped with the monotonic time
// (µs) at which the speaker played its first loud sample.
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/base/StreamFormat.h"
#include "media/device/AudioSession.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "platform/core/RunLoop.h"
#include "platform/display/WebDisplay.h"
#include "platform/video/Camera.h"
#include "testing/channelclient/ChannelClientP2P.h"
#include "testing/driver/CommandLines.h"

namespace {

struct Options {
  uint32_t ip = 0;
  uint32_t tcpPort = 0;
  uint32_t udpPort = 0;
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  std::string wav;
  std::string mic;
  std::string camera;
  int cameraWidth = 0, cameraHeight = 0;
  std::string pictures;
  bool verbose = false;
  bool display = false;
};

std::mutex g_out;

void emit(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_out);
  fprintf(stdout, "%s\n", line.c_str());
  fflush(stdout);
}

bool g_verbose = false;
// Rendered pictures go here as I420, when asked for.
FILE* g_pictures = nullptr;

void WritePicture(const MediaLibrary::PictureData& p) {
  if (!g_pictures || !p.data || p.format != MediaLibrary::kPictureFormatI420 || p.width <= 0 || p.height <= 0)
    return;
  static std::mutex writing;
  std::lock_guard<std::mutex> hold(writing);
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane ? p.width / 2 : p.width, h = plane ? p.height / 2 : p.height;
    for (int y = 0; y < h; ++y)
      std::fwrite(p.data + p.offset[plane] + size_t(y) * size_t(p.pitch[plane]), 1, size_t(w), g_pictures);
  }
  std::fflush(g_pictures);
}
// Links made and ended: the process waits for the released links to end before it exits.
std::atomic<int> g_linksMade{0};
std::atomic<int> g_linksEnded{0};

void Host(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "kivo-channel-client 1.0");
  if (code == kHostEventLog) {
    auto* record = static_cast<MediaLogRecord*>(payload);
    if (std::strncmp(record->text, "MediaLink::MediaLink,", 21) == 0) ++g_linksMade;
    if (std::strncmp(record->text, "MediaLink::~MediaLink", 21) == 0) ++g_linksEnded;
    if (g_verbose && record->level >= kMediaLogInfo)
      fprintf(stderr, "[%d] %s\n", record->module, record->text);
  }
}

int64_t MonotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Ascii(const uint8_t* utf16, uint32_t bytes) {
  std::string out;
  for (uint32_t i = 0; i + 1 < bytes; i += 2) out.push_back(char(utf16[i]));
  return out;
}

// The owner of the job: every message becomes an event line.
bool OnJobMessage(MediaLibrary::ObserverAnchor*, void*, int32_t id, void* payload) {
  std::ostringstream line;
  switch (id) {
    case kMJSessionMsgConnected:
    case kMJSessionMsgDisconnected: {
      auto* m = static_cast<MJSessionConnectedMsg*>(payload);
      line << (id == kMJSessionMsgConnected ? "connected " : "disconnected ") << m->appId << ' '
           << int(m->tcp);
      break;
    }
    case kMJSessionMsgLoginFailed:
      line << "loginfailed " << static_cast<MJSessionAppIdMsg*>(payload)->appId;
      break;
    case kMJSessionMsgText: {
      auto* m = static_cast<MJSessionTextMsg*>(payload);
      line << "text " << m->uid << ' ' << Ascii(m->text, m->textLength);
      break;
    }
    case kMJSessionMsgAudioStreamStarted:
    case kMJSessionMsgAudioStreamStopped:
      line << "audio " << static_cast<MJSessionUidMsg*>(payload)->uid << ' '
           << (id == kMJSessionMsgAudioStreamStarted ? 1 : 0);
      break;
    case kMJSessionMsgVideoStreamNotify: {
      auto* m = static_cast<MJSessionVideoStreamMsg*>(payload);
      line << "streams " << uint32_t(m->userGroupId);
      for (uint32_t i = 0; i < m->count; ++i) line << ' ' << m->streamIds[i];
      break;
    }
    case kMJSessionMsgVideoStreamStarted:
    case kMJSessionMsgVideoStreamStopped: {
      auto* m = static_cast<MJSessionVideoStreamMsg*>(payload);
      line << "video " << uint32_t(m->userGroupId) << ' ' << (id == kMJSessionMsgVideoStreamStarted ? 1 : 0)
           << ' ' << m->code;
      for (uint32_t i = 0; i < m->count; ++i) line << ' ' << m->streamIds[i];
      break;
    }
    case kMJSessionMsgVideoRender: {
      auto* m = static_cast<MJSessionVideoRenderMsg*>(payload);
      line << "render " << uint32_t(m->userGroupId) << ' ' << m->picture.width << ' ' << m->picture.height;
      WritePicture(m->picture);
      break;
    }
    case kMJSessionMsgUploadStarted:
    case kMJSessionMsgUploadStopped:
      line << "upload " << static_cast<MJSessionUploadMsg*>(payload)->appId << ' '
           << (id == kMJSessionMsgUploadStarted ? 1 : 0);
      break;
    default:
      return false;
  }
  emit(line.str());
  return false;
}

// The creator's side of the recorder: the microphone ended by itself.
bool OnRecorderMessage(MediaLibrary::ObserverAnchor*, void*, int32_t id, void* payload) {
  if (id == kMJAVRecorderMsgStopped)
    emit("micstopped " + std::to_string(static_cast<MJAVRecorderStoppedMsg*>(payload)->code));
  return false;
}

constexpr uint32_t kCaptureRate = 8000;
constexpr uint32_t kCaptureQuietMs = 300;
constexpr uint32_t kSpeakTailMs = 1000;

// The WAV file of a speak command: quiet, then a 440 Hz tone, 8 kHz mono.
bool WriteSpokenVoice(const std::string& path, uint32_t toneMs) {
  std::vector<uint8_t> pcm;
  const uint32_t quiet = kCaptureRate * kCaptureQuietMs / 1000, tone = kCaptureRate * toneMs / 1000;
  for (uint32_t i = 0; i < quiet + tone; ++i) {
    const int16_t v =
        i < quiet ? 0 : int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / kCaptureRate)));
    pcm.push_back(uint8_t(v));
    pcm.push_back(uint8_t(uint16_t(v) >> 8));
  }
  const std::vector<uint8_t> bytes =
      platform::audio::wavBytes(platform::audio::pcmDescription(kCaptureRate, 1, 16), pcm);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Finds sound onsets in the played PCM (16-bit interleaved) and writes it to the WAV file.
class PlayoutWatch {
 public:
  void take(const platform::audio::StreamDescription& format, const std::vector<uint8_t>& bytes,
            int64_t nowUs) {
    if (bytes.empty() || format.bytesPerFrame == 0 || format.sampleRate <= 0) return;
    if (!writer_.isOpen() && !path_.empty()) writer_.open(path_, format);
    if (writer_.isOpen()) writer_.append(bytes.data(), bytes.size());
    const uint32_t frames = uint32_t(bytes.size() / format.bytesPerFrame);
    const double rate = format.sampleRate;
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
    const uint32_t channels = std::max(1u, format.channelsPerFrame);
    for (uint32_t f = 0; f < frames; ++f) {
      const int32_t v = std::abs(int32_t(samples[f * channels]));
      if (v > kLoud) {
        if (quietFrames_ >= uint32_t(rate * 0.2)) {
          const int64_t at = nowUs - int64_t(double(frames - f) * 1e6 / rate);
          emit("marker " + std::to_string(at));
        }
        quietFrames_ = 0;
      } else {
        ++quietFrames_;
      }
    }
    playedFrames_ += frames;
    rate_ = rate;
  }
  void setPath(const std::string& path) { path_ = path; }
  void close() {
    writer_.close();
    emit("played " + std::to_string(rate_ > 0 ? int64_t(double(playedFrames_) * 1000.0 / rate_) : 0));
  }

 private:
  static constexpr int32_t kLoud = 3000;
  std::string path_;
  platform::audio::WavWriter writer_;
  uint32_t quietFrames_ = 0;
  uint64_t playedFrames_ = 0;
  double rate_ = 0;
};

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--ip") {
      in_addr a{};
      if (inet_pton(AF_INET, value, &a) != 1) return false;
      o->ip = a.s_addr;
    } else if (key == "--tcp") {
      o->tcpPort = uint32_t(std::strtoul(value, nullptr, 10));
    } else if (key == "--udp") {
      o->udpPort = uint32_t(std::strtoul(value, nullptr, 10));
    } else if (key == "--uid") {
      o->uid = uint32_t(std::strtoul(value, nullptr, 10));
    } else if (key == "--top") {
      o->topSid = uint32_t(std::strtoul(value, nullptr, 10));
    } else if (key == "--sub") {
      o->subSid = uint32_t(std::strtoul(value, nullptr, 10));
    } else if (key == "--wav") {
      o->wav = value;
    } else if (key == "--mic") {
      o->mic = value;
    } else if (key == "--camera") {
      o->camera = value;
    } else if (key == "--camera-size") {
      if (std::sscanf(value, "%dx%d", &o->cameraWidth, &o->cameraHeight) != 2) return false;
    } else if (key == "--pictures") {
      o->pictures = value;
    } else if (key == "--verbose") {
      o->verbose = std::strcmp(value, "1") == 0;
    } else if (key == "--display") {
      o->display = std::strcmp(value, "1") == 0;
    } else {
      return false;
    }
  }
  return o->ip && o->tcpPort && o->udpPort && o->uid && o->subSid;
}

// The running client: the session job, the recorder job attached to it and what the commands share.
class ChannelClient {
 public:
  explicit ChannelClient(const Options& options)
      : options_(options),
        loop_(platform::RunLoop::main()),
        hardware_(platform::audio::AudioHardware::sharedObject()),
        spokenPath_((std::filesystem::temp_directory_path() / ("kivo-channel-client-" + std::to_string(getpid()) +
                                                                "-" + std::to_string(options.uid) + ".wav"))
                        .string()) {}

  // Each step answers false, with the reason on stderr, when it cannot be done.
  // The media library on the real clock, the speaker playing into memory, the camera, picture and microphone
  // files of the options.
  bool StartMedia();
  // The session job on the proxy's addresses for the audio link, activated.
  bool StartSession();
  // Own voice and video: the recorder job, attached to the session as the channel facade attaches it.
  bool AttachRecorder();
  // The speaker's played PCM, collected every 5 ms.
  void WatchPlayout();
  // Reads commands from stdin until "quit" or its end.
  void Run();
  // Releases the jobs, waits for their links to end and writes out the last of the played audio.
  void Finish();

 private:
  using Command = void (ChannelClient::*)(const std::string& command, std::istringstream& in);
  static const std::map<std::string, Command>& Commands();

  void Handle(const std::string& command, std::istringstream& in);
  void Text(const std::string& command, std::istringstream& in);
  void OpenOrCloseStream(const std::string& command, std::istringstream& in);
  void GiveAddrs(const std::string& command, std::istringstream& in);
  void KeepAlive(const std::string& command, std::istringstream& in);
  void ClearAddrs(const std::string& command, std::istringstream& in);
  void SetPlayout(const std::string& command, std::istringstream& in);
  void Speak(const std::string& command, std::istringstream& in);
  void Mic(const std::string& command, std::istringstream& in);
  void Broadcast(const std::string& command, std::istringstream& in);
  void Unbroadcast(const std::string& command, std::istringstream& in);

  const Options options_;
  platform::RunLoop& loop_;
  platform::audio::AudioHardware& hardware_;
  const std::string spokenPath_;
  MediaLibrary::ObserverAnchor* owner_ = nullptr;
  MediaLibrary::ObserverAnchor* recorderOwner_ = nullptr;
  MediaJobSessionImp* job_ = nullptr;
  MJAVRecorderImp* recorder_ = nullptr;
  MediaLibrary::MediaSrvAddr addr_;
  uint32_t timestamp_ = 1;
  PlayoutWatch watch_;
  std::function<void()> poll_;
};

bool ChannelClient::StartMedia() {
  hardware_.setPlayoutMemory(1 << 22);
  LibraryInitialize(&Host, 0, DefaultMediaStartup());
  if (!IsAudioSessionActive()) {
    fprintf(stderr, "no audio device\n");
    return false;
  }
  if (!options_.camera.empty() &&
      !platform::video::CameraHardware::sharedObject().setYuvFile(options_.camera, options_.cameraWidth,
                                                                   options_.cameraHeight)) {
    fprintf(stderr, "cannot read %s\n", options_.camera.c_str());
    return false;
  }
  if (!options_.pictures.empty() && !(g_pictures = std::fopen(options_.pictures.c_str(), "wb"))) {
    fprintf(stderr, "cannot write %s\n", options_.pictures.c_str());
    return false;
  }
  InstallMediaJobSessionMaker();
  InstallMJAVRecorderMaker();
  if (!options_.mic.empty() && !hardware_.setCaptureFile(options_.mic, false)) {
    fprintf(stderr, "cannot read %s\n", options_.mic.c_str());
    return false;
  }
  return true;
}

bool ChannelClient::StartSession() {
  owner_ = NewObserverAnchor(&OnJobMessage);
  const std::string cookie = "cookie-" + std::to_string(options_.uid);
  MediaJobSessionRecord record;
  record.uid = options_.uid;
  record.topSid = options_.topSid;
  record.subSid = options_.subSid;
  record.cookie = reinterpret_cast<const uint8_t*>(cookie.data());
  record.cookieLength = uint32_t(cookie.size());
  MediaLibrary::MediaJobBase* base = nullptr;
  if (CreateMediaJob(kMediaJobTypeSession, owner_, &record, &base) != 0 || base == nullptr) {
    fprintf(stderr, "no session job\n");
    return false;
  }
  job_ = static_cast<MediaJobSessionImp*>(base);
  addr_.ip = options_.ip;
  addr_.tcpPortCount = 1;
  addr_.tcpPorts[0] = options_.tcpPort;
  addr_.udpPortCount = 1;
  addr_.udpPorts[0] = options_.udpPort;
  job_->UpdateServerAddrs(0, &addr_, 1, timestamp_, 0, 0);
  const int32_t active = job_->ActiveSession();
  if (active != 0) {
    fprintf(stderr, "activation failed %d\n", active);
    return false;
  }
  return true;
}

void ChannelClient::WatchPlayout() {
  watch_.setPath(options_.wav);
  poll_ = [this] {
    watch_.take(hardware_.playoutFormat(), hardware_.takePlayout(), MonotonicUs());
    loop_.postAfter(0.005, poll_);
  };
  loop_.post(poll_);
}

bool ChannelClient::AttachRecorder() {
  recorderOwner_ = NewObserverAnchor(&OnRecorderMessage);
  MediaLibrary::MediaJobBase* recorderJob = nullptr;
  if (CreateMediaJob(kMediaJobTypeAVRecorder, recorderOwner_, nullptr, &recorderJob) != 0 || !recorderJob) {
    fprintf(stderr, "no recorder job\n");
    return false;
  }
  recorder_ = static_cast<MJAVRecorderImp*>(recorderJob);
  if (job_->UploadAVRecorderStreams(recorder_, true, 0, -1, 0, nullptr) != 0) {
    fprintf(stderr, "recorder not attached\n");
    return false;
  }
  return true;
}

void ChannelClient::Run() {
  kivotest::WatchCommandLines(loop_,
                              [this](const std::string& command, std::istringstream& in) { Handle(command, in); });
  platform::WebDisplay display;
  if (options_.display && display.start(0)) emit("display " + display.address());
  emit("ready");
  loop_.run();
  display.stop();
}

void ChannelClient::Finish() {
  kivotest::StopP2PReports();
  ReleaseMediaJob(job_);
  ReleaseMediaJob(recorder_);
  DeleteObserverAnchor(&recorderOwner_);
  DeleteObserverAnchor(&owner_);
  std::remove(spokenPath_.c_str());
  loop_.runUntil([] { return g_linksMade.load() == g_linksEnded.load(); }, std::chrono::seconds(3));
  watch_.take(hardware_.playoutFormat(), hardware_.takePlayout(), MonotonicUs());
  watch_.close();
  if (g_pictures) std::fclose(g_pictures);
  emit("done");
}

// ---- commands (the list at the top of the file)

const std::map<std::string, ChannelClient::Command>& ChannelClient::Commands() {
  static const std::map<std::string, Command> kCommands = {
      {"text", &ChannelClient::Text},
      {"open", &ChannelClient::OpenOrCloseStream},
      {"close", &ChannelClient::OpenOrCloseStream},
      {"addrs", &ChannelClient::GiveAddrs},
      {"alive", &ChannelClient::KeepAlive},
      {"clear", &ChannelClient::ClearAddrs},
      {"playout", &ChannelClient::SetPlayout},
      {"speak", &ChannelClient::Speak},
      {"mic", &ChannelClient::Mic},
      {"broadcast", &ChannelClient::Broadcast},
      {"unbroadcast", &ChannelClient::Unbroadcast},
  };
  return kCommands;
}

void ChannelClient::Handle(const std::string& command, std::istringstream& in) {
  if (kivotest::HandleP2PCommand(command, in, job_, loop_, emit)) return;
  auto it = Commands().find(command);
  if (it != Commands().end()) (this->*it->second)(command, in);
}

void ChannelClient::Text(const std::string&, std::istringstream& in) {
  std::string text;
  std::getline(in, text);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  std::vector<uint8_t> utf16;
  for (char c : text) utf16.insert(utf16.end(), {uint8_t(c), 0});
  const int32_t r = job_->SendSessionText(utf16.data(), uint32_t(utf16.size()), 0, 0);
  emit("sent " + std::to_string(r));
}

void ChannelClient::OpenOrCloseStream(const std::string& command, std::istringstream& in) {
  uint64_t stream = 0;
  uint32_t app = 0;
  in >> stream >> app;
  const uint64_t group = uint64_t(job_->SubSid()) << 32 | app;
  const int32_t r = command == "open" ? job_->OpenVideoStream(stream, group) : job_->CloseVideoStream(stream, group);
  emit(command + "ed " + std::to_string(r));
}

void ChannelClient::GiveAddrs(const std::string&, std::istringstream& in) {
  uint32_t app = 0, version = 0;
  in >> app >> version;
  job_->UpdateServerAddrs(app, &addr_, 1, ++timestamp_, version, 0);
  emit("addrsgiven " + std::to_string(app));
}

void ChannelClient::KeepAlive(const std::string&, std::istringstream& in) {
  uint32_t app = 0;
  int on = 0;
  in >> app >> on;
  emit("alive " + std::to_string(job_->ForceMediaLinkAlive(app, on != 0)));
}

void ChannelClient::ClearAddrs(const std::string&, std::istringstream& in) {
  uint32_t app = 0;
  in >> app;
  job_->UpdateServerAddrs(app, nullptr, 0, ++timestamp_, app ? 2 : 0, 0);
  emit("cleared " + std::to_string(app) + " " + std::to_string(job_->GetState()));
}

void ChannelClient::SetPlayout(const std::string&, std::istringstream& in) {
  int on = 0;
  in >> on;
  job_->OnAudioDeviceAvailableChanged(on ? kAudioUseBoth : kAudioUseCapture);
  emit("playoutset " + std::to_string(on));
}

void ChannelClient::Speak(const std::string&, std::istringstream& in) {
  uint32_t spokenMs = 0;
  in >> spokenMs;
  if (!WriteSpokenVoice(spokenPath_, spokenMs) || !hardware_.setCaptureFile(spokenPath_, false)) {
    emit("speakfailed -1");
    return;
  }
  const int32_t r = recorder_->IsCaptureStarted(false) ? 0 : recorder_->StartCapture(false, 0, 0);
  if (r != 0) emit("speakfailed " + std::to_string(r));
  const uint32_t ms = spokenMs;
  // Announced once the capture and the upload behind it have had time to take the whole file.
  loop_.postAfter((kCaptureQuietMs + ms + kSpeakTailMs) / 1000.0, [ms] { emit("spoke " + std::to_string(ms)); });
}

void ChannelClient::Mic(const std::string&, std::istringstream& in) {
  int on = 0, quality = 0;
  in >> on >> quality;
  if (on)
    emit("mic " + std::to_string(recorder_->StartCapture(false, quality, 0)));
  else
    emit("mic " + std::to_string(recorder_->StopCapture(false)));
}

void ChannelClient::Broadcast(const std::string&, std::istringstream& in) {
  int32_t app = -1;
  uint32_t room = 0;
  std::string program;
  in >> app >> room >> program;
  int32_t r = recorder_->IsCaptureStarted(true) ? 0 : recorder_->StartCapture(true, 0, 0);
  if (r == 0) r = job_->UploadAVRecorderStreams(recorder_, true, 0, app, room, program.c_str());
  emit("broadcast " + std::to_string(r));
}

void ChannelClient::Unbroadcast(const std::string&, std::istringstream&) {
  const int32_t r = job_->UploadAVRecorderStreams(recorder_, true, 0, -1, 0, nullptr);
  recorder_->StopCapture(true);
  emit("unbroadcast " + std::to_string(r));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArgs(argc, argv, &options)) {
    fprintf(stderr,
            "usage: kivo-channel-client --ip A --tcp PORT --udp PORT --uid N --top N --sub N [--wav PATH] "
            "[--mic PATH] [--camera PATH --camera-size WxH] [--pictures PATH] [--verbose 1] [--display 1]\n");
    return 2;
  }
  g_verbose = options.verbose;
  ChannelClient client(options);
  if (!client.StartMedia() || !client.StartSession()) return 1;
  client.WatchPlayout();
  if (!client.AttachRecorder()) return 1;
  client.Run();
  client.Finish();
  return 0;
}
