#include "mobilelink/wire/CallMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "testing/fixture/Hex.h"
#include "testing/fixture/KivoTest.h"

using kivotest::bytesOf;
using kivotest::hexBytes;

namespace {

using CallMessagesTest = kivotest::KivoTest;

// 10.0.0.1 with TCP port 8000 and UDP port 8001.
const char* kIpHex = "0a000001 01000000 401f 01000000 411f";
IpInfo ip1() { return IpInfo(0x0100000a, {8000}, {8001}); }
// 10.0.0.2 with no TCP port and UDP port 9000.
const char* kIp2Hex = "0a000002 00000000 01000000 2823";
IpInfo ip2() { return IpInfo(0x0200000a, {}, {9000}); }

// A voice caller's own description: 480 x 640, version 0x1005, caller source id 0x1234, platform 1, Wi-Fi.
PeerInfo callerPeer() {
  PeerInfo p;
  p.height = 480;
  p.width = 640;
  p.version = 0x1005;
  p.callSeqid = 0x1234;
  p.platform = 1;
  p.net = 1;
  return p;
}
const char* kCallerPeerHex = "e001 8002 05100000 00000000 34120000 01 01 00";

template <class T>
std::function<std::unique_ptr<Marshallable>()> fresh() {
  return [] { return std::make_unique<T>(); };
}

struct Golden {
  const char* name;
  int32_t uri;
  std::function<std::unique_ptr<Marshallable>()> build;  // the message as the sender fills it
  std::function<std::unique_ptr<Marshallable>()> empty;  // a fresh instance to read into
  std::string body;                                      // the body, field by field
  size_t minRead;                                        // shorter bodies must fail to read
};

std::vector<Golden> goldens() {
  std::vector<Golden> g;
  g.push_back({"RequestChannel2", calluri::kRequestChannel2,
               [] {
                 auto m = std::make_unique<PRequestChannel2>();
                 m->mReqId = 1;
                 m->mSrcId = 100;
                 m->mFlag = callflag::kBase | callflag::kVideo;
                 m->mUinfos = {PKivoUserInfo{}};
                 m->mUinfos[0].mSrcId = 100;
                 m->mUinfos[0].mIp = 0x0100000a;
                 m->mUinfos[0].mClientType = 1;
                 m->mAppId = 5;
                 return m;
               },
               fresh<PRequestChannel2>(),
               // reqId, srcId, flag 0x13, one user (uid 100, 10.0.0.1, type 1), sid 0, app 5
               "01000000 64000000 1300 01000000 64000000 0a000001 01 00000000 05000000", 31});
  g.push_back({"RequestChannel2Res", calluri::kRequestChannel2Res,
               [] {
                 auto m = std::make_unique<PRequestChannel2Res>();
                 m->mReqId = 1;
                 m->mSrcId = 100;
                 m->mSid = 7;
                 m->mSidTimestamp = 9;
                 PKivoMediaServerInfo ms;
                 ms.mSrcId = 100;
                 ms.mPipUid = 3;
                 ms.mTimestamp = 4;
                 ms.mCookie = bytesOf("CK");
                 ms.mMediaProxyInfo = std::vector<IpInfo>{ip1()};
                 m->mMsInfos = std::vector<PKivoMediaServerInfo>{ms};
                 return m;
               },
               fresh<PRequestChannel2Res>(),
               // reqId, srcId, sid 7, sidTs 9, one record: uid 100, pip 3, ts 4, cookie "CK", one media
               // proxy, no video proxy
               std::string("01000000 64000000 07000000 09000000 01000000 64000000 03000000 04000000 0200 434b "
                           "01000000 ") + kIpHex + " 00000000",
               60});
  g.push_back({"JoinChannel2", calluri::kJoinChannel2,
               [] {
                 auto m = std::make_unique<PJoinChannel2>();
                 m->mReqId = 2;
                 m->mSrcId = 100;
                 m->mSid = 7;
                 m->flag = callflag::kBase | callflag::kExistingChannel;
                 m->mIp = 0x0100000a;
                 m->mClientType = 1;
                 m->mAppId = 5;
                 return m;
               },
               fresh<PJoinChannel2>(), "02000000 64000000 07000000 3100 0a000001 01 05000000", 23});
  g.push_back({"JoinChannelRes", calluri::kJoinChannelRes,
               [] {
                 auto m = std::make_unique<PJoinChannelRes>();
                 m->mResCode = 200;
                 m->mReqId = 2;
                 m->mSrcId = 100;
                 m->mSid = 7;
                 m->mUid = 100;
                 m->mCookie = bytesOf("MS");
                 m->mTimestamp = 11;
                 m->mSidTimestamp = 9;
                 m->mMediaProxyInfo = std::vector<IpInfo>{ip1()};
                 m->mVideoProxyInfo = std::vector<IpInfo>{ip2()};
                 return m;
               },
               fresh<PJoinChannelRes>(),
               std::string("c800 02000000 64000000 07000000 64000000 0200 4d53 0b000000 09000000 01000000 ") +
                   kIpHex + " 01000000 " + kIp2Hex,
               68});
  g.push_back({"LeaveChannel", calluri::kLeaveChannel,
               [] {
                 auto m = std::make_unique<PLeaveChannel>();
                 m->mReqid = 3;
                 m->mSrcId = 100;
                 m->mUid = 100;
                 m->mSid = 7;
                 return m;
               },
               fresh<PLeaveChannel>(), "03000000 64000000 64000000 07000000", 16});
  g.push_back({"ReGetMediaServer", calluri::kReGetMediaServer,
               [] {
                 auto m = std::make_unique<PReGetMediaServer>();
                 m->mReqId = 4;
                 m->mSrcId = 100;
                 m->mUid = 100;
                 m->mIp = 0x0100000a;
                 m->mSid = 7;
                 m->mFlag = callflag::kBase | callflag::kVideo | callflag::kExistingChannel;
                 return m;
               },
               fresh<PReGetMediaServer>(), "04000000 64000000 64000000 0a000001 07000000 3300", 22});
  g.push_back({"ReGetMediaServerRes", calluri::kReGetMediaServerRes,
               [] {
                 auto m = std::make_unique<PReGetMediaServerRes>();
                 m->mReqId = 4;
                 m->mSrcId = 100;
                 m->mSid = 7;
                 m->mUid = 100;
                 m->mMediaProxyInfo = std::vector<IpInfo>{ip1()};
                 return m;
               },
               fresh<PReGetMediaServerRes>(),
               std::string("04000000 64000000 07000000 64000000 01000000 ") + kIpHex + " 00000000", 40});
  // The invitation as this client writes it for a voice call: 21 + 4 + 8 + 19 = 52 bytes.
  g.push_back({"StartCallVoice", calluri::kStartCall,
               [] {
                 auto m = std::make_unique<PStartCall>();
                 m->mSrcUid = 100;
                 m->mSid = 7;
                 m->mTimestamp = 0x12345;
                 m->mFlag = callflag::kBase;
                 m->mPeerInfo = callerPeer();
                 return m;
               },
               fresh<PStartCall>(),
               // srcUid, tarUid 0, version 0, sid, map count 0, ts, media slot 0, flag 17, other info 0, gid 0
               std::string("64000000 00000000 00 07000000 00000000 45230100 00000000 1100 0000 00000000 ") +
                   kCallerPeerHex,
               27});
  // Version 1 carries a media server record; two attendee entries.
  g.push_back({"StartCallWithMediaServer", calluri::kStartCall,
               [] {
                 auto m = std::make_unique<PStartCall>();
                 m->mSrcUid = 100;
                 m->mVersion = 1;
                 m->mSid = 7;
                 m->mAttenderInfo = SeparatedMap::Map{{0, bytesOf("a")}, {3, bytesOf("xy")}};
                 m->mTimestamp = 0x12345;
                 PKivoMediaServerInfo ms;
                 ms.mSrcId = 100;
                 ms.mPipUid = 3;
                 ms.mTimestamp = 4;
                 m->mMsInfo = ms;
                 m->mFlag = callflag::kBase | callflag::kVideo;
                 m->mGid = 9;
                 return m;
               },
               fresh<PStartCall>(),
               "64000000 00000000 01 07000000 02000000 00000000 3d 0100 61 03000000 3d 0200 7879 45230100 "
               "64000000 03000000 04000000 0000 00000000 00000000 1300 0000 09000000",
               62});
  g.push_back({"Alerting", calluri::kAlerting,
               [] {
                 auto m = std::make_unique<PAlerting>();
                 m->mSrcUid = 200;
                 m->mSid = 7;
                 m->mSsrcId = 0x2222;
                 m->mDsrcId = 0x1234;
                 m->mVersion = 0x1005;
                 m->mPlatform = 1;
                 return m;
               },
               fresh<PAlerting>(), "c8000000 07000000 22220000 34120000 05100000 01000000", 24});
  g.push_back({"StartCallConfirm", calluri::kStartCallConfirm,
               [] {
                 auto m = std::make_unique<PStartCallConfirm>();
                 m->mSrcUid = 100;
                 m->mSid = 7;
                 m->mDsrcId = 0x2222;
                 return m;
               },
               fresh<PStartCallConfirm>(), "64000000 07000000 22220000", 12});
  g.push_back({"StartCallConfirmAck", calluri::kStartCallConfirmAck,
               [] {
                 auto m = std::make_unique<PStartCallConfirmAck>();
                 m->mSrcUid = 200;
                 m->mSid = 7;
                 m->mDsrcId = 0x1234;
                 return m;
               },
               fresh<PStartCallConfirmAck>(), "c8000000 07000000 34120000", 8});
  g.push_back({"StartCallConfirmAckNoSource", calluri::kStartCallConfirmAck,
               [] {
                 auto m = std::make_unique<PStartCallConfirmAck>();
                 m->mSrcUid = 200;
                 m->mSid = 7;
                 return m;
               },
               fresh<PStartCallConfirmAck>(), "c8000000 07000000", 8});
  g.push_back({"StartCallResAccept", calluri::kStartCallRes,
               [] {
                 auto m = std::make_unique<PStartCallRes>();
                 m->mSrcUid = 200;
                 m->mSid = 7;
                 m->mAccept = true;
                 PeerInfo p = callerPeer();
                 p.net = 6;
                 p.mCallType = 2;
                 m->mPeerInfo = p;
                 return m;
               },
               fresh<PStartCallRes>(), "c8000000 07000000 01 0000 e001 8002 05100000 00000000 34120000 01 06 02", 9});
  g.push_back({"StartCallResReject", calluri::kStartCallRes,
               [] {
                 auto m = std::make_unique<PStartCallRes>();
                 m->mSrcUid = 200;
                 m->mSid = 7;
                 return m;
               },
               fresh<PStartCallRes>(), "c8000000 07000000 00 0000", 9});
  g.push_back({"ContractAck", calluri::kContractAck,
               [] {
                 auto m = std::make_unique<PContractAck>();
                 m->mAckUri = calluri::kStartCallRes;
                 m->mSrcUid = 100;
                 m->mSid = 7;
                 m->mDsrcId = 0x2222;
                 return m;
               },
               fresh<PContractAck>(), "c8190000 64000000 07000000 22220000", 12});
  g.push_back({"StopCall", calluri::kStopCall,
               [] {
                 auto m = std::make_unique<PStopCall>();
                 m->mSrcUid = 100;
                 m->mSid = 7;
                 m->mErrorReason = callend::kNormal;
                 m->mErrStat = callend::kStatHangup;
                 m->mDsrcId = 0x2222;
                 return m;
               },
               fresh<PStopCall>(), "64000000 07000000 0016 0001 22220000", 12});
  g.push_back({"StopCallNoSource", calluri::kStopCall,
               [] {
                 auto m = std::make_unique<PStopCall>();
                 m->mSrcUid = 100;
                 m->mSid = 7;
                 m->mErrorReason = callend::kRemoteCalledBusy;
                 m->mErrStat = callend::kStatFailure;
                 return m;
               },
               fresh<PStopCall>(), "64000000 07000000 001a 0002", 12});
  g.push_back({"StopCallAck", calluri::kStopCallAck,
               [] {
                 auto m = std::make_unique<PStopCallAck>();
                 m->mSrcUid = 200;
                 m->mSid = 7;
                 return m;
               },
               fresh<PStopCallAck>(), "c8000000 07000000 00000000", 12});
  g.push_back({"ExChangeInfo", calluri::kExChangeInfo,
               [] {
                 auto m = std::make_unique<PExChangeInfo>();
                 m->mSrcUid = 100;
                 m->mTarUid = 200;
                 m->mTimestamp = 0x12345;
                 m->mExChangeInfo = SeparatedMap::Map{{0, bytesOf("ab")}, {1, bytesOf("1")}};
                 return m;
               },
               fresh<PExChangeInfo>(),
               "64000000 c8000000 45230100 02000000 00000000 3d 0200 6162 01000000 3d 0100 31", 33});
  g.push_back({"ExChangeInfoAck", calluri::kExChangeInfoAck,
               [] {
                 auto m = std::make_unique<PExChangeInfoAck>();
                 m->mSrcUid = 200;
                 m->mTimestamp = 0x12345;
                 return m;
               },
               fresh<PExChangeInfoAck>(), "c8000000 45230100", 8});
  g.push_back({"CheckConnection", calluri::kCheckConnection,
               [] {
                 auto m = std::make_unique<PCheckConnection>();
                 m->mSrcUid = 100;
                 m->mSid = 7;
                 m->mDSrcId = 0x2222;
                 return m;
               },
               fresh<PCheckConnection>(), "64000000 07000000 22220000", 12});
  g.push_back({"CheckConnectionAck", calluri::kCheckConnectionAck,
               [] {
                 auto m = std::make_unique<PCheckConnectionAck>();
                 m->mSrcUid = 200;
                 m->mSid = 7;
                 m->mDSrcId = 0x1234;
                 return m;
               },
               fresh<PCheckConnectionAck>(), "c8000000 07000000 34120000", 12});
  return g;
}

platform::Bytes header(int32_t length, int32_t uri) {
  ByteBuffer b(10);
  b.putInt32(length).putInt32(uri).putInt16(200);
  return b.data();
}

// Reads the bytes into the message; nullopt when the read raised or answered false.
std::optional<bool> readInto(Marshallable& m, const platform::Bytes& bytes, int32_t* position = nullptr) {
  ByteBuffer b = ByteBuffer::wrap(bytes);
  try {
    const bool ok = m.unmarshall(b);
    if (position) *position = b.position();
    return ok ? std::optional<bool>(true) : std::nullopt;
  } catch (const ByteBufferError&) {
    return std::nullopt;
  }
}

// A message that was read must write exactly its announced size.
void expectWritesItsSize(const Marshallable& m, const std::string& what) {
  const int32_t size = m.size();
  ASSERT_GE(size, 0) << what;
  ByteBuffer out(size);
  try {
    ASSERT_TRUE(m.marshall(out)) << what;
  } catch (const ByteBufferError&) {
    FAIL() << what << ": wrote more than its size";
  }
  EXPECT_EQ(out.position(), size) << what;
}

// A message that was read writes its size, and what it writes reads back whole into a fresh message that
// writes the same bytes again.
void expectRewritesStably(const Marshallable& m, const std::function<std::unique_ptr<Marshallable>()>& empty,
                          const std::string& what) {
  expectWritesItsSize(m, what);
  if (::testing::Test::HasFatalFailure()) return;
  ByteBuffer first(m.size());
  ASSERT_TRUE(m.marshall(first)) << what;
  auto again = empty();
  int32_t position = -1;
  ASSERT_TRUE(readInto(*again, first.data(), &position)) << what << ": its own bytes are refused";
  EXPECT_EQ(position, m.size()) << what;
  ByteBuffer second(again->size());
  ASSERT_TRUE(again->marshall(second)) << what;
  EXPECT_EQ(second.data(), first.data()) << what;
}

}  // namespace

TEST_F(CallMessagesTest, EveryMessagePacksToItsGoldenBytesAndReadsBack) {
  for (const auto& g : goldens()) {
    SCOPED_TRACE(g.name);
    const platform::Bytes body = hexBytes(g.body);
    auto message = g.build();
    EXPECT_EQ(message->size(), static_cast<int32_t>(body.size()));
    auto packet = ProtoUtil::packProto(g.uri, *message);
    ASSERT_TRUE(packet);
    platform::Bytes expected = header(static_cast<int32_t>(body.size()) + 10, g.uri);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(packet->data(), expected);

    auto read = g.empty();
    int32_t position = -1;
    ASSERT_TRUE(readInto(*read, body, &position));
    EXPECT_EQ(position, static_cast<int32_t>(body.size()));
    auto again = ProtoUtil::packProto(g.uri, *read);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), expected);
  }
}

TEST_F(CallMessagesTest, EveryPrefixIsRefusedOrReadsConsistently) {
  for (const auto& g : goldens()) {
    SCOPED_TRACE(g.name);
    const platform::Bytes body = hexBytes(g.body);
    for (size_t n = 0; n < body.size(); ++n) {
      auto m = g.empty();
      const auto ok = readInto(*m, platform::Bytes(body.begin(), body.begin() + n));
      if (n < g.minRead) {
        EXPECT_FALSE(ok) << n;
      }
      if (ok) expectWritesItsSize(*m, std::to_string(n));
    }
  }
}

TEST_F(CallMessagesTest, GeneratedBytesAreRefusedOrReadConsistently) {
  const auto all = goldens();
  std::mt19937 rng(23);
  for (int i = 0; i < 40000; ++i) {
    const auto& g = all[static_cast<size_t>(i) % all.size()];
    // Random bytes, or a golden body with a few bytes changed.
    platform::Bytes bytes;
    if (i % 2 == 0) {
      bytes.resize(rng() % 96);
      for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    } else {
      bytes = hexBytes(g.body);
      for (int k = 0; k < 3 && !bytes.empty(); ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    }
    auto m = g.empty();
    if (readInto(*m, bytes)) expectRewritesStably(*m, g.empty, g.name);
    PLeaveChannelRes leave;
    // The leave answer is only read: its five fields are taken as they stand, and nothing shorter is read.
    const bool leaveRead = readInto(leave, bytes).has_value();
    EXPECT_EQ(leaveRead, bytes.size() >= 18) << i;
    if (leaveRead) {
      ByteBuffer b = ByteBuffer::wrap(bytes);
      EXPECT_EQ(leave.mResCode, b.getInt16());
      EXPECT_EQ(leave.mReqid, b.getInt32());
      EXPECT_EQ(leave.mSrcId, b.getInt32());
      EXPECT_EQ(leave.mUid, b.getInt32());
      EXPECT_EQ(leave.mSid, b.getInt32());
    }
    if (HasFatalFailure()) FAIL() << "input " << i;
  }
}

TEST_F(CallMessagesTest, StartCallEndingAfterTheFlagHasNoTails) {
  PStartCall m;
  const auto body = hexBytes("64000000 00000000 00 07000000 00000000 45230100 00000000 1300");
  ASSERT_TRUE(readInto(m, body));
  EXPECT_EQ(m.mTimestamp, 0x12345);
  EXPECT_EQ(m.mFlag, 0x13);
  EXPECT_FALSE(m.mOtherInfo);
  EXPECT_EQ(m.mGid, 0);
  EXPECT_FALSE(m.mPeerInfo);
  EXPECT_FALSE(m.mMsInfo);
  ASSERT_TRUE(m.mAttenderInfo);
  EXPECT_TRUE(m.mAttenderInfo->empty());
  // Written again it gains the empty other info and the group id.
  EXPECT_EQ(m.size(), static_cast<int32_t>(body.size()) + 6);
}

TEST_F(CallMessagesTest, StartCallReadsOtherInfoAndTheVersionedMediaServer) {
  PStartCall m;
  ASSERT_TRUE(readInto(m, hexBytes("64000000 00000000 01 07000000 00000000 45230100 "
                                   "64000000 03000000 04000000 0200 434b 00000000 01000000 0a000002 00000000 "
                                   "01000000 2823 1300 0200 6869 09000000")));
  ASSERT_TRUE(m.mMsInfo);
  EXPECT_EQ(m.mMsInfo->mCookie, bytesOf("CK"));
  EXPECT_FALSE(m.mMsInfo->mMediaProxyInfo);
  ASSERT_TRUE(m.mMsInfo->mVideoProxyInfo);
  EXPECT_EQ(*m.mMsInfo->mVideoProxyInfo, std::vector<IpInfo>{ip2()});
  EXPECT_EQ(m.mOtherInfo, bytesOf("hi"));
  EXPECT_EQ(m.mGid, 9);
  EXPECT_FALSE(m.mPeerInfo);
  EXPECT_EQ(m.description(),
            "mSrcUid:100 / mTargetUid:0 / mVersion:1 / mSid:7 / mAttenderInfo.len:0 /  mMsInfo.info: srcId = 100, "
            "pipUid = 3, timestamp = 4, mediaProxies = 0, videoProxies = 1 / hi");
  // The media server record is described without its cookie.
  EXPECT_EQ(m.mMsInfo->description().find("CK"), std::string::npos);
}

TEST_F(CallMessagesTest, SeparatedMapSkipsEmptyValuesAndRefusesOverlongCounts) {
  // Entries 0 "a", 1 empty, 2 "b": the empty one is skipped, those around it are kept.
  PExChangeInfo m;
  ASSERT_TRUE(readInto(m, hexBytes("64000000 c8000000 01000000 03000000 00000000 3d 0100 61 01000000 3d 0000 "
                                   "02000000 3d 0100 62")));
  ASSERT_TRUE(m.mExChangeInfo);
  EXPECT_EQ(*m.mExChangeInfo, (SeparatedMap::Map{{0, bytesOf("a")}, {2, bytesOf("b")}}));

  // A count of 0 or less reads no entry; the invitation's time stamp follows at once.
  PStartCall call;
  ASSERT_TRUE(readInto(call, hexBytes("64000000 00000000 00 07000000 ffffffff 45230100 00000000 1100")));
  EXPECT_EQ(call.mTimestamp, 0x12345);

  // 513 entries is more than any sender may write.
  ByteBuffer b = ByteBuffer::wrap(hexBytes("64000000 c8000000 01000000 01020000"));
  EXPECT_THROW(PExChangeInfo().unmarshall(b), KivoInvalidDataException);
  ByteBuffer c = ByteBuffer::wrap(hexBytes("64000000 00000000 00 07000000 01020000"));
  EXPECT_THROW(PStartCall().unmarshall(c), KivoInvalidDataException);
}

TEST_F(CallMessagesTest, OptionalSourceIdNeedsFourBytes) {
  // Three bytes after the fixed fields leave the source id at 0.
  PStopCall stop;
  ASSERT_TRUE(readInto(stop, hexBytes("64000000 07000000 0016 0001 222222")));
  EXPECT_EQ(stop.mDsrcId, 0);
  PContractAck ack;
  ASSERT_TRUE(readInto(ack, hexBytes("c8190000 64000000 07000000 2222")));
  EXPECT_EQ(ack.mDsrcId, 0);
  PStartCallConfirmAck confirm;
  ASSERT_TRUE(readInto(confirm, hexBytes("c8000000 07000000 34")));
  EXPECT_EQ(confirm.mDsrcId, 0);
  // A no-source variant written without it is 4 bytes shorter.
  EXPECT_EQ(PContractAck().size(), 12);
}

TEST_F(CallMessagesTest, AcceptByteOtherThanOneIsARejection) {
  PStartCallRes m;
  ASSERT_TRUE(readInto(m, hexBytes("c8000000 07000000 02")));
  EXPECT_FALSE(m.mAccept);
  ASSERT_TRUE(readInto(m, hexBytes("c8000000 07000000 01")));
  EXPECT_TRUE(m.mAccept);
  EXPECT_FALSE(m.mPeerInfo);
}

TEST_F(CallMessagesTest, JoinAnswerCookieLengthIsChecked) {
  const char* before = "c800 02000000 64000000 07000000 64000000 ";
  // Length 0: no cookie, the read goes on to the time stamps and arrays (both absent here).
  PJoinChannelRes m;
  ASSERT_TRUE(readInto(m, hexBytes(std::string(before) + "0000 0b000000 09000000 00000000 00000000")));
  EXPECT_FALSE(m.mCookie);
  EXPECT_EQ(m.mTimestamp, 11);
  EXPECT_FALSE(m.mMediaProxyInfo);
  EXPECT_FALSE(m.mVideoProxyInfo);
  // Length 0x8000 reads as negative: refused.
  PJoinChannelRes bad;
  ByteBuffer b = ByteBuffer::wrap(hexBytes(std::string(before) + "0080 0b000000 09000000 00000000 00000000"));
  EXPECT_FALSE(bad.unmarshall(b));
  EXPECT_EQ(b.position(), 20);  // the length was consumed
}

TEST_F(CallMessagesTest, LeaveAnswerIsReadOnly) {
  PLeaveChannelRes m;
  ASSERT_TRUE(readInto(m, hexBytes("c800 03000000 64000000 64000000 07000000")));
  EXPECT_EQ(m.mResCode, 200);
  EXPECT_EQ(m.mReqid, 3);
  EXPECT_EQ(m.mSid, 7);
  EXPECT_FALSE(readInto(m, hexBytes("c800 03000000 64000000 64000000 070000")));
  EXPECT_FALSE(ProtoUtil::packProto(calluri::kLeaveChannelRes, m));
}

TEST_F(CallMessagesTest, OfflineRecordsOfTheCallFamily) {
  auto ack = ProtoUtil::packProto(linkuri::kOfflineMsgAck, PCS_OfflineMsgNormalACK());
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->data(), hexBytes("0a000000 b4070000 c800"));
  OfflineMsgRecList list;
  list.count = 3;
  ByteBuffer b(list.size());
  ASSERT_TRUE(list.marshall(b));
  EXPECT_EQ(b.data(), hexBytes("03000000 00000000"));
}

TEST_F(CallMessagesTest, LogTextsOfTheRecords) {
  PeerInfo p = callerPeer();
  p.callReason = callend::kUserRejected;
  EXPECT_EQ(p.description(),
            "height = 480, width = 640, version = 4101, callReason = 8704, callSeqid = 4660, platform = 1, net = 1"
            "calltype = 0");
  PeerInfo neg;
  neg.callSeqid = -1;
  EXPECT_NE(neg.description().find("callSeqid = 4294967295"), std::string::npos);
  CallStartAVInfo av;
  av.mSid = 7;
  av.mSSrcId = 0x2222;
  av.mBeginTs = 1000;
  av.mReqTs = 1100;
  av.mResTs = 1300;
  EXPECT_EQ(av.description(), "sid = 7, ssrcid = 8738, beginTs = 1000, reqTs = 1100, resTs = 1300 ");
  CallStats stats(100, 200);
  stats.mBeginTime = 1000;
  stats.mEndTime = 61000;
  EXPECT_EQ(stats.getDuringTime(), 60000);
  EXPECT_EQ(CallUserInfo(100).mUid, 100);
}
