/*
 * Puts a stage channel with a scripted speaker into the front end's channel service and runs that
 * speaker's voice and video publishers on the relay. install() writes the records and hooks join
 * requests; from then on onJoin() tells each client placed on the stage about the queue and the
 * video. start() and stop() drive both publishers and keep running_, which decides whether a
 * joining client also hears of the video stream. videoApp_ is filled by install() and sent again
 * at every such join.
 */
#include "testing/kivo-peers/ScriptedStage.h"

#include <utility>

namespace kivotest {

namespace {

VoicePublisherConfig voiceConfig(const ScriptedStage::Setup& setup) {
  VoicePublisherConfig config;
  config.uid = setup.speakerUid;
  config.subSid = setup.stageSid;
  return config;
}

VideoPublisherConfig videoConfig(const ScriptedStage::Setup& setup) {
  VideoPublisherConfig config;
  config.uid = setup.speakerUid;
  config.subSid = setup.stageSid;
  config.appId = setup.videoApp;
  config.width = 320;
  config.height = 240;
  return config;
}

}  // namespace

ScriptedStage::Setup ScriptedStage::kivoStage() {
  Setup setup;
  setup.sid = kSid;
  setup.asid = kAsid;
  setup.stageSid = kStageSid;
  setup.channelName = kChannelName;
  setup.stageName = kStageName;
  setup.speakerUid = kSpeakerUid;
  setup.speakerNick = kSpeakerNick;
  setup.videoApp = kVideoApp;
  setup.turnSeconds = kTurnSeconds;
  return setup;
}

ScriptedStage::ScriptedStage(FrontendPeer& frontend, ChannelFrontend& channels, ChannelRelay& relay,
                             PeerMediaProxy proxy)
    : ScriptedStage(frontend, channels, relay, std::move(proxy), kivoStage()) {}

// The publishers are configured from setup_, not from the parameter, which has been moved from by
// then. This relies on setup_ being declared before voice_ and video_ in the class, since members
// are initialized in declaration order.
ScriptedStage::ScriptedStage(FrontendPeer& frontend, ChannelFrontend& channels, ChannelRelay& relay,
                             PeerMediaProxy proxy, Setup setup)
    : frontend_(frontend),
      channels_(channels),
      setup_(std::move(setup)),
      proxy_(std::move(proxy)),
      voice_(relay, voiceConfig(setup_)),
      video_(relay, videoConfig(setup_)) {}

ScriptedStage::~ScriptedStage() { stop(); }

void ScriptedStage::install() {
  const Setup& s = setup_;
  PeerChannel stage;
  stage.sid = s.sid;
  stage.asid = s.asid;
  stage.name = s.channelName;
  stage.entrySid = s.stageSid;
  stage.subs = {{s.stageSid, s.sid, s.stageName, "", 1, 2, false}};  // style 2: the speaker queue
  stage.subs.insert(stage.subs.end(), s.moreSubs.begin(), s.moreSubs.end());
  stage.proxies = {proxy_};
  stage.textChatType = 2;
  stage.queueLeaders = {{s.stageSid, s.speakerUid}};
  channels_.addChannel(stage);

  PeerChannelUser speaker;
  speaker.uid = s.speakerUid;
  speaker.nickname = s.speakerNick;
  speaker.gender = s.speakerGender;
  speaker.sid = s.sid;
  speaker.subsid = s.stageSid;
  channels_.addUser(speaker);
  // He holds the microphone at the head of the queue; the loopback service runs no countdown, so his turn
  // stands.
  PeerMicQueue queue;
  queue.total = s.turnSeconds;
  queue.uids = {s.speakerUid};
  channels_.room().setQueue(s.stageSid, queue);

  videoApp_.appId = s.videoApp;
  // The sub-channel goes in the upper 32 bits and the application in the lower: 1102 and 9 give
  // 4733053960201. The cast must come before the shift, as a 32-bit value cannot be shifted by 32.
  videoApp_.userGroupId = uint64_t(s.stageSid) << 32 | s.videoApp;
  videoApp_.newProtocol = true;
  videoApp_.proxies = {{proxy_.ipv4, proxy_.tcpPorts, proxy_.udpPorts}};
  channels_.video().setVideoApp(s.stageSid, videoApp_);
  // After the channel service's own answer to a join (which has put the client on the stage already).
  frontend_.alsoOnType(KvProtos::KvProto::JOIN_SESSION_REQ,
                       [this](const KvProtos::KvProto& in, FrontendSession& session) { onJoin(in, session); });
}

bool ScriptedStage::start() {
  if (running_) return true;
  // The chain ends at the first failure, which can leave the voice already running, so stop() is
  // called for both publishers.
  if (!voice_.open() || !video_.open() || !voice_.start() || !video_.start()) {
    stop();
    return false;
  }
  running_ = true;
  return true;
}

void ScriptedStage::stop() {
  // Cleared first, so that a client joining during the shutdown is not told of a stream that is
  // about to end.
  running_ = false;
  voice_.stop();
  video_.stop();
}

void ScriptedStage::pauseVoice() {
  if (!running_) return;
  // running_ stays true across the pause: the video goes on, and clients joining meanwhile are
  // still told of it.
  voice_.stop(true);
  voice_.start();
}

void ScriptedStage::onJoin(const KvProtos::KvProto& in, FrontendSession& session) {
  if (!in.has_join_session_req() || in.join_session_req().sid() != setup_.sid) return;
  // The request only says which channel was asked for. Where the service really put the session
  // decides, so a join that ended on another sub-channel gets none of the stage's notices.
  if (channels_.placeOf(session.id()) != std::pair<uint32_t, uint32_t>{setup_.sid, setup_.stageSid}) return;
  channels_.room().pushQueueList(setup_.stageSid);
  channels_.video().pushVideoInfo(0, videoApp_, session.id());
  if (running_)
    channels_.video().pushVideoStreams(setup_.stageSid, {{video_.streamId(), setup_.videoApp}}, session.id());
}

}  // namespace kivotest
