/*
 * Checks the link SDK from the sending side down to the saved user record. The request tests put a
 * RecordingSource where a connection would be, move time on with runFor(), and then compare the
 * recorded send times or count answers and timeouts. The record tests write real files through
 * SDKUserData and SDKCipher and load them again in a second object. Other tests switch
 * process-wide state such as the debug flag, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "mobilelink/sdk/EnsureSender.h"
#include "mobilelink/sdk/LinkQueue.h"
#include "mobilelink/sdk/OpBase.h"
#include "mobilelink/sdk/UserData.h"
#include "mobilelink/util/SdkUtil.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

using kivotest::hexBytes;

namespace {

// A data source that records what is sent; connected unless told otherwise.
class RecordingSource : public DataSource {
 public:
  bool connected = true;
  std::vector<std::pair<double, int32_t>> sent;  // clock second, uri
  // An entry appears as soon as a uri is registered, unregistered or delivered, so an empty map
  // means that none of these happened.
  std::map<int32_t, std::set<UriDataHandler*>> handlers;
  // When set, ensureSend() goes through this sender and deliver() reports the answer to it before
  // the handlers run; when null, a reliable send is one plain send.
  EnsureSender* ensure = nullptr;

  bool isConnected() const override { return connected; }
  bool send(const ByteBuffer& packet) override {
    // Recorded whether or not the link is up, so an empty list proves that send() was not called
    // at all.
    sent.emplace_back(platform::Clock::current().monotonicMs() / 1000.0, ProtoUtil::peekUri(packet));
    return connected;
  }
  bool ensureSend(const ByteBuffer& packet, int32_t resUri) override {
    if (ensure) ensure->send(packet, resUri);
    else send(packet);
    return true;
  }
  void regUri(int32_t uri, UriDataHandler* h) override { handlers[uri].insert(h); }
  void unregUri(int32_t uri, UriDataHandler* h) override { handlers[uri].erase(h); }
  void regWrapUri(int32_t, WrapUriDataHandler*) override {}
  void unregWrapUri(int32_t, WrapUriDataHandler*) override {}
  void deliver(int32_t uri) {
    auto packet = ProtoUtil::packProto(uri, PCS_LoginLinkd());
    if (ensure) ensure->onRes(uri);
    // Walks a copy of the set, because a handler may unregister itself while it is called, and
    // that would erase the element the loop stands on.
    for (auto* h : std::set<UriDataHandler*>(handlers[uri])) h->onUri(uri, *packet, true, false);
  }
};

class SdkTest : public kivotest::KivoTest {
 protected:
  double t0() const { return start_; }
  void SetUp() override {
    KivoTest::SetUp();
    // Read after the base has set up, so that a clock installed there is the one measured from.
    start_ = platform::Clock::current().monotonicMs() / 1000.0;
  }
  // Gives the send times as seconds since start_, so that expected lists begin at 0 whatever the
  // clock reads.
  std::vector<double> sendTimes(const RecordingSource& s) const {
    std::vector<double> out;
    for (const auto& [t, uri] : s.sent) out.push_back(t - start_);
    return out;
  }
  double start_ = 0;
};

ByteBuffer packetOf(int32_t uri) { return *ProtoUtil::packProto(uri, PCS_LoginLinkd()); }

}  // namespace

// The first try goes out at once and the one resend after 5 s. At 10 s the item is dropped, and
// the last check shows that it leaves no timer behind on the main loop.
TEST_F(SdkTest, ReliableSendResendsOnceAndGivesUpAtItsTimeout) {
  RecordingSource source;
  EnsureSender sender(&source);
  sender.send(packetOf(1), 2);
  runFor(20);
  EXPECT_EQ(sendTimes(source), (std::vector<double>{0, 5}));  // the resend due at 10 s is not made
  EXPECT_EQ(sender.pendingCount(), 0u);
  EXPECT_FALSE(platform::RunLoop::main().hasPendingWork());
}

// The sends fall one second apart, so 3 divided by 2 is taken as the whole number 1, not 1.5.
// Nothing more goes out at 3 s, although the run lasts for 10 s.
TEST_F(SdkTest, ReliableSendIntervalIsTheTimeoutDividedByTheCount) {
  RecordingSource source;
  EnsureSender sender(&source);
  sender.sendWithTimeout(packetOf(1), 2, 3, 2);
  runFor(10);
  EXPECT_EQ(sendTimes(source), (std::vector<double>{0, 1, 2}));
}

// The answer comes at 2 s, before the resend at 5 s is due. It ends both items waiting for uri 7
// and leaves the one waiting for uri 8.
TEST_F(SdkTest, AnAnswerEndsEveryItemAwaitingItsUri) {
  RecordingSource source;
  EnsureSender sender(&source);
  sender.send(packetOf(1), 7);
  sender.send(packetOf(3), 7);
  sender.send(packetOf(4), 8);
  runFor(2);
  sender.onRes(7);
  EXPECT_EQ(sender.pendingCount(), 1u);
  runFor(20);
  EXPECT_EQ(source.sent.size(), 4u);  // three first sends and the uri-8 resend
}

TEST_F(SdkTest, DuplicateCheckRemembersTheLastNumbersOfRegisteredUris) {
  DuplicateCleaner cleaner;
  EXPECT_FALSE(cleaner.isDuplicateMsg(5, 1));
  EXPECT_FALSE(cleaner.isDuplicateMsg(5, 1));  // not under checking
  cleaner.addDuplicateCheck(2340, 100);
  // These 101 numbers overfill a window of 100 by one, so number 0 has been forgotten while 100 is
  // still known.
  for (int i = 0; i < 101; ++i) EXPECT_FALSE(cleaner.isDuplicateMsg(2340, i));
  EXPECT_TRUE(cleaner.isDuplicateMsg(2340, 100));
  EXPECT_FALSE(cleaner.isDuplicateMsg(2340, 0));  // pushed out by the 101st
  // Registering the uri again with a smaller window shortens the existing history. The latest
  // numbers seen are 100 and 0, so 50 counts as new.
  cleaner.addDuplicateCheck(2340, 2);
  EXPECT_FALSE(cleaner.isDuplicateMsg(2340, 50));  // only the last two were kept
}

TEST_F(SdkTest, PerSenderOrderingRefusesRecentOlderNumbers) {
  DuplicateCleaner cleaner;
  const struct {
    int32_t seq;
    // An equal number passes, and one slightly below the highest is refused: 15 after 20, and 24
    // after 25. A drop from 20 to 10 is accepted and becomes the new starting point, as a sender
    // that began counting again would need.
    bool accepted;
  } cases[] = {{20, true}, {15, false}, {20, true}, {10, true}, {25, true}, {24, false}};
  for (const auto& c : cases) EXPECT_EQ(cleaner.addSeqByUid(9, c.seq), c.accepted) << c.seq;
  // Forgetting the sender's highest number lets 24 through, which was refused just before.
  cleaner.resetMaxSeqByUid(9);
  EXPECT_TRUE(cleaner.addSeqByUid(9, 24));
}

// A uri has either a delegate or a block. Registering the block removes the delegate, so one
// dispatch reaches the block alone, and after unRegUri() the dispatch reports that nobody took the
// packet.
TEST_F(SdkTest, RegistryBlockReplacesTheDelegateOfItsUri) {
  struct Handler : UriDataHandler {
    int calls = 0;
    void onUri(int32_t, ByteBuffer&, bool, bool) override { ++calls; }
  } handler;
  struct Manager : BaseLinkManager {
    using BaseLinkManager::dispatchRegistered;
  } manager;
  int blockCalls = 0;
  manager.regUriWithDelegate(9, &handler);
  manager.regUriWithBlock(9, [&](int32_t, ByteBuffer&, bool, bool) { ++blockCalls; });
  EXPECT_EQ(manager.getUriDelegate(9), nullptr);
  ByteBuffer b = packetOf(9);
  EXPECT_TRUE(manager.dispatchRegistered(9, b, true, false));
  manager.unRegUri(9);
  EXPECT_FALSE(manager.dispatchRegistered(9, b, true, false));
  EXPECT_EQ(blockCalls, 1);
  EXPECT_EQ(handler.calls, 0);
}

namespace {
// The smallest request that can run: it counts its callbacks, and noPacket makes it fail at the
// point where the packet is built.
class TestOp : public OpBase {
 public:
  int answers = 0;
  int timeouts = 0;
  bool noPacket = false;

 protected:
  std::optional<ByteBuffer> getReqData() override {
    if (noPacket) return std::nullopt;
    return packetOf(reqUri());
  }
  void handleUri(int32_t, ByteBuffer&, bool, bool) override { ++answers; }
  void handleTimeout() override { ++timeouts; }
};
}  // namespace

// With no answer uri there is nothing to register for, so the handler map stays empty. The request
// still counts as running until its 4 s are over, and the timeout is what ends it.
TEST_F(SdkTest, RequestWithoutAnswerUriSendsPlainlyAndStillTimesOut) {
  RecordingSource source;
  TestOp op;
  op.setDataSource(&source);
  op.setReqUri(100);
  op.setTimeout(4);
  ASSERT_TRUE(op.execute());
  EXPECT_TRUE(source.handlers.empty());
  EXPECT_TRUE(op.isRunning());
  runFor(5);
  EXPECT_EQ(op.timeouts, 1);
  EXPECT_FALSE(op.isRunning());
}

TEST_F(SdkTest, AnswerAfterTheTimeoutNoLongerReachesTheRequest) {
  RecordingSource source;
  TestOp op;
  op.setDataSource(&source);
  op.setReqUri(100);
  op.setResUri(200);
  op.setTimeout(4);
  ASSERT_TRUE(op.execute());
  source.deliver(200);
  EXPECT_EQ(op.answers, 1);
  // The first round ended with its answer, so the same object can be started again. This round
  // runs out at 4 s, and the answer delivered at 5 s must leave the count at 1.
  ASSERT_TRUE(op.execute());
  runFor(5);
  source.deliver(200);
  EXPECT_EQ(op.answers, 1);
  EXPECT_EQ(op.timeouts, 1);
}

// Each refusal has a different cause: no uri, a link that is down, and no packet. The source would
// have recorded a send even while disconnected, so the empty list shows that execute() gives up
// before sending, and a refused request is not left running.
TEST_F(SdkTest, RequestRefusedWhenTheLinkIsDownOrThereIsNoPacket) {
  RecordingSource source;
  TestOp op;
  op.setDataSource(&source);
  EXPECT_FALSE(op.execute());  // no uri
  op.setReqUri(100);
  source.connected = false;
  EXPECT_FALSE(op.execute());
  source.connected = true;
  op.noPacket = true;
  EXPECT_FALSE(op.execute());
  EXPECT_TRUE(source.sent.empty());
  EXPECT_FALSE(op.isRunning());
}

// Five 32-bit numbers take 20 bytes, and the five variable fields take two bytes each for a zero
// length, which makes 30.
TEST_F(SdkTest, EmptyRecordMarshalsToThirtyBytes) {
  SDKUserData data;
  ByteBuffer b(data.size());
  ASSERT_TRUE(data.marshall(b));
  EXPECT_EQ(b.data(), platform::Bytes(30, 0));
}

// The inner scope destroys the first record before the second is built, so whatever the second
// holds came from the file. The address list and the token are set here precisely to show that
// they don't come back.
TEST_F(SdkTest, SavedRecordRestoresAllButAddressesAndTokenInAPrivateFile) {
  {
    SDKUserData data;
    data.uid = 42;
    data.name = "ann";
    data.cookie = hexBytes("c00c1e");
    data.loginTS = 5;
    data.appId = 6;
    data.clientIp = 7;
    data.keepBackground = true;
    data.notificationAction = "open";
    data.appIdStr = "app";
    data.appSecret = "s3cret";
    data.token = "tok";
    data.linkAddrs = {IpInfo(1, {4001}, {4001})};
    data.save();
  }
  struct stat st {};
  ASSERT_EQ(stat(SDKUserData::getSaveFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(SDKCipher::keyFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string raw;
  ASSERT_TRUE(platform::readFile(SDKUserData::getSaveFilePath(), &raw));
  EXPECT_EQ(raw.find("s3cret"), std::string::npos);

  SDKUserData back;
  EXPECT_EQ(back.uid, 42);
  EXPECT_EQ(back.name, "ann");
  EXPECT_EQ(back.cookie, hexBytes("c00c1e"));
  EXPECT_EQ(back.loginTS, 5);
  EXPECT_EQ(back.appId, 6);
  EXPECT_EQ(back.clientIp, 7);
  EXPECT_TRUE(back.keepBackground);
  EXPECT_EQ(back.notificationAction, "open");
  EXPECT_EQ(back.appIdStr, "app");
  EXPECT_EQ(back.appSecret, "s3cret");
  EXPECT_TRUE(back.token.empty());
  EXPECT_TRUE(back.linkAddrs.empty());
  EXPECT_TRUE(back.isCookieValid());
  EXPECT_EQ(back.description().find("s3cret"), std::string::npos);

  // Clearing removes the file as well, so a new record finds nothing to load and has no cookie.
  back.clear();
  EXPECT_FALSE(SDKUserData().isCookieValid());
  EXPECT_NE(stat(SDKUserData::getSaveFilePath().c_str(), &st), 0);
}

// Saving the same record twice gives different bytes, and the record can't be read once the key
// file is gone, even though the device is the same.
TEST_F(SdkTest, FileKeyIsRandomPerInstallNotTheDeviceId) {
  SDKUserData data;
  data.uid = 1;
  data.save();
  std::string first;
  ASSERT_TRUE(platform::readFile(SDKUserData::getSaveFilePath(), &first));
  data.save();
  std::string second;
  ASSERT_TRUE(platform::readFile(SDKUserData::getSaveFilePath(), &second));
  EXPECT_NE(first, second);  // a fresh IV each time

  // The same device with a new key file (a reinstall): the old file does not decipher and is deleted.
  ::unlink(SDKCipher::keyFilePath().c_str());
  // Loading doesn't make a new key, so the deciphering fails at once and load() deletes the file.
  SDKUserData other;
  EXPECT_EQ(other.uid, 0);
  struct stat st {};
  EXPECT_NE(stat(SDKUserData::getSaveFilePath().c_str(), &st), 0);
}

// This record is 33 bytes, padded to 48, and 64 with the IV in front. Cuts below 32 bytes fail the
// length check; the later ones, such as 35 or 63, leave a ciphertext that is not a whole number of
// 16-byte blocks, so the final cipher step fails.
TEST_F(SdkTest, DamagedOrTruncatedFilesLeaveAnEmptyRecordAndAreDeleted) {
  SDKUserData data;
  data.uid = 3;
  data.name = "bob";
  data.save();
  std::string raw;
  ASSERT_TRUE(platform::readFile(SDKUserData::getSaveFilePath(), &raw));
  // Every prefix of the file, and the plaintext of a cut-short record.
  for (size_t n = 0; n < raw.size(); n += 7) {
    {
      std::ofstream f(SDKUserData::getSaveFilePath(), std::ios::binary | std::ios::trunc);
      f.write(raw.data(), static_cast<std::streamsize>(n));
    }
    // Each round writes the file anew, because the load in the round before has deleted it.
    SDKUserData back;
    EXPECT_EQ(back.uid, 0) << n;
    struct stat st {};
    EXPECT_NE(stat(SDKUserData::getSaveFilePath().c_str(), &st), 0) << n;
  }
  // This one deciphers correctly, but the record ends inside its name, so the failure comes from
  // reading the fields. The uid that was already read must not reach the caller's record.
  auto sealed = SDKCipher::encrypt(hexBytes("03000000 0300 626f"));
  ASSERT_TRUE(sealed);
  platform::writeFileAtomically(SDKUserData::getSaveFilePath(), std::string(sealed->begin(), sealed->end()));
  EXPECT_EQ(SDKUserData().uid, 0);
}

// The host is the same in both checks, so the port alone decides the second one.
TEST_F(SdkTest, HostPortPairEquality) {
  EXPECT_EQ((HostPortPair{"1.2.3.4", 80}), (HostPortPair{"1.2.3.4", 80}));
  EXPECT_NE((HostPortPair{"1.2.3.4", 80}), (HostPortPair{"1.2.3.4", 81}));
}

TEST_F(SdkTest, LogIsSilentWithoutTheDebugFlagAndUtilitiesAnswer) {
  kivotest::LogCapture log;
  // With the flag off, lf() must not even create its file, which the stat() below checks.
  Debug::setDebug(false);
  Log::e("net", "hidden");
  Log::lf("net", "hidden");
  EXPECT_TRUE(log.lines().empty());
  struct stat st {};
  EXPECT_NE(stat(platform::Paths::join(platform::Paths::documentsDirectory(), "log.txt").c_str(), &st), 0);
  Debug::setDebug(true);
  Log::i("net", "shown %d", 1);
  // The flag is shared by the whole process, so it is switched off again as soon as the line is
  // written.
  Debug::setDebug(false);
  EXPECT_TRUE(log.contains("[net] shown 1"));

  EXPECT_TRUE(StringUtil::isBlankString(std::nullopt));
  EXPECT_TRUE(StringUtil::isBlankString(std::string(" \n\t")));
  EXPECT_FALSE(StringUtil::isBlankString(std::string(" a ")));
  const std::string id = DeviceId::get();
  // SHA-1 gives 20 bytes, written as two hexadecimal digits each.
  EXPECT_EQ(id.size(), 40u);
  EXPECT_EQ(id, DeviceId::get());
  // A numeric address needs no name server, so this works without a network.
  EXPECT_EQ(NetUtil::resolveDNS("127.0.0.1"), (std::vector<std::string>{"127.0.0.1"}));
}

// The four values switch together. The sums are 8 + 2 * 10 = 28 s on Wi-Fi and 20 + 2 * 15 = 50 s
// on mobile.
TEST_F(SdkTest, TimeoutProfileFollowsTheNetworkKind) {
  struct Profile {
    int tcpConn, ipRead, iconReq, fileReq;
    bool operator==(const Profile& o) const {
      return tcpConn == o.tcpConn && ipRead == o.ipRead && iconReq == o.iconReq && fileReq == o.fileReq;
    }
  };
  auto now = [] {
    return Profile{KivoEnv::tcpConnTimeout(), KivoEnv::ipReadTimeout(), KivoEnv::iconReqTimeout(),
                   KivoEnv::fileReqTimeout()};
  };
  EXPECT_TRUE(now() == (Profile{20, 15, 20, 20}));  // mobile until told otherwise
  KivoEnv::setWifi();
  EXPECT_TRUE(now() == (Profile{8, 10, 15, 15}));
  // The link-server connect watch: connect plus two reads.
  EXPECT_EQ(KivoEnv::tcpConnTimeout() + 2 * KivoEnv::ipReadTimeout(), 28);
  KivoEnv::setWwan();
  EXPECT_TRUE(now() == (Profile{20, 15, 20, 20}));
  EXPECT_EQ(KivoEnv::tcpConnTimeout() + 2 * KivoEnv::ipReadTimeout(), 50);
}

// Without a host, run(), runAndWait() and toMain() have all finished when they return, so the
// count is 3 with no loop turn in between. Only post() waits for a later turn, which
// runUntilIdle() provides.
TEST_F(SdkTest, WithoutAHostTheLinkLoopIsTheMainLoopAndWorkRunsInline) {
  ASSERT_FALSE(LinkQueue::hasHost());
  EXPECT_EQ(&LinkQueue::loop(), &platform::RunLoop::main());
  EXPECT_TRUE(LinkQueue::isCurrent());
  int ran = 0;
  LinkQueue::run([&] { ++ran; });
  EXPECT_TRUE(LinkQueue::runAndWait([&] { ++ran; }));
  LinkQueue::toMain([&] { ++ran; });
  EXPECT_EQ(ran, 3);
  LinkQueue::post([&] { ++ran; });  // a later turn
  EXPECT_EQ(ran, 3);
  runUntilIdle();
  EXPECT_EQ(ran, 4);
}
