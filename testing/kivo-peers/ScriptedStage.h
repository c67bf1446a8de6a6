#pragma once
// The stage channel of kivo-peers: a channel whose one sub-channel runs a speaker queue with a scripted
// speaker at its head, who speaks (Speex voice with chirps) and sends video (a moving H.264 pattern on the
// stage's video application) through the loopback media proxy's channel relay, in real time. A client that
// joins the channel meets the speaker as the first of the queue, hears him and can open his video.
//
// install() writes the channel, the speaker's user record, the queue and the video application into the
// front end's channel service. Every client the channel's join puts on the stage is then told, as a channel
// server tells a client entering a sub-channel, the queue's whole state, the stage's video application and,
// while the speaker's video runs, his stream. start() starts the speaker and his video, stop() stops them.
// Stop it before the proxy stops; the front end must stop before it goes.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"

namespace kivotest {

class ScriptedStage {
 public:
  // What a stage is: its channel, the sub-channel a join puts the user on, the speaker and his video app.
  struct Setup {
    uint32_t sid = 0, asid = 0, stageSid = 0;
    std::string channelName, stageName;
    uint32_t speakerUid = 0;
    std::string speakerNick;
    int32_t speakerGender = 1;
    uint32_t videoApp = 0;
    uint32_t turnSeconds = 3600;
    std::vector<PeerSubChannel> moreSubs;  // further sub-channels of the channel
  };
  // The stage of the constants below.
  static Setup kivoStage();

  static constexpr uint32_t kSid = 1101;
  static constexpr uint32_t kAsid = 89;
  static constexpr uint32_t kStageSid = 1102;  // where a join puts the user
  static constexpr uint32_t kVideoApp = 9;
  static constexpr uint32_t kSpeakerUid = 10009;
  static constexpr const char* kChannelName = "Kivo stage";
  static constexpr const char* kStageName = "On stage";
  static constexpr const char* kSpeakerNick = "Kivo singer";
  static constexpr uint32_t kTurnSeconds = 3600;  // the speaker's turn on the microphone

  // The proxy is the one the channel's joins and video notices name; the relay is that proxy's.
  ScriptedStage(FrontendPeer& frontend, ChannelFrontend& channels, ChannelRelay& relay, PeerMediaProxy proxy);
  ScriptedStage(FrontendPeer& frontend, ChannelFrontend& channels, ChannelRelay& relay, PeerMediaProxy proxy,
                Setup setup);
  ~ScriptedStage();
  ScriptedStage(const ScriptedStage&) = delete;
  ScriptedStage& operator=(const ScriptedStage&) = delete;

  const Setup& setup() const { return setup_; }
  void install();
  // False when the voice or the video encoder cannot be opened (nothing runs then).
  bool start();
  void stop();
  // The running speaker falls silent (his listeners get his stop-voice notice) and speaks again at once.
  void pauseVoice();

  uint64_t streamId() const { return video_.streamId(); }
  uint64_t userGroupId() const { return video_.userGroupId(); }
  uint32_t voicePacketsSent() const { return voice_.packetsSent(); }
  uint32_t videoFramesSent() const { return video_.framesSent(); }

 private:
  void onJoin(const KvProtos::KvProto& in, FrontendSession& session);

  FrontendPeer& frontend_;
  ChannelFrontend& channels_;
  Setup setup_;
  PeerMediaProxy proxy_;
  ScriptedVoicePublisher voice_;
  ScriptedVideoPublisher video_;
  PeerVideoApp videoApp_;
  std::atomic<bool> running_{false};
};

}  // namespace kivotest
