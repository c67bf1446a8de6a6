// Users' pictures, signatures and role icons of the channel UI model: batched address queries to the
// loopback front end, downloads from the loopback HTTP peer, and their announcements.
#include <algorithm>

#include "platform/foundation/Paths.h"
#include "service/im/core/FileUtilsForIM.h"
#include "service/im/model/UserInfoModel.h"
#include "testing/support/channelui/ChannelUiTestSupport.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;

// Makes real JPEG bytes from an 8 by 8 image whose 256 bytes (8 * 8 * 4) are all 0x80. If encoding
// fails the string is empty.
std::string jpeg() {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 8, 8,
                                                platform::Bytes(8 * 8 * 4, 0x80));
  auto bytes = ImageUtils::getJPEGRepresentation(image);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A file that cannot be read gives a marker text, so a missing file is told apart from an empty
// one.
std::string contentsOf(const std::string& path) {
  std::string text;
  return platform::readFile(path, &text) ? text : "<none>";
}

// The tests ask the model for pictures, run the clock past the one-second batch delay and compare
// what the front end received with what was announced. An album or portrait ask for a user whose
// record is not in memory reads the store first, so several tests ask twice with flush() in
// between.
class ChannelUiPhotosTest : public ChannelUiTest {
 protected:
  // Has no entry in the directory, unlike Bob and Carol.
  static constexpr uint32_t kDave = 10004;

  void SetUp() override {
    ChannelUiTest::SetUp();
    kivotest::PeerDirectoryUser bob;
    bob.uid = kBob;
    bob.nick = "bob";
    bob.signature = "hi there";
    // Picture 5, the first of the album, is the one put in the gallery below; the model fetches
    // that one and leaves 6 alone.
    bob.album = {5, 6};
    bob.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/bob.jpg";
    directory->addUser(bob);
    kivotest::PeerDirectoryUser carol;
    carol.uid = kCarol;
    carol.nick = "carol";
    directory->addUser(carol);
    gallery->addAlbumPicture(kBob, 5, "full", "album-5");
    gallery->addFile("/portrait/get_pic.php/bob.jpg", portrait);
    // Counts finished singer downloads at the channel model's notification, including those the UI
    // model does not announce.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kChannelSingerPhotoDownloadedNotification,
        [this](const platform::Notification&) { ++singerDone; });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ChannelUiTest::TearDown();
  }

  // The uid lists of the requests of one type the front end received.
  template <class Get>
  std::vector<std::vector<uint32_t>> uidsOf(int type, Get get) const {
    std::vector<std::vector<uint32_t>> out;
    for (const auto& r : requests(type)) {
      // The lambdas return the list by value; the const reference keeps that temporary alive for
      // the rest of the loop body.
      const auto& uids = get(r);
      out.emplace_back(uids.begin(), uids.end());
    }
    return out;
  }
  std::vector<std::vector<uint32_t>> cardQueries() const {
    return uidsOf(KvProto::SESSION_CARD_REQ, [](const KvProto& p) { return p.session_card_req().uids(); });
  }
  std::vector<std::vector<uint32_t>> albumQueries() const {
    return uidsOf(178, [](const KvProto& p) { return p.friend_user_pictures_req().uids(); });
  }
  std::vector<std::vector<uint32_t>> portraitQueries() const {
    return uidsOf(184, [](const KvProto& p) { return p.im_user_portrait1x1_req().uids(); });
  }
  std::vector<std::vector<uint32_t>> infoQueries() const {
    return uidsOf(54, [](const KvProto& p) { return p.im_user_info_req().uids(); });
  }
  // Lets every store, transfer and request made so far finish: a remark query sent after them has arrived.
  void flush() {
    // Run before a check that something was not sent, which could otherwise pass merely because
    // the request had not arrived yet.
    platform::DispatchQueue::drainAll();
    const size_t before = requests(58).size();
    UserInfoModel::sharedObject()->queryUserRemark({kCarol});
    ASSERT_TRUE(waitForRequests(58, before + 1));
  }
  std::vector<channeltest::Posted> fetched() const { return uiNamed(kUserPhotoFetchedNotification); }

  const std::string portrait = jpeg();
  size_t singerDone = 0;
};

TEST_F(ChannelUiPhotosTest, QueriesWithinASecondAreSentAsOnePerSourceOneSecondAfterTheFirst) {
  enterHall();
  std::vector<uint32_t> uids;
  for (uint32_t uid = 1; uid <= 10; ++uid) {
    uids.push_back(uid);
    EXPECT_FALSE(ui().getSingerPhoto(uid, false));
    EXPECT_FALSE(ui().getSessionCardPhoto(uid, false));
    EXPECT_FALSE(ui().getSingerPhoto(uid, false));  // waiting already
    // Ten rounds of 0.09 seconds put the clock at 0.9, short of the one-second delay that began
    // with the first ask. The next 0.1 reaches it, so nothing may be sent before and both queries
    // go right after.
    runFor(0.09);
  }
  flush();
  EXPECT_TRUE(room().singerPhotoRequests().empty());
  EXPECT_TRUE(cardQueries().empty());
  runFor(0.1);
  ASSERT_TRUE(
      runUntil([&] { return room().singerPhotoRequests().size() == 1 && cardQueries().size() == 1; }));
  // The uids come in ascending order and without repeats, although singer photos were asked for
  // twice.
  EXPECT_EQ(room().singerPhotoRequests()[0], uids);
  EXPECT_EQ(cardQueries()[0], uids);

  // Asked again while the answer (none here) is awaited: singer photos are not queried twice, cards are.
  EXPECT_FALSE(ui().getSingerPhoto(3, false));
  EXPECT_FALSE(ui().getSessionCardPhoto(3, false));
  // A new timer had to be armed for the card of uid 3, so another second passes.
  runFor(1);
  ASSERT_TRUE(runUntil([&] { return cardQueries().size() == 2; }));
  EXPECT_EQ(cardQueries()[1], std::vector<uint32_t>{3});
  flush();
  // Uid 3 is still in asked for singer photos, because no picture has finished for it, and so the
  // second ask is dropped.
  EXPECT_EQ(room().singerPhotoRequests().size(), 1u);
  // Local only: nothing is asked for.
  EXPECT_FALSE(ui().getSingerPhoto(11, true));
  EXPECT_FALSE(ui().getSessionCardPhoto(11, true));
  runFor(1);
  flush();
  EXPECT_EQ(room().singerPhotoRequests().size(), 1u);
  EXPECT_EQ(cardQueries().size(), 2u);
}

TEST_F(ChannelUiPhotosTest, AnyPhotoTriesEverySourceAndNothingForUidZero) {
  enterHall();
  EXPECT_FALSE(ui().getAnyPhoto(0));
  runFor(1);
  flush();
  EXPECT_TRUE(cardQueries().empty());
  EXPECT_TRUE(room().singerPhotoRequests().empty());

  // The first ask finds no record of the user: the store is read; the second asks the service for his
  // album and portrait addresses too.
  EXPECT_FALSE(ui().getAnyPhoto(kCarol));
  flush();
  EXPECT_FALSE(ui().getAnyPhoto(kCarol));
  runFor(1);
  // Carol has no picture in any source, so getAnyPhoto() falls through to the last one and starts
  // a query for each of the four.
  ASSERT_TRUE(runUntil([&] {
    return cardQueries().size() == 1 && room().singerPhotoRequests().size() == 1 &&
           albumQueries().size() == 1 && portraitQueries().size() == 1;
  }));
  for (const auto& sent :
       {cardQueries()[0], room().singerPhotoRequests()[0], albumQueries()[0], portraitQueries()[0]})
    EXPECT_EQ(sent, std::vector<uint32_t>{kCarol});
  // The large speaker-queue picture leaves the portrait out; an album is asked for even when local only.
  EXPECT_FALSE(ui().getLocalMicqueueBigPhoto(kDave));
  // Lets the store read for Dave finish; with his record in memory the next asks reach the album
  // query.
  flush();
  EXPECT_FALSE(ui().getAlbumPhoto(kDave, true));
  // Joins the batch started by the ask before it, which is why one album query with Dave alone
  // goes out.
  EXPECT_FALSE(ui().getLocalMicqueueBigPhoto(kDave));
  runFor(1);
  ASSERT_TRUE(runUntil([&] { return albumQueries().size() == 2; }));
  EXPECT_EQ(albumQueries()[1], std::vector<uint32_t>{kDave});
  flush();
  EXPECT_EQ(portraitQueries().size(), 1u);
}

TEST_F(ChannelUiPhotosTest, CardsAndSingerPhotosLandInTheirDirectoriesAndAreAnnouncedOnce) {
  enterHall();
  room().setSingerPhotos(kBob, {http.baseUrl() + "/photos/bob.jpg"});
  room().setSessionCard(kCarol, {http.baseUrl() + "/cards/carol.png"});
  http.respond("/photos/bob.jpg", kivotest::HttpResponse::text(200, "singer-bytes", "image/jpeg"));
  http.respond("/cards/carol.png", kivotest::HttpResponse::text(200, "card-bytes", "image/png"));
  http.respond("/photos/dave.jpg", kivotest::HttpResponse::text(200, "dave-bytes", "image/jpeg"));
  EXPECT_FALSE(ui().getSingerPhoto(kBob, false));
  EXPECT_FALSE(ui().getSessionCardPhoto(kCarol, false));
  runFor(1);
  // The address answer starts no download by itself; it just fills the record, and the next ask
  // finds the address there.
  ASSERT_TRUE(runUntil([&] {
    auto bob = channel().getUserInfo(kBob);
    auto carol = channel().getUserInfo(kCarol);
    return bob && bob->displayImage && carol && carol->channelCardImageUrl;
  }));
  // The addresses are known: the screens ask again, which starts the downloads.
  EXPECT_FALSE(ui().getSingerPhoto(kBob, false));
  EXPECT_FALSE(ui().getSessionCardPhoto(kCarol, true));  // a known address is fetched even when local only
  ASSERT_TRUE(runUntil([&] { return fetched().size() == 2; }));
  // The file takes the last part of the address, bob.jpg, as its name inside the singer directory.
  const std::string singerPath = FileUtils::getLocalDirectory(kLocalDirectorySingerPhotos) + "bob.jpg";
  const std::string cardPath = FileUtils::getLocalDirectory(kLocalDirectorySessionCard) + "carol.png";
  // The two downloads may finish in either order, so the paths are compared by uid.
  std::map<int64_t, std::string> paths;
  for (const auto& note : fetched()) {
    EXPECT_EQ(note.sender.get(), &ui());
    paths[note.info[kUserPhotoFetchedUidKey].asInt()] = note.info[kUserPhotoFetchedPathKey].asString();
  }
  EXPECT_EQ(paths[kBob], singerPath);
  EXPECT_EQ(paths[kCarol], cardPath);
  EXPECT_EQ(contentsOf(singerPath), "singer-bytes");
  EXPECT_EQ(contentsOf(cardPath), "card-bytes");
  EXPECT_EQ(ui().getSingerPhoto(kBob, true), singerPath);
  EXPECT_EQ(ui().getSessionCardPhoto(kCarol, false), cardPath);
  EXPECT_EQ(ui().getAnyPhoto(kCarol), cardPath);

  // A picture fetched again, or for a user never asked for here, is not announced.
  FileUtils::removeFile(singerPath);
  // The address is known, so the picture is downloaded again, but the first announcement took the
  // uid out of asked and this one stays silent.
  EXPECT_FALSE(ui().getSingerPhoto(kBob, false));
  channel().downloadSingerPhoto(http.baseUrl() + "/photos/dave.jpg", kDave);
  // Bob's picture twice and Dave's once make three finished downloads, of which one was announced.
  ASSERT_TRUE(runUntil([&] { return singerDone == 3; }));
  flush();
  EXPECT_EQ(fetched().size(), 2u);
  EXPECT_EQ(ui().getSingerPhoto(kBob, false), singerPath);
}

TEST_F(ChannelUiPhotosTest, AHostileAddressStoresNothingOutsideItsDirectory) {
  enterHall();
  // Decoded, the last parts hold slashes, two dots, nothing, a backslash and a zero byte; none of
  // them names a single file inside a directory.
  const std::vector<std::string> hostile = {
      http.baseUrl() + "/photos/..%2F..%2Fescape.jpg", http.baseUrl() + "/photos/..",
      http.baseUrl() + "/photos/", http.baseUrl() + "/photos/a%5Cb.jpg", http.baseUrl() + "/p/%00.jpg"};
  for (const auto& url : hostile) {
    EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectorySingerPhotos, url), "") << url;
    EXPECT_EQ(FileUtils::getLocalFileName(kLocalDirectorySessionCard, url), "") << url;
  }
  // Answers whatever is requested, so a download that did start would succeed and show in
  // requestCount().
  http.setDefault([](const kivotest::HttpRequest&) { return kivotest::HttpResponse::text(200, "evil"); });
  std::vector<uint32_t> users;
  for (size_t i = 0; i < hostile.size(); ++i) {
    const uint32_t uid = 20 + static_cast<uint32_t>(i);
    users.push_back(uid);
    room().setSingerPhotos(uid, {hostile[i]});
    room().setSessionCard(uid, {hostile[i]});
    EXPECT_FALSE(ui().getSingerPhoto(uid, false));
    EXPECT_FALSE(ui().getSessionCardPhoto(uid, false));
  }
  runFor(1);
  // Waits until the addresses are in the records; before that the getters would return nothing for
  // the plain reason that no address is known.
  ASSERT_TRUE(runUntil([&] {
    for (uint32_t uid : users) {
      auto user = channel().getUserInfo(uid);
      if (!user || !user->displayImage || !user->channelCardImageUrl) return false;
    }
    return true;
  }));
  for (uint32_t uid : users) {
    EXPECT_FALSE(ui().getSingerPhoto(uid, false));
    EXPECT_FALSE(ui().getSessionCardPhoto(uid, false));
    EXPECT_FALSE(ui().getAnyPhoto(uid));
  }
  // A finished download announced with such an address names no file either.
  platform::Value::Dictionary forged;
  // This uid is in asked from the queries above, so the handler gets past that test and it is the
  // empty file name that stops it.
  forged[kChannelDownloadUidKey] = platform::Value(static_cast<long long>(users[0]));
  forged[kChannelDownloadUrlKey] = platform::Value(hostile[0]);
  platform::NotificationCenter::defaultCenter().post(kChannelSingerPhotoDownloadedNotification, nullptr,
                                                     platform::Value(forged));
  platform::NotificationCenter::defaultCenter().post(kChannelSessionCardDownloadNotification, nullptr,
                                                     platform::Value(forged));
  flush();
  EXPECT_EQ(http.requestCount(), 0u);
  EXPECT_TRUE(fetched().empty());
  EXPECT_FALSE(FileUtils::isFileExists(FileUtils::getCacheDirectory() + "escape.jpg"));
  EXPECT_FALSE(FileUtils::isFileExists(home() + "/escape.jpg"));
}

TEST_F(ChannelUiPhotosTest, AlbumPhotosAndPortraitsAreFetchedAfterTheirQueryAndAnnouncedOnce) {
  loginAlice();
  EXPECT_FALSE(ui().getAlbumPhoto(kBob, false));  // read from the store: nothing known yet
  EXPECT_FALSE(ui().getPortraitPhoto(kBob, false));
  flush();
  EXPECT_FALSE(ui().getAlbumPhoto(kBob, false));
  EXPECT_FALSE(ui().getPortraitPhoto(kBob, false));
  EXPECT_FALSE(ui().getAlbumPhoto(kBob, false));
  runFor(1);
  ASSERT_TRUE(runUntil([&] { return fetched().size() == 2; }));
  flush();  // a download started by a later answer for him may still be writing
  auto bob = UserInfoModel::sharedObject()->retrieveUserInfo(kBob);
  ASSERT_TRUE(bob);
  // One query per source, although the album was asked for three times: the first ask read the
  // store and the other two shared a batch.
  EXPECT_EQ(albumQueries(), std::vector<std::vector<uint32_t>>{{kBob}});
  EXPECT_EQ(portraitQueries(), std::vector<std::vector<uint32_t>>{{kBob}});
  const std::string album = FileUtilsForIM::getAlbumLocalFile(5, 0, bob.get()).value_or("");
  const std::string portraitPath = bob->portrait()->localFile().value_or("");
  ASSERT_FALSE(portraitPath.empty());
  std::map<int64_t, std::vector<std::string>> paths;
  for (const auto& note : fetched())
    paths[note.info[kUserPhotoFetchedUidKey].asInt()].push_back(
        note.info[kUserPhotoFetchedPathKey].asString());
  // The album picture and the portrait finish in no fixed order, so the paths are sorted before
  // comparing.
  std::sort(paths[kBob].begin(), paths[kBob].end());
  EXPECT_EQ(paths[kBob],
            (std::vector<std::string>{album, portraitPath}));  // "albums/" before "user_portraits/"
  EXPECT_EQ(contentsOf(album), "album-5");
  EXPECT_TRUE(FileUtils::isFileExists(portraitPath));
  EXPECT_EQ(ui().getAlbumPhoto(kBob, true), album);
  EXPECT_EQ(ui().getPortraitPhoto(kBob, true), portraitPath);
  EXPECT_EQ(ui().getAnyPhoto(kBob), album);  // no card or singer photo: the album comes first
  flush();
  // Reading the pictures back from disk announces nothing, so the count is still two.
  EXPECT_EQ(fetched().size(), 2u);
}

TEST_F(ChannelUiPhotosTest, APortraitAlreadyStoredIsAnnouncedWithoutAQuery) {
  loginAlice();
  EXPECT_FALSE(ui().getPortraitPhoto(kBob, false));
  flush();
  EXPECT_FALSE(ui().getPortraitPhoto(kBob, false));
  runFor(1);
  ASSERT_TRUE(runUntil([&] { return fetched().size() == 1; }));
  const std::string path = fetched()[0].info[kUserPhotoFetchedPathKey].asString();
  // A new session: the record comes from the store with the picture already on disk.
  ChannelUiModel::resetSharedObject();
  UserInfoModel::resetSharedObject();
  // Forgets the announcement of the first session, so the size checked below is that of the
  // second.
  seenUi.clear();
  ASSERT_TRUE(UserInfoModel::sharedObject());
  // Returns nothing even though the file is there, since the record has to be loaded first; the
  // path follows by notification.
  EXPECT_FALSE(ui().getPortraitPhoto(kBob, false));
  ASSERT_TRUE(runUntil([&] { return fetched().size() == 1; }));
  EXPECT_EQ(fetched()[0].info[kUserPhotoFetchedUidKey].asInt(), kBob);
  EXPECT_EQ(fetched()[0].info[kUserPhotoFetchedPathKey].asString(), path);
  EXPECT_EQ(ui().getPortraitPhoto(kBob, true), path);
  flush();
  EXPECT_EQ(portraitQueries().size(), 1u);
}

// A portrait whose answer was lost with the login (the link went down before it came) is asked for again once
// logged in again, and comes.
TEST_F(ChannelUiPhotosTest, APortraitWhoseAnswerWasLostWithTheLoginIsAskedForAgainOnceLoggedIn) {
  loginAlice();
  EXPECT_FALSE(ui().getPortraitPhoto(kBob, false));  // read from the store: nothing known yet
  flush();
  // From here the portrait answers are held back, so the query arrives but the uid stays in asked
  // without a download.
  peer.dropType(185);
  EXPECT_FALSE(ui().getPortraitPhoto(kBob, false));
  runFor(1);
  ASSERT_TRUE(waitForRequests(184, 1));
  flush();
  // Let through again before the link drops, so the repeated query can be answered.
  peer.dropType(185, false);
  dropLink();
  runFor(0.5);
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  // On login the uid goes from asked to pending and a new timer is armed, so the repeat leaves a
  // second later.
  runFor(1);
  ASSERT_TRUE(runUntil([&] { return fetched().size() == 1; }));
  EXPECT_EQ(fetched()[0].info[kUserPhotoFetchedUidKey].asInt(), kBob);
  EXPECT_EQ(portraitQueries(), (std::vector<std::vector<uint32_t>>{{kBob}, {kBob}}));
  EXPECT_TRUE(ui().getPortraitPhoto(kBob, true));
}

TEST_F(ChannelUiPhotosTest, SignaturesAreAskedForOnceInABatch) {
  loginAlice();
  EXPECT_FALSE(ui().getSignatureForUser(kBob));
  EXPECT_FALSE(ui().getSignatureForUser(kCarol));
  EXPECT_FALSE(ui().getSignatureForUser(kBob));
  runFor(1);
  ASSERT_TRUE(runUntil([&] { return uiCount(kUserSignatureFetchedNotification) >= 1; }));
  EXPECT_EQ(infoQueries(), (std::vector<std::vector<uint32_t>>{{kBob, kCarol}}));
  EXPECT_EQ(uiNamed(kUserSignatureFetchedNotification)[0].sender, nullptr);
  EXPECT_EQ(ui().getSignatureForUser(kBob), "hi there");
  EXPECT_FALSE(ui().getSignatureForUser(kCarol));  // he has none
  // Carol's record is in memory now, so her missing signature sends no further query in this
  // second.
  runFor(1);
  flush();
  EXPECT_EQ(infoQueries().size(), 1u);
}

TEST_F(ChannelUiPhotosTest, TheRoleIconOfAChannelUserFollowsHisRoleThere) {
  enterHall();
  // The role is set for kTop while the icon is asked for kLobby, so the test covers a role that
  // reaches from one to the other.
  setOwnRoles({{kTop, 255}});
  auto me = channel().getUserInfo(kAliceUid);
  ASSERT_TRUE(me);
  // Role 255 has base 5: gender 0 adds one and gives 6, gender 1 gives 5.
  me->gender = 0;
  EXPECT_EQ(ui().maJiaImagePath(me, kLobby), "majia_image_6.png");
  me->gender = 1;
  EXPECT_EQ(ui().maJiaImagePath(me, kLobby), "majia_image_5.png");
  // No user means no role from the table and gender 0: 21 + 1 = 22.
  EXPECT_EQ(ui().maJiaImagePath(nullptr, kLobby), "majia_image_22.png");  // a guest
}

}  // namespace
}  // namespace chanuitest
