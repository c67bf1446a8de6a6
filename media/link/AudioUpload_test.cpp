// The audio upload with a recording owner: captured PCM from a WAV file becomes AMR-WB voice packets, read
// back with the proxy's own decoder. The encoding task runs in real time on its own thread; the manual clock
// gives the time stamps.
#include "media/link/AudioUpload.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/base/MediaPlatform.h"
#include "media/protocol/VoiceText.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/WavFile.h"
#include "platform/core/Dispatch.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/UploadRelay.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/link/UploadTestSupport.h"

namespace {

using kivotest::UploadVoicePacket;
using uploadtest::RecordingUploadOwner;
namespace uri = kivotest::proxyuri;

constexpr uint32_t kUid = 3131;
constexpr uint32_t kSid = 909;
// At 16,000 samples a second these 1280 samples last 80 ms. A full step therefore comes out as two
// packets of two 20 ms frames, and the packet counts below all follow from that.
constexpr uint32_t kStepBytes = 2560;  // 4 frames of 320 samples, 16 bits, mono

// The recorder's start record: 16 kHz mono 16-bit capture, 320 samples a frame, four frames a step, AMR-WB.
MediaLibrary::AudioStreamFormat StartRecord(uint32_t netCodec = 3) {
  MediaLibrary::AudioStreamFormat f{};
  f.formatCode = MediaLibrary::kFormatCodePCM;
  f.sampleRate = 16000;
  f.channels = 1;
  f.bitsPerSample = 16;
  // 320 samples at 16 kHz are 20 ms, the length of one coded frame. With reserved2 at 4 a step
  // takes 4 * 320 * 2 = 2560 bytes, which has to agree with kStepBytes.
  f.samplesPerFrame = 320;
  f.reserved2 = 4;
  f.reserved3 = netCodec;
  return f;
}

// A WAV file of a spoken-like chord, written and read back as a capture source would.
std::vector<uint8_t> WavPcm(const std::string& dir, double seconds) {
  platform::audio::StreamDescription format;
  format.sampleRate = 16000;
  format.formatID = platform::audio::kFormatLinearPCM;
  format.formatFlags = platform::audio::kFormatFlagIsSignedInteger | platform::audio::kFormatFlagIsPacked;
  format.bytesPerPacket = format.bytesPerFrame = 2;
  format.framesPerPacket = 1;
  format.channelsPerFrame = 1;
  format.bitsPerChannel = 16;
  std::vector<uint8_t> data;
  for (int i = 0; i < int(seconds * 16000); ++i) {
    const double t = i / 16000.0;
    // The weights 0.6 and 0.4 add up to 1, so a sample stays within 8000 either way and fits 16
    // bits without clipping.
    const int16_t v = int16_t(std::lround(8000 * (0.6 * std::sin(2 * M_PI * 220 * t) + 0.4 * std::sin(2 * M_PI * 530 * t))));
    // WAV stores the low byte first. The sample is made unsigned before the shift, so a negative
    // one brings in zeros rather than copies of its sign.
    data.push_back(uint8_t(v));
    data.push_back(uint8_t(uint16_t(v) >> 8));
  }
  const std::string path = dir + "/voice.wav";
  const std::vector<uint8_t> file = platform::audio::wavBytes(format, data);
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(file.data(), 1, file.size(), f);
  // Closing flushes the buffered bytes, so it has to come before the file is read back.
  fclose(f);
  auto wav = platform::audio::readWavFile(path);
  EXPECT_TRUE(wav.has_value());
  // A file that cannot be read is recorded as a failure and gives an empty vector, so the empty
  // optional is not dereferenced.
  return wav ? wav->data : std::vector<uint8_t>{};
}

// Decodes the voice deliveries in the order the owner recorded them. One that does not decode
// fails the test and is left out, which moves the later ones down an index.
std::vector<UploadVoicePacket> Voices(const RecordingUploadOwner& owner) {
  std::vector<UploadVoicePacket> out;
  for (const auto& d : owner.deliveries(uri::kVoiceFrames)) {
    auto v = kivotest::decodeUploadVoice(d.packet);
    EXPECT_TRUE(v.has_value());
    if (v) out.push_back(*v);
  }
  return out;
}

class AudioUploadTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
  }
  void TearDown() override {
    // The encoding task delivers to the owner from its own thread, so it is stopped before the
    // base fixture is taken down.
    upload.Stop();
    KivoTest::TearDown();
  }
  // Starts the upload; its encoding task begins after 20 ms of the clock.
  int32_t Start(const MediaLibrary::AudioStreamFormat& record) {
    const int32_t result = upload.Start(record);
    // The clock moves 20 ms even when Start refuses. A test that predicts time stamps must
    // therefore read the tick count after this helper returns, not before.
    clock().advance(std::chrono::milliseconds(kAudioUploadStepMs));
    platform::DispatchQueue::drainAll();
    return result;
  }
  // Feeds the PCM in order, with a shorter last piece: 31,000 bytes in pieces of 777 are 39 full
  // pieces and one of 697. A piece of 0 would loop forever.
  void Input(const std::vector<uint8_t>& pcm, size_t piece) {
    for (size_t at = 0; at < pcm.size(); at += piece)
      upload.InputAudio(pcm.data() + at, uint32_t(std::min(piece, pcm.size() - at)));
  }
  // More than n packets also satisfy the wait, so a test that needs the exact number checks it
  // afterwards.
  bool WaitPackets(size_t n) { return runUntil([&] { return owner.count(uri::kVoiceFrames) >= n; }); }
  void Resend(uint32_t uriValue, uint32_t seq, uint32_t num) {
    ProtocolResendVoice* request = NewProtocolResendVoice(uriValue, 1, seq, kUid, num);
    // The request still belongs to the test after the call, which is why it is released here.
    upload.HandleResend(request);
    ReleaseProtocol(request);
  }
  // Resends are flagged sendNow and first deliveries are not, so the owner must be cleared before
  // the request or the older packets fail the check. There is no waiting: the resends are expected
  // to be delivered by the time HandleResend returns.
  std::vector<uint32_t> ResentSequences() {
    std::vector<uint32_t> seqs;
    for (const auto& d : owner.deliveries(uri::kVoiceFrames)) {
      EXPECT_TRUE(d.sendNow);
      seqs.push_back(kivotest::decodeUploadVoice(d.packet)->seq);
    }
    return seqs;
  }

  // Declared before the upload, which takes the owner's anchor in its initializer. Members are
  // destroyed in reverse order, so the owner also outlives the upload.
  RecordingUploadOwner owner;
  AudioUpload upload{owner.anchor(), kUid, kSid};
  std::string dir = kivotest::makeTempDir("audioupload");
};

TEST_F(AudioUploadTest, AWavFileBecomesVoicePacketsOfTwoFramesFortyMillisecondsApart) {
  const std::vector<uint8_t> pcm = WavPcm(dir, 1.0);
  ASSERT_EQ(pcm.size(), 32000u);
  ASSERT_EQ(Start(StartRecord()), 0);
  const uint32_t firstSeq = AudioUpload::PeekVoiceSequence();
  const uint8_t startCounter = AudioUpload::PeekStartCounter();
  // Read before any input, because the first packet is expected to carry the time at which the
  // first audio arrived.
  const uint32_t stamp = PlatTickCountMs();
  // The clock moving on while the audio arrives does not move the time stamps: they follow the audio.
  upload.InputAudio(pcm.data(), 1000);
  clock().advance(std::chrono::milliseconds(3000));
  Input(std::vector<uint8_t>(pcm.begin() + 1000, pcm.end()), 777);

  // 32,000 bytes are twelve whole steps and a half: 24 packets, half a step waiting.
  ASSERT_TRUE(WaitPackets(24));
  // Twelve steps use 30,720 bytes and leave 1280. The count is of queued chunks, not bytes, so the
  // half-filled one counts as 1.
  ASSERT_TRUE(runUntil([&] { return upload.QueuedInputCount() == 1; }));
  const auto packets = Voices(owner);
  ASSERT_EQ(packets.size(), 24u);
  for (size_t i = 0; i < packets.size(); ++i) {
    const UploadVoicePacket& p = packets[i];
    // Packet numbers go up by two, so the last of the 24 carries firstSeq + 46.
    EXPECT_EQ(p.seq, firstSeq + 2 * i);
    EXPECT_EQ(p.frameIdx, p.seq);
    // Two 20 ms frames make 40 ms a packet. The last stamp is 920 ms after the first, although the
    // clock jumped 3000 ms during the input.
    EXPECT_EQ(p.timestamp, stamp + 40 * i);
    EXPECT_EQ(p.uid, kUid);
    EXPECT_EQ(p.sid, kSid);
    EXPECT_EQ(p.codec, 3);
    EXPECT_EQ(p.frameCount, 2);
    EXPECT_EQ(p.startCounter, startCounter);
    // Two AMR-WB frames, each behind its index in the packet; both frames have the mode's one size.
    ASSERT_EQ(p.frames.size() % 2, 0u);
    // Halving finds the second frame only because both have one size. Each half is an index byte
    // followed by the frame, so offset 1 and offset frame + 1 are the two frame headers.
    const size_t frame = p.frames.size() / 2;
    EXPECT_EQ(p.frames[0], 0);
    EXPECT_EQ(p.frames[frame], 1);
    EXPECT_EQ(p.frames[1], p.frames[frame + 1]);  // the same frame header
  }
  for (const auto& d : owner.deliveries()) {
    EXPECT_EQ(d.appId, 0u);
    EXPECT_FALSE(d.sendNow);
    EXPECT_EQ(d.socketKind, kUploadSocketUdp);
    EXPECT_EQ(d.sender, &upload);
  }
  EXPECT_EQ(AudioUpload::PeekVoiceSequence(), firstSeq + 48);
}

TEST_F(AudioUploadTest, InputIsGatheredUntilAWholeStepHasArrived) {
  ASSERT_EQ(Start(StartRecord()), 0);
  const std::vector<uint8_t> pcm(kStepBytes, 0x11);
  // One byte short of a step, so the chunk stays queued and there is nothing to encode yet.
  upload.InputAudio(pcm.data(), kStepBytes - 1);
  EXPECT_EQ(upload.QueuedInputCount(), 1u);
  upload.InputAudio(pcm.data(), 1);
  ASSERT_TRUE(WaitPackets(2));
  // Polled rather than read once, because the encoder runs on another thread.
  EXPECT_TRUE(runUntil([&] { return upload.QueuedInputCount() == 0; }));
}

TEST_F(AudioUploadTest, TheCacheKeepsTheLastFortyPacketsAndAnswersResendRequestsFromThem) {
  ASSERT_EQ(Start(StartRecord()), 0);
  const uint32_t base = AudioUpload::PeekVoiceSequence();
  // Two seconds are 64,000 bytes, exactly 25 steps. No partial step is left over that could add a
  // fresh packet while the resends are being counted.
  Input(WavPcm(dir, 2.0), kStepBytes);  // 25 steps, 50 packets
  ASSERT_TRUE(WaitPackets(50));
  ASSERT_TRUE(runUntil([&] { return upload.CachedPacketCount() == 40; }));
  // Cached now: base + 20 to base + 98.
  struct Case {
    uint32_t uri, seq, num;
    std::vector<uint32_t> resent;
  };
  // An odd number is answered with the packet just below it, so base + 27 brings base + 26. A run
  // covers num numbers from seq: 5 from base + 30 reach base + 34 and hit three packets, and 26
  // from base reach base + 25, of which only 20, 22 and 24 are still cached. The last two cases
  // ask past the newest packet and for one already pushed out.
  const std::vector<Case> cases = {
      {ProtocolResendVoice::kUri, base + 27, 0, {base + 26}},
      {ProtocolResendVoice::kUri2, base + 30, 5, {base + 30, base + 32, base + 34}},
      {ProtocolResendVoice::kUri2, base, 26, {base + 20, base + 22, base + 24}},
      {ProtocolResendVoice::kUri2, base + 96, 10, {base + 96, base + 98}},
      {ProtocolResendVoice::kUri2, base + 100, 10, {}},
      {ProtocolResendVoice::kUri, base + 10, 0, {}},
  };
  for (const Case& c : cases) {
    owner.clear();
    Resend(c.uri, c.seq, c.num);
    EXPECT_EQ(ResentSequences(), c.resent) << c.seq;
  }
  // A run over every number there is resends the cache once, without walking four billion numbers.
  owner.clear();
  Resend(ProtocolResendVoice::kUri2, 0, 0xFFFFFFFF);
  EXPECT_EQ(ResentSequences().size(), 40u);
  // Anything else is no resend request.
  owner.clear();
  ProtocolBase* other = NewProtocolStopVoice(kUid, kSid);
  upload.HandleResend(other);
  ReleaseProtocol(other);
  upload.HandleResend(nullptr);
  // Counts deliveries of every kind, so a reply that is not a voice packet would fail too.
  EXPECT_EQ(owner.count(), 0u);
}

TEST_F(AudioUploadTest, StartRefusesASecondStartAndFormatsItCannotEncode) {
  MediaLibrary::AudioStreamFormat notPcm = StartRecord();
  notPcm.formatCode = 2;
  // The refusals call the upload directly, so neither the clock nor the dispatch queue moves. They
  // must also leave it startable, as the good start further down shows.
  EXPECT_EQ(upload.Start(notPcm), -988);
  EXPECT_EQ(upload.Start(StartRecord(77)), -988);
  EXPECT_EQ(upload.Start(StartRecord(2000)), -988);
  MediaLibrary::AudioStreamFormat noStep = StartRecord();
  // No frames in a step would make a step of zero bytes.
  noStep.reserved2 = 0;
  EXPECT_EQ(upload.Start(noStep), -988);
  EXPECT_FALSE(upload.IsStarted());
  const uint8_t counter = AudioUpload::PeekStartCounter();
  ASSERT_EQ(Start(StartRecord()), 0);
  EXPECT_EQ(Start(StartRecord()), -963);
  // Of the two starts since the counter was read only the successful one counts. The cast keeps
  // the comparison right when the counter goes from 255 to 0, since counter + 1 is computed as an
  // int.
  EXPECT_EQ(AudioUpload::PeekStartCounter(), uint8_t(counter + 1));
  char line[64];
  // The log names the upload by the low 32 bits of its address in hex, so the expected line is
  // built the same way.
  snprintf(line, sizeof(line), "audioupload %X start ret %d\n", unsigned(reinterpret_cast<uintptr_t>(&upload)), -963);
  EXPECT_TRUE(mediatest::HasLine(line));
}

TEST_F(AudioUploadTest, StopEmptiesTheUploadAndALaterStartContinuesTheNumbers) {
  ASSERT_EQ(Start(StartRecord()), 0);
  const std::vector<uint8_t> pcm = WavPcm(dir, 0.5);
  Input(pcm, 4000);
  // The 16,000 bytes hold six whole steps, but the test waits for the first one only, so Stop may
  // come while others are still queued.
  ASSERT_TRUE(WaitPackets(2));
  upload.Stop();
  EXPECT_FALSE(upload.IsStarted());
  EXPECT_EQ(upload.CachedPacketCount(), 0u);
  EXPECT_EQ(upload.QueuedInputCount(), 0u);
  // Input and resends while stopped are ignored.
  upload.InputAudio(pcm.data(), uint32_t(pcm.size()));
  EXPECT_EQ(upload.QueuedInputCount(), 0u);

  // Taken after Stop, when the encoder adds no more packets. The exact value depends on timing, so
  // it serves below as the index of the first packet of the second start.
  const size_t before = owner.count();
  const uint32_t next = AudioUpload::PeekVoiceSequence();
  // Read before the start here, so the packets are expected to carry one more than this value.
  const uint8_t counter = AudioUpload::PeekStartCounter();
  ASSERT_EQ(Start(StartRecord()), 0);
  const uint32_t stamp = PlatTickCountMs();
  upload.InputAudio(pcm.data(), kStepBytes);
  ASSERT_TRUE(WaitPackets(before + 2));
  const auto packets = Voices(owner);
  EXPECT_EQ(packets[before].seq, next);
  EXPECT_EQ(packets[before].timestamp, stamp);
  EXPECT_EQ(packets[before].startCounter, uint8_t(counter + 1));
}

// The sequence and start counters are shared by the whole process and other tests move them, so
// their first values can be seen only in a process of its own.
TEST(AudioUploadFreshProcess, TheFirstPacketsOfTheProcessAreNumberedTwoAndFourWithStartCounterTwo) {
  EXPECT_IN_FRESH_PROCESS("", {
    mediatest::StartLibrary(DefaultMediaStartup());
    RecordingUploadOwner owner;
    AudioUpload upload(owner.anchor(), kUid, kSid);
    EXPECT_EQ(upload.Start(StartRecord()), 0);
    const std::vector<uint8_t> pcm(kStepBytes, 0);
    upload.InputAudio(pcm.data(), kStepBytes);
    for (int i = 0; i < 500 && owner.count() < 2; ++i) PlatSleepMs(10);
    const auto packets = Voices(owner);
    EXPECT_EQ(packets.size(), 2u);
    if (packets.size() == 2) {
      EXPECT_EQ(packets[0].seq, 2u);
      EXPECT_EQ(packets[1].seq, 4u);
      EXPECT_EQ(packets[1].timestamp, packets[0].timestamp + 40);
      EXPECT_EQ(packets[0].startCounter, 2);
    }
    upload.Stop();
  });
}

}  // namespace
