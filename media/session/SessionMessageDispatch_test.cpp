// The session job's dispatch table on its own: each message uri reaches its one handler with the arrival as
// the link gave it, an owner message left by a handler ends the dispatch, and other uris reach none.
#include "media/session/SessionMessageDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the handler each arrival reached; answers `due` from every handler.
class RecordingHandlers : public SessionMessageHandlers {
 public:
#define KIVO_RECORD(name)                          \
  bool name(const SessionArrival& a) override {    \
    calls.push_back(#name);                        \
    last = a;                                      \
    return due;                                    \
  }
  KIVO_RECORD(OnVoice)
  KIVO_RECORD(OnText)
  KIVO_RECORD(OnStopVoice)
  KIVO_RECORD(OnPingAnswer)
  KIVO_RECORD(OnVoiceCountAnswer)
  KIVO_RECORD(OnDetectPing)
  KIVO_RECORD(OnVideoConfig)
  KIVO_RECORD(OnStopStream)
  KIVO_RECORD(OnVideo)
  KIVO_RECORD(OnSubscribeAnswer)
  KIVO_RECORD(OnDownlinkStatics)
  KIVO_RECORD(OnUplinkStatics)
  KIVO_RECORD(OnSpeakerSyncTime)
  KIVO_RECORD(OnCurrentStreams)
  KIVO_RECORD(OnForceConnect)
  KIVO_RECORD(OnMediaParam)
  KIVO_RECORD(OnSwitchAnswer)
  KIVO_RECORD(OnUploadFeedback)
#undef KIVO_RECORD
  std::vector<std::string> calls;
  SessionArrival last;
  bool due = false;
};

// A message of the given uri; the dispatch reads nothing but its uri.
class AnyMessage : public ProtocolBase {
 public:
  explicit AnyMessage(ProtocolUri uri) : ProtocolBase(uri, 0) {}
  ~AnyMessage() override = default;
  uint32_t Serialize(void*, uint32_t) override { return 0; }
};

TEST(SessionMessageDispatchTest, EachUriReachesItsHandler) {
  struct Case {
    uint32_t command;
    const char* handler;
  };
  const Case cases[] = {
      {0, "OnVoice"},          {38, "OnVoice"},          {179, "OnVoice"},
      {180, "OnVoice"},        {279, "OnVoice"},         {280, "OnVoice"},
      {36, "OnText"},          {39, "OnText"},           {12133, "OnText"},
      {66, "OnStopVoice"},     {815, "OnPingAnswer"},    {860, "OnVoiceCountAnswer"},
      {878, "OnDetectPing"},   {10037, "OnVideoConfig"}, {10039, "OnStopStream"},
      {10416, "OnStopStream"}, {10040, "OnVideo"},       {10417, "OnVideo"},
      {10043, "OnSubscribeAnswer"}, {10420, "OnSubscribeAnswer"}, {10430, "OnDownlinkStatics"},
      {10432, "OnUplinkStatics"},   {10448, "OnSpeakerSyncTime"}, {10452, "OnCurrentStreams"},
      {10490, "OnForceConnect"},    {14001, "OnMediaParam"},      {20001, "OnSwitchAnswer"},
      {73, "OnUploadFeedback"},     {88, "OnUploadFeedback"},     {10418, "OnUploadFeedback"},
  };
  for (const Case& c : cases) {
    RecordingHandlers h;
    AnyMessage message(MakeUri(c.command));
    SessionDueMessage* due = reinterpret_cast<SessionDueMessage*>(&h);  // a token: the table never reads it
    const SessionArrival arrival{3, 2, 40, &message, 0x0A000001, 5000, due};
    EXPECT_FALSE(SessionMessageDispatch::Dispatch(h, arrival)) << c.command;
    ASSERT_EQ(h.calls, std::vector<std::string>{c.handler}) << c.command;
    EXPECT_EQ(h.last.message, &message);
    EXPECT_EQ(h.last.appId, 3u);
    EXPECT_EQ(h.last.socketType, 2);
    EXPECT_EQ(h.last.serverDelay, 40u);
    EXPECT_EQ(h.last.fromIp, 0x0A000001u);
    EXPECT_EQ(h.last.fromPort, 5000);
    EXPECT_EQ(h.last.due, due);
  }
}

TEST(SessionMessageDispatchTest, OtherUrisReachNoHandler) {
  // Neighbours of handled numbers, another service byte and messages the job sends but never handles.
  const ProtocolUri uris[] = {MakeUri(1),     MakeUri(37),    MakeUri(816),    MakeUri(10038),
                              MakeUri(10419), MakeUri(20000), MakeUri(38, 3),  MakeUri(13301),
                              MakeUri(868),   MakeUri(861),   0xFFFFFFFFu};
  for (ProtocolUri uri : uris) {
    RecordingHandlers h;
    h.due = true;
    AnyMessage message(uri);
    EXPECT_FALSE(SessionMessageDispatch::Dispatch(h, SessionArrival{0, 1, 0, &message})) << uri;
    EXPECT_TRUE(h.calls.empty()) << uri;
    EXPECT_EQ(SessionMessageDispatch::HandlerOf(uri), nullptr) << uri;
  }
}

TEST(SessionMessageDispatchTest, AnOwnerMessageLeftByAHandlerIsAnswered) {
  RecordingHandlers h;
  h.due = true;
  AnyMessage stop(MakeUri(66));
  EXPECT_TRUE(SessionMessageDispatch::Dispatch(h, SessionArrival{0, 1, 0, &stop}));
  EXPECT_FALSE(SessionMessageDispatch::Dispatch(h, SessionArrival{0, 1, 0, nullptr}));
  EXPECT_EQ(h.calls.size(), 1u);
}

}  // namespace
