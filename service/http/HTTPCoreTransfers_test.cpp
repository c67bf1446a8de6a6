// The typed transfers of HTTPCore: their addresses, what each writes into its task, and the uploads they send
// to the loopback HTTP peer.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/Log.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserInfo.h"
#include "service/http/HTTPCore.h"
#include "service/types/im/ImMsgAttachment.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/http/HTTPTestSupport.h"
#include "utils/codec/HashUtils.h"
#include "utils/files/FileUtils.h"

using kivotest::HttpResponse;
using platform::Value;

namespace {

std::shared_ptr<RemoteFile> remoteFile(const std::string& url, const std::optional<std::string>& local) {
  auto f = std::make_shared<RemoteFile>();
  f->setRemoteUrl(url);
  f->setLocalFile(local);
  return f;
}

class HTTPCoreTransfersTest : public httptest::HTTPCoreTest {
 protected:
  void SetUp() override {
    HTTPCoreTest::SetUp();
    hold("/g1");
    hold("/g2");
  }
  // Holds both transfer slots, so that new tasks wait where they can be looked at.
  void fillSlots() {
    ASSERT_TRUE(core->addTask(getTask("/g1"), 0, false));
    ASSERT_TRUE(core->addTask(getTask("/g2"), 0, false));
  }
  // The user data of the waiting task with that id (empty when there is none).
  Value waiting(const HTTPCore::TaskId& id) {
    Value found;
    if (!id) return found;
    core->enumerateTasksWithOptions(0, [&](HTTPCoreTask& t, bool* stop, bool*) {
      if ((*t.userData())[kHTTPCoreKeyTaskId].asInt() == *id) {
        found = Value(*t.userData());
        *stop = true;
      }
    });
    return found;
  }
  void configure(const std::string& key, Value value) {
    Value root = platform::Configuration::sharedObject().root();
    Value http = root["http"];
    http.set(key, std::move(value));
    root.set("http", http);
    platform::Configuration::sharedObject().setRoot(root);
  }
};

TEST_F(HTTPCoreTransfersTest, PortraitUploadServerFollowsTheUserId) {
  configure("portraitUploadHost", "portrait{n}.kivo.example");
  configure("portraitUploadPort", 8080);
  EXPECT_EQ(core->URLStringForUploadingPortrait(),
            "http://portrait6.kivo.example:8080/album/upload");  // 89 mod 6 + 1
  auth->setUid(100);
  EXPECT_EQ(core->URLStringForUploadingPortrait(), "http://portrait1.kivo.example:8080/album/upload");
  auth->setUid(4294967295u);  // 95 mod 6 + 1
  EXPECT_EQ(core->URLStringForUploadingPortrait(), "http://portrait6.kivo.example:8080/album/upload");
}

TEST_F(HTTPCoreTransfersTest, AttachmentAddressesComeFromTheDigest) {
  configure("attachmentHost", "{c}.img{n}.kivo.example");
  configure("attachmentPort", 80);
  const std::string md5 = "0123456789abcdef01234567ab3f9c";  // 30 characters so far
  const std::string hex = md5 + "9c";
  ASSERT_EQ(hex.size(), 32u);
  const std::string full =
      "000000000000000000000000"
      "12"
      "ab3f9c";  // index 24..31
  ASSERT_EQ(full.size(), 32u);
  // Index 30 is '9', index 31 is 'c' (12 AND 7 = 4, plus 1).
  EXPECT_EQ(HTTPCore::baseURLStringForImMessageAttachmentWithMd5Hex(full), "http://9.img5.kivo.example:80");
  EXPECT_EQ(HTTPCore::URLStringForUploadingImMessageImageWithMd5Hex(full),
            "http://9.img5.kivo.example:80/user_upl.php");
  EXPECT_EQ(HTTPCore::URLStringForUploadingImMessageVoiceWithMd5Hex(full),
            "http://9.img5.kivo.example:80/user_snd.php");
  EXPECT_EQ(HTTPCore::URLStringForUploadedImMessageImageWithMd5Hex(full, "x.jpg"),
            "http://9.img5.kivo.example:80/upl_3f/ab/12/x.jpg");
  EXPECT_EQ(HTTPCore::URLStringForUploadedImMessageVoiceWithMd5Hex(full, "x.aud"),
            "http://9.img5.kivo.example:80/snd_3f/ab/12/x.aud");
  EXPECT_EQ(HTTPCore::baseURLStringForImMessageAttachmentWithMd5Hex("abc"), "");
  // 128 hosts: 16 first characters times 8 servers.
  std::set<std::string> hosts;
  for (char c : std::string("0123456789abcdef"))
    for (char d : std::string("0123456789abcdef"))
      hosts.insert(HTTPCore::baseURLStringForImMessageAttachmentWithMd5Hex(std::string(30, '0') + c + d));
  EXPECT_EQ(hosts.size(), 128u);
}

TEST_F(HTTPCoreTransfersTest, AttachmentServerDefaultsAndFileAddressesAgree) {
  platform::Configuration::sharedObject().setRoot(Value());  // nothing configured: the loopback peer
  const std::string full = std::string(24, '0') + "12" + "ab3f9c";
  EXPECT_EQ(HTTPCore::URLStringForUploadedImMessageImageWithMd5Hex(full, "x.jpg"),
            "http://127.0.0.1:18080/upl_3f/ab/12/x.jpg");

  // An upload announces the address that the IM models derive from the file itself.
  configure("attachmentHost", "{c}.img{n}.kivo.example");
  configure("attachmentPort", 80);
  fillSlots();
  struct Case {
    int32_t type;
    const char* name;
    const char* contents;
    const char* uploaded;
  };
  const Case cases[] = {
      {ImMsgAttachmentTypeImage, "b.jpg", "voice-0", "http://1.img1.kivo.example:80/upl_c3/e8/3c/b.jpg"},
      {ImMsgAttachmentTypeVoice, "a.aud", "voice-33", "http://e.img1.kivo.example:80/snd_09/83/e0/a.aud"},
  };
  for (const auto& c : cases) {
    const std::string path = writeFile(c.name, c.contents);
    auto a = std::make_shared<ImMsgAttachment>();
    a->setType(c.type);
    a->setAttachment(remoteFile("", path));
    Value task = waiting(core->uploadImMsgAttachment(a, Value(), false));
    EXPECT_EQ(task[kHTTPCoreKeyUploadedURL], Value(c.uploaded)) << c.name;
    EXPECT_EQ(c.type == ImMsgAttachmentTypeImage ? FileUtils::calculateRemoteImageUrlFromFile(path)
                                                 : FileUtils::calculateRemoteAudioUrlFromFile(path),
              c.uploaded);
  }
}

TEST_F(HTTPCoreTransfersTest, FixedAddressesAndProxyLookups) {
  configure("channelDirectoryURL", "http://dir.kivo.example");
  EXPECT_EQ(HTTPCore::channelCategoryListURLString(),
            "http://dir.kivo.example/commend_channel/class_list.php");
  EXPECT_EQ(HTTPCore::channelCategoryDetailURLString(42),
            "http://dir.kivo.example/commend_channel/recommendcell.php?cid=42");
  EXPECT_TRUE(HTTPCore::isImageDownloadProxyRequired(std::string("http://x/portrait.jpg")));
  EXPECT_FALSE(HTTPCore::isImageDownloadProxyRequired(std::string("http://x/get_pic.php?id=1")));
  EXPECT_FALSE(HTTPCore::isImageDownloadProxyRequired(std::nullopt));
  auth->setVipEmotionProxies({"http://vip.example/get"});
  EXPECT_EQ(core->vipEmotionDownloadProxyAtIndex(0), "http://vip.example/get?vfc=");
  EXPECT_EQ(core->vipEmotionDownloadProxyAtIndex(1), std::nullopt);
  auth->setImageDownloadProxies({"http://i0/", "http://i1/"});
  EXPECT_EQ(core->portraitDownloadProxyAtIndex(1), "http://i1/");
  EXPECT_EQ(core->imageUploadProxyAtIndex(0), std::nullopt);
  EXPECT_EQ(HTTPCore::proxyIn(std::nullopt, 0), std::nullopt);
  EXPECT_EQ(HTTPCore::proxyIn(std::vector<std::string>{"a"}, 0), "a");
}

TEST_F(HTTPCoreTransfersTest, PortraitDownloadsNeedTheImageProxyUnlessServedByGetPic) {
  fillSlots();
  auto user = std::make_shared<UserInfo>();
  user->setUid(5);
  EXPECT_FALSE(core->downloadPortrait(remoteFile("http://x/p.jpg", home() + "/p"), user, Value(), false));
  auto direct = waiting(
      core->downloadPortrait(remoteFile("http://x/get_pic.php?u=5", home() + "/p"), user, Value(), false));
  EXPECT_EQ(direct[kHTTPCoreKeyDownloadURL], Value("http://x/get_pic.php?u=5"));
  EXPECT_EQ(direct[kHTTPCoreKeyUserInfo].asObject(), user);
  EXPECT_FALSE(direct.has(kHTTPCoreKeyDownloadProxyURL));
  EXPECT_FALSE(direct.has(kHTTPCoreKeyRetryProxyCount));
  auth->setImageDownloadProxies({"http://img.proxy/?u="});
  auto proxied =
      waiting(core->downloadPortrait(remoteFile("http://x/p.jpg", home() + "/p"), user, Value(), false));
  EXPECT_EQ(proxied[kHTTPCoreKeyDownloadProxyURL], Value("http://img.proxy/?u="));
  EXPECT_EQ(proxied[kHTTPCoreKeyRetryProxyCount].asInt(), 1);
  EXPECT_EQ(proxied[kHTTPCoreKeyDownloadPath], Value(home() + "/p"));
  EXPECT_FALSE(core->downloadPortrait(remoteFile("http://x/q.jpg", std::nullopt), user, Value(), false));
  EXPECT_FALSE(core->downloadPortrait(remoteFile("", home() + "/q"), user, Value(), false));
  EXPECT_FALSE(core->downloadPortrait(nullptr, user, Value(), false));
}

TEST_F(HTTPCoreTransfersTest, GifAttachmentsAreFetchedStraightFromTheirAddress) {
  fillSlots();
  auto attachment = [&](int32_t type, const std::string& url) {
    auto a = std::make_shared<ImMsgAttachment>();
    a->setType(type);
    a->setAttachment(remoteFile(url, home() + "/a"));
    return a;
  };
  EXPECT_FALSE(
      core->downloadImMsgAttachment(attachment(ImMsgAttachmentTypeImage, "http://x/a.jpg"), Value(), false));
  auth->setImageDownloadProxies({"http://img/?"});
  auth->setVoiceDownloadProxies({"http://voice/?"});
  auto jpg = waiting(
      core->downloadImMsgAttachment(attachment(ImMsgAttachmentTypeImage, "http://x/a.jpg"), Value(), false));
  EXPECT_EQ(jpg[kHTTPCoreKeyDownloadProxyURL], Value("http://img/?"));
  auto gif = waiting(
      core->downloadImMsgAttachment(attachment(ImMsgAttachmentTypeImage, "http://x/b.gif"), Value(), false));
  EXPECT_EQ(gif[kHTTPCoreKeyDownloadURL], Value("http://x/b.gif"));
  EXPECT_FALSE(gif.has(kHTTPCoreKeyDownloadProxyURL));
  auto voice = waiting(
      core->downloadImMsgAttachment(attachment(ImMsgAttachmentTypeVoice, "http://x/v.aud"), Value(), false));
  EXPECT_EQ(voice[kHTTPCoreKeyDownloadProxyURL], Value("http://voice/?"));
  EXPECT_FALSE(core->downloadImMsgAttachment(attachment(3, "http://x/c.jpg"), Value(), false));
  auto untyped = attachment(1, "http://x/d.jpg");
  untyped->setType(std::nullopt);
  EXPECT_FALSE(core->downloadImMsgAttachment(untyped, Value(), false));

  auto qunGif =
      waiting(core->downloadQunMsgImage(remoteFile("http://x/q.gif", home() + "/q"), Value(), false));
  EXPECT_FALSE(qunGif.has(kHTTPCoreKeyDownloadProxyURL));
  EXPECT_TRUE(qunGif[kHTTPCoreKeyTryURLAtLast].asBool());
  auto qunJpg =
      waiting(core->downloadQunMsgImage(remoteFile("http://x/q.jpg", home() + "/q"), Value(), false));
  EXPECT_EQ(qunJpg[kHTTPCoreKeyDownloadProxyURL], Value("http://img/?"));
  auto logo =
      waiting(core->downloadQunLogoImage(remoteFile("http://x/logo.png", home() + "/l"), Value(), false));
  EXPECT_EQ(logo[kHTTPCoreKeyDownloadProxyURL], Value("http://img/?"));
  EXPECT_EQ(logo[kHTTPCoreKeyRetryProxyCount].asInt(), 1);
  auto channelLogo =
      waiting(core->downloadChannelLogoImage(remoteFile("http://x/c.png", home() + "/c"), Value(), false));
  EXPECT_FALSE(channelLogo.has(kHTTPCoreKeyDownloadProxyURL));
  auto card =
      waiting(core->downloadSingerCardImage(remoteFile("http://x/s.png", home() + "/s"), Value(), false));
  EXPECT_TRUE(card[kHTTPCoreKeyTryURLAtLast].asBool());
  EXPECT_FALSE(card.has(kHTTPCoreKeyDownloadProxyURL));
}

TEST_F(HTTPCoreTransfersTest, AlbumDownloadAddressFollowsTheProxyDirectly) {
  fillSlots();
  auto user = std::make_shared<UserInfo>();
  user->setUid(77);
  EXPECT_FALSE(core->downloadAlbumWithSavePath(home() + "/al", 5, UserAlbumSizeLarge, user, Value(), false));
  auth->setPictureDownloadProxies({"http://pic.example/get.php?"});
  auto album =
      waiting(core->downloadAlbumWithSavePath(home() + "/al", 5, UserAlbumSizeLarge, user, Value(), false));
  EXPECT_EQ(album[kHTTPCoreKeyDownloadURL], Value("http://pic.example/get.php?uid=77&picid=5&size=large"));
  EXPECT_EQ(album[kHTTPCoreKeyAlbumSize].asInt(), UserAlbumSizeLarge);
  EXPECT_EQ(album[kHTTPCoreKeyPictureId].asInt(), 5);
  EXPECT_FALSE(core->downloadAlbumWithSavePath(home() + "/al", 5, 7, user, Value(), false));
}

TEST_F(HTTPCoreTransfersTest, GenericDownloadsWriteTheirKeys) {
  fillSlots();
  auto get = waiting(core->sendGetRequestWithURL("http://x/g", true, Value("c"), std::string("N"),
                                                 std::vector<std::string>{"http://p0/?", "http://p1/?"}, true,
                                                 Value(), false));
  EXPECT_TRUE(get[kHTTPCoreKeyShouldHandle304].asBool());
  EXPECT_EQ(get[kHTTPCoreKeyDownloadProxyURL], Value("http://p0/?"));
  EXPECT_EQ(get[kHTTPCoreKeyProxies].size(), 2u);
  EXPECT_EQ(get[kHTTPCoreKeyRetryProxyCount].asInt(), 1);
  auto noProxies = waiting(
      core->sendGetRequestWithURL("http://x/h", Value(), std::vector<std::string>{}, false, Value(), false));
  EXPECT_FALSE(noProxies.has(kHTTPCoreKeyDownloadProxyURL));
  EXPECT_FALSE(noProxies.has(kHTTPCoreKeyProxies));
  EXPECT_FALSE(noProxies[kHTTPCoreKeyShouldHandle304].asBool());
  auto file = waiting(core->downloadFileWithURLRangeSavePathContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
      "http://x/f", HTTPByteRange{100, 50}, home() + "/f", Value(), std::string("F"), std::nullopt, false,
      Value(), false));
  EXPECT_EQ(file[kHTTPCoreKeyRangeLocation].asInt(), 100);
  EXPECT_EQ(file[kHTTPCoreKeyRangeLength].asInt(), 50);
  EXPECT_EQ(file[kHTTPCoreKeyTaskName], Value("F"));
}

TEST_F(HTTPCoreTransfersTest, ByteRangesAreAskedAsTheyAreGiven) {
  kivotest::HttpResource r;
  r.body = std::string(300, 'z');
  peer.serveResource("/range", r);
  struct Case {
    HTTPByteRange range;
    const char* header;
    size_t bytes;
  } cases[] = {{{100, 0}, "bytes=100-", 200}, {{100, 50}, "bytes=100-149", 50}, {{0, 0}, "bytes=0-", 300}};
  for (const auto& c : cases) {
    notes.notes.clear();
    peer.clearRequests();
    ASSERT_TRUE(core->downloadFileWithURL(peer.baseUrl() + "/range", c.range, home() + "/range", Value(),
                                          std::nullopt, false, Value(), false));
    ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationDownloadFileCompleted); }));
    EXPECT_EQ(peer.requests()[0].header("range"), c.header);
    EXPECT_EQ(readFile(home() + "/range").size(), c.bytes);
  }
}

TEST_F(HTTPCoreTransfersTest, VipEmoticonsFollowTheirProxyUnencodedAndSchemesAreAdded) {
  peer.respond("/vip", HttpResponse::text(200, "gif"));
  auth->setVipEmotionProxies({"127.0.0.1:" + std::to_string(peer.port()) + "/vip"});  // no scheme
  ASSERT_TRUE(
      core->downloadVipEmotion(remoteFile("http://v.example/e1.gif", home() + "/e.gif"), Value(), false));
  ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationDownloadVipEmotionCompleted); }));
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].target, "/vip?vfc=http://v.example/e1.gif");
  EXPECT_EQ(readFile(home() + "/e.gif"), "gif");
}

TEST_F(HTTPCoreTransfersTest, AnAlbumUploadStreamsItsFormAndAFileOfMegabytes) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
  const std::string path = writeFile("album.jpg", big);
  peer.respond("/album", HttpResponse::text(200, "http://pic.example/77/5.jpg"));
  auth->setPictureUploadProxies({peer.baseUrl() + "/album"});
  ASSERT_TRUE(core->uploadAlbumAtPath(path, 5, Value(), false));
  ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationUploadAlbumCompleted); },
                       std::chrono::seconds(20)));
  Value info = notes.first(kHTTPCoreNotificationUploadAlbumCompleted);
  EXPECT_FALSE(HTTPCoreError::fromUserInfo(info));
  EXPECT_EQ(info[kHTTPCoreKeyUploadedURL], Value("http://pic.example/77/5.jpg"));
  ASSERT_EQ(peer.requests().size(), 1u);
  const auto request = peer.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_FALSE(request.chunked);
  EXPECT_EQ(request.header("content-length"), std::to_string(request.body.size()));
  EXPECT_EQ(request.header("content-type").rfind("multipart/form-data; boundary=HTTPCore.Boundary.", 0), 0u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"uid", "123456789"},
      {"passport", "passport-text"},
      {"password", "0123456789abcdef0123456789abcdef01234567"},
      {"cookie", "Y2s="},
      {"picid", "5"},
      {"x", "0"},
      {"y", "0"},
      {"width", "320"},
      {"height", "320"},
      {"zoomWidth", "320"},
      {"zoomHeight", "320"}};
  ASSERT_EQ(request.parts.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(request.parts[i].name, expected[i].first);
    EXPECT_EQ(request.parts[i].body, expected[i].second) << expected[i].first;
  }
  const auto& file = request.parts.back();
  EXPECT_EQ(file.name, "full");
  EXPECT_EQ(file.filename, "full");
  EXPECT_EQ(file.contentType, "image/jpeg");
  EXPECT_TRUE(file.body == big);
  auto progress = notes.named(kHTTPCoreNotificationUploadAlbumProgress);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(static_cast<size_t>(progress.back().userInfo[kHTTPCoreKeyBytesWrittenSoFar].asInt()),
            request.body.size());
  EXPECT_EQ(static_cast<size_t>(progress.back().userInfo[kHTTPCoreKeyExpectedDataLength].asInt()),
            request.body.size());
}

TEST_F(HTTPCoreTransfersTest, AFileOfFourGibibytesOrMoreIsNeverSentCut) {
  // A multipart body counts a file's length in 32 bits; a larger file would go out cut short and be taken
  // for a finished upload. A sparse file costs no disk space.
  const std::string path = writeFile("huge.jpg", "");
  ASSERT_EQ(::truncate(path.c_str(), (int64_t{1} << 32) + 5), 0);
  auth->setPictureUploadProxies({peer.baseUrl() + "/album"});
  ASSERT_TRUE(core->uploadAlbumAtPath(path, 5, Value(), false));
  ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationUploadAlbumCompleted); }));
  const auto error = HTTPCoreError::fromUserInfo(notes.first(kHTTPCoreNotificationUploadAlbumCompleted));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, kHTTPCoreErrorDomain);
  EXPECT_EQ(error->code, HTTPCoreErrorCannotStart);
  EXPECT_EQ(peer.requestCount(), 0u);
}

TEST_F(HTTPCoreTransfersTest, AGroupImageUploadTakesItsTypeFromTheExtension) {
  peer.respond("/img-proxy", HttpResponse::text(200, "http://stored.example/g.png"));
  auth->setImageUploadProxies({peer.baseUrl() + "/img-proxy"});
  auto file = remoteFile("", writeFile("g.png", "PNGDATA"));
  auto id = core->uploadQunMsgImage(file, Value(), false);
  ASSERT_TRUE(id);
  ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationUploadQunMsgImageCompleted); }));
  const auto request = peer.requests()[0];
  ASSERT_EQ(request.parts.size(), 7u);
  EXPECT_EQ(request.parts[4].name, "dest");
  const std::string md5 = HashUtils::dataMd5HexString({'P', 'N', 'G', 'D', 'A', 'T', 'A'});
  EXPECT_EQ(request.parts[4].body, HTTPCore::URLStringForUploadingImMessageImageWithMd5Hex(md5));
  EXPECT_EQ(request.parts[5].name, "url");
  EXPECT_EQ(request.parts[6].contentType, "image/png");
  EXPECT_EQ(request.parts[6].filename, "g.png");
  EXPECT_EQ(notes.first(kHTTPCoreNotificationUploadQunMsgImageCompleted)[kHTTPCoreKeyUploadedURL],
            Value("http://stored.example/g.png"));
  EXPECT_FALSE(core->uploadQunMsgImage(remoteFile("", home() + "/missing.png"), Value(), false));
}

TEST_F(HTTPCoreTransfersTest, TheIdentityFieldsOfUploadsAreNeverLogged) {
  const auto level = platform::Logger::minimumLevel();
  platform::Logger::setMinimumLevel(platform::LogLevel::Debug);
  kivotest::LogCapture memory;
  auth->setPortraitUploadProxies({peer.baseUrl() + "/bad-portrait"});
  peer.respond("/bad-portrait", HttpResponse::text(200, "not json"));
  ASSERT_TRUE(core->uploadPortraitAtPath(writeFile("p.jpg", "jpeg"), Value(), false));
  ASSERT_TRUE(runUntil([&] { return notes.has(kHTTPCoreNotificationUploadPortraitCompleted); }));
  platform::Logger::flush();
  memory.stop();
  platform::Logger::setMinimumLevel(level);
  EXPECT_TRUE(memory->contains("receive bad result when upload portrait, receivedData=not json"));
  for (const char* secret : {"passport-text", "0123456789abcdef0123456789abcdef01234567", "Y2s="})
    EXPECT_FALSE(memory->contains(secret)) << secret;
}

}  // namespace
