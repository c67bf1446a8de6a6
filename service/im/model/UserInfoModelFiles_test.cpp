// Portraits, album pictures and the photo gallery of the user-information model, against the loopback
// front end and the loopback HTTP peer.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Paths.h"
#include "service/types/account/AuthStorage.h"
#include "service/http/HTTPCore.h"
#include "service/im/core/FileUtilsForIM.h"
#include "testing/support/service/im/model/UserInfoModelTestSupport.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpQueue.h"
#include "utils/image/ImageUtils.h"

namespace userinfotest {
namespace {

// The pixel buffer takes four bytes per pixel although the format is Rgb24. An encoding that
// yields nothing comes back as an empty string, which a caller would then serve as an empty file.
std::string jpeg(int width, int height) {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Rgb24, width, height,
                                                platform::Bytes(size_t(width) * height * 4, 0x80));
  auto bytes = ImageUtils::getJPEGRepresentation(image);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string part(const kivotest::HttpRequest& request, const std::string& name) {
  for (const auto& p : request.parts)
    if (p.name == name) return p.body;
  return "<none>";
}

// Copies the requests recorded so far for exactly this path, in the peer's order. The copy doesn't
// grow, so the waiting loops below call this again in their conditions.
std::vector<kivotest::HttpRequest> requestsTo(const kivotest::HttpPeer& http, const std::string& path) {
  std::vector<kivotest::HttpRequest> out;
  for (const auto& r : http.requests())
    if (r.path == path) out.push_back(r);
  return out;
}

class UserInfoFilesTest : public UserInfoModelTest {
 protected:
  void addPortrait(uint32_t uid, const std::string& name, const std::string& bytes) {
    // Starts from the entry already in the directory, so adding a portrait keeps the user's other
    // fields. A uid without an entry, such as 4041, starts from a blank one, which is why the uid
    // is set again.
    auto user = directory->user(uid).value_or(kivotest::PeerDirectoryUser{});
    user.uid = uid;
    user.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/" + name;
    directory->addUser(user);
    gallery->addFile("/portrait/get_pic.php/" + name, bytes);
  }
};

TEST_F(UserInfoFilesTest, PortraitsAreDownloadedShrunkOnlyWhenBothSidesExceedTheLimitAndAnnounced) {
  struct Case {
    uint32_t uid;
    int width, height;
    platform::PixelSize stored;
  };
  // The limit is 144 on a side and the ratio is kept. 300x144 stays because its height doesn't
  // exceed the limit; 145x145 exceeds it on both sides and becomes 144x144; 288x200 is halved to
  // 144x100.
  const Case cases[] = {
      {kBob, 300, 144, {300, 144}}, {kCarol, 145, 145, {144, 144}}, {4041, 288, 200, {144, 100}}};
  signIn();
  for (const auto& c : cases)
    addPortrait(c.uid, "p" + std::to_string(c.uid) + ".jpg", jpeg(c.width, c.height));

  for (const auto& c : cases)
    EXPECT_FALSE(model->getUserPortrait(c.uid));  // not cached: store, query, download
  // All three downloads run together, so this waits for the last of them. Asking for a path
  // earlier could still find no file and answer nullopt.
  ASSERT_TRUE(waitNote(kUserPortraitDownloadedNotification, 3));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    auto path = model->getUserPortrait(c.uid);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, FileUtils::getLocalDirectory(kLocalDirectoryUserPortraits) + "p" +
                         std::to_string(c.uid) + ".jpg");
    EXPECT_EQ(platform::Image::pixelSizeOfFile(*path), c.stored);
  }
  const auto user = std::dynamic_pointer_cast<UserInfo>(
      notes->named(kUserPortraitDownloadedNotification)[0].info["User"].asObject());
  ASSERT_TRUE(user);
  // Compares pointers: the notification carries the cached object itself, not a copy. The uid is
  // taken from that object because the three downloads may end in any order, so the first
  // notification can be about any of the users.
  EXPECT_EQ(user, model->retrieveUserInfo(user->uid()));
  // Each address answer announced.
  EXPECT_EQ(notes->count(kUserPortraitQueriedNotification), 3u);
}

TEST_F(UserInfoFilesTest, ChannelPortraitsLiveUnderTheTemporaryNameAndAreAskedForOnce) {
  signIn();
  addPortrait(kBob, "bob.jpg", jpeg(40, 40));
  model->loadCachedUserInfo({kBob});
  EXPECT_FALSE(model->getChannelUserPortrait(kBob));
  EXPECT_FALSE(model->getChannelUserPortrait(kBob));  // the address is being asked for already
  ASSERT_TRUE(waitNote(kUserPortraitDownloadedNotification));
  // Both calls above came before the address answer, and together they sent one request.
  EXPECT_EQ(sent(184), 1u);
  // The address answer downloads it under the portrait name; a channel download moves it to the
  // temporary name, which a later plain download keeps.
  auto bob = model->retrieveUserInfo(kBob);
  model->downloadChannelUserPortrait(bob);
  // Checked without running the loop: the local name changes as soon as the download is asked for,
  // before any bytes arrive.
  EXPECT_EQ(bob->portrait()->localFile(), FileUtils::getLocalDirectory(kLocalDirectoryTemporary) + "bob.jpg");
  ASSERT_TRUE(waitNote(kUserPortraitDownloadedNotification, 2));
  model->downloadUserPortrait(bob);
  EXPECT_EQ(bob->portrait()->localFile(), FileUtils::getLocalDirectory(kLocalDirectoryTemporary) + "bob.jpg");
  ASSERT_TRUE(waitNote(kUserPortraitDownloadedNotification, 3));
  // A path is answered this time because the file now exists under the temporary name. The third
  // wait above makes sure the plain download has ended before this looks.
  EXPECT_EQ(model->getChannelUserPortrait(kBob),
            FileUtils::getLocalDirectory(kLocalDirectoryTemporary) + "bob.jpg");
}

TEST_F(UserInfoFilesTest, AnAlbumPictureIsAnnouncedAndAnEmptyOneLeavesNothing) {
  signIn();
  model->loadCachedUserInfo({kBob});
  auto bob = model->retrieveUserInfo(kBob);
  gallery->addAlbumPicture(kBob, 5, "large", jpeg(20, 20));
  gallery->addAlbumPicture(kBob, 6, "small", "");
  size_t finished = 0;
  // Counts ended downloads, successful or not. The model's own notification can't serve here,
  // since the empty picture isn't announced and a wait for it would run out.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kHTTPCoreNotificationDownloadAlbumCompleted, [&](const platform::Notification&) { ++finished; });

  const auto empty = FileUtilsForIM::getAlbumLocalFile(6, UserAlbumSizeSmall, bob.get()).value();
  model->downloadUserAlbum(6, UserAlbumSizeSmall, empty, bob);
  // The empty picture is run to its end before the next download starts, so the first count
  // belongs to it and the second to the full picture.
  ASSERT_TRUE(runUntil([&] { return finished == 1; }));
  const auto full = FileUtilsForIM::getAlbumLocalFile(5, UserAlbumSizeLarge, bob.get()).value();
  model->downloadUserAlbum(5, UserAlbumSizeLarge, full, bob);
  model->downloadUserAlbum(std::nullopt, UserAlbumSizeLarge, full, bob);  // refused: no picture id
  ASSERT_TRUE(runUntil([&] { return finished == 2; }));
  platform::NotificationCenter::defaultCenter().removeObserver(this);

  // An empty file left behind would look like a finished picture to code that checks for existence
  // alone.
  EXPECT_FALSE(FileUtils::isFileExists(empty));
  EXPECT_TRUE(FileUtils::isFileExists(full));
  const auto done = notes->named(kUserAlbumDownloadedNotification);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].info["PictureId"].asInt(), 5);
  EXPECT_EQ(done[0].info["Size"].asInt(), UserAlbumSizeLarge);
  EXPECT_EQ(done[0].info["User"].asObject(), bob);
}

TEST_F(UserInfoFilesTest, ASecondDownloadOfAPictureBeingDownloadedLeavesItsFileInPlace) {
  signIn();
  model->loadCachedUserInfo({kBob});
  auto bob = model->retrieveUserInfo(kBob);
  gallery->addAlbumPicture(kBob, 5, "large", jpeg(20, 20));
  // One entry per ended download, in the order they end: nullopt for a success, the error
  // otherwise.
  std::vector<std::optional<platform::Error>> finished;
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kHTTPCoreNotificationDownloadAlbumCompleted,
      [&](const platform::Notification& n) { finished.push_back(HTTPCoreError::fromUserInfo(n.userInfo)); });
  const auto file = FileUtilsForIM::getAlbumLocalFile(5, UserAlbumSizeLarge, bob.get()).value();
  model->downloadUserAlbum(5, UserAlbumSizeLarge, file, bob);
  ASSERT_TRUE(runUntil([&] { return finished.size() == 1; }));
  // The sizes tell the versions apart: 20x20 is the first picture, 30x30 the newer one. A later
  // size check therefore shows which download wrote the file.
  ASSERT_EQ(platform::Image::pixelSizeOfFile(file), (platform::PixelSize{20, 20}));

  // The picture again, held by the peer, and once more while that runs: the second is refused when it would
  // begin and ends with its error, which leaves the whole picture already there.
  const std::string newer = jpeg(30, 30);
  http.route("GET", "/album/get.php", [newer](const kivotest::HttpRequest&) {
    auto answer = kivotest::HttpResponse::text(200, newer, "image/jpeg");
    answer.gate = "held";
    return answer;
  });
  model->downloadUserAlbum(5, UserAlbumSizeLarge, file, bob);
  model->downloadUserAlbum(5, UserAlbumSizeLarge, file, bob);
  // The gate holds the running download's answer, so the one that ends here must be the refused
  // second call. That is why its error is looked for at index 1.
  ASSERT_TRUE(runUntil([&] { return finished.size() == 2; }));
  ASSERT_TRUE(finished[1]);
  EXPECT_EQ(finished[1]->code, HTTPCoreErrorCannotStart);
  // Still the old size while the newer download is running: neither the refusal nor the unfinished
  // transfer has touched the file.
  EXPECT_EQ(platform::Image::pixelSizeOfFile(file), (platform::PixelSize{20, 20}));
  // The running one replaces it whole.
  http.openGate("held");
  ASSERT_TRUE(runUntil([&] { return finished.size() == 3; }));
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_FALSE(finished[2]);
  EXPECT_EQ(platform::Image::pixelSizeOfFile(file), (platform::PixelSize{30, 30}));
  // The first download and the newer one were announced; the refused one was not.
  EXPECT_EQ(notes->count(kUserAlbumDownloadedNotification), 2u);
}

TEST_F(UserInfoFilesTest, APictureListIsStoredAndAnnouncedOnlyWhenItChanged) {
  HttpQueue::sharedObject().setMaxConcurrentTaskCount(1);  // answers handled in request order
  gallery->addPicture(kBob, {11, 1, "http://pic/11_0.jpg", "http://pic/11_1.jpg"});
  gallery->addPicture(kBob, {12, 1, "http://pic/12_0.jpg", "http://pic/12_1.jpg"});
  signIn();
  // The last argument picks the size: 0 asks for the full pictures (the _0 addresses), 1 for the
  // thumbnails (the _1 addresses).
  model->queryGalleryForUser(kBob, 1, 0);
  ASSERT_TRUE(waitNote(kUserAlbumUrlDownloadedNotification));
  auto bob = model->retrieveUserInfo(kBob);
  ASSERT_TRUE(bob->albumUrls());
  ASSERT_EQ(bob->albumUrls()->size(), 2u);
  EXPECT_EQ(bob->albumUrls()->at(1)->url(), "http://pic/12_0.jpg");
  auto note = notes->named(kUserAlbumUrlDownloadedNotification)[0];
  EXPECT_EQ(note.info["uid"].asInt(), kBob);
  EXPECT_FALSE(note.info["isThumbnail"].asBool());

  model->queryGalleryForUser(kBob, 1, 0);  // the same list: nothing changes
  model->queryGalleryForUser(kBob, 1, 1);  // the thumbnails are new
  ASSERT_TRUE(waitNote(kUserAlbumUrlDownloadedNotification, 2));
  // Three queries give two notifications: one for the first list, none for its repeat, one for the
  // thumbnails. With one task at a time the repeat was handled before the thumbnails, so its
  // silence is already settled here.
  EXPECT_EQ(notes->count(kUserAlbumUrlDownloadedNotification), 2u);
  EXPECT_TRUE(notes->named(kUserAlbumUrlDownloadedNotification)[1].info["isThumbnail"].asBool());
  // Read through the pointer taken before the second list came: the thumbnail address was merged
  // into the existing entry beside its full address.
  EXPECT_EQ(bob->albumUrls()->at(0)->thumbUrl(), "http://pic/11_1.jpg");

  // The store answers through a callback. The flag is needed because an empty list alone could
  // mean either no rows or no answer yet.
  bool read = false;
  std::vector<std::string> urls;
  ImStorage::sharedObject()->queryGalleryForUser(kBob, 1, 1, [&](std::vector<std::string> u) {
    urls = std::move(u);
    read = true;
  });
  ASSERT_TRUE(runUntil([&] { return read; }));
  EXPECT_EQ(urls, (std::vector<std::string>{"http://pic/11_1.jpg", "http://pic/12_1.jpg"}));
  // Each request's uid field deciphers on its own: a fresh cipher state per request.
  EXPECT_EQ(gallery->listedUids(), (std::vector<std::string>{"10002", "10002", "10002"}));
  const auto lists = requestsTo(http, "/gallery/list");
  EXPECT_EQ(part(lists[2], "types"), "1");
  EXPECT_EQ(part(lists[2], "size"), "1");
}

class GalleryUploadTest : public UserInfoFilesTest {
 protected:
  void SetUp() override {
    UserInfoFilesTest::SetUp();
    // The ticket handed out by the front end and the one the gallery accepts must be the same
    // string, or the gallery would refuse the uploads.
    directory->setTicket(7, "gallery-secret", 3600, std::nullopt);
    gallery->acceptTicket("gallery-secret");
  }
  // Alice signed in, her own record (with her IM id) handed over as the IM model does at its login.
  void signInWithOwnRecord() {
    signIn();
    auto me = std::make_shared<UserInfo>();
    // The ticket request and the gallery's "id" field both carry this IM id, so the record has to
    // be in the cache before an upload or a removal starts.
    me->setUid(kAlice);
    me->setImid(kAliceImid);
    model->updateUserInfo(me);
    CoreStorage::sharedObject().authStorage()->setGalleryRemoveUrl({gallery->removeUrl()});
  }
  void upload() {
    // Twice as wide as the 800 limit, so the picture must be halved to 800x200 before it is sent.
    model->uploadGallery(platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 1600, 400,
                                                          platform::Bytes(1600 * 400 * 4, 0x40)),
                         [this](bool ok, const std::optional<std::string>& url) {
                           // Appends instead of overwriting, so the size of the list also shows
                           // that the block ran once per upload.
                           results.push_back({ok, url});
                         });
  }
  std::vector<std::pair<bool, std::optional<std::string>>> results;
};

TEST_F(GalleryUploadTest, AnUploadWaitsForItsTicketAndKeepsTheEntriesReadBeforeABadOne) {
  // The second entry of urlList has no "size" and is the bad one; the first is kept. The picture
  // id arrives as the string "77" and is expected as the number 77.
  gallery->queueAnswers("upload",
                        {kivotest::HttpResponse::json(
                            R"({"code":200,"message":"","data":{"picType":1,"picid":"77","urlList":[)"
                            R"({"size":0,"url":"http://pic/77_0.jpg"},{"url":"http://pic/77_1.jpg"}]}})")});
  signInWithOwnRecord();
  upload();
  ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, (decltype(results){{true, std::string("http://pic/77_0.jpg")}}));
  EXPECT_EQ(peer.receivedOfType(145).at(0).proto.get_ticket_req().imid(), kAliceImid);

  const auto uploads = requestsTo(http, "/gallery/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(part(uploads[0], "id"), std::to_string(kAliceImid));
  EXPECT_EQ(part(uploads[0], "ticket"), "gallery-secret");
  EXPECT_EQ(part(uploads[0], "o"), "s");
  EXPECT_EQ(part(uploads[0], "type"), "1");
  // The picture is expected as the last part, after the plain fields.
  const auto* pic = &uploads[0].parts.back();
  EXPECT_EQ(pic->name, "pic");
  EXPECT_EQ(pic->contentType, "image/jpeg");
  // Scaled to fit 800 by 800 and named by the MD5 of its bytes.
  const platform::Bytes bytes(pic->body.begin(), pic->body.end());
  EXPECT_EQ(platform::Image::pixelSizeOfData(bytes), (platform::PixelSize{800, 200}));
  EXPECT_EQ(pic->filename, HashUtils::dataMd5HexString(bytes) + ".jpg");

  auto me = model->retrieveUserInfo(kAlice);
  ASSERT_TRUE(me->albumUrls());
  ASSERT_EQ(me->albumUrls()->size(), 1u);
  EXPECT_EQ(me->albumUrls()->at(0)->picId(), 77);
  EXPECT_EQ(me->albumUrls()->at(0)->url(), "http://pic/77_0.jpg");
  // The address from the bad entry must not turn up as a thumbnail.
  EXPECT_FALSE(me->albumUrls()->at(0)->thumbUrl());
  bool read = false;
  std::vector<std::string> stored;
  ImStorage::sharedObject()->queryGalleryForUser(kAlice, 1, 0, [&](std::vector<std::string> u) {
    stored = std::move(u);
    read = true;
  });
  ASSERT_TRUE(runUntil([&] { return read; }));
  EXPECT_EQ(stored, std::vector<std::string>{"http://pic/77_0.jpg"});
  EXPECT_FALSE(log->contains("gallery-secret"));
}

TEST_F(GalleryUploadTest, ARefusedTicketResumesTheUploadOnceAndAnEndedUploadIsNotSentAgain) {
  // The first upload is refused though the ticket's clock has not run out.
  gallery->queueAnswers("upload", {kivotest::HttpResponse::json(R"({"code":401,"message":"expired"})")});
  signInWithOwnRecord();
  upload();
  ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
  EXPECT_TRUE(results[0].first);
  // One ticket for the first try and one after the 401. The block heard nothing of the refusal and
  // ran once, with the second try's success.
  EXPECT_EQ(sent(145), 2u);
  EXPECT_EQ(requestsTo(http, "/gallery/upload").size(), 2u);
  const auto picId = gallery->uploads(kAliceImid).at(0).picId;

  // A removal refused in its turn brings another ticket: the removal resumes, the ended upload stays ended.
  gallery->queueAnswers("remove", {kivotest::HttpResponse::json(R"({"code":401,"message":"expired"})")});
  model->removeGallery(picId);
  EXPECT_TRUE(model->retrieveUserInfo(kAlice)->albumUrls()->empty());  // gone from the cache at once
  ASSERT_TRUE(runUntil([&] { return !gallery->removed().empty(); }));
  EXPECT_EQ(gallery->removed(), std::vector<int64_t>{picId});
  EXPECT_EQ(sent(145), 3u);
  // The third ticket found no upload to resume. Had the finished one still been pending, a third
  // request would show here.
  EXPECT_EQ(requestsTo(http, "/gallery/upload").size(), 2u);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(GalleryUploadTest, AFailedUploadEndsWithItsFailure) {
  // Unlike 401, which brings a new ticket and another try, this code ends the upload at once with
  // false and no address.
  gallery->queueAnswers("upload", {kivotest::HttpResponse::json(R"({"code":500,"message":"full"})")});
  signInWithOwnRecord();
  upload();
  ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, (decltype(results){{false, std::nullopt}}));
  // A later ticket after a refused one has nothing to upload.
  gallery->queueAnswers("remove", {kivotest::HttpResponse::json(R"({"code":401,"message":"expired"})")});
  model->removeGallery(5);
  ASSERT_TRUE(runUntil([&] { return !gallery->removed().empty(); }));
  EXPECT_EQ(requestsTo(http, "/gallery/upload").size(), 1u);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(GalleryUploadTest, RemovalsGoOutOneAfterTheOther) {
  signInWithOwnRecord();
  model->removeGallery(0);  // refused: no such picture
  gallery->queueAnswers("remove", {[] {
                          auto held = kivotest::HttpResponse::json(R"({"code":200,"message":""})");
                          held.gate = "first";
                          return held;
                        }()});
  // Both removals are asked for before the ticket arrives, so they wait together. The waiting ids
  // are kept in an ordered set, where 31 comes before 32 just as in the calls.
  model->removeGallery(31);  // not in the cache: sent all the same
  model->removeGallery(32);
  // The ticket came; the first removal is held.
  ASSERT_TRUE(runUntil([&] { return requestsTo(http, "/gallery/remove").size() == 1; }));
  // A list request queued after both removals overtakes the second: it waits for the first's answer.
  model->queryGalleryForUser(kBob, 1, 0);
  ASSERT_TRUE(runUntil([&] { return requestsTo(http, "/gallery/list").size() == 1; }));
  // The list request was queued later and has already arrived, so the second removal is being held
  // back, not merely slow.
  EXPECT_EQ(requestsTo(http, "/gallery/remove").size(), 1u);
  http.openGate("first");
  // Waits for one entry although two removals are sent: the first gets the prepared answer, which
  // the gallery doesn't record, so the entry comes from 32.
  ASSERT_TRUE(runUntil([&] { return gallery->removed().size() == 1; }));
  const auto removals = requestsTo(http, "/gallery/remove");
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_EQ(part(removals[0], "picid"), "31");
  EXPECT_EQ(part(removals[1], "picid"), "32");
  EXPECT_EQ(part(removals[1], "id"), std::to_string(kAliceImid));
  EXPECT_EQ(part(removals[1], "ticket"), "gallery-secret");
}

TEST_F(UserInfoFilesTest, AGalleryPictureIsFetchedOnceAndThenServedFromItsFile) {
  signIn();
  gallery->addFile("/gallery/pic/9_0.jpg", jpeg(30, 20));
  const std::string url = http.baseUrl() + "/gallery/pic/9_0.jpg";
  EXPECT_FALSE(model->getImageForGallery(url));
  std::string name = url;
  // The local name is the whole address with every slash turned into an underscore: a/b/9_0.jpg
  // becomes a_b_9_0.jpg.
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string local = FileUtils::getLocalDirectory(kLocalDirectoryAlbums) + name;
  ASSERT_TRUE(runUntil([&] { return FileUtils::isFileExists(local); }));
  // Asked again only once the file exists, because a call that finds no file starts a download and
  // could spoil the count of one request below.
  ASSERT_TRUE(runUntil([&] { return model->getImageForGallery(url) != nullptr; }));
  EXPECT_EQ(requestsTo(http, "/gallery/pic/9_0.jpg").size(), 1u);
}

}  // namespace
}  // namespace userinfotest
