// The IM core: requests passed down with its own rules (phone-book mark, hidden state sent on a change),
// reports passed up, and voice messages through the real media toolbox and the file-backed audio stand-ins.
#include "service/im/core/ImCore.h"

#include <gtest/gtest.h>

#include <thread>

#include "media/facade/IntelligentMediaToolbox.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/WavFile.h"
#include "testing/support/service/im/core/ImTestSupport.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/link/LinkTestSupport.h"

namespace {

using KvProtos::KvProto;

std::shared_ptr<ImUserInfo> user(uint32_t uid) {
  auto info = std::make_shared<UserInfo>();
  info->setUid(uid);
  auto u = std::make_shared<ImUserInfo>();
  u->setBaseInfo(info);
  return u;
}

class ImCoreTest : public linktest::LinkPeerTest {
 protected:
  void SetUp() override {
    LinkPeerTest::SetUp();
    ASSERT_TRUE(connectLink());
    core = std::make_unique<ImCore>(link);
    core->setDelegate(&recorder);
  }
  void TearDown() override {
    core.reset();
    LinkPeerTest::TearDown();
  }
  // The envelopes of a type the front end received, up to a marker sent after `action`.
  std::vector<KvProto> sentBy(int type, const std::function<void()>& action) {
    peer.clearReceived();
    action();
    KvProto marker;
    marker.set_type(KvProto::LOGOUT_REQ);
    link->writeProto(ProxyProtocol::protocolWithKvProto(marker));
    EXPECT_TRUE(peerGot(KvProto::LOGOUT_REQ));
    std::vector<KvProto> out;
    for (const auto& r : peer.receivedOfType(type)) out.push_back(r.proto);
    return out;
  }

  imtest::Recorder recorder;
  std::unique_ptr<ImCore> core;
};

TEST_F(ImCoreTest, APhoneNumberMarksTheVerificationText) {
  const struct {
    std::optional<std::string> text, phone;
    std::optional<std::string> sent;
  } cases[] = {
      {"hi", "13800000000", std::string("hi\x01")}, {std::nullopt, "13800000000", std::string("\x01")},
      {"", "13800000000", std::string("\x01")},     {"", std::nullopt, std::nullopt},
      {"hi", std::nullopt, std::string("hi")},      {"hi", "", std::string("hi")},
  };
  for (const auto& c : cases) {
    const auto got = sentBy(75, [&] { core->addImBuddy(user(30), c.text, c.phone); });
    ASSERT_EQ(got.size(), 1u);
    const auto& req = got[0].im_add_buddy_req();
    EXPECT_EQ(req.has_verification_msg() ? std::optional<std::string>(req.verification_msg()) : std::nullopt,
              c.sent);
    EXPECT_EQ(req.has_phone() ? std::optional<std::string>(req.phone()) : std::nullopt, c.phone);
  }
}

TEST_F(ImCoreTest, TheHiddenStateIsSentOnlyWhenItChanges) {
  CoreStorage::sharedObject().setLoginHide(false);
  auto sent = sentBy(149, [&] {
    core->setImStateHide(true);
    core->setImStateHide(true);
  });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].im_set_my_state_req().has_state_detail());
  EXPECT_TRUE(core->getImHideState());
  EXPECT_TRUE(CoreStorage::sharedObject().loginHide());
  sent = sentBy(149, [&] { core->setImStateHide(false); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].im_set_my_state_req().has_state_detail());
  EXPECT_FALSE(core->getImHideState());
}

TEST_F(ImCoreTest, ReportsPassUpUnchangedAndADelegateWithoutOperationsDropsThem) {
  KvProto login;
  login.set_type(static_cast<KvProto::Type>(51));
  login.mutable_im_login_ack()->set_result(KvProtos::ImLoginAck::RESULT_LOGGED_IN);
  login.mutable_im_login_ack()->set_imid(5);
  ASSERT_TRUE(peer.send(activeSession(), login));
  ASSERT_TRUE(runUntil([&] { return recorder.has("loggedin"); }));
  EXPECT_EQ(recorder.snapshot(), std::vector<std::string>{"loggedin 5"});

  ImCoreDelegate silent;
  core->setDelegate(&silent);
  EXPECT_TRUE(core->wrapper().handleProtocol(ProxyProtocol::protocolWithKvProto(login)));
  core->setDelegate(nullptr);
  EXPECT_TRUE(core->wrapper().handleProtocol(ProxyProtocol::protocolWithKvProto(login)));
  EXPECT_EQ(recorder.snapshot().size(), 1u);
}

TEST_F(ImCoreTest, AnAnswerWithoutItsResultNeverReadsAsASuccess) {
  KvProto broken;
  broken.set_type(static_cast<KvProto::Type>(51));
  broken.mutable_im_login_ack()->set_imid(5);  // the result is missing
  ASSERT_TRUE(peer.send(activeSession(), broken));
  KvProto login = broken;
  login.mutable_im_login_ack()->set_result(KvProtos::ImLoginAck::RESULT_LOGGED_IN);
  login.mutable_im_login_ack()->set_imid(6);
  ASSERT_TRUE(peer.send(activeSession(), login));
  ASSERT_TRUE(runUntil([&] { return recorder.has("loggedin"); }));
  EXPECT_EQ(recorder.snapshot(), std::vector<std::string>{"loggedin 6"});
}

// Voice messages through the real toolbox: the microphone reads a WAV file, the speaker writes to memory,
// both stepped by the test.
class ImCoreVoiceTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    hardware().setStepMode(true);
    hardware().setPeriodMs(20);
    hardware().setPlayoutMemory(8 << 20);
    dir = kivotest::makeTempDir("imvoice");
    core = std::make_unique<ImCore>();
    core->setDelegate(&recorder);
  }
  void TearDown() override {
    core.reset();
    IntelligentMediaToolbox::resetSharedObject();
    kivotest::removeTree(dir);
    KivoTest::TearDown();
  }
  static platform::audio::AudioHardware& hardware() { return platform::audio::AudioHardware::sharedObject(); }

  // The microphone plays `seconds` of an 8 kHz tone once, then silence.
  void microphone(double seconds) {
    const auto format = platform::audio::pcmDescription(8000, 1, 16);
    std::vector<uint8_t> pcm(static_cast<size_t>(seconds * 8000) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
      const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
      pcm[2 * i] = uint8_t(s), pcm[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
    }
    const std::string wav = dir + "/microphone.wav";
    FILE* f = fopen(wav.c_str(), "wb");
    const auto bytes = platform::audio::wavBytes(format, pcm);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    ASSERT_TRUE(hardware().setCaptureFile(wav, false));
  }

  // Steps the audio device a period at a time until `done` (or a generous number of periods).
  bool pumpUntil(const std::function<bool()>& done, int periods = 600) {
    // One period at a time, each once the jobs have taken the last (a report arrived, or a short while).
    for (int i = 0; i < periods && !done(); ++i) {
      const size_t before = recorder.snapshot().size();
      runFor(0.02);
      hardware().pumpPeriods(1);
      runUntil([&] { return recorder.snapshot().size() > before || done(); }, std::chrono::milliseconds(50));
    }
    return runUntil(done);
  }

  // Records about `seconds` seconds into `path`.
  void record(const std::string& path, double seconds) {
    microphone(seconds);
    ASSERT_TRUE(core->startRecordingVoiceMsg(path));
    runFor(0.02);
    ASSERT_TRUE(pumpUntil([&] {
      const auto r = recorder.starting("recording ");
      return !r.empty() && std::stof(r.back().substr(10)) >= seconds;
    }));
    core->stopRecordingVoiceMsg();
  }

  imtest::Recorder recorder;
  std::unique_ptr<ImCore> core;
  std::string dir;
};

TEST_F(ImCoreVoiceTest, ARecordingReportsSecondsAndItsLengthAtTheStop) {
  record(dir + "/note.aud", 0.5);
  const auto progress = recorder.starting("recording ");
  ASSERT_FALSE(progress.empty());
  float last = 0;
  for (const auto& p : progress) {
    const float s = std::stof(p.substr(10));
    EXPECT_GE(s, last);
    EXPECT_LT(s, 60.0f);  // seconds, not milliseconds
    last = s;
  }
  const auto stops = recorder.starting("recorded ");
  ASSERT_EQ(stops.size(), 1u);
  const float length = std::stof(stops[0].substr(9));
  EXPECT_GE(length, 0.5f);
  EXPECT_LT(length, 1.0f);
  EXPECT_TRUE(recorder.allOnThisThread());
  // A second stop does nothing; a new recording replaces nothing left behind.
  core->stopRecordingVoiceMsg();
  EXPECT_EQ(recorder.starting("recorded ").size(), 1u);
}

TEST_F(ImCoreVoiceTest, PlaybackReportsProgressAndASecondPlaybackStopsTheFirst) {
  const std::string note = dir + "/note.aud";
  record(note, 0.5);
  recorder.clear();
  ASSERT_TRUE(core->startPlayingVoiceMsg(note));
  ASSERT_TRUE(pumpUntil([&] { return recorder.has("playing "); }));
  // A second message while the first plays: the first is reported stopped, with reason 0, first.
  ASSERT_TRUE(core->startPlayingVoiceMsg(note));
  auto calls = recorder.snapshot();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "stopped 0");
  ASSERT_TRUE(pumpUntil([&] { return recorder.starting("stopped ").size() == 2; }, 2000));
  EXPECT_EQ(recorder.starting("stopped "), (std::vector<std::string>{"stopped 0", "stopped 0"}));
  for (const auto& p : recorder.starting("playing ")) {
    const float total = std::stof(p.substr(p.find('/') + 1));
    EXPECT_NEAR(total, 0.5f, 0.1f);
  }
  EXPECT_TRUE(recorder.allOnThisThread());
}

TEST_F(ImCoreVoiceTest, AFileTheToolboxCannotOpenIsRefused) {
  kivotest::LogCapture log;
  EXPECT_FALSE(core->startPlayingVoiceMsg(dir + "/missing.aud"));
  EXPECT_TRUE(log.contains("Audio player create failed, as voice file " + dir + "/missing.aud is invalid."));
  EXPECT_TRUE(recorder.snapshot().empty());
  EXPECT_FALSE(core->startRecordingVoiceMsg(dir + "/no/such/dir/note.aud"));
}

}  // namespace
