#include "testing/kivo-peers/ScriptedStage.h"

#include <utility>

namespace kivotest {

namespace {

VoicePublisherConfig voiceConfig() {
  VoicePublisherConfig config;
  config.uid = ScriptedStage::kSpeakerUid;
  config.subSid = ScriptedStage::kStageSid;
  return config;
}

VideoPublisherConfig videoConfig() {
  VideoPublisherConfig config;
  config.uid = ScriptedStage::kSpeakerUid;
  config.subSid = ScriptedStage::kStageSid;
  config.appId = ScriptedStage::kVideoApp;
  config.width = 320;
  config.height = 240;
  return config;
}

}  // namespace

ScriptedStage::ScriptedStage(FrontendPeer& frontend, ChannelFrontend& channels, ChannelRelay& relay,
                             PeerMediaProxy proxy)
    : frontend_(frontend),
      channels_(channels),
      proxy_(std::move(proxy)),
      voice_(relay, voiceConfig()),
      video_(relay, videoConfig()) {}

ScriptedStage::~ScriptedStage() { stop(); }

void ScriptedStage::install() {
  PeerChannel stage;
  stage.sid = kSid;
  stage.asid = kAsid;
  stage.name = kChannelName;
  stage.entrySid = kStageSid;
  stage.subs = {{kStageSid, kSid, kStageName, "", 1, 2, false}};  // style 2: the speaker queue
  stage.proxies = {proxy_};
  stage.textChatType = 2;
  stage.counts = {{kSid, 1}, {kStageSid, 1}};
  stage.queueLeaders = {{kStageSid, kSpeakerUid}};
  channels_.addChannel(stage);

  PeerChannelUser speaker;
  speaker.uid = kSpeakerUid;
  speaker.nickname = kSpeakerNick;
  speaker.gender = 1;
  speaker.sid = kSid;
  speaker.subsid = kStageSid;
  channels_.addUser(speaker);
  // He holds the microphone at the head of the queue; the loopback service runs no countdown, so his turn
  // stands.
  PeerMicQueue queue;
  queue.total = kTurnSeconds;
  queue.uids = {kSpeakerUid};
  channels_.room().setQueue(kStageSid, queue);

  videoApp_.appId = kVideoApp;
  videoApp_.userGroupId = uint64_t(kStageSid) << 32 | kVideoApp;
  videoApp_.newProtocol = true;
  videoApp_.proxies = {{proxy_.ipv4, proxy_.tcpPorts, proxy_.udpPorts}};
  channels_.video().setVideoApp(kStageSid, videoApp_);
  // After the channel service's own answer to a join (which has put the client on the stage already).
  frontend_.alsoOnType(KvProtos::KvProto::JOIN_SESSION_REQ,
                       [this](const KvProtos::KvProto& in, FrontendSession& session) { onJoin(in, session); });
}

bool ScriptedStage::start() {
  if (running_) return true;
  if (!voice_.open() || !video_.open() || !voice_.start() || !video_.start()) {
    stop();
    return false;
  }
  running_ = true;
  return true;
}

void ScriptedStage::stop() {
  running_ = false;
  voice_.stop();
  video_.stop();
}

void ScriptedStage::onJoin(const KvProtos::KvProto& in, FrontendSession& session) {
  if (!in.has_join_session_req() || in.join_session_req().sid() != kSid) return;
  if (channels_.placeOf(session.id()) != std::pair<uint32_t, uint32_t>{kSid, kStageSid}) return;
  channels_.room().pushQueueList(kStageSid);
  channels_.video().pushVideoInfo(0, videoApp_, session.id());
  if (running_) channels_.video().pushVideoStreams(kStageSid, {{video_.streamId(), kVideoApp}}, session.id());
}

}  // namespace kivotest
