// The session's upload side on its own: the app ids a start or switch may name, which links carry an upload,
// and feedback and captured data reaching no upload while none runs.
#include "media/session/SessionUploads.h"

#include <gtest/gtest.h>

#include "media/protocol/ProtocolBase.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/SessionResult.h"

namespace {

TEST(SessionUploadsTest, AStartOrSwitchNamesVoiceZeroOrNoneAndAVideoAppIdOrNone) {
  struct Case {
    int32_t audio, video, result;
  };
  const Case cases[] = {
      {0, 3, 0},   {-1, 3, 0}, {0, -1, 0}, {-1, -1, 0},  // voice and video, one of them, or neither
      {0, 0, kSessionBadUploadAppIds},                     // video app id 0 is the voice's
      {1, 3, kSessionBadUploadAppIds},                     // the voice goes only to app id 0
      {-2, -1, kSessionBadUploadAppIds},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SessionUploads::CheckAppIds(c.audio, c.video), c.result) << c.audio << " " << c.video;
}

TEST(SessionUploadsTest, TheUploadLinksAreTheAttachedRecordersAppIds) {
  SessionUploads u;
  EXPECT_EQ(u.videoAppId, kVideoUploadAppIdNone);
  EXPECT_FALSE(u.IsUploadLink(0));  // no recorder attached
  alignas(MJAVRecorderImp) char token[1];  // the part never reads the recorder
  u.recorder = reinterpret_cast<MJAVRecorderImp*>(token);
  u.audioAppId = 0;
  u.videoAppId = 3;
  EXPECT_TRUE(u.IsUploadLink(0));
  EXPECT_TRUE(u.IsUploadLink(3));
  EXPECT_FALSE(u.IsUploadLink(4));
  u.audioAppId = uint32_t(-1);
  EXPECT_FALSE(u.IsUploadLink(0));
}

// A message of the given uri; the upload side reads nothing but its uri without a running upload.
class AnyMessage : public ProtocolBase {
 public:
  explicit AnyMessage(ProtocolUri uri) : ProtocolBase(uri, 0) {}
  ~AnyMessage() override = default;
  uint32_t Serialize(void*, uint32_t) override { return 0; }
};

TEST(SessionUploadsTest, NothingReachesAnUploadThatDoesNotRun) {
  SessionUploads u;
  EXPECT_FALSE(u.IsStarted(false));
  EXPECT_FALSE(u.IsStarted(true));
  for (uint32_t command : {73u, 88u, 10418u, 36u}) {
    AnyMessage m(MakeUri(command));
    u.HandleFeedback(&m);
  }
  uint8_t pcm[320] = {};
  AVRecorderEventRecord voice;
  voice.data = pcm;
  voice.length = sizeof pcm;
  u.InputCaptured(false, voice);
  u.InputCaptured(true, AVRecorderEventRecord{});
  EXPECT_EQ(u.audio, nullptr);
  EXPECT_EQ(u.video, nullptr);
}

}  // namespace
