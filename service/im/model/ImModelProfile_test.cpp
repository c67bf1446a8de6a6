// The own profile through the IM model against the loopback front end and HTTP peer: the server's copy
// after the IM login, edits, the buddy-confirmation policy, album uploads and removals, the portrait
// upload, and uploads that must never cross to the next signed-in user.
#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "service/account/core/AuthModel.h"
#include "service/im/core/FileUtilsForIM.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/im/model/ImModelProfileTestSupport.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace immodeltest {
namespace {

using kivotest::HttpResponse;

class ImModelProfileTest : public ImProfileTest {
 protected:
  std::string albumFile(int64_t pictureId, uint32_t size) {
    return FileUtilsForIM::getAlbumLocalFile(pictureId, size, imModel->myInfo().get()).value_or("");
  }
  void writeAlbumFile(int64_t pictureId, uint32_t size) {
    platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryAlbums));
    ASSERT_TRUE(platform::writeFileAtomically(albumFile(pictureId, size), "jpeg"));
  }
  // Posts an album completion as the transfer service does, with the upload key of `uid`.
  void postAlbumCompletion(platform::Value::Dictionary info, std::optional<uint32_t> uid) {
    if (uid) info[kHTTPCoreKeyUserTaskKey] = *uid;
    platform::NotificationCenter::defaultCenter().post(kHTTPCoreNotificationUploadAlbumCompleted, nullptr,
                                                       std::move(info));
  }
  size_t sentOfType(int type) const { return peer.receivedOfType(type).size(); }
};

TEST_F(ImModelProfileTest, TheServersCopyAfterImLoginReplacesTheLoadedProfile) {
  KvProtos::ImUserDetail detail;
  detail.mutable_im_user_info()->mutable_user_info()->set_nick_name("Alice of the server");
  detail.set_self_intro("hello");
  im->setProfile(kAlice, detail);
  signInAliceWithNotes();
  ASSERT_TRUE(
      runUntil([&] { return imModel->myInfo()->selfIntro() == std::optional<std::string>("hello"); }));
  auto mine = imModel->myInfo();
  EXPECT_EQ(mine, UserInfoModel::sharedObject()->retrieveUserInfo(kAlice));  // the cache's own object
  EXPECT_EQ(mine->nickName(), std::optional<std::string>("Alice of the server"));
  EXPECT_EQ(mine->imid(), kAliceImid);
  // Then the portrait, album, fans and flowers of my uid are asked for.
  ASSERT_TRUE(waitForRequests(184, 1));
  ASSERT_TRUE(waitForRequests(178, 1));
  ASSERT_TRUE(waitForRequests(143, 1));
  ASSERT_TRUE(waitForRequests(279, 1));

  // A copy for another uid is ignored; one without an IM id keeps the known one.
  const size_t changes = imNotes->count(kMyInfoChangeNotification);
  auto other = std::make_shared<UserInfo>();
  other->setUid(kBob);
  other->setNickName("bob");
  imModel->onMyInfoChanged(other);
  EXPECT_EQ(imNotes->count(kMyInfoChangeNotification), changes);
  EXPECT_EQ(imModel->myInfo()->nickName(), std::optional<std::string>("Alice of the server"));
  auto copy = std::make_shared<UserInfo>();
  copy->setUid(kAlice);
  copy->setNickName("Al");
  imModel->onMyInfoChanged(copy);
  EXPECT_EQ(imNotes->count(kMyInfoChangeNotification), changes + 1);
  EXPECT_EQ(imModel->myInfo(), mine);
  EXPECT_EQ(mine->nickName(), std::optional<std::string>("Al"));
  EXPECT_EQ(mine->imid(), kAliceImid);
}

TEST_F(ImModelProfileTest, ANewAccountsProfileCarriesItsExperience) {
  // Nothing was earned or set for alice yet: the server's copy still gives an experience of 0, which the
  // own homepage shows as a level (the own uid is never asked for by a detail query).
  signInAliceWithNotes();
  ASSERT_TRUE(runUntil([&] { return imModel->myInfo()->experience().has_value(); }));
  EXPECT_EQ(imModel->myInfo()->experience(), 0u);
}

TEST_F(ImModelProfileTest, ACopyBeforeAnyProfileIsKnownIsIgnored) {
  // Nobody signed in: the model has no profile of its own, and a server copy does not make one.
  auto link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"},
                                          peer.ports());
  auto bare = std::make_shared<ImModel>(std::make_unique<ImCore>(link));
  auto copy = std::make_shared<UserInfo>();
  copy->setUid(kAlice);
  bare->onMyInfoChanged(copy);
  EXPECT_FALSE(bare->myInfo());
}

TEST_F(ImModelProfileTest, AnEditIsAnnouncedAtOnceAndARefusalOnlyLogged) {
  signInAliceWithNotes();
  imModel->myInfo()->setSelfIntro(std::string("new me"));
  const size_t changes = imNotes->count(kMyInfoChangeNotification);
  imModel->updateMyInfo();
  EXPECT_EQ(imNotes->count(kMyInfoChangeNotification), changes + 1);  // without waiting for the server
  ASSERT_TRUE(runUntil([&] {
    auto p = im->profile(kAlice);
    return p && p->self_intro() == "new me";
  }));

  kivotest::LogCapture log;
  im->queueResults(90, {2});
  imModel->myInfo()->setSelfIntro(std::string("refused"));
  imModel->updateMyInfo();
  ASSERT_TRUE(runUntil([&] { return log.contains("Failed to update my info, result:2"); }));
  EXPECT_EQ(imModel->myInfo()->selfIntro(), std::optional<std::string>("refused"));  // the edit stays
  EXPECT_EQ(im->profile(kAlice)->self_intro(), "new me");
}

TEST_F(ImModelProfileTest, ARefusedPolicyUpdateReadsTheServersPolicyAgain) {
  signInAliceWithNotes();
  auto policy = [&] { return imModel->myBuddyConfirmationPolicy(); };
  ASSERT_TRUE(runUntil([&] { return policy()->type() == std::optional<int32_t>(1); }));

  // Accepted: the service holds the edit and the result comes one main-queue turn after the answer.
  policy()->setType(ImBuddyConfirmationRejectAll);
  imModel->setMyBuddyConfirmationPolicyChanged(true);
  imModel->updateMyBuddyConfirmationPolicy();
  EXPECT_FALSE(imModel->myBuddyConfirmationPolicyChanged());
  ASSERT_TRUE(waitNotes(kImUpdateMyBuddyConfirmationPolicyResultNotification));
  auto note = profileNotes->named(kImUpdateMyBuddyConfirmationPolicyResultNotification).back();
  EXPECT_EQ(note.sender, imModel);
  EXPECT_EQ(note.info[kImUpdateMyBuddyConfirmationPolicyResultKey].asInt(-1), 0);
  EXPECT_EQ(im->policy(kAlice)->type(), KvProtos::BuddyVerifyType(ImBuddyConfirmationRejectAll));

  // Refused: the server's policy is read again and replaces the local edit.
  const size_t queries = sentOfType(191);
  im->queueResults(194, {3});
  policy()->setType(ImBuddyConfirmationQuestion);
  policy()->setQuestion(std::string("why?"));
  imModel->updateMyBuddyConfirmationPolicy();
  ASSERT_TRUE(waitNotes(kImUpdateMyBuddyConfirmationPolicyResultNotification, 2));
  EXPECT_EQ(profileNotes->named(kImUpdateMyBuddyConfirmationPolicyResultNotification)
                .back()
                .info[kImUpdateMyBuddyConfirmationPolicyResultKey]
                .asInt(),
            3);
  ASSERT_TRUE(waitForRequests(191, queries + 1));
  ASSERT_TRUE(
      runUntil([&] { return policy()->type() == std::optional<int32_t>(ImBuddyConfirmationRejectAll); }));
}

TEST_F(ImModelProfileTest, ThePolicyResultIsPostedOnTheNextMainQueueTurn) {
  signInAliceWithNotes();
  imModel->onUpdateMyBuddyConfirmationPolicyResult(0);
  EXPECT_EQ(profileNotes->count(kImUpdateMyBuddyConfirmationPolicyResultNotification), 0u);
  runUntilIdle();
  EXPECT_EQ(profileNotes->count(kImUpdateMyBuddyConfirmationPolicyResultNotification), 1u);
}

TEST_F(ImModelProfileTest, AnAlbumUploadEndToEnd) {
  signInAliceWithNotes();
  const auto stamp = static_cast<uint32_t>(platform::Date::now().floorSeconds());
  const auto pictureId = imModel->uploadAlbumReturningPictureId(picture(1600, 1000));
  ASSERT_EQ(pictureId, stamp);
  const std::string file = albumFile(stamp, 0);
  ASSERT_TRUE(FileUtils::isFileExists(file));
  EXPECT_EQ(ImageUtils::pixelDimensionsForImageAtPath(file), (platform::Size{800, 500}));

  // A second upload in the same second is refused and writes nothing.
  kivotest::LogCapture log;
  EXPECT_FALSE(imModel->uploadAlbum(picture(10, 10)));
  EXPECT_TRUE(log.contains("getAlbumTimeStamp was called too often"));

  ASSERT_TRUE(waitNotes(kMyAlbumUploadResultNotification));
  auto note = profileNotes->named(kMyAlbumUploadResultNotification).at(0);
  EXPECT_EQ(note.sender, imModel);
  EXPECT_TRUE(note.info[kMyAlbumUploadResultKey].asBool());
  EXPECT_EQ(note.info[kMyAlbumUploadPictureIdKey].asInt(), stamp);
  EXPECT_EQ(imModel->myInfo()->album(), (std::vector<int64_t>{stamp}));  // created with the one id
  ASSERT_EQ(profileHttp->albumUploads().size(), 1u);
  const auto upload = profileHttp->albumUploads()[0];
  EXPECT_EQ(upload.uid, std::to_string(kAlice));
  EXPECT_EQ(upload.pictureId, std::to_string(stamp));
  EXPECT_EQ(ImageUtils::getImageSize(platform::Bytes(upload.body.begin(), upload.body.end()), 2000),
            (platform::Size{800, 500}));

  // Exactly 1.0 s after the stamp is still refused; later is taken and goes to the front of the album.
  clock().advanceSeconds(1.0);
  EXPECT_FALSE(imModel->uploadAlbumReturningPictureId(picture(10, 10)));
  clock().advanceSeconds(0.5);
  const auto next = imModel->uploadAlbumReturningPictureId(picture(10, 10));
  ASSERT_TRUE(next);
  ASSERT_TRUE(waitNotes(kMyAlbumUploadResultNotification, 2));
  EXPECT_EQ(imModel->myInfo()->album(), (std::vector<int64_t>{*next, stamp}));
}

TEST_F(ImModelProfileTest, AFailedAlbumUploadReportsNoAndLeavesTheAlbum) {
  signInAliceWithNotes();
  imModel->myInfo()->setAlbum(std::vector<int64_t>{7});
  profileHttp->queueAnswers("album", {HttpResponse::text(500, "down")});
  const auto pictureId = imModel->uploadAlbumReturningPictureId(picture(20, 20));
  ASSERT_TRUE(pictureId);
  ASSERT_TRUE(waitNotes(kMyAlbumUploadResultNotification));
  auto note = profileNotes->named(kMyAlbumUploadResultNotification).at(0);
  EXPECT_FALSE(note.info[kMyAlbumUploadResultKey].asBool(true));
  EXPECT_EQ(note.info[kMyAlbumUploadPictureIdKey].asInt(), *pictureId);
  EXPECT_EQ(imModel->myInfo()->album(), (std::vector<int64_t>{7}));
  EXPECT_TRUE(FileUtils::isFileExists(albumFile(*pictureId, 0)));  // the written file stays
}

TEST_F(ImModelProfileTest, AlbumCompletionsThatAreNotMineOrCarryNoPictureIdChangeNothing) {
  signInAliceWithNotes();
  imModel->myInfo()->setAlbum(std::nullopt);
  kivotest::LogCapture log;
  const size_t changes = imNotes->count(kMyInfoChangeNotification);
  postAlbumCompletion({}, kAlice);  // no picture id
  EXPECT_TRUE(log.contains("onUploadAlbumCompleted error (null pictureId)."));
  postAlbumCompletion({{kHTTPCoreKeyPictureId, 42}}, kBob);          // another user's upload
  postAlbumCompletion({{kHTTPCoreKeyPictureId, 43}}, std::nullopt);  // nobody's
  EXPECT_EQ(profileNotes->count(kMyAlbumUploadResultNotification), 0u);
  EXPECT_EQ(imNotes->count(kMyInfoChangeNotification), changes);
  EXPECT_FALSE(imModel->myInfo()->album());
  postAlbumCompletion({{kHTTPCoreKeyPictureId, 44}}, kAlice);
  EXPECT_EQ(imModel->myInfo()->album(), (std::vector<int64_t>{44}));
}

TEST_F(ImModelProfileTest, ARemovalIsLocalAtOnceAndTheFilesGoAfterTheConfirmation) {
  signInAliceWithNotes();
  imModel->myInfo()->setAlbum(std::vector<int64_t>{5, 6});
  writeAlbumFile(5, 0);
  writeAlbumFile(5, 3);
  writeAlbumFile(6, 0);

  // Not in the album: nothing happens and nothing is sent.
  imModel->removeAlbum(9);
  EXPECT_EQ(profileNotes->count(kMyAlbumRemovedNotification), 0u);

  const size_t changes = imNotes->count(kMyInfoChangeNotification);
  imModel->removeAlbum(5);
  EXPECT_EQ(imModel->myInfo()->album(), (std::vector<int64_t>{6}));
  EXPECT_EQ(imNotes->count(kMyInfoChangeNotification), changes + 1);
  EXPECT_EQ(profileNotes->count(kMyAlbumRemovedNotification), 1u);
  EXPECT_TRUE(FileUtils::isFileExists(albumFile(5, 0)));  // until the server confirms
  ASSERT_TRUE(runUntil([&] { return !FileUtils::isFileExists(albumFile(5, 3)); }));
  EXPECT_FALSE(FileUtils::isFileExists(albumFile(5, 0)));
  EXPECT_TRUE(FileUtils::isFileExists(albumFile(6, 0)));
  EXPECT_EQ(im->removedPictures(kAlice), (std::vector<int32_t>{5}));

  // Refused by the server: the local removal stays, the files stay.
  im->queueResults(181, {1});
  imModel->removeAlbum(6);
  EXPECT_FALSE(imModel->myInfo()->album().value_or(std::vector<int64_t>{1}).size());
  flushIm();
  EXPECT_TRUE(FileUtils::isFileExists(albumFile(6, 0)));
  EXPECT_EQ(im->removedPictures(kAlice), (std::vector<int32_t>{5}));
}

TEST_F(ImModelProfileTest, APortraitIsMovedToItsNameAndRegisteredWithTheService) {
  signInAliceWithNotes();
  imModel->myInfo()->setPortrait(std::make_shared<RemoteFile>());
  clock().advanceSeconds(61);  // the sign-in's portrait query no longer holds back the next one
  const size_t portraitQueries = sentOfType(184);
  EXPECT_FALSE(imModel->uploadPortrait(picture(1280, 960)));  // NO even though it was queued
  ASSERT_TRUE(waitNotes(kMyPortraitUploadResultNotification));
  auto note = profileNotes->named(kMyPortraitUploadResultNotification).at(0);
  EXPECT_EQ(note.sender, imModel);
  EXPECT_TRUE(note.info[kMyPortraitUploadResultKey].asBool());

  ASSERT_EQ(profileHttp->portraitUploads().size(), 1u);
  const auto upload = profileHttp->portraitUploads()[0];
  EXPECT_EQ(upload.uid, std::to_string(kAlice));
  EXPECT_EQ(ImageUtils::getImageSize(platform::Bytes(upload.body.begin(), upload.body.end()), 2000),
            (platform::Size{640, 480}));
  const std::string local = FileUtils::getLocalFileName(kLocalDirectoryUserPortraits, upload.url);
  ASSERT_FALSE(local.empty());
  EXPECT_TRUE(FileUtils::isFileExists(local));
  auto completion = profileNotes->named(kHTTPCoreNotificationUploadPortraitCompleted).at(0);
  EXPECT_FALSE(FileUtils::isFileExists(completion.info[kHTTPCoreKeyUploadPath].asString()));  // moved
  EXPECT_EQ(imModel->myInfo()->portrait()->localFile(), local);
  EXPECT_EQ(imModel->myInfo()->portrait()->remoteUrl(), upload.url);

  // The service is told, and its acceptance asks for my portrait as the server now sees it.
  ASSERT_TRUE(runUntil([&] { return im->portraitUrls(kAlice) == std::vector<std::string>{upload.url}; }));
  ASSERT_TRUE(waitForRequests(184, portraitQueries + 1));
  bool stored = false;
  ImStorage::sharedObject()->queryUserInfos({kAlice}, [&](UserInfoModel::UserInfoList rows) {
    stored = rows.size() == 1 && rows[0]->portrait() && rows[0]->portrait()->remoteUrl() == upload.url;
  });
  EXPECT_TRUE(runUntil([&] { return stored; }));
}

TEST_F(ImModelProfileTest, AFailedPortraitUploadDeletesTheFileAndTellsNobody) {
  signInAliceWithNotes();
  profileHttp->queueAnswers("portrait", {HttpResponse::text(200, "not an answer")});
  EXPECT_FALSE(imModel->uploadPortrait(picture(50, 50)));
  ASSERT_TRUE(waitNotes(kMyPortraitUploadResultNotification));
  EXPECT_FALSE(profileNotes->named(kMyPortraitUploadResultNotification)
                   .at(0)
                   .info[kMyPortraitUploadResultKey]
                   .asBool(true));
  auto completion = profileNotes->named(kHTTPCoreNotificationUploadPortraitCompleted).at(0);
  EXPECT_FALSE(FileUtils::isFileExists(completion.info[kHTTPCoreKeyUploadPath].asString()));
  flushIm();
  EXPECT_TRUE(im->portraitUrls(kAlice).empty());
}

TEST_F(ImModelProfileTest, APortraitAddressWithoutASafeNameIsNeverUsedAsALocalPath) {
  signInAliceWithNotes();
  imModel->myInfo()->setPortrait(std::make_shared<RemoteFile>());
  const std::string unsafe = http.baseUrl() + "/portrait/%2e%2e";
  profileHttp->setNextPortraitAddress(unsafe);
  imModel->uploadPortrait(picture(50, 50));
  ASSERT_TRUE(waitNotes(kMyPortraitUploadResultNotification));
  EXPECT_TRUE(profileNotes->named(kMyPortraitUploadResultNotification)
                  .at(0)
                  .info[kMyPortraitUploadResultKey]
                  .asBool());
  auto completion = profileNotes->named(kHTTPCoreNotificationUploadPortraitCompleted).at(0);
  EXPECT_FALSE(FileUtils::isFileExists(completion.info[kHTTPCoreKeyUploadPath].asString()));
  EXPECT_FALSE(imModel->myInfo()->portrait()->localFile());
  EXPECT_EQ(imModel->myInfo()->portrait()->remoteUrl(), unsafe);
  // The server's own address is still registered.
  ASSERT_TRUE(runUntil([&] { return im->portraitUrls(kAlice) == std::vector<std::string>{unsafe}; }));
}

TEST_F(ImModelProfileTest, UploadsCompletingAfterTheUserChangedAreNotTheNextUsers) {
  signInAliceWithNotes();
  profileHttp->setAnswerGate("held");
  ASSERT_TRUE(imModel->uploadAlbum(picture(30, 30)));
  imModel->uploadPortrait(picture(30, 30));
  ASSERT_TRUE(runUntil(
      [&] { return profileHttp->albumUploads().size() == 1 && profileHttp->portraitUploads().size() == 1; }));

  kivotest::PeerAccount dave;
  dave.username = "dave";
  dave.digest = HashUtils::sha1HexString("password");
  dave.uid = 10004;
  dave.passport = "dave_pp";
  frontend->addAccount(dave);
  im->addUser({10004, 104004, "dave", {}, {}});
  auto alices = imModel;
  AuthModel::sharedObject().logout();
  accounttest::AccountTest::model().login("dave", "password");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  ASSERT_NE(imModel, alices);
  alices.reset();  // a replaced model may also be gone by then
  ASSERT_TRUE(waitIm(kImLoggedinNotification, 2));
  flushIm();  // dave's IM login has settled

  const size_t changes = imNotes->count(kMyInfoChangeNotification);
  http.openGate("held");
  ASSERT_TRUE(waitNotes(kHTTPCoreNotificationUploadAlbumCompleted));
  ASSERT_TRUE(waitNotes(kHTTPCoreNotificationUploadPortraitCompleted));
  flushIm();
  EXPECT_EQ(profileNotes->count(kMyAlbumUploadResultNotification), 0u);
  EXPECT_EQ(profileNotes->count(kMyPortraitUploadResultNotification), 0u);
  EXPECT_EQ(imNotes->count(kMyInfoChangeNotification), changes);
  EXPECT_FALSE(imModel->myInfo()->album());
  EXPECT_TRUE(im->portraitUrls(10004).empty());
  EXPECT_TRUE(im->portraitUrls(kAlice).empty());
}

}  // namespace
}  // namespace immodeltest
