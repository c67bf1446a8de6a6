// VIP emotions end to end: the face found in the catalogue from the loopback HTTP peer, its file downloaded
// through the VIP emotion proxy, deciphered and shown by both engines once it arrives; a failed download or
// a file that does not decipher leaves the line without its real height.
#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/account/AuthStorage.h"
#include "service/types/account/CoreStorage.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "service/channel/VipFaceModel.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "testing/fakes/richtext/RichTextFakes.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/ChannelDirectoryHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "ui/widgets/richtext/BubbleTextView.h"
#include "ui/widgets/richtext/RichTextView.h"

namespace {

constexpr const char* kKey = "vipkey";

std::string pngOf(int side) {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Argb32, side, side,
                                                platform::Bytes(static_cast<size_t>(side) * side * 4, 0xFF));
  auto png = image->pngRepresentation();
  return std::string(png->begin(), png->end());
}

class VipEmotionTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(http.start());
    directory = std::make_unique<kivotest::ChannelDirectoryHttp>(http);
    directory->setVipCatalogue(
        "1",
        {{"Cute",
          {{"101", "[vf101]", "Hello", pngOf(8), pngOf(24)},
           {"102", "[vf102]", "Broken", pngOf(8), "not a picture at all, whatever the key"}}}},
        kKey);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kHTTPCoreNotificationDownloadVipEmotionCompleted,
        [this](const platform::Notification& n) { completions.push_back(n.userInfo); });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    model.reset();
    KivoTest::TearDown();
    http.stop();
  }
  // The application's settings: where the faces are, and what the login results hand out.
  void configure(const std::string& filePath, const std::string& proxyPath) {
    platform::Value channel;
    channel.set("vipFaceCatalogueURL", http.baseUrl() + "/vipface/catalogue.json");
    channel.set("vipFacePictureURL", http.baseUrl() + "/vipface/png/");
    channel.set("vipFaceFileURL", http.baseUrl() + filePath);
    platform::Value httpSection;
    httpSection.set("timeoutSeconds", 2.0);
    platform::Value root;
    root.set("channel", channel);
    root.set("http", httpSection);
    platform::Configuration::sharedObject().setRoot(root);
    auto auth = CoreStorage::sharedObject().authStorage();
    auth->setVipEmotionProxies({http.baseUrl() + proxyPath});
    auth->setVipEmotionDecodeKey(std::string(kKey));
    model = std::make_shared<VipFaceModel>(HTTPCore::sharedObject(), nullptr);
    bool loaded = false;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kQueryVipFaceCategoryNotification, [&](const platform::Notification&) { loaded = true; });
    model->queryVipFaceCategory();
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    platform::NotificationCenter::defaultCenter().removeObserver(this, kQueryVipFaceCategoryNotification);
    RichTextProviders::sharedObject().setVipFaceModel(model);
  }
  size_t requestsFor(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& r : http.requests()) n += r.target.rfind(prefix, 0) == 0;
    return n;
  }

  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::ChannelDirectoryHttp> directory;
  std::shared_ptr<VipFaceModel> model;
  std::vector<platform::Value> completions;
};

TEST_F(VipEmotionTest, AMissingEmotionIsDownloadedOnceAndBothEnginesTakeItsRealSize) {
  configure("/vipface/face/", "/vipface/proxy");
  RichTextView line(10, 310);
  line.addParser(VipEmotionParser::sharedObject());
  line.setText("hi [vf101]");
  BubbleTextView bubble(55, 200, std::nullopt, {KivoVipEmotionParser::sharedObject()});
  bubble.setMessageText("[vf101]!");
  EXPECT_FALSE(line.isRealHeight());
  EXPECT_FALSE(line.hasUpdate());
  EXPECT_FALSE(bubble.isRealSize());
  EXPECT_FALSE(bubble.canUpdate());
  const float placeholderHeight = line.frame().height();

  ASSERT_TRUE(runUntil([&] { return !completions.empty(); }));
  EXPECT_FALSE(completions[0].has(kHTTPCoreKeyError));
  EXPECT_EQ(requestsFor("/vipface/proxy"), 1u) << "one download serves both engines";
  EXPECT_TRUE(bubble.canUpdate());
  EXPECT_FALSE(bubble.isRealSize());
  bubble.update();
  EXPECT_TRUE(bubble.isRealSize());
  EXPECT_FALSE(bubble.canUpdate());
  const auto frame = bubble.textView().frameOfSegment(0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size, (platform::Size{24, 24}));

  // The first engine measures the line again.
  EXPECT_FALSE(line.isRealHeight());
  line.setText("hi [vf101]");
  EXPECT_TRUE(line.isRealHeight());
  EXPECT_NE(line.frame().height(), placeholderHeight);
  EXPECT_EQ(VipEmotionResolver::sharedObject().decodedClubEmotionDict().count("[vf101]"), 1u);
  EXPECT_EQ(completions.size(), 1u);
}

TEST_F(VipEmotionTest, AFileThatDoesNotDecipherKeepsTheLineWithoutItsRealHeight) {
  configure("/vipface/face/", "/vipface/proxy");
  RichTextView line(10, 310);
  line.addParser(VipEmotionParser::sharedObject());
  line.setText("[vf102]");
  ASSERT_TRUE(runUntil([&] { return !completions.empty(); }));
  EXPECT_FALSE(line.hasUpdate());
  line.setText("[vf102]");
  EXPECT_FALSE(line.isRealHeight());
  EXPECT_EQ(VipEmotionResolver::sharedObject().resolve("[vf102]").state, ElementState::Failed);
  EXPECT_EQ(requestsFor("/vipface/proxy"), 1u) << "not fetched again";
}

TEST_F(VipEmotionTest, AFailedDownloadKeepsTheLineWithoutItsRealHeight) {
  configure("/nowhere/", "/nowhere");
  BubbleTextView bubble(55, 200, std::nullopt, {KivoVipEmotionParser::sharedObject()});
  bubble.setMessageText("[vf101]");
  ASSERT_TRUE(runUntil([&] { return !completions.empty(); }));
  EXPECT_TRUE(completions[0].has(kHTTPCoreKeyError));
  EXPECT_FALSE(bubble.canUpdate());
  bubble.update();
  EXPECT_FALSE(bubble.isRealSize());
  // A key the catalogue does not know stays a placeholder and is not fetched.
  bubble.setMessageText("[vf999]");
  EXPECT_FALSE(bubble.isRealSize());
  EXPECT_EQ(VipEmotionResolver::sharedObject().resolve("[vf999]").state, ElementState::Missing);
}

}  // namespace
