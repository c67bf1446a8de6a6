#pragma once
// The channel session job's received-message dispatch: the table that names, for every message uri a media
// link hands the job, the job's handler of that message. Voice of all its forms, texts, stop events, the
// proxy's ping and count answers, video and its stops, subscription answers, the stream statistics answers,
// speaker time sync, the current-stream notice, video configuration, forced reconnects, media parameters,
// the voice/text switch answer and the feedback to the job's own uploads each have their handler; any other
// message is only counted by the job's reception log.
#include <cstdint>

#include "media/protocol/ProtocolBase.h"

struct SessionDueMessage;

// One received message as its link handed it to the job.
struct SessionArrival {
  uint32_t appId = 0;               // the link's app id (0 the audio link)
  int32_t socketType = 0;           // the point it came in on: 1 TCP, 2 UDP
  uint32_t serverDelay = 0;         // the link's server delay value
  ProtocolBase* message = nullptr;  // still the link's
  uint32_t fromIp = 0;              // the source of a datagram from a peer; 0 from the proxy
  uint16_t fromPort = 0;
  SessionDueMessage* due = nullptr;  // where a handler leaves the owner message it decided on
};

// The job's handlers, one per kind of message. Each answers true when it left an owner message in the
// arrival's due, which ends the dispatch of that message.
class SessionMessageHandlers {
 public:
  virtual bool OnVoice(const SessionArrival& a) = 0;
  virtual bool OnText(const SessionArrival& a) = 0;
  virtual bool OnStopVoice(const SessionArrival& a) = 0;
  virtual bool OnPingAnswer(const SessionArrival& a) = 0;
  virtual bool OnVoiceCountAnswer(const SessionArrival& a) = 0;
  virtual bool OnDetectPing(const SessionArrival& a) = 0;
  virtual bool OnVideoConfig(const SessionArrival& a) = 0;
  virtual bool OnStopStream(const SessionArrival& a) = 0;
  virtual bool OnVideo(const SessionArrival& a) = 0;
  virtual bool OnSubscribeAnswer(const SessionArrival& a) = 0;
  virtual bool OnDownlinkStatics(const SessionArrival& a) = 0;
  virtual bool OnUplinkStatics(const SessionArrival& a) = 0;
  virtual bool OnSpeakerSyncTime(const SessionArrival& a) = 0;
  virtual bool OnCurrentStreams(const SessionArrival& a) = 0;
  virtual bool OnForceConnect(const SessionArrival& a) = 0;
  virtual bool OnMediaParam(const SessionArrival& a) = 0;
  virtual bool OnSwitchAnswer(const SessionArrival& a) = 0;
  virtual bool OnUploadFeedback(const SessionArrival& a) = 0;

 protected:
  ~SessionMessageHandlers() = default;
};

class SessionMessageDispatch {
 public:
  using Handler = bool (SessionMessageHandlers::*)(const SessionArrival&);
  // The handler of a message uri; null for one the job does not handle.
  static Handler HandlerOf(ProtocolUri uri);
  // Hands the message to its handler; true when the handler left an owner message.
  static bool Dispatch(SessionMessageHandlers& handlers, const SessionArrival& arrival);
};
