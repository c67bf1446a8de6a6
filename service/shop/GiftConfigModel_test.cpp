// The gift and props configuration against the loopback configuration host: first notice, repeat notice,
// restart over the same cache, failures, lookups and hostile file names.
#include "service/shop/GiftConfigModel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "service/types/channel/ChannelVideoNotifications.h"
#include "service/types/channel/PropsConfigInfo.h"
#include "service/http/HTTPCore.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/http/GiftConfigHttp.h"

namespace fs = std::filesystem;

namespace {

using kivotest::GiftConfigHttp;

class GiftConfigModelTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start());
    host = std::make_unique<GiftConfigHttp>(peer);
    http = std::make_unique<HTTPCore>();
    model = std::make_unique<GiftConfigModel>(*http);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, kGiftConfigCompletedNotification, [this](const platform::Notification& n) {
      completed.push_back(int(n.userInfo[kGiftConfigTypeKey].asInt()));
    });
    center.addObserver(this, kDownloadGiftImageNotification, [this](const platform::Notification&) { ++icons; });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    model.reset();
    http.reset();
    KivoTest::TearDown();
  }
  void notice(std::optional<std::string> v4, std::optional<std::string> normal = {},
              std::optional<std::string> special = {}, std::optional<std::string> free = {}) {
    auto info = std::make_shared<PropsConfigInfo>();
    info->v4Url = v4;
    info->normalUrl = normal;
    info->specialUrl = special;
    info->freeUrl = free;
    platform::Value::Dictionary user;
    user[kPropsConfigInfoKey] = platform::Value(std::static_pointer_cast<platform::Object>(info));
    platform::NotificationCenter::defaultCenter().post(kPropsConfigNotifyNotification, nullptr,
                                                       platform::Value(std::move(user)));
  }
  std::string url(const char* path) { return peer.baseUrl() + path; }
  void noticeAll() {
    notice(url(GiftConfigHttp::kV4Path), url(GiftConfigHttp::kNormalPath), url(GiftConfigHttp::kSpecialPath),
           url(GiftConfigHttp::kFreePath));
  }
  size_t configHits() {
    return host->hits(GiftConfigHttp::kV4Path) + host->hits(GiftConfigHttp::kNormalPath) +
           host->hits(GiftConfigHttp::kSpecialPath) + host->hits(GiftConfigHttp::kFreePath);
  }

  kivotest::HttpPeer peer;
  std::unique_ptr<GiftConfigHttp> host;
  std::unique_ptr<HTTPCore> http;
  std::unique_ptr<GiftConfigModel> model;
  std::vector<int> completed;
  int icons = 0;
};

TEST_F(GiftConfigModelTest, FirstNoticeDownloadsEverythingAndARepeatOrARestartDownloadsNothing) {
  EXPECT_TRUE(fs::is_directory(model->v4GiftImageFolderPath()));
  EXPECT_TRUE(fs::is_directory(model->freeGiftImageFolderPath()));
  noticeAll();
  ASSERT_TRUE(runUntil([&] { return completed.size() == 4 && icons == 4; }));
  std::sort(completed.begin(), completed.end());
  EXPECT_EQ((std::vector<int>{0, 2, 3, 4}), completed);
  EXPECT_EQ(4u, configHits());
  EXPECT_TRUE(model->giftConfitItemWithGiftType(20, false)->icon());
  EXPECT_EQ((std::vector<uint32_t>{20, 30}), model->loadGiftTypeArray(4));
  EXPECT_EQ((std::vector<uint32_t>{20, 40}), model->loadGiftTypeArray(5));
  EXPECT_EQ(std::nullopt, model->loadGiftTypeArray(6));

  // The same notice again: posted at once, nothing fetched.
  completed.clear();
  noticeAll();
  EXPECT_EQ((std::vector<int>{0, 2, 3, 4}), completed);
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_EQ(4u, configHits());

  // A restart over the same cache: loads from the files.
  model = std::make_unique<GiftConfigModel>(*http);
  completed.clear();
  noticeAll();
  EXPECT_EQ((std::vector<int>{0, 2, 3, 4}), completed);
  EXPECT_EQ(4u, configHits());
  const auto rose = model->giftConfitItemWithGiftType(20, false);
  ASSERT_TRUE(rose);
  EXPECT_TRUE(rose->icon());  // loaded from the cached icon file
}

TEST_F(GiftConfigModelTest, LookupsFollowTheKindOrderAndGradesGiveTheLargestCount) {
  noticeAll();
  ASSERT_TRUE(runUntil([&] { return completed.size() == 4; }));
  EXPECT_EQ(GiftConfigTypeV4Paid, model->giftConfitItemWithGiftType(20, false)->giftConfigType());
  EXPECT_EQ(GiftConfigTypeV4Free, model->giftConfitItemWithGiftType(7, true)->giftConfigType());
  EXPECT_EQ(GiftConfigTypeFree, model->giftConfitItemWithGiftType(70, true)->giftConfigType());
  EXPECT_EQ(GiftConfigTypeSpecial, model->giftConfitItemWithGiftType(50, false)->giftConfigType());
  EXPECT_EQ(nullptr, model->giftConfitItemWithGiftType(7, false));
  EXPECT_EQ("Rose", model->configItemWithGiftType(20, GiftConfigTypeNormal)->name());
  EXPECT_EQ("BigCake", model->configItemWithGiftType(40, GiftConfigTypeNormal)->name());
  EXPECT_EQ(10, model->giftConfitItemWithGiftType(20, false)->price());
  EXPECT_EQ(1, model->configItemWithGiftType(30, GiftConfigTypeV4Paid)->index());  // the bad item is skipped
  EXPECT_EQ(1314, model->maxGiftCountWithGiftType(20));  // grade 3
  EXPECT_EQ(188, model->maxGiftCountWithGiftType(30));   // grade 5
  EXPECT_EQ(66, model->maxGiftCountWithGiftType(40));    // grade 6
  EXPECT_EQ(1, model->maxGiftCountWithGiftType(99));
  GiftConfigItem item(GiftConfigTypeV4Paid);
  EXPECT_THROW(model->giftImagePathForType(item, 9), std::invalid_argument);
}

TEST_F(GiftConfigModelTest, AFailedDownloadPostsNothingAndTheNextNoticeDownloadsAgain) {
  host->setStatus(GiftConfigHttp::kFreePath, 404);
  notice({}, {}, {}, url(GiftConfigHttp::kFreePath));
  ASSERT_TRUE(peer.waitForRequests(1));
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_TRUE(completed.empty());
  host->setStatus(GiftConfigHttp::kFreePath, 0);
  notice({}, {}, {}, url(GiftConfigHttp::kFreePath));
  ASSERT_TRUE(runUntil([&] { return completed.size() == 1; }));
  EXPECT_EQ(2u, host->hits(GiftConfigHttp::kFreePath));
}

TEST_F(GiftConfigModelTest, AVersion4FileWithOnlyFreeItemsFillsOnlyTheFreeKind) {
  host->publish("/giftconfig/props_v4_2.xml",
                R"(<props><paid/><free><item FREE_PROPS_TYPE="9" FREE_PROPS_NAME="x"/></free></props>)");
  notice(url("/giftconfig/props_v4_2.xml"));
  ASSERT_TRUE(runUntil([&] { return completed.size() == 1; }));
  EXPECT_EQ(std::nullopt, model->loadGiftTypeArray(4));
  EXPECT_TRUE(model->configItemWithGiftType(9, GiftConfigTypeV4Free));
}

TEST_F(GiftConfigModelTest, HostileFileNamesStoreAndFetchNothing) {
  for (const std::string& bad : {url("/giftconfig/.."), url("/giftconfig/%2e%2e"), url("/giftconfig/a%2fb.xml"),
                                 url("/giftconfig/"), std::string("file:///etc/passwd")})
    notice(bad);
  platform::DispatchQueue::drainAll();
  runUntilIdle();
  EXPECT_EQ(0u, peer.requestCount());
  EXPECT_TRUE(completed.empty());
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(model->cacheFolderPath()).parent_path()))
    EXPECT_TRUE(entry.is_directory() || entry.path().parent_path().filename() == "com.kivo.mobile.httpcore") << entry.path();
}

}  // namespace
