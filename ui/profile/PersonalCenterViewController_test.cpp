// The personal centre's common part in the launched application against the loopback front end and HTTP
// peer, through a test homepage that records its loading hooks: the two panels switched on the main queue,
// the header filled from a record and from the user-directory service's answers, the album photo redrawn,
// faded in and slid by injected random numbers until a slide is interrupted, and the channel lists.
#include "ui/profile/PersonalCenterViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>

#include "platform/core/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Animation.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserInfo.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/live/LiveRecords.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/profile/PhotoScreenTestSupport.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/profile/FolloweesAndFansViewController.h"
#include "ui/profile/KivoRankUtil.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/PersonalCenterChannelCell.h"
#include "ui/profile/PersonalInformationViewController.h"
#include "ui/profile/PhotoAndWorksThumbView.h"
#include "ui/profile/PhotoAndWorksViewController.h"
#include "ui/shop/VIPWebViewControllers.h"

namespace {

// A homepage made for the tests: it shows one user and records which loading hooks ran.
class TestCentre : public PersonalCenterViewController {
 public:
  explicit TestCentre(PersonalCenterOwnerType owner) : PersonalCenterViewController(owner) {}
  void readChannelsFromLocalData() override { hooks.push_back("readChannels"); }
  void requestFolloweesFromServer() override { hooks.push_back("requestFollowees"); }
  void requestChannelsFromServer() override { hooks.push_back("requestChannels"); }
  void requestWorksFromServer() override { hooks.push_back("requestWorks"); }
  std::vector<std::string> hooks;
  int32_t photos() const { return photoCount; }
};

std::shared_ptr<MyChannelInfo> makeChannel(int32_t sid, int32_t asid, std::optional<std::string> name, int32_t count,
                                       int32_t role = 0, int32_t favorite = 0) {
  auto c = std::make_shared<MyChannelInfo>();
  c->setSid(sid);
  c->setAsid(asid);
  c->setDesc(std::move(name));
  c->setCount(count);
  c->setRole(role);
  c->setIsFavorite(favorite);
  return c;
}

// Luminance of a drawn pixel (0 black, 1 white).
float luminance(uint32_t p) {
  return (0.299f * ((p >> 16) & 0xFF) + 0.587f * ((p >> 8) & 0xFF) + 0.114f * (p & 0xFF)) / 255;
}

// The drawn screen at two pixels a point, read in points.
struct Drawn {
  static constexpr int kScale = 2;
  std::shared_ptr<platform::Image> picture = platform::renderScreen(kScale);
  uint32_t at(float x, float y) const {
    return picture->pixelAt(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
  }
  // Mean luminance inside a rectangle of the screen.
  float meanLuminance(const platform::Rect& r) const {
    float sum = 0;
    int n = 0;
    for (int y = static_cast<int>(r.minY() * kScale); y < static_cast<int>(r.maxY() * kScale); ++y)
      for (int x = static_cast<int>(r.minX() * kScale); x < static_cast<int>(r.maxX() * kScale); ++x, ++n)
        sum += luminance(picture->pixelAt(x, y));
    return n ? sum / n : 0;
  }
};

platform::Rect onScreen(const platform::View& v) { return v.convertRectToView(v.bounds(), nullptr); }

class PersonalCenterTest : public profiletest::PhotoScreenTest {
 protected:
  void TearDown() override {
    centre.reset();
    PhotoScreenTest::TearDown();
  }
  TestCentre& open(PersonalCenterOwnerType owner, std::optional<uint32_t> uid = std::nullopt) {
    centre = std::make_shared<TestCentre>(owner);
    centre->setUidInternal(uid);
    centre->setRandomSource([this] {
      if (randoms.empty()) return 0u;
      const uint32_t r = randoms.front();
      randoms.pop_front();
      return r;
    });
    delegate->pushViewController(centre, false);
    driver.settle();
    return *centre;
  }
  // Alice signed in on her own centre, its detail panel shown.
  TestCentre& openOwnDetail() {
    signInAlice();
    auto& c = open(kPersonalCenterOwnerMine);
    c.loadPersonalCenterDetail();
    driver.settle();
    return c;
  }
  static std::shared_ptr<UserInfo> aliceNamed(const std::string& nickName) {
    auto user = std::make_shared<UserInfo>();
    user->setUid(kAliceUid);
    user->setNickName(nickName);
    return user;
  }
  bool inView(const std::shared_ptr<platform::View>& panel) const {
    return panel && panel->superview() == centre->view().get();
  }
  std::shared_ptr<platform::TableViewCell> cell(int section, int row) {
    return centre->cellForRowAtIndexPath(*centre->contentTableView, platform::IndexPath{section, row});
  }
  size_t animationsNamed(const std::string& name) const {
    size_t n = 0;
    for (const auto& r : platform::Animations::records()) n += r.name == name;
    return n;
  }
  const platform::AnimationRecord* lastNamed(const std::string& name) const {
    const platform::AnimationRecord* last = nullptr;
    for (const auto& r : platform::Animations::records())
      if (r.name == name) last = &r;
    return last;
  }

  std::shared_ptr<TestCentre> centre;
  std::deque<uint32_t> randoms;
};

TEST_F(PersonalCenterTest, PanelsSwitchOnTheMainQueueAndTheDetailLoadsOnce) {
  launch();
  auto& c = open(kPersonalCenterOwnerMine);
  EXPECT_FALSE(inView(c.loginRegisterView));
  EXPECT_FALSE(inView(c.personalCenterDetailView));

  c.loadLoginRegisterView();
  EXPECT_FALSE(inView(c.loginRegisterView));  // queued, not done at once
  driver.settle();
  EXPECT_TRUE(inView(c.loginRegisterView));
  EXPECT_EQ(c.loginRegisterView->frame(), c.view()->bounds());
  shot("login_panel");

  c.loadPersonalCenterDetail();
  c.loadPersonalCenterDetail();
  EXPECT_TRUE(c.hooks.empty());
  driver.settle();
  EXPECT_FALSE(inView(c.loginRegisterView));
  EXPECT_TRUE(inView(c.personalCenterDetailView));
  EXPECT_EQ(c.hooks, (std::vector<std::string>{"readChannels", "requestFollowees", "requestChannels", "requestWorks"}));

  // Back to the login panel and to the detail again: the hooks do not run a second time while the
  // detail stays loaded, but a detail put up anew loads again.
  c.loadLoginRegisterView();
  c.loadLoginRegisterView();
  driver.settle();
  EXPECT_TRUE(inView(c.loginRegisterView));
  EXPECT_FALSE(inView(c.personalCenterDetailView));
  EXPECT_EQ(c.hooks.size(), 4u);
}

TEST_F(PersonalCenterTest, TheLoginPanelOpensTheLoginScreenAndOneKeyRegistration) {
  launch();
  auto& c = open(kPersonalCenterOwnerMine);
  c.loadLoginRegisterView();
  driver.settle();
  ASSERT_TRUE(driver.tap(c.loginButton.get()));
  driver.settle();
  auto* login = topAs<LoginViewController>();
  ASSERT_NE(login, nullptr) << (top() ? top()->className() : "none") << " " << stackSize();
  EXPECT_EQ(login->requestSpNumberType(), 0);
  delegate->popViewController(nullptr, false);
  driver.settle();
  ASSERT_EQ(top(), centre.get());

  // One-key registration starts on the login screen pushed for it (whatever the road shows above it).
  ASSERT_TRUE(driver.tap(c.oneKeyRegisterButton.get()));
  driver.settle();
  const auto& stack = delegate->navigationController()->viewControllers();
  auto at = std::find(stack.begin(), stack.end(), std::static_pointer_cast<platform::ViewController>(centre));
  ASSERT_NE(at, stack.end());
  ASSERT_NE(at + 1, stack.end());
  login = dynamic_cast<LoginViewController*>((at + 1)->get());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->requestSpNumberType(), 1);  // the registration road asked for the service number
}

TEST_F(PersonalCenterTest, TheHeaderShowsTheRecordWithTheVipIconAfterTheName) {
  auto& c = openOwnDetail();
  auto user = std::make_shared<UserInfo>();
  user->setUid(kAliceUid);
  user->setImid(kAliceImid);
  user->setNickName("alice");
  user->setGender(1);
  user->setExperience(5000);
  user->setFlowerCount(12);
  user->setAlbum(std::vector<int64_t>{1, 2, 3});

  struct VipCase {
    std::optional<int32_t> grade;
    const char* icon;  // nullptr: no VIP button
  } cases[] = {{std::nullopt, nullptr}, {0, nullptr}, {1, "icon_vip_rank_1"}, {7, "icon_vip_rank_7"}, {8, "icon_vip"}, {12, "icon_vip"}};
  for (const auto& vc : cases) {
    user->setVipGrade(vc.grade);
    c.refreshBasicInformationWithUserInfo(user, false);
    EXPECT_EQ(c.vipRankImageView->isHidden(), vc.icon == nullptr) << vc.grade.value_or(-1);
    if (vc.icon) {
      EXPECT_EQ(c.vipRankImageView->imageForState(platform::ControlStateNormal), platform::imageNamed(vc.icon));
      EXPECT_EQ(c.vipRankImageView->imageForState(platform::ControlStateHighlighted), platform::imageNamed(vc.icon));
    }
  }
  EXPECT_EQ(c.userNicknameLabel->text(), "alice");
  EXPECT_EQ(c.userGenderImageView->image(), platform::imageNamed(PersonalCenterViewController::kMaleMark));
  const uint32_t rank = KivoRankUtil::rankFromExperience(5000);
  EXPECT_EQ(c.userRankLabel->text(), std::to_string(rank) + "级");
  EXPECT_EQ(c.miniRankView->rank(), rank);
  EXPECT_EQ(c.flowerCountLabel->text(), "12");
  EXPECT_EQ(c.photos(), 3);
  EXPECT_EQ(c.photoAndWorksThumbView->photoAndWorksTotalCount(), 3u);
  // The badge is right-aligned 10 points from the edge.
  EXPECT_FLOAT_EQ(c.photoAndWorksThumbView->frame().maxX(), c.view()->frame().width() - 10);

  // The VIP icon follows the name; a long name is cut at 200 points.
  const auto vipX = [&] {
    const auto& l = c.userNicknameLabel->frame();
    return l.x() + l.width() + 3 - c.vipRankImageView->contentEdgeInsets.left;
  };
  EXPECT_FLOAT_EQ(c.vipRankImageView->frame().x(), vipX());
  c.setUserNickname(std::string(60, 'W'));
  EXPECT_FLOAT_EQ(c.userNicknameLabel->frame().width(), 200);
  EXPECT_FLOAT_EQ(c.vipRankImageView->frame().x(), vipX());
  c.setUserNickname(std::nullopt);
  EXPECT_EQ(c.userNickname(), std::string(60, 'W'));

  // Another gender value shows the female mark; a record without one leaves the mark as it is.
  user->setGender(0);
  c.refreshBasicInformationWithUserInfo(user, false);
  EXPECT_EQ(c.userGenderImageView->image(), platform::imageNamed(PersonalCenterViewController::kFemaleMark));
  user->setGender(std::nullopt);
  c.refreshBasicInformationWithUserInfo(user, false);
  EXPECT_EQ(c.userGenderImageView->image(), platform::imageNamed(PersonalCenterViewController::kFemaleMark));

  // A negative total is logged and shown as 0; the empty header.
  kivotest::LogCapture log;
  c.setPhotoAndWorksCount(-1);
  EXPECT_TRUE(log.contains("PhotoAndWorksCount Error (-1 = 3 + 0.)"));
  EXPECT_EQ(c.photoAndWorksThumbView->photoAndWorksTotalCount(), 0u);
  c.resetUI();
  EXPECT_EQ(c.userNicknameLabel->text(), "");
  EXPECT_EQ(c.flowerCountLabel->text(), "0");
  EXPECT_EQ(c.miniRankView->rank(), 1u);
  EXPECT_EQ(c.userPortraitImageView->image(), platform::imageNamed(PersonalCenterViewController::kDefaultPortrait));
  EXPECT_EQ(c.userGenderImageView->image(), platform::imageNamed(PersonalCenterViewController::kFemaleMark));
  EXPECT_FALSE(c.defaultBackground->isHidden());
}

// Read from the drawn header: the VIP badge keeps its picture's size and stands clear of the end of the
// nickname it follows, for names of several widths.
TEST_F(PersonalCenterTest, TheVipBadgeIsDrawnWholeAndClearOfTheNameItFollows) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto& c = openOwnDetail();
  const auto badge = platform::imageNamed("icon_vip_rank_1");
  ASSERT_NE(badge, nullptr);
  constexpr int kScale = 2;
  // The columns (in pixels) of the name band where a pixel passes the test, first and last.
  const auto columns = [&](const std::function<bool(uint32_t)>& test) {
    auto picture = platform::renderScreen(kScale);
    const platform::Rect band = c.userNicknameLabel->convertRectToView(c.userNicknameLabel->bounds(), nullptr);
    int first = -1, last = -1;
    for (int x = 0; x < picture->pixelWidth(); ++x)
      for (int y = static_cast<int>(band.minY()) * kScale; y < static_cast<int>(band.maxY()) * kScale; ++y)
        if (test(picture->pixelAt(x, y))) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return std::pair<int, int>{first, last};
  };
  const auto nameInk = [](uint32_t p) { return ((p >> 16) & 0xFF) > 240 && ((p >> 8) & 0xFF) > 240 && (p & 0xFF) > 240; };
  const auto badgeGreen = [](uint32_t p) { return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 40 && ((p >> 8) & 0xFF) > (p & 0xFF) + 40; };
  auto user = std::make_shared<UserInfo>();
  user->setUid(kAliceUid);
  for (const std::string name : {"demo", "张三丰", "Lee(Leo)", "WWWWWWWW", "i"}) {
    user->setNickName(name);
    user->setVipGrade(0);
    c.refreshBasicInformationWithUserInfo(user, false);
    driver.settle();
    const auto ink = columns(nameInk);
    user->setVipGrade(1);
    c.refreshBasicInformationWithUserInfo(user, false);
    driver.settle();
    const auto plate = columns(badgeGreen);
    ASSERT_GE(ink.first, 0) << name;
    ASSERT_GE(plate.first, 0) << name;
    EXPECT_GE(plate.first - ink.second, 4 * kScale) << name << ": the badge touches the name";
    EXPECT_NEAR(plate.second + 1 - plate.first, badge->size().width * kScale, 2) << name << ": the badge is squeezed";
  }
}

// Read from the drawn header: the name is drawn once, and its shadow (2 points down, blurred) darkens
// the sky just below the name's own box too, as a shadow does that is not cut at the text.
TEST_F(PersonalCenterTest, TheNicknameIsDrawnOnceWithItsBlurredShadowBelowIt) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto& c = openOwnDetail();
  auto user = aliceNamed("gypsy");
  c.refreshBasicInformationWithUserInfo(user, false);
  driver.settle();
  int drawnNames = 0;
  for (const auto& t : driver.drawnTexts()) drawnNames += t.text == "gypsy";
  EXPECT_EQ(drawnNames, 1);
  Drawn drawn;
  const platform::Rect name = onScreen(*c.userNicknameLabel);
  const float under = drawn.meanLuminance(platform::Rect(name.x() + 2, name.maxY() + 0.5f, name.width() - 4, 2));
  // The same rows of sky right of the name, where nothing else is drawn (no VIP badge).
  ASSERT_TRUE(c.vipRankImageView->isHidden());
  const float beside = drawn.meanLuminance(platform::Rect(name.maxX() + 10, name.maxY() + 0.5f, name.width() - 4, 2));
  EXPECT_LT(under, beside - 0.03f) << "under the name " << under << ", beside it " << beside;
}

// Read from the drawn list: the channel list is one box (title band, rows, bottom) whose side runs on
// without a break, standing on the screen's pattern: no row paints the margins white or draws a line across.
TEST_F(PersonalCenterTest, TheChannelListIsDrawnAsOneBoxOnTheScreensPattern) {
  auto& c = openOwnDetail();
  c.setChannelArray({makeChannel(601, 8601, "Kivo music", 3), makeChannel(602, 8602, "Kivo talk", 3)});
  c.contentTableViewReload();
  driver.settle();
  auto& table = *c.contentTableView;
  ASSERT_TRUE(driver.scrollToRow(&table, platform::IndexPath{2, 1}));
  driver.settle();
  const auto toScreen = [&](const platform::Rect& r) { return table.convertRectToView(r, nullptr); };
  const platform::Rect band = toScreen(table.rectForHeaderInSection(2));
  const platform::Rect last = toScreen(table.rectForRowAtIndexPath(platform::IndexPath{2, 1}));
  Drawn drawn;
  // From inside the band's top edge to above the rounded bottom corner of the last row.
  for (float y = band.minY() + 8; y < last.maxY() - 6; y += 0.5f) {
    float side = 1;
    for (float x = 9.5f; x < 12; x += 0.5f) side = std::min(side, luminance(drawn.at(x, y)));
    EXPECT_LT(side, 0.88f) << "the box's left side breaks at y " << y;
    for (float x = 0; x < 8; x += 0.5f) {
      const float l = luminance(drawn.at(x, y));
      EXPECT_TRUE(l > 0.9f && l < 0.98f) << "not the pattern at (" << x << ", " << y << "): " << l;
      if (!(l > 0.9f && l < 0.98f)) return;
    }
  }
}

// Read from the drawn header: a name wider than the 200-point cap is cut there, and the VIP badge after it
// is drawn whole inside the screen and clear of the photo-and-works badge.
TEST_F(PersonalCenterTest, ALongNameIsCutAt200PointsWithItsVipBadgeWholeOnTheScreen) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto& c = openOwnDetail();
  auto user = aliceNamed("Wolfgang Amadeus Mozart the Second");
  user->setVipGrade(1);
  c.refreshBasicInformationWithUserInfo(user, false);
  c.setPhotoAndWorksCount(128);
  driver.settle();
  EXPECT_FLOAT_EQ(c.userNicknameLabel->frame().width(), 200);
  const platform::Rect name = onScreen(*c.userNicknameLabel);
  const platform::Rect vip = onScreen(*c.vipRankImageView);
  const platform::Rect pill = onScreen(*c.photoAndWorksThumbView);
  EXPECT_FALSE(name.intersects(pill));
  EXPECT_FALSE(vip.intersects(pill));
  Drawn drawn;
  const auto green = [](uint32_t p) {
    return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 40 && ((p >> 8) & 0xFF) > (p & 0xFF) + 40;
  };
  int first = -1, lastGreen = -1;
  const int y = static_cast<int>((vip.minY() + vip.height() / 2) * Drawn::kScale);
  for (int x = 0; x < drawn.picture->pixelWidth(); ++x)
    if (green(drawn.picture->pixelAt(x, y))) {
      if (first < 0) first = x;
      lastGreen = x;
    }
  ASSERT_GE(first, 0) << "no VIP badge drawn";
  EXPECT_LT(lastGreen, drawn.picture->pixelWidth() - 1) << "the badge runs off the screen";
  EXPECT_NEAR(lastGreen + 1 - first, platform::imageNamed("icon_vip_rank_1")->size().width * Drawn::kScale, 2);
  // The name is drawn into its 200 points, cut at its end.
  int names = 0;
  for (const auto& t : driver.drawnTexts())
    if (t.text == "Wolfgang Amadeus Mozart the Second") {
      ++names;
      EXPECT_LE(t.rect.maxX(), 200);
    }
  EXPECT_EQ(names, 1);
}

// Read from the drawn screens, in both languages: every text of a filled header, of the set-password
// tip, of the follow and unfollow buttons and of the list rows fits where it is drawn, on one line or on
// the lines its box holds.
TEST_F(PersonalCenterTest, EveryTextOfAFilledHomepageFitsWhereItIsDrawn) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  auto& metrics = platform::TextMetrics::current();
  signInAlice();
  const auto expectAllFit = [&](const std::string& what) {
    for (const auto& t : driver.drawnTexts()) {
      const platform::Size line = metrics.sizeOfText(t.text, t.font);
      if (line.width <= t.rect.width() + 0.5f) continue;
      const platform::Size lines =
          metrics.sizeOfTextInBox(t.text, t.font, platform::Size{t.rect.width(), 100000}, platform::LineBreakMode::WordWrap);
      EXPECT_LE(lines.height, t.rect.height() + 0.5f)
          << what << ": \"" << t.text << "\" needs " << line.width << " points, has " << t.rect.width();
    }
  };
  auto user = aliceNamed("alice");
  user->setGender(0);
  user->setExperience(9900);  // level 100
  user->setFlowerCount(12345);
  user->setVipGrade(7);
  user->setAlbum(std::vector<int64_t>{1, 2, 3});
  std::vector<std::shared_ptr<MyFolloweeInfo>> live;
  for (int i = 0; i < 12; ++i) {
    live.push_back(std::make_shared<MyFolloweeInfo>());
    live.back()->setSidSsid("501:1");
  }

  for (const char* locale : {"en_US", "zh_CN"}) {
    SCOPED_TRACE(locale);
    platform::Locale::setCurrentLocale(platform::Locale(locale));
    auto& mine = open(kPersonalCenterOwnerMine);
    mine.loadPersonalCenterDetail();
    driver.settle();
    mine.refreshBasicInformationWithUserInfo(user, false);
    mine.updateLivingCountByFolloweeArray(live);
    mine.setFavoriteArray({makeChannel(501, 8501, "Evening tea", 0, 0, 1)});
    mine.setChannelArray({makeChannel(502, 88888888, "Kivo music", 12345, 3)});
    mine.contentTableViewReload();
    mine.setPasswordTipView->setHidden(false);
    driver.settle();
    expectAllFit("own homepage");
    delegate->popToRootViewController(false);

    auto& other = open(kPersonalCenterOwnerBuddy, kBobUid);
    other.loadPersonalCenterDetail();
    driver.settle();
    other.refreshBasicInformationWithUserInfo(user, false);
    for (bool followed : {false, true}) {
      other.followButton->setHidden(followed);
      other.cancelFollowButton->setHidden(!followed);
      driver.settle();
      expectAllFit(followed ? "followed" : "not followed");
    }
    delegate->popToRootViewController(false);
    driver.settle();
  }
}

TEST_F(PersonalCenterTest, ThePortraitComesFromItsFileOrTheDefaultWhenTheFileDoesNotRead) {
  signInAlice();
  auto& c = open(kPersonalCenterOwnerMine);
  c.setUidInternal(kAliceUid);
  c.loadPersonalCenterDetail();
  driver.settle();
  const std::string good = platform::Paths::join(home(), "portrait.jpg");
  {
    std::ofstream out(good, std::ios::binary);
    out << jpegOf(halves(40, 40, 0x112233, 0x445566));
  }
  auto withPortrait = [](uint32_t uid, const std::string& file) {
    auto u = std::make_shared<UserInfo>();
    u->setUid(uid);
    auto p = std::make_shared<RemoteFile>();
    p->setLocalFile(file);
    u->setPortrait(p);
    return u;
  };
  auto post = [](const char* name, const char* key, platform::Value value) {
    platform::NotificationCenter::defaultCenter().post(name, nullptr, platform::Value(platform::Value::Dictionary{{key, std::move(value)}}));
  };
  auto object = [](const std::shared_ptr<UserInfo>& u) { return platform::Value(std::static_pointer_cast<platform::Object>(u)); };
  const auto defaultPortrait = platform::imageNamed(PersonalCenterViewController::kDefaultPortrait);

  // A queried list: only the shown user's entry counts.
  c.setDefaultUserIcon(nullptr);
  post(kUserPortraitQueriedNotification, kUserInfoKeyUserList,
       platform::Value(platform::Value::Array{object(withPortrait(kBobUid, good))}));
  EXPECT_EQ(c.userPortraitImageView->image(), defaultPortrait);
  post(kUserPortraitQueriedNotification, kUserInfoKeyUserList,
       platform::Value(platform::Value::Array{object(withPortrait(kBobUid, good)), object(withPortrait(kAliceUid, good))}));
  ASSERT_TRUE(c.userPortraitImageView->image());
  EXPECT_NE(c.userPortraitImageView->image(), defaultPortrait);

  // A downloaded file that does not read gives the default portrait; another user's download is ignored.
  post(kUserPortraitDownloadedNotification, kUserInfoKeyUser, object(withPortrait(kBobUid, "/nonexistent.jpg")));
  EXPECT_NE(c.userPortraitImageView->image(), defaultPortrait);
  post(kUserPortraitDownloadedNotification, kUserInfoKeyUser, object(withPortrait(kAliceUid, "/nonexistent.jpg")));
  EXPECT_EQ(c.userPortraitImageView->image(), defaultPortrait);
}

TEST_F(PersonalCenterTest, AnotherUsersHeaderFillsAsTheDirectoryAnswers) {
  kivotest::PeerDirectoryUser carol;
  carol.uid = 10077;
  carol.imid = 101077;
  carol.nick = "carol";
  carol.gender = 1;
  carol.experience = 900;
  carol.album = {301, 302};
  carol.flowers = 5;
  directory->addUser(carol);
  signInAlice();
  auto& c = open(kPersonalCenterOwnerStranger, carol.uid);
  // Unknown to the model: a bare record with the uid only.
  auto bare = c.relatedUserInfo();
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->uid(), std::optional<uint32_t>(carol.uid));
  EXPECT_FALSE(bare->nickName());

  // Without the flag only the missing IM id is asked for.
  const size_t imids = peer.receivedOfType(84).size();
  const size_t albums = peer.receivedOfType(178).size();
  c.refreshBasicInformationQueryAbsentInfo(false);
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(84).size() > imids; }));
  runFor(0.5);
  EXPECT_EQ(peer.receivedOfType(178).size(), albums);

  c.refreshBasicInformationQueryAbsentInfo(true);
  ASSERT_TRUE(runUntil([&] {
    auto u = UserInfoModel::sharedObject()->retrieveUserInfo(carol.uid);
    return u && u->album() && u->flowerCount() && u->experience() && u->imid();
  }));
  c.refreshBasicInformationQueryAbsentInfo(false);
  EXPECT_EQ(c.flowerCountLabel->text(), "5");
  EXPECT_EQ(c.photos(), 2);
  EXPECT_EQ(c.userRankLabel->text(), std::to_string(KivoRankUtil::rankFromExperience(900)) + "级");
}

TEST_F(PersonalCenterTest, TheFirstAlbumPhotoFadesInAndSlidesUntilASlideIsInterrupted) {
  signInAlice();
  myInfo()->setAlbum(std::vector<int64_t>{201, 202});
  // A picture twice as high as wide: it overfills the 320 x 150 frame by its width's 10 %.
  gallery->addAlbumPicture(kAliceUid, 201, "full", jpegOf(halves(100, 200, 0x336699, 0x993366)));
  auto& c = open(kPersonalCenterOwnerMine);
  c.loadPersonalCenterDetail();
  driver.settle();
  platform::Animations::clearRecords();

  // The start offset, then a horizontal slide to x 10, then a vertical one to y 20.
  randoms = {31, 0, 10};
  EXPECT_EQ(c.firstPhotoID(), std::optional<int64_t>(201));
  c.loadFirstPhotoIfPossible(false);
  EXPECT_EQ(c.downloadingPhotoId(), std::optional<int64_t>(201));
  c.loadFirstPhotoIfPossible(false);  // the same picture is awaited: no second download
  ASSERT_TRUE(runUntil([&] { return c.slidingPhoto() != nullptr; }));
  platform::DispatchQueue::drainAll();
  driver.settle(0);
  EXPECT_FALSE(c.downloadingPhotoId());
  EXPECT_EQ(c.slidingPhotoId(), std::optional<int64_t>(201));

  // Laid out with 10 % to spare, started at the first random number, the 38.2 % line centred.
  const auto& photo = c.photoImageView->frame();
  EXPECT_FLOAT_EQ(photo.width(), 352);
  EXPECT_FLOAT_EQ(photo.height(), 704);
  const auto& sliding = *c.slidingPhoto();
  const float scale = platform::Screen::mainScreen().scale();
  EXPECT_EQ(sliding.pixelWidth(), static_cast<int>(352 * scale));
  EXPECT_EQ(sliding.pixelHeight(), static_cast<int>(704 * scale));
  EXPECT_EQ(c.photoImageView->image(), c.slidingPhoto());
  EXPECT_TRUE(c.defaultBackground->isHidden());

  const auto* fade = lastNamed(PersonalCenterViewController::kFadeAnimation);
  ASSERT_NE(fade, nullptr);
  EXPECT_DOUBLE_EQ(fade->duration, 1.0);
  EXPECT_TRUE(fade->changed(c.blackMaskView.get(), "alpha"));
  EXPECT_EQ(c.blackMaskView->alpha(), 0);
  // Showing the faded photo starts the first slide right away: from x 31 to the random x 10.
  const auto* first = lastNamed(PersonalCenterViewController::kSlideAnimation);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(c.isAnimating());
  EXPECT_EQ(c.slidingScrollView->contentOffset().x, 10);
  EXPECT_NEAR(c.slidingScrollView->contentOffset().y, 0.382f * 704 - 75, 0.01);
  EXPECT_EQ(first->curve, platform::AnimationCurve::Linear);
  EXPECT_DOUBLE_EQ(first->duration, 21.0 / 6);

  // The fade's end tries another slide, which waits for the running one.
  runFor(1.0);
  EXPECT_EQ(animationsNamed(PersonalCenterViewController::kSlideAnimation), 1u);

  // The slide's end starts the next: the direction drawn is vertical (3300 of 3200 + 55400), to y 20.
  randoms = {3300, 20};
  runFor(21.0 / 6);
  ASSERT_EQ(animationsNamed(PersonalCenterViewController::kSlideAnimation), 2u);
  EXPECT_EQ(c.slidingScrollView->contentOffset().x, 10);
  EXPECT_EQ(c.slidingScrollView->contentOffset().y, 20);
  const auto* second = lastNamed(PersonalCenterViewController::kSlideAnimation);
  EXPECT_NEAR(second->duration, (0.382 * 704 - 75 - 20) / 6, 0.01);

  // Interrupted, the slide ends the sliding.
  platform::Animations::endAnimationsOfView(*c.slidingScrollView);
  driver.settle(0);
  EXPECT_FALSE(c.isAnimating());
  randoms = {0, 5};
  runFor(30);
  EXPECT_EQ(animationsNamed(PersonalCenterViewController::kSlideAnimation), 2u);
}

TEST_F(PersonalCenterTest, ShowingTheSamePhotoAgainKeepsItsPlaceAndFadesFromClear) {
  signInAlice();
  myInfo()->setAlbum(std::vector<int64_t>{201});
  gallery->addAlbumPicture(kAliceUid, 201, "full", jpegOf(halves(200, 100, 0x336699, 0x993366)));
  auto& c = open(kPersonalCenterOwnerMine);
  c.loadPersonalCenterDetail();
  driver.settle();
  randoms = {5, 0, 5};
  c.loadFirstPhotoIfPossible(false);
  ASSERT_TRUE(runUntil([&] { return c.slidingPhoto() != nullptr; }));
  platform::DispatchQueue::drainAll();
  driver.settle(0);
  const auto offset = c.slidingScrollView->contentOffset();

  // An album download of another size or picture changes nothing.
  platform::Value::Dictionary other{{kUserInfoKeySize, platform::Value(int64_t{1})}, {kUserInfoKeyPictureId, platform::Value(int64_t{201})}};
  platform::NotificationCenter::defaultCenter().post(kUserAlbumDownloadedNotification, nullptr, platform::Value(other));
  EXPECT_EQ(c.slidingScrollView->contentOffset(), offset);

  platform::Animations::clearRecords();
  c.setPhotoImageForSliding(c.slidingPhoto());
  platform::DispatchQueue::drainAll();
  driver.settle(0);
  EXPECT_EQ(c.slidingScrollView->contentOffset(), offset);
  EXPECT_EQ(c.blackMaskView->alpha(), 0);
  EXPECT_NE(lastNamed(PersonalCenterViewController::kFadeAnimation), nullptr);
}

TEST_F(PersonalCenterTest, ChannelListsWithTheirModesPromptsAndHeights) {
  auto& c = openOwnDetail();
  auto& table = *c.contentTableView;

  // Empty lists: no favourite rows and no band; one prompt row in the channel list.
  EXPECT_EQ(c.numberOfRowsInSection(table, 1), 0);
  EXPECT_EQ(c.heightForHeaderInSection(table, 1), 0);
  EXPECT_EQ(c.heightForFooterInSection(table, 1), 0);
  EXPECT_EQ(c.numberOfRowsInSection(table, 2), 1);
  auto prompt = std::dynamic_pointer_cast<PersonalCenterChannelCell>(cell(2, 0));
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->displayMode(), PersonalCenterChannelCell::EmptyPrompt);
  EXPECT_EQ(prompt->emptyPromptView->text(), PersonalCenterViewController::kOwnEmptyPrompt);
  c.didSelectRowAtIndexPath(table, {2, 0});
  EXPECT_EQ(top(), centre.get());

  c.setFavoriteArray({makeChannel(501, 8501, "Evening tea", 0, 0, 1), makeChannel(502, 8502, std::nullopt, 7, 3)});
  c.setChannelArray({makeChannel(503, 0, std::nullopt, 2)});
  c.contentTableViewReload();
  driver.settle();
  EXPECT_EQ(c.heightForHeaderInSection(table, 1), 36);
  EXPECT_EQ(c.heightForFooterInSection(table, 1), 7);
  EXPECT_EQ(c.heightForHeaderInSection(table, 2), 36);
  EXPECT_EQ(c.heightForFooterInSection(table, 2), 1);
  EXPECT_EQ(c.heightForRowAtIndexPath(table, {0, 0}), 56);
  EXPECT_EQ(c.heightForRowAtIndexPath(table, {1, 0}), 61);

  auto favourite = std::dynamic_pointer_cast<PersonalCenterChannelCell>(cell(1, 0));
  EXPECT_EQ(favourite->displayMode(), PersonalCenterChannelCell::Middle);
  EXPECT_EQ(favourite->channelTitleLabel->text(), "Evening tea");
  EXPECT_TRUE(favourite->channelOnlineIconImageView->isHidden());
  EXPECT_EQ(favourite->channelUserCountLabel->text(), "");
  EXPECT_EQ(favourite->channelListeningOrRoleImageView->image(), platform::imageNamed(PersonalCenterChannelCell::kFavoriteIcon));
  auto role = std::dynamic_pointer_cast<PersonalCenterChannelCell>(cell(1, 1));
  EXPECT_EQ(role->displayMode(), PersonalCenterChannelCell::Last);
  EXPECT_EQ(role->channelTitleLabel->text(), "8502");  // no name: the short id
  EXPECT_EQ(role->channelUserCountLabel->text(), "7");
  const bool male = myInfo()->gender().value_or(0) != 0;
  EXPECT_EQ(role->channelListeningOrRoleImageView->image(), platform::imageNamed(ChannelUiModel::getMajia24ImageByRole(3, male)));
  const float iconX = role->channelListeningOrRoleImageView->frame().x();
  const float gap = role->channelListeningOrRoleImageView->frame().width() + 4;
  EXPECT_FLOAT_EQ(role->channelTitleLabel->frame().x(), iconX + gap);
  auto plain = std::dynamic_pointer_cast<PersonalCenterChannelCell>(cell(2, 0));
  EXPECT_EQ(plain->displayMode(), PersonalCenterChannelCell::Last);
  EXPECT_EQ(plain->channelTitleLabel->text(), "503");  // neither name nor short id: the channel id
  EXPECT_TRUE(plain->channelListeningOrRoleImageView->isHidden());
  EXPECT_FLOAT_EQ(plain->channelTitleLabel->frame().x(), iconX);
  EXPECT_FLOAT_EQ(plain->channelTitleLabel->frame().width(), 195);
  EXPECT_EQ(plain->channelIconImageView->image(), platform::imageNamed(PersonalCenterChannelCell::kDefaultChannelImage));
  plain->layoutSubviews();
  EXPECT_FALSE(plain->footer->isHidden());
  EXPECT_TRUE(plain->separatorLine->isHidden());

  // Live followees: the label counts those in a channel now, and is empty without any.
  auto followee = [](std::optional<std::string> sidSsid) {
    auto f = std::make_shared<MyFolloweeInfo>();
    f->setSidSsid(std::move(sidSsid));
    return f;
  };
  c.updateLivingCountByFolloweeArray({followee("501:1"), followee(std::nullopt), followee("502:3")});
  EXPECT_EQ(c.onLivingLabel->text(), localizedFormat("how_many_on_living", "2"));
  c.updateLivingCountByFolloweeArray({followee(std::nullopt)});
  EXPECT_EQ(c.onLivingLabel->text(), "");
  c.refreshBasicInformationQueryAbsentInfo(false);
  shot("detail_panel");

  // Selecting the followees row opens the lists of the shown user.
  c.didSelectRowAtIndexPath(table, {0, 0});
  driver.settle();
  EXPECT_NE(topAs<FolloweesAndFansViewController>(), nullptr);
}

TEST_F(PersonalCenterTest, EachHeaderTapOpensItsScreenForTheShownUser) {
  signInAlice();
  myInfo()->setVipGrade(2);
  // Which screen a tap put on top, and whom it shows.
  using Opened = std::function<std::shared_ptr<UserInfo>(platform::ViewController*)>;
  struct Case {
    const char* what;
    std::function<platform::View*(TestCentre&)> control;
    Opened opened;  // the user the opened screen shows; fails when the top screen is not the expected one
  };
  auto information = [](PersonalCenterOwnerType owner) -> Opened {
    return [owner](platform::ViewController* top) -> std::shared_ptr<UserInfo> {
      auto* editor = dynamic_cast<PersonalInformationViewController*>(top);
      if (!editor) return nullptr;
      EXPECT_EQ(editor->ownerType(), owner);
      return editor->userInfo();
    };
  };
  const Opened wall = [](platform::ViewController* top) -> std::shared_ptr<UserInfo> {
    auto* w = dynamic_cast<PhotoAndWorksViewController*>(top);
    return w ? w->owner() : nullptr;
  };
  const Opened privileges = [this](platform::ViewController* top) -> std::shared_ptr<UserInfo> {
    return dynamic_cast<VIPWebIntroduceViewController*>(top) ? centre->relatedUserInfo() : nullptr;
  };
  for (const auto& [owner, uid] :
       {std::pair<PersonalCenterOwnerType, std::optional<uint32_t>>{kPersonalCenterOwnerMine, {}},
        {kPersonalCenterOwnerBuddy, kBobUid}}) {
    const Case cases[] = {
        {"information", [](TestCentre& c) { return c.detailInformationResponseButton.get(); },
         information(owner)},
        {"photo wall", [](TestCentre& c) { return c.photoAndWorksThumbView.get(); }, wall},
        {"privileges", [](TestCentre& c) { return c.vipRankImageView.get(); }, privileges},
    };
    for (const auto& tc : cases) {
      SCOPED_TRACE(std::string(tc.what) + " of owner " + std::to_string(owner));
      auto& c = open(owner, uid);
      c.loadPersonalCenterDetail();
      driver.settle();
      c.refreshBasicInformationWithUserInfo(myInfo(), false);  // shows the VIP icon
      auto shown = c.relatedUserInfo();
      ASSERT_TRUE(shown);
      ASSERT_TRUE(driver.tap(tc.control(c))) << driver.lastError();
      driver.settle();
      auto user = tc.opened(top());
      ASSERT_TRUE(user) << (top() ? top()->className() : "none");
      EXPECT_EQ(user->uid(), shown->uid());
      delegate->popToRootViewController(false);
      driver.settle();
    }
  }

  // The followees row opens the shown user's lists; a channel row joins its channel through the application.
  auto& c = open(kPersonalCenterOwnerBuddy, kBobUid);
  c.loadPersonalCenterDetail();
  driver.settle();
  c.setChannelArray({makeChannel(static_cast<int32_t>(kOther), 99, "Other hall", 3)});
  c.contentTableViewReload();
  driver.settle();
  ASSERT_TRUE(driver.tapRow(c.contentTableView.get(), platform::IndexPath{0, 0})) << driver.lastError();
  driver.settle();
  auto* lists = topAs<FolloweesAndFansViewController>();
  ASSERT_NE(lists, nullptr);
  EXPECT_FALSE(lists->isMySelf());
  delegate->popViewController(nullptr, false);
  driver.settle();
  ASSERT_TRUE(driver.tapRow(c.contentTableView.get(), platform::IndexPath{2, 0})) << driver.lastError();
  // The application's join ends in the channel's room.
  ASSERT_TRUE(
      runUntil([&] { return channel().topSid() == kOther && topAs<ChannelViewController>() != nullptr; }));
}

TEST_F(PersonalCenterTest, AnotherUsersEmptyChannelListHasItsOwnPrompt) {
  signInAlice();
  auto& c = open(kPersonalCenterOwnerBuddy, kBobUid);
  EXPECT_EQ(c.detailCenterInfo().centerViewController.get(), centre.get());
  c.loadPersonalCenterDetail();
  driver.settle();
  auto prompt = std::dynamic_pointer_cast<PersonalCenterChannelCell>(cell(2, 0));
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->emptyPromptView->text(), PersonalCenterViewController::kOthersEmptyPrompt);
  EXPECT_FALSE(c.canEditRowAtIndexPath(*c.contentTableView, {2, 0}));

  // The VIP icon opens the privileges page.
  c.onVipButtonClick();
  driver.settle();
  EXPECT_NE(topAs<VIPWebIntroduceViewController>(), nullptr);
}

}  // namespace
