// The VIP faces end to end: the catalogue and the face files from the loopback HTTP peer through the real
// HTTP transfer service (face files through the VIP emotion proxy of the login results), the private store's
// record of downloaded faces, and the built-in faces of the application's resources.
#include "service/channel/VipFaceModel.h"

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/support/service/channel/ChannelDirectoryTestSupport.h"
#include "utils/files/FileUtils.h"
#include "utils/image/ImageUtils.h"

namespace {

using channeltest::ChannelDirectoryTest;

// The PNG signature followed by plain text: not a real image, but these tests only compare bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
// The text states its own length. The exact comparison after decodeTEA also shows that no padding
// is left over.
const std::string kFace = "a face file of 29 bytes: GIF8";

// Gives each test a logged-in account, a served catalogue of two faces and a fresh model.
class VipFaceModelTest : public ChannelDirectoryTest {
 protected:
  void SetUp() override {
    ChannelDirectoryTest::SetUp();
    // The catalogue's version "1" is the suffix of the store keys expected below, such as "101_1".
    directoryHttp->setVipCatalogue(
        "1", {{"Cute", {{"101", "[vf101]", "Hello", kPng, kFace}, {"102", "[vf102]", "Bye", kPng, kFace}}}},
        kVipKey);
    // The login results name the loopback proxy for VIP emotions.
    kivotest::PeerClientConfig config;
    config.recordUpload = {"http://rec.kv/up"};
    config.vipEmotionKey = kVipKey;
    // The proxy is a path on the same loopback server, so proxied requests show up in
    // http.requests() and can be counted.
    config.vipEmotionProxies = {http.baseUrl() + "/vipface/proxy"};
    // Has to come before the login, because the proxies reach the client in the login results.
    frontend->setClientConfig(config);
    loginAlice();
    model = std::make_shared<VipFaceModel>(HTTPCore::sharedObject(), PrivateStorage::sharedObject());
  }
  void TearDown() override {
    // The model goes first, so that its observers are removed while the services set up by the
    // base fixture still stand.
    model.reset();
    ChannelDirectoryTest::TearDown();
  }
  // Compares the path alone; the query is held separately, so proxy requests count whatever
  // address they carry.
  size_t requestsFor(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : http.requests()) n += r.path == path;
    return n;
  }
  bool loadCatalogue() {
    // Counted before the query, because a cached catalogue posts inside the call and a later count
    // would already include it.
    const size_t before = countOf(kQueryVipFaceCategoryNotification);
    model->queryVipFaceCategory();
    return waitPosted(kQueryVipFaceCategoryNotification, before + 1);
  }

  std::shared_ptr<VipFaceModel> model;
};

TEST_F(VipFaceModelTest, CatalogueIsDownloadedOnceThenReadFromItsCache) {
  EXPECT_FALSE(model->vipFaceCategories());
  ASSERT_TRUE(loadCatalogue());
  // The model posts by name alone, so observers cannot tell models apart by the sender.
  EXPECT_EQ(lastOf(kQueryVipFaceCategoryNotification)->sender, nullptr);
  ASSERT_TRUE(model->vipFaceCategories());
  ASSERT_EQ(model->vipFaceCategories()->size(), 1u);
  const auto& cute = (*model->vipFaceCategories())[0];
  EXPECT_EQ(cute->name(), "Cute");
  ASSERT_EQ(cute->vipFaces().size(), 2u);
  EXPECT_EQ(cute->vipFaces()[1]->keyInDatabase(), "102_1");
  EXPECT_TRUE(FileUtils::isFileExists(VipFaceModel::cachedCatalogueFile()));
  EXPECT_EQ(requestsFor("/vipface/catalogue.json"), 1u);

  // Again, and from a new model: the cached file answers at once.
  model->queryVipFaceCategory();
  // Checked without waiting: the count goes from 1 to 2 inside the call, which shows that the
  // cached file is answered synchronously.
  EXPECT_EQ(countOf(kQueryVipFaceCategoryNotification), 2u);
  auto other = std::make_shared<VipFaceModel>(HTTPCore::sharedObject(), PrivateStorage::sharedObject());
  other->queryVipFaceCategory();
  EXPECT_EQ(countOf(kQueryVipFaceCategoryNotification), 3u);
  EXPECT_EQ(other->vipFaceCategories()->size(), 1u);
  // Still one request after three queries on two models.
  EXPECT_EQ(requestsFor("/vipface/catalogue.json"), 1u);
}

// The two bodies fail at different checks: the first is cut off and is not JSON, the second is
// valid JSON but an array instead of an object.
TEST_F(VipFaceModelTest, MalformedCatalogueIsDroppedAndNotCached) {
  for (const std::string& body : {std::string("{\"version\":\"1\",\"categ"), std::string("[]")}) {
    http.respond("/vipface/catalogue.json", kivotest::HttpResponse::json(body));
    bool completed = false;
    // A rejected catalogue posts no category notification, so the test waits for the HTTP task
    // itself.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, HTTPCore::completedNotificationNameWithTaskName(VipFaceModel::kCatalogueTaskName),
        [&](const platform::Notification&) { completed = true; });
    // The second round also shows that a failed download does not block the next query.
    model->queryVipFaceCategory();
    ASSERT_TRUE(runUntil([&] { return completed; }));
    platform::NotificationCenter::defaultCenter().removeObserver(
        this, HTTPCore::completedNotificationNameWithTaskName(VipFaceModel::kCatalogueTaskName));
    EXPECT_EQ(countOf(kQueryVipFaceCategoryNotification), 0u);
    EXPECT_FALSE(model->vipFaceCategories());
    EXPECT_FALSE(FileUtils::isFileExists(VipFaceModel::cachedCatalogueFile()));
  }
}

TEST_F(VipFaceModelTest, DownloadFetchesThePictureThenTheFaceAndRecordsIt) {
  ASSERT_TRUE(loadCatalogue());
  const auto face = (*model->vipFaceCategories())[0]->vipFaces()[0];
  const std::string key = "101_1";
  std::vector<std::string> completions;
  // Records the order in which the two tasks complete, and marks a failed one so that the
  // comparison below would reveal it.
  for (const std::string& task : {"png_" + key, key})
    platform::NotificationCenter::defaultCenter().addObserver(
        this, HTTPCore::completedNotificationNameWithTaskName(task),
        [&completions, task](const platform::Notification& n) {
          completions.push_back(task + (n.userInfo.has(kHTTPCoreKeyError) ? " failed" : ""));
        });
  EXPECT_FALSE(model->isFaceDownloaded(*face));
  EXPECT_EQ(model->getFacePngUrl(*face), http.baseUrl() + "/vipface/png/101");

  model->downloadFace(face);
  EXPECT_TRUE(model->isFaceDownloading(*face));
  // Both conditions are awaited because the downloaded list is refreshed by the store's answer,
  // which may come after the downloading entry is gone.
  ASSERT_TRUE(runUntil([&] { return model->isFaceDownloaded(*face) && !model->isFaceDownloading(*face); }));
  EXPECT_EQ(completions, (std::vector<std::string>{"png_101_1", "101_1"}));
  ASSERT_EQ(model->vipFacesDownloaded().size(), 1u);
  EXPECT_EQ(model->vipFacesDownloaded()[0]->key(), "[vf101]");
  // The other face of the same category stays untouched, so the match is by key and not by
  // category.
  EXPECT_FALSE(model->isFaceDownloaded(*(*model->vipFaceCategories())[0]->vipFaces()[1]));

  // The picture as served; the face file enciphered, through the proxy, readable with the account's key.
  const std::string png = model->getVipFacePng(*face);
  EXPECT_EQ(png, FileUtils::getLocalDirectory(kLocalDirectoryVipFace) + key + ".png");
  std::string written;
  ASSERT_TRUE(platform::readFile(png, &written));
  EXPECT_EQ(written, kPng);
  ASSERT_TRUE(platform::readFile(VipFaceModel::faceFile(key), &written));
  // What lies on disk must differ from the plain text; the decoding below then shows that it is
  // the same content enciphered.
  EXPECT_NE(written, kFace);
  const auto plain = ImageUtils::decodeTEA(VipFaceModel::faceFile(key), kVipKey);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), kFace);
  ASSERT_EQ(requestsFor("/vipface/proxy"), 1u);
  for (const auto& r : http.requests()) {
    if (r.path == "/vipface/proxy") {
      // The proxy receives the face's real address in its "vfc" parameter, and that address ends
      // in the store key.
      EXPECT_EQ(r.queryParams.at("vfc"), http.baseUrl() + "/vipface/face/" + key);
    }
  }

  // A model made later (the next start) reads the downloaded faces from the store.
  auto later = std::make_shared<VipFaceModel>(HTTPCore::sharedObject(), PrivateStorage::sharedObject());
  // The constructor only asks the store, so the list fills once the main queue has run.
  ASSERT_TRUE(runUntil([&] { return later->vipFacesDownloaded().size() == 1u; }));
  EXPECT_TRUE(later->isFaceDownloaded(*face));
  later.reset();

  // Deleting forgets the record and removes both files.
  model->deleteVipFace(face);
  // No wait is needed here: deleteVipFace drops the face from memory before it returns.
  EXPECT_FALSE(model->isFaceDownloaded(*face));
  EXPECT_FALSE(FileUtils::isFileExists(png));
  EXPECT_FALSE(FileUtils::isFileExists(VipFaceModel::faceFile(key)));
  // The optional separates an answer of zero rows from no answer yet.
  std::optional<size_t> rows;
  PrivateStorage::sharedObject()->queryDownloadedVipFaceInfoWithCallbackBlock(
      [&](std::vector<std::shared_ptr<VipFace>> faces) { rows = faces.size(); });
  ASSERT_TRUE(runUntil([&] { return rows.has_value(); }));
  EXPECT_EQ(*rows, 0u);
  // These observers refer to the local completions vector and must be gone before it is.
  platform::NotificationCenter::defaultCenter().removeObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(key));
  platform::NotificationCenter::defaultCenter().removeObserver(
      this, HTTPCore::completedNotificationNameWithTaskName("png_" + key));
}

TEST_F(VipFaceModelTest, MissingPictureEndsTheDownloadAndUnsafeFacesAreRefused) {
  // The served catalogue has no face 999, so no picture arrives and the chain has to stop after
  // its first step.
  auto absent = std::make_shared<VipFace>();
  absent->setFaceId("999");
  absent->setKeyInDatabase("999_1");
  model->downloadFace(absent);
  // The face is listed before downloadFace returns, so this holds without running the queue.
  EXPECT_TRUE(model->isFaceDownloading(*absent));
  ASSERT_TRUE(runUntil([&] { return !model->isFaceDownloading(*absent); }));
  EXPECT_FALSE(model->isFaceDownloaded(*absent));
  // Neither the direct nor the proxied address was asked: without a picture the face file is not
  // requested.
  EXPECT_EQ(requestsFor("/vipface/face/999_1") + requestsFor("/vipface/proxy"), 0u);

  const size_t before = http.requestCount();
  // Each pair fails its own way: ".._1" is a plain name, so only the id check stops it; "../1_1"
  // is stopped by the key; "a/b" fails in both; the last has an empty key.
  for (const auto& [id, key] : std::vector<std::pair<std::string, std::string>>{
           {"..", ".._1"}, {"1", "../1_1"}, {"a/b", "a/b_1"}, {"1", ""}}) {
    auto unsafe = std::make_shared<VipFace>();
    unsafe->setFaceId(id);
    unsafe->setKeyInDatabase(key);
    model->downloadFace(unsafe);
    EXPECT_FALSE(model->isFaceDownloading(*unsafe)) << key;
  }
  // A picture path is never formed from a name that would leave the folder.
  for (const char* key : {"../1_1", "a/b_1", "", ".."}) {
    VipFace unsafe;
    unsafe.setKeyInDatabase(std::string(key));
    // These faces are not marked as built-in, so the name goes through pictureFile, which answers
    // an unusable key with an empty path.
    EXPECT_EQ(model->getVipFacePng(unsafe), "") << key;
  }
  // The refusals happen before any request is sent.
  EXPECT_EQ(http.requestCount(), before);
}

TEST_F(VipFaceModelTest, BuiltInFacesComeFromTheResources) {
  // The number is that of the faces in the built-in resource and has to follow any change to it.
  ASSERT_EQ(model->vipFacesBuildIn().size(), 4u);
  const auto& first = model->vipFacesBuildIn()[0];
  EXPECT_TRUE(first->isBuildInFace());
  EXPECT_EQ(first->key(), "[vf1]");
  EXPECT_TRUE(model->isFaceBuildIn(*first));
  // A bare image name made from the id "1", with no folder and no version in it.
  EXPECT_EQ(model->getVipFacePng(*first), "vipface_1.png");
  VipFace other;
  // A key from the served catalogue, which the built-in list does not hold.
  other.setKeyInDatabase("101_1");
  EXPECT_FALSE(model->isFaceBuildIn(other));
}

}  // namespace
