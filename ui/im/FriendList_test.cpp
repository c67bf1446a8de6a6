// The buddy list with alice signed in against the loopback front end (account, directory, IM and group
// services): the section headers, the rows of the cell, the own summary, opening conversations, deleting a
// buddy, the delayed reload after a status push, and the contact search by name and pinyin.
#include "ui/im/FriendListViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>

#include "platform/core/Dispatch.h"
#include "platform/core/InFlight.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/TextMetrics.h"
#include "service/types/account/UserStatus.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserListModel.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/QunInfo.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/screen/ScreenDriver.h"
#include "testing/screen/ScreenTest.h"
#include "ui/im/FriendListSectionHeaderView.h"
#include "ui/im/FriendListViewCell.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/im/QunConversationViewController.h"
#include "ui/im/SearchNewFriendViewController.h"
#include "ui/im/SearchUtils.h"
#include "ui/shell/AppModel.h"
#include "utils/date/DateUtils.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kBob;
constexpr uint32_t kDave = 10004;   // offline
constexpr uint32_t kErin = 10005;   // online VIP in a channel
constexpr uint32_t kZhang = 10006;  // 张三, remark 张老师
constexpr uint32_t kLeo = 10007;    // nickname Leo, remark Lee
constexpr uint32_t kFans = 5001;

// Builds a buddy in memory. An empty optional for the state leaves the status object unset, which
// is a different input from state 2 (offline); state 0 is online. An empty remark is likewise left
// unset rather than stored as an empty string, and the signature is derived from the nickname so
// that a test can predict the detail text.
std::shared_ptr<ImUserInfo> buddy(uint32_t uid, const std::string& nick, std::optional<int> state,
                                  const std::string& remark = "") {
  auto user = immodeltest::imUser(uid);
  auto info = user->baseInfo();
  info->setNickName(nick);
  if (!remark.empty()) info->setRemark(remark);
  info->setSignature("sig of " + nick);
  if (state) {
    auto status = std::make_shared<UserStatus>();
    status->setState(*state);
    info->setStatus(status);
  }
  return user;
}

// ---------------------------------------------------------------------------------------------------------
// Section headers.

class Toggles : public FriendListSectionHeaderViewDelegate {
 public:
  // Keeps the reports in the order they arrive, so a test can check both how many flips were
  // announced and which way each one went.
  void section(int s, bool opened) override { calls.emplace_back(s, opened); }
  std::vector<std::pair<int, bool>> calls;
};

class FriendListHeaderTest : public kivotest::KivoTest {};

TEST_F(FriendListHeaderTest, ATapOnTitleBackgroundOrArrowFlipsOnceAndReports) {
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  window->makeKeyAndVisible();
  Toggles toggles;
  // The header stands for section 2, starts closed and spans y 100 to 138. The second tap below,
  // at (300, 119), therefore lands halfway down its height, near the right edge and away from the
  // title.
  auto header = std::make_shared<FriendListSectionHeaderView>(platform::Rect(0, 100, 320, 38), 2, false, &toggles,
                                                              nullptr);
  window->addSubview(header);
  header->setTitle("friends(1/2)");
  kivotest::ScreenDriver driver;
  ASSERT_TRUE(driver.tap("friends(1/2)")) << driver.lastError();
  ASSERT_TRUE(driver.tapAt({300, 119})) << driver.lastError();
  ASSERT_TRUE(driver.tap(header->disclosureButton())) << driver.lastError();
  // Starting from closed, three taps must give open, closed, open. If one tap were handled by both
  // the title or arrow and the background behind it, the list would hold more than three entries.
  EXPECT_EQ(toggles.calls, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}, {2, true}}));
  EXPECT_TRUE(header->disclosureButton()->isSelected());

  // A delegate that does not answer: the arrow still flips, nobody hears.
  FriendListSectionHeaderViewDelegate silent;
  header->setDelegate(&silent);
  ASSERT_TRUE(driver.tap(header->disclosureButton()));
  EXPECT_FALSE(header->disclosureButton()->isSelected());
  EXPECT_EQ(toggles.calls.size(), 3u);
  header->removeFromSuperview();
}

// ---------------------------------------------------------------------------------------------------------
// The cell.

class FriendListCellTest : public kivotest::KivoTest {
 protected:
  // The fixed metrics go in before the cell is loaded, so whatever is measured while loading
  // already uses them. The fatal assertion keeps the test bodies from running with a null cell,
  // because googletest skips the body after a fatal failure in SetUp.
  void SetUp() override {
    KivoTest::SetUp();
    platform::TextMetrics::install(metrics);
    cell = FriendListViewCell::loadFromLayout();
    ASSERT_TRUE(cell);
  }
  // The metrics are installed for the whole process, not for this fixture. The cell is released
  // first, then the installation is undone, so later tests do not measure with these widths.
  void TearDown() override {
    cell.reset();
    platform::TextMetrics::install(nullptr);
    KivoTest::TearDown();
  }
  std::shared_ptr<platform::FixedTextMetrics> metrics = std::make_shared<platform::FixedTextMetrics>();
  std::shared_ptr<FriendListViewCell> cell;
};

// One cell is reloaded again and again, and the order matters: the later steps check that what an
// earlier row switched on (badge, channel link, shifted detail, red name) is switched off again.
TEST_F(FriendListCellTest, BuddyRowsByStatusVipAndChannel) {
  // No status: grey, the signature as detail even with a channel known.
  auto nobody = buddy(1, "nobody", std::nullopt);
  nobody->baseInfo()->setCurrentChannel(777);
  nobody->baseInfo()->setCurrentChannelDesc("room");
  cell->reloadUserInfo(nobody, false);
  EXPECT_EQ(cell->nameLabel->textColor(), FriendListViewCell::colorOffline());
  EXPECT_EQ(cell->detailLabel->textColor(), FriendListViewCell::colorOffline());
  EXPECT_EQ(cell->detailLabel->text(), "sig of nobody");
  EXPECT_TRUE(cell->channelTipImageView->isHidden());

  // Online, VIP, in a channel: red name, blue channel text past the channel icon.
  auto vip = buddy(2, "vip", 0);
  vip->baseInfo()->setVipGrade(3);
  vip->baseInfo()->setCurrentChannel(888);
  vip->baseInfo()->setCurrentChannelDesc("music hall");
  vip->setUnreadMessageCount(7);
  cell->reloadUserInfo(vip, false);
  EXPECT_EQ(cell->nameLabel->textColor(), FriendListViewCell::colorVipNickname());
  EXPECT_EQ(cell->detailLabel->text(), "music hall");
  EXPECT_EQ(cell->detailLabel->textColor(), FriendListViewCell::colorUserInChannel());
  const auto icon = cell->channelTipImageView->frame();
  // Measured against the icon's own frame rather than a fixed x: the text starts 10 points past
  // the icon's right edge.
  EXPECT_FLOAT_EQ(cell->detailLabel->frame().x(), icon.x() + icon.width() + 10);
  EXPECT_FALSE(cell->channelTipImageView->isHidden());
  EXPECT_FALSE(cell->totalMessageLabel->isHidden());
  EXPECT_EQ(cell->totalMessageLabel->text(), "7");
  EXPECT_FALSE(cell->channelLinkButton->isHidden());

  // The same cell reused for a group row: no channel link left over to swallow the row's taps.
  auto qun = std::make_shared<QunInfo>();
  qun->setName("Kivo fans");
  // A group that does not receive automatically must show the qunPingbi image, which is checked
  // after the reload.
  qun->setAutoReceive(false);
  cell->reloadQunInfo(qun);
  EXPECT_TRUE(cell->channelLinkButton->isHidden());
  EXPECT_FALSE(cell->qunPingbiStatusImageView->isHidden());
  EXPECT_FLOAT_EQ(cell->nameLabel->frame().y(), 18);
  // Puts the VIP row back, with its badge, link and shifted detail. Without this step the plain
  // buddy below would follow the group row, and the checks that nothing is left over would have
  // less to find.
  cell->reloadUserInfo(vip, false);

  // A reused cell keeps nothing: online plain buddy, no badge, detail back at the name line's x.
  auto plain = buddy(3, "plain", 0);
  plain->setUnreadMessageCount(0);
  cell->reloadUserInfo(plain, false);
  EXPECT_EQ(cell->nameLabel->textColor(), FriendListViewCell::colorNicknameOnline());
  EXPECT_EQ(cell->detailLabel->textColor(), FriendListViewCell::colorSignatureOnline());
  EXPECT_EQ(cell->detailLabel->text(), "sig of plain");
  EXPECT_FLOAT_EQ(cell->detailLabel->frame().x(), 70);
  EXPECT_TRUE(cell->totalMessageLabel->isHidden());
  EXPECT_TRUE(cell->unreadMessageBackGroundImage->isHidden());
  // A negative count has to hide the badge just as zero does, not print "-2".
  cell->initUnReadMessage(-2);
  EXPECT_TRUE(cell->totalMessageLabel->isHidden());
}

TEST_F(FriendListCellTest, SearchModeNamesAndTheHighlightWhereTheWidthsPlaceIt) {
  auto lee = buddy(1, "Leo", 0, "Lee");
  cell->reloadUserInfo(lee, true);
  // Search mode shows the remark with the nickname in brackets, so a hit on either can be seen.
  // Without a remark it is the nickname alone, and outside search mode the remark replaces the
  // nickname.
  EXPECT_EQ(cell->nameLabel->text(), "Lee(Leo)");
  cell->reloadUserInfo(buddy(2, "Leo", 0), true);
  EXPECT_EQ(cell->nameLabel->text(), "Leo");
  cell->reloadUserInfo(lee, false);
  EXPECT_EQ(cell->nameLabel->text(), "Lee");

  // The fixed widths are registered per text and font size, so the size must be that of the label
  // that draws the highlight.
  const float size = cell->nameLabelSearchMatchedLabel->font().pointSize;
  // One highlight check: the name in the label, the key typed, the expected offset of the match
  // from the name line's start, and the matched text as it should be drawn.
  struct Case {
    std::string name, key;
    float before;  // width of the text before the match; negative: no highlight expected
    std::string matched;
  };
  const std::vector<Case> cases = {
      {"Lee(Leo)", "lee", 0, "Lee"},
      {"Lee(Leo)", "LEO", 40, "Leo"},
      {"Lee(Leo)", "", -1, ""},
      {"Lee(Leo)", "xyz", -1, ""},
      // The match starts past the name line's right edge (x 70 + width 222).
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaLeo", "leo", -1, ""},
  };
  // Worked case: for the key "LEO" in "Lee(Leo)" the text before the match is "Lee(", 40 wide, so
  // the highlight starts at x 70 + 40 = 110. For "lee" nothing precedes the match and it starts at
  // 70.
  metrics->setWidth("Lee(", size, 40);
  // The 40 letters measure 230, so the match would start at 70 + 230 = 300, beyond the name line's
  // right edge at 70 + 222 = 292.
  metrics->setWidth("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", size, 230);
  // "Lee" and "Leo" get different widths, 25 and 26, so a highlight sized for the wrong match
  // shows up in the width check.
  metrics->setWidth("Lee", size, 25);
  metrics->setWidth("Leo", size, 26);
  for (const auto& c : cases) {
    // The name is set straight on the label, because the highlight is worked out from the label's
    // current text. The cases share one cell: the empty key follows two visible highlights and so
    // also proves that an old one is hidden.
    cell->nameLabel->setText(c.name);
    cell->highlightSearchKeyWord(c.key);
    if (c.before < 0) {
      EXPECT_TRUE(cell->nameLabelSearchMatchedLabel->isHidden()) << c.name << " / " << c.key;
      continue;
    }
    EXPECT_FALSE(cell->nameLabelSearchMatchedLabel->isHidden()) << c.key;
    EXPECT_FALSE(cell->nameLabelSearchMatchedView->isHidden()) << c.key;
    // The highlight carries the letters as the name spells them, not as they were typed: the key
    // "LEO" must still draw "Leo".
    EXPECT_EQ(cell->nameLabelSearchMatchedLabel->text(), c.matched);
    EXPECT_FLOAT_EQ(cell->nameLabelSearchMatchedLabel->frame().x(), 70 + c.before);
    EXPECT_FLOAT_EQ(cell->nameLabelSearchMatchedView->frame().x(), 70 + c.before);
    EXPECT_FLOAT_EQ(cell->nameLabelSearchMatchedLabel->frame().width(), c.matched == "Lee" ? 25 : 26);
  }
}

TEST_F(FriendListCellTest, ChannelLinksInPreviewsBecomeTicketsAndHostileTextsStayBounded) {
  // The pairs fix the link grammar: the scheme matches in either case, "99" is long enough for a
  // number while "7" is not, and the pd form may carry a second bracket after a slash. A dot
  // inside the brackets or an unclosed bracket leaves the text as it was.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"come kivo://12345 now", "come [飞机票] now"},
      {"KIVO://99", "[飞机票]"},
      {"one digit kivo://7 stays", "one digit kivo://7 stays"},
      {"kivo://pd-[abc]/[room 2] end", "[飞机票] end"},
      {"kivo://pd-[abc] x", "[飞机票] x"},
      {"kivo://pd-[a.b] x", "kivo://pd-[a.b] x"},
      {"kivo://pd-[", "kivo://pd-["},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FriendListViewCell::replaceChannelTicketFromMsg(in), out) << in;

  // Oversized and malformed texts: bounded, no split character, no runaway.
  std::string huge = "kivo://pd-[" + std::string(200000, 'x');
  // The bracket is never closed, so there is no link to replace, and the 200000 letters must still
  // be cut to the preview limit.
  EXPECT_LE(FriendListViewCell::replaceChannelTicketFromMsg(huge).size(), FriendListViewCell::kMaxPreviewBytes);
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "飞";
  const std::string cut = FriendListViewCell::replaceChannelTicketFromMsg(wide);
  EXPECT_LE(cut.size(), FriendListViewCell::kMaxPreviewBytes);
  // The character takes three bytes in UTF-8, so a length divisible by three shows that the cut
  // fell between two characters. A cut inside one would leave one or two stray bytes.
  EXPECT_EQ(cut.size() % 3, 0u);
  std::string links;
  while (links.size() < 100000) links += "kivo://123";
  // The text is exactly 100000 bytes of ten-byte links. Equal results for the whole text and for
  // its first kMaxPreviewBytes bytes show that what lies beyond the limit has no influence on the
  // preview.
  EXPECT_EQ(FriendListViewCell::replaceChannelTicketFromMsg(links),
            FriendListViewCell::replaceChannelTicketFromMsg(links.substr(0, FriendListViewCell::kMaxPreviewBytes)));
  // Bytes that are not valid UTF-8 pass through unchanged, and the link between them is still
  // found. The length 14 covers three bytes before the link, nine for the link and two after it.
  EXPECT_EQ(FriendListViewCell::replaceChannelTicketFromMsg(std::string("\xff\xfe kivo://42 \x80", 14)),
            std::string("\xff\xfe [飞机票] \x80"));
}

TEST_F(FriendListCellTest, RecentRowsShowTheShortTimeAndThePreviewWithTicketsReplaced) {
  auto bob = buddy(2, "bob", 2);
  auto last = std::make_shared<ImMessage>();
  last->setMsgText("join kivo://4321 tonight");
  // Two minutes in the past, so the row has a recent time to show. The expected text further down
  // comes from the same date helper, which keeps the test independent of the clock and of the
  // display format.
  last->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(platform::Date::now().timeIntervalSince1970() - 120));
  bob->setLastMessage(last);
  bob->setUnreadMessageCount(3);
  cell->reloadRecentUserInfo(bob);
  EXPECT_EQ(cell->detailLabel->text(), "join [飞机票] tonight");
  EXPECT_FALSE(cell->timeLabel->isHidden());
  EXPECT_EQ(cell->timeLabel->text(),
            DateUtils::getDisplayTime(static_cast<int32_t>(last->recvTime()->timeIntervalSince1970()), true));
  // The name line is 181 wide here against 222 in the ordinary buddy row, 41 points less on a row
  // that also shows a time.
  EXPECT_FLOAT_EQ(cell->nameLabel->frame().width(), 181);
  EXPECT_EQ(cell->totalMessageLabel->text(), "3");
  EXPECT_FALSE(cell->talkHistoryBgImageView->isHidden());

  // Online in a channel: the channel description stays as the detail.
  auto erin = buddy(5, "erin", 0);
  erin->baseInfo()->setCurrentChannel(9);
  erin->baseInfo()->setCurrentChannelDesc("lobby");
  erin->setLastMessage(last);
  // She has the same last message as bob, so the only reason for a different detail is that she is
  // online in a channel, while bob is offline.
  cell->reloadRecentUserInfo(erin);
  EXPECT_EQ(cell->detailLabel->text(), "lobby");

  // The service team row without notices.
  cell->reloadTeamAssistantCell();
  // The cell has just shown a row with a time, so the hidden time label below also proves that the
  // reload clears it.
  EXPECT_EQ(cell->nameLabel->text(), "手机Kivo团队");
  EXPECT_EQ(cell->detailLabel->text(), "");
  EXPECT_TRUE(cell->timeLabel->isHidden());
  EXPECT_TRUE(cell->totalMessageLabel->isHidden());
}

// The message centre's fixed rows as drawn: each shows its picture, a white glyph on the row's colour.
class FriendListEntryPicturesTest : public kivotest::ScreenTest {};

TEST_F(FriendListEntryPicturesTest, TheFixedRowsShowTheirDrawnPictures) {
  auto cell = FriendListViewCell::loadFromLayout();
  ASSERT_TRUE(cell);
  window->addSubview(cell);
  // The rows are loaded one after the other into the same cell, so a picture that was not replaced
  // would have to pass under the next row's name. The lambdas capture the cell by reference and
  // are called within this test.
  const std::vector<std::pair<std::string, std::function<void()>>> rows = {
      {"好友助手", [&] { cell->reloadFriendHelperInfo(); }},
      {"手机Kivo团队", [&] { cell->reloadTeamAssistantCell(); }},
      {"直播通知", [&] { cell->reloadSubscribeCell(nullptr); }},
  };
  for (const auto& [name, reload] : rows) {
    SCOPED_TRACE(name);
    reload();
    driver.settle();
    EXPECT_EQ(cell->nameLabel->text(), name);
    const auto drawn = driver.drawnArea(cell->portraitImageView.get(), 12);
    ASSERT_GT(drawn.pixels, 0);
    // The two bounds work as a pair: a lightest value above 0.9 finds the white glyph and a
    // darkest value below 0.7 finds the coloured ground. A blank white area fails the second, a
    // plain coloured one the first.
    EXPECT_GT(drawn.lightest, 0.9f);
    EXPECT_LT(drawn.darkest, 0.7f);
  }
  cell->removeFromSuperview();
}

TEST_F(FriendListCellTest, ThePortraitTapAndTheChannelLinkGoThroughTheHub) {
  auto window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
  // The navigator has to exist before the link is pressed, since it records the channels that the
  // cell asks to join.
  kivotest::FakeShellNavigator shell(*window, std::make_shared<platform::ViewController>());
  auto vip = buddy(2, "vip", 0);
  vip->baseInfo()->setCurrentChannel(888);
  cell->reloadUserInfo(vip, false);
  cell->channelLinkButtonPressed();
  cell->reloadUserInfo(buddy(3, "plain", 0), false);
  // This buddy has no channel, so the press must do nothing. If the cell had kept channel 888 from
  // the row before, the list would hold it twice.
  cell->channelLinkButtonPressed();
  EXPECT_EQ(shell.joinedChannels, std::vector<int32_t>{888});
}

// ---------------------------------------------------------------------------------------------------------
// The screen against the loopback peers.

// The hub, counting the login screens asked for.
class Navigator : public kivotest::FakeShellNavigator {
 public:
  using FakeShellNavigator::FakeShellNavigator;
  // Both overrides only record the request, so the screen under test stays on top and the test can
  // count what was asked for.
  void switchToLoginView() override { ++loginViews; }
  void showFriendOrStrangerInfoByUid(uint32_t uid) override { profiles.push_back(uid); }
  int loginViews = 0;
  std::vector<uint32_t> profiles;
};

// Counts the table's reloads (each asks for the number of sections once).
class CountingScreen : public FriendListViewController {
 public:
  // The screen is asked about the search results table too, so the count is limited to the main
  // table. The answer still comes from the base class, which leaves the screen's behaviour
  // unchanged.
  int numberOfSectionsInTableView(platform::TableView& table) override {
    if (&table == tableView.get()) ++reloads;
    return FriendListViewController::numberOfSectionsInTableView(table);
  }
  int reloads = 0;
};

class FriendListScreenTest : public immodeltest::ImModelTest {
 protected:
  // The base set-up comes first because it provides the peer, the front end and the directory used
  // below. Users, remarks and groups are filled in before any test signs in, so the first answers
  // after the login already carry them.
  void SetUp() override {
    ImModelTest::SetUp();
    quns = std::make_unique<kivotest::QunFrontend>(peer, *frontend);
    // Alice's own profile after the IM login, her flowers and fans from the directory.
    KvProtos::ImUserDetail detail;
    detail.mutable_im_user_info()->mutable_user_info()->set_nick_name("alice");
    im->setProfile(kAlice, detail);
    im->setProfileAfterLogin(true);
    kivotest::PeerDirectoryUser alice;
    alice.uid = kAlice;
    alice.imid = immodeltest::kAliceImid;
    alice.nick = "alice";
    alice.flowers = 12;
    alice.fans = 34;
    directory->addUser(alice);
    addUser(kDave, "dave", 2);
    addUser(kErin, "erin", 0, [](kivotest::PeerDirectoryUser& u) {
      u.vipGrade = 3;
      u.vipType = 1;
      u.channel = 4321;
      u.channelDesc = "music hall";
    });
    addUser(kZhang, "张三", 0);
    addUser(kLeo, "Leo", 2);
    directory->setRemark(kAlice, kZhang, "张老师");
    directory->setRemark(kAlice, kLeo, "Lee");
    // These two groups become sections 0 and 1 with 3 + 2 = 5 buddies, the number the search
    // placeholder shows. The Kivo group added next makes section 2 and does not count towards the
    // five.
    im->setGroups(kAlice, {{1, "friends", {kBob, kDave, kErin}}, {2, "family", {kZhang, kLeo}}});
    quns->addQun({kFans, 880001, "Kivo fans", kBob, "bob", "", 0, {kAlice, kBob}});
    auto& center = platform::NotificationCenter::defaultCenter();
    // The models are fetched once the login has succeeded, so both pointers stay null in tests
    // that do not sign in. The address of userList serves as the observer key for both
    // registrations, which lets TearDown drop them with one call.
    center.addObserver(&userList, kLoginSucceededNotification, [this](const platform::Notification&) {
      qunModel = QunModel::sharedObject();
      userList = UserListModel::sharedObject();
    });
    center.addObserver(&userList, kUserListChangedNotification, [this](const platform::Notification&) { ++lists; });
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    shell = std::make_unique<Navigator>(*window, std::make_shared<platform::ViewController>());
  }
  // Pending work is settled while the screen and the models still exist. Then things go in the
  // reverse of the order they were built: screen, navigator, window, observers, models. The group
  // front end was built on the base fixture's peer and front end, so it has to go before the base
  // tears down.
  void TearDown() override {
    driver.settle();
    screen.reset();
    shell.reset();
    window.reset();
    platform::NotificationCenter::defaultCenter().removeObserver(&userList);
    userList.reset();
    qunModel.reset();
    quns.reset();
    ImModelTest::TearDown();
  }

  // Registers a user with both the directory and the IM service, which must agree on the uid. The
  // second number is derived as uid + 100000, so 10004 gets 110004. The callback runs before the
  // registration, so the changes it makes are part of what the directory receives.
  void addUser(uint32_t uid, const std::string& nick, int state,
               const std::function<void(kivotest::PeerDirectoryUser&)>& more = {}) {
    kivotest::PeerDirectoryUser user;
    user.uid = uid;
    user.nick = nick;
    user.state = state;
    if (more) more(user);
    directory->addUser(user);
    im->addUser({uid, uid + 100000, nick, {}, {}});
  }

  // Alice signed in with her buddies' statuses, remarks and her group known, and the sections built.
  void signInAndSettle() {
    // The application's models exist before the sign-in, as at start-up: screens reach them, and made
    // later they would log the saved account in again under the test.
    accounttest::AccountTest::model();
    // Touched only to create it; the returned object is not needed here.
    AppModel::sharedObject();
    signInAlice();
    // Both pointers are set by the login observer from SetUp. A fatal assertion in a helper leaves
    // the helper, not the test, so signedIn then stays false and open() does not wait for a buddy
    // that may not exist.
    ASSERT_TRUE(userList && qunModel);
    // Status, remarks and group details arrive as separate answers in no guaranteed order, so the
    // wait asks for one sign of each: erin online, leo's remark, and the group with its number and
    // receive setting.
    const bool ready = runUntil([&] {
      auto erin = imModel->findFriendByUid(kErin);
      auto leo = imModel->findFriendByUid(kLeo);
      auto info = erin ? erin->baseInfo() : nullptr;
      return info && info->status() && info->status()->isOnline() && leo && leo->baseInfo()->remark() &&
             qunModel->quns().size() == 1 && qunModel->quns()[0]->qunNum() &&
             qunModel->quns()[0]->autoReceive();
    });
    // A bare timeout would not tell which answer failed to come, so the message prints the state
    // of each part, checking for null before it reads.
    if (!ready) {
      auto erin = imModel->findFriendByUid(kErin);
      auto leo = imModel->findFriendByUid(kLeo);
      ADD_FAILURE() << "erin " << (erin != nullptr) << " online "
                    << (erin && erin->baseInfo()->status() && erin->baseInfo()->status()->isOnline())
                    << " vip " << (erin && erin->baseInfo()->vipGrade()) << " leo " << (leo != nullptr) << " remark "
                    << (leo && leo->baseInfo()->remark()) << " quns " << qunModel->quns().size();
      return;
    }
    // The own summary needs nickname, flowers and fans, which are loaded apart from the buddies.
    ASSERT_TRUE(runUntil([&] {
      auto me = imModel->myInfo();
      return me && me->nickName() && me->flowerCount() && me->fansCount();
    })) << "own profile";
    // The VIP mark comes as a push.
    ASSERT_TRUE(directory->pushVip(kAlice, kErin, 3, 1));
    ASSERT_TRUE(runUntil([&] { return imModel->findFriendByUid(kErin)->baseInfo()->vipGrade().has_value(); }));
    settleStore();
    // The list model rebuilds its sections after a delay. Running half a second beyond it lets a
    // pending rebuild finish here, so it cannot change the table in the middle of a test.
    runFor(UserListModel::kReloadDelaySeconds + 0.5);
    signedIn = true;
  }

  // Shows the screen without animation. Draining the queues between the two settles lets
  // background work finish, and the second settle handles what that work sent back to the main
  // queue. The wait for channels applies only after signInAndSettle, as a signed-out or guest
  // session has no erin.
  void open() {
    screen = std::make_shared<FriendListViewController>();
    shell->pushViewController(screen, false);
    driver.settle();
    platform::DispatchQueue::drainAll();
    driver.settle();
    if (signedIn) awaitChannels();
  }

  // The screen asks for its online buddies' channels as it loads; the answer (erin's channel) comes from
  // the peer's thread and reloads the table.
  void awaitChannels() {
    // Requires a signed-in alice: erin is looked up and used without a null check.
    platform::DispatchQueue::drainAll();
    ASSERT_TRUE(runUntil([&] { return imModel->findFriendByUid(kErin)->baseInfo()->currentChannelDesc().has_value(); }))
        << "erin's channel";
    driver.settle();
  }

  // Writes the picture into a folder named after the running suite and test, so different tests
  // can use the same picture name.
  void shot(const std::string& name) {
    driver.settle(0.5);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }
  platform::TableView* table() const { return screen->tableView.get(); }
  // Scrolls the row into view before asking for its cell, since a table keeps cells for the rows
  // it shows. The result is null if there is no cell of this type, and the pointer is not owned by
  // the caller.
  FriendListViewCell* row(int section, int index) {
    driver.scrollToRow(table(), {section, index});
    return dynamic_cast<FriendListViewCell*>(table()->cellForRowAtIndexPath({section, index}));
  }
  // Types into the search bar a character at a time and lets every search answer.
  void search(const std::string& text) {
    // Clearing first keeps the text of an earlier search from being prefixed to the new one. The
    // drain then waits for the searches in the background, and the settle delivers their answers
    // to the screen.
    driver.clear(screen->searchBar->searchField());
    driver.type(screen->searchBar->searchField(), text);
    platform::DispatchQueue::drainAll();
    driver.settle();
  }
  // No search at all and a search without hits both give an empty list here; a test that needs the
  // difference has to look at friendArrayForSearch() itself.
  std::vector<uint32_t> results() const {
    std::vector<uint32_t> out;
    for (const auto& u : screen->friendArrayForSearch().value_or(std::vector<std::shared_ptr<ImUserInfo>>{}))
      out.push_back(u->baseInfo()->uid().value_or(0));
    return out;
  }

  std::unique_ptr<kivotest::QunFrontend> quns;
  std::shared_ptr<QunModel> qunModel;
  std::shared_ptr<UserListModel> userList;
  std::shared_ptr<platform::Window> window;
  std::unique_ptr<Navigator> shell;
  std::shared_ptr<FriendListViewController> screen;
  kivotest::ScreenDriver driver;
  int lists = 0;
  bool signedIn = false;
};

TEST_F(FriendListScreenTest, SignedOutTheSummarySaysSoAndTheTableIsEmpty) {
  open();
  EXPECT_EQ(screen->mineTitleLabel->text(), "尚未登录");
  EXPECT_EQ(table()->numberOfSections(), 0);
  EXPECT_EQ(screen->searchBar->placeholder(), "在0个好友中查找");
  EXPECT_NE(driver.findByText("尚未登录"), nullptr);
  ASSERT_TRUE(driver.tap(driver.find<platform::Button>(screen->mineInfoView.get()))) << driver.lastError();
  EXPECT_EQ(shell->loginViews, 1);
}

TEST_F(FriendListScreenTest, AGuestSeesTheGuestTextAndTheSummaryAsksForTheLogin) {
  accounttest::AccountTest::model().anonymousLogin();
  ASSERT_TRUE(runUntil([] { return AuthModel::sharedObject().loggedIn(); }))
      << AuthModel::sharedObject().loginType() << " " << peer.receivedOfType(KvProtos::KvProto::GUEST_LOGIN_REQ).size();
  // A guest is logged in to the account model, but signedIn stays false, so open() skips the wait
  // for erin's channel.
  open();
  EXPECT_EQ(screen->mineTitleLabel->text(), "游客登录");
  EXPECT_EQ(screen->flowerAndFansLabel->text(), "");
  // The own summary opens the login screen for a guest.
  ASSERT_TRUE(driver.tap(driver.find<platform::Button>(screen->mineInfoView.get()))) << driver.lastError();
  EXPECT_EQ(shell->loginViews, 1);
}

TEST_F(FriendListScreenTest, SectionsStartClosedAndAHeaderTapOpensThemWithTheirRows) {
  signInAndSettle();
  open();
  EXPECT_EQ(screen->mineTitleLabel->text(), "alice");
  EXPECT_EQ(screen->flowerAndFansLabel->text(), "鲜花 12    粉丝 34");
  EXPECT_EQ(screen->searchBar->placeholder(), "在5个好友中查找");
  ASSERT_EQ(table()->numberOfSections(), 3);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(table()->numberOfRowsInSection(s), 0) << s;
  // A copy of the list, kept so that the header views can be compared by identity after the
  // rebuild further down.
  const auto headers = screen->sectionHeaderList();
  ASSERT_EQ(headers.size(), 3u);

  ASSERT_TRUE(driver.tap(headers[0]->titleLabel())) << driver.lastError();
  driver.settle();
  ASSERT_EQ(table()->numberOfRowsInSection(0), 3);
  // Sorted by the model: online first (VIP ahead), offline last.
  auto* erin = row(0, 0);
  ASSERT_NE(erin, nullptr);
  EXPECT_EQ(erin->nameLabel->text(), "erin");
  EXPECT_EQ(erin->nameLabel->textColor(), FriendListViewCell::colorVipNickname());
  EXPECT_EQ(erin->detailLabel->text(), "music hall");
  EXPECT_EQ(erin->detailLabel->textColor(), FriendListViewCell::colorUserInChannel());
  auto* bob = row(0, 1);
  EXPECT_EQ(bob->nameLabel->text(), "bob");
  EXPECT_EQ(bob->detailLabel->text(), "hi there");
  EXPECT_EQ(bob->nameLabel->textColor(), FriendListViewCell::colorNicknameOnline());
  // Row 1 has the slightly darker ground, 251 of 255, and row 2 plain white, so neighbouring rows
  // can be told apart.
  EXPECT_EQ(bob->cellContentView->backgroundColor(), platform::Color::white(251.0f / 255));
  auto* dave = row(0, 2);
  EXPECT_EQ(dave->nameLabel->text(), "dave");
  EXPECT_EQ(dave->nameLabel->textColor(), FriendListViewCell::colorOffline());
  EXPECT_EQ(dave->cellContentView->backgroundColor(), platform::Color::whiteColor());

  // Remarks come first in the second group; the group section lists the group.
  ASSERT_TRUE(driver.tap(headers[1]->titleLabel()));
  driver.settle();
  // Outside the search the remark stands alone, without the nickname in brackets. 张老师 is online
  // and therefore comes before Lee, who is offline.
  EXPECT_EQ(row(1, 0)->nameLabel->text(), "张老师");
  EXPECT_EQ(row(1, 1)->nameLabel->text(), "Lee");
  ASSERT_TRUE(driver.tap(headers[2]->disclosureButton()));
  driver.settle();
  EXPECT_EQ(row(2, 0)->nameLabel->text(), qunModel->quns()[0]->name().value_or(""));
  EXPECT_FLOAT_EQ(row(2, 0)->nameLabel->frame().y(), 18);
  // The group has no logo of its own: the drawn group picture, a white glyph on its colour.
  const auto logo = driver.drawnArea(row(2, 0)->portraitImageView.get(), 12);
  EXPECT_GT(logo.lightest, 0.9f);
  EXPECT_LT(logo.darkest, 0.7f);
  // Opening a section scrolled its first row into view.
  EXPECT_FALSE(table()->indexPathsForVisibleRows().empty());

  // A rebuild that keeps the count keeps the header views; closing a section hides its rows again.
  userList->reloadDataFromModel();
  driver.settle();
  table()->reloadData();
  // Compares the pointers, not the titles: the same view object must survive the rebuild, as its
  // open or closed state would otherwise be at risk.
  EXPECT_EQ(screen->sectionHeaderList()[0], headers[0]);
  ASSERT_TRUE(driver.tap(screen->sectionHeaderList()[1]->titleLabel()));
  EXPECT_EQ(table()->numberOfRowsInSection(1), 0);
  shot("open-sections");
}

TEST_F(FriendListScreenTest, TheOwnPortraitShowsTheBearWhileItDownloads) {
  signInAndSettle();
  auto me = imModel->myInfo();
  auto portrait = std::make_shared<RemoteFile>();
  portrait->setRemoteUrl(http.baseUrl() + "/portraits/alice.jpg");
  // The local path does not exist, so there is no picture to load from disk and the placeholder
  // has to be shown.
  portrait->setLocalFile(std::string("/nonexistent/alice.jpg"));
  me->setPortrait(portrait);
  me->setGender(0);
  open();
  ASSERT_NE(screen->mineIconImageView->image(), nullptr);
  EXPECT_EQ(screen->mineIconImageView->image()->pixels(), platform::imageNamed("female_kivo_bear.png")->pixels());
  me->setGender(1);
  // Changing the gender on the model is followed by the notification that tells the screen to draw
  // the summary again. Gender 0 stands for the female bear, 1 for the male one.
  platform::NotificationCenter::defaultCenter().post(kMyInfoChangeNotification, nullptr);
  EXPECT_EQ(screen->mineIconImageView->image()->pixels(), platform::imageNamed("male_kivo_bear.png")->pixels());
  // Guards the two checks above: if both names led to the same picture, they would pass whichever
  // bear was shown.
  EXPECT_NE(platform::imageNamed("male_kivo_bear.png")->pixels(), platform::imageNamed("female_kivo_bear.png")->pixels());
}

TEST_F(FriendListScreenTest, ABuddyRowOpensTheConversationAndItsPortraitTheProfile) {
  signInAndSettle();
  open();
  // Opens the sections by calling the headers directly; the taps on them are covered by another
  // test.
  for (auto& header : screen->sectionHeaderList()) header->toggleOpen();
  driver.settle();
  // A buddy's portrait opens his profile in the buddy list.
  ASSERT_TRUE(driver.tap(row(0, 1)->portraitImageView->portraitButton())) << driver.lastError();
  // Bob is row 1, since the online VIP erin sorts ahead of him. Exactly one entry means that one
  // tap asked for one profile.
  EXPECT_EQ(shell->profiles, std::vector<uint32_t>{kBob});
  ASSERT_TRUE(driver.tapRow(table(), {0, 1})) << driver.lastError();
  driver.settle();
  auto* conversation = dynamic_cast<ImConversation2ViewController*>(shell->top());
  ASSERT_NE(conversation, nullptr);
  shell->popViewController(nullptr, false);
  driver.settle();
  ASSERT_EQ(shell->top(), screen.get());
}

// Apart from the buddy's: the open conversation's own queries would redraw the list under a second tap.
TEST_F(FriendListScreenTest, AGroupRowOpensTheGroupConversationAndAButtonTheAddFriendEntry) {
  signInAndSettle();
  open();
  for (auto& header : screen->sectionHeaderList()) header->toggleOpen();
  driver.settle();
  ASSERT_TRUE(driver.tapRow(table(), {2, 0})) << driver.lastError();
  driver.settle();
  auto* group = dynamic_cast<QunConversationViewController*>(shell->top());
  ASSERT_NE(group, nullptr);
  group->didPerformPopAction();
  shell->popViewController(nullptr, false);
  driver.settle();
  ASSERT_TRUE(driver.tap(screen->addFriendButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_NE(dynamic_cast<SearchNewFriendViewController*>(shell->top()), nullptr);
}

TEST_F(FriendListScreenTest, TheAddButtonIsDrawnDarkOnTheLightBar) {
  signInAndSettle();
  open();
  // Read from the drawn screen: the plus stands out from the bar behind it.
  const auto drawn = driver.drawnArea(screen->addFriendButton.get(), 4);
  ASSERT_GT(drawn.pixels, 0);
  // The bar is light, so a value below 0.5 can only come from the plus itself; a pale plus would
  // leave the area without any dark pixel.
  EXPECT_LT(drawn.darkest, 0.5f);
  shot("add-button");
}

TEST_F(FriendListScreenTest, ASwipeDeletesABuddyAtTheFrontEndAndTheRowLeavesWithTheNextList) {
  signInAndSettle();
  open();
  for (auto& header : screen->sectionHeaderList()) header->toggleOpen();
  driver.settle();
  // Group rows offer no deletion.
  auto* group = row(2, 0);
  // The same drag is used on dave's row below, where it does bring up the button. The refusal here
  // is therefore due to the kind of row and not to a gesture that was too weak.
  ASSERT_TRUE(driver.drag(group, -100, 0, 0.2, 5));
  EXPECT_FALSE(group->showingDeleteConfirmation());

  auto* dave = row(0, 2);
  ASSERT_EQ(dave->nameLabel->text(), "dave");
  ASSERT_TRUE(driver.drag(dave, -100, 0, 0.2, 5));
  ASSERT_TRUE(dave->showingDeleteConfirmation());
  ASSERT_TRUE(driver.tap(dave->deleteConfirmationButton())) << driver.lastError();
  driver.settle();
  // Still there until the model's rebuilt list arrives.
  EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
  ASSERT_TRUE(runUntil([&] { return !imModel->isFriendUid(kDave); }));
  // The model drops dave first and rebuilds its sections only after its delay, so the row count is
  // read once that delay has passed: 3 - 1 = 2 rows, and 5 - 1 = 4 buddies in the placeholder.
  runFor(UserListModel::kReloadDelaySeconds + 0.5);
  driver.settle();
  EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(screen->searchBar->placeholder(), "在4个好友中查找");
}

TEST_F(FriendListScreenTest, AStatusPushReloadsTheTableOneSecondLaterOncePerNotice) {
  signInAndSettle();
  // Built here rather than through open(), which creates the plain controller. Waiting for erin's
  // channel before any counting matters, because that answer reloads the table as well.
  screen = std::make_shared<CountingScreen>();
  shell->pushViewController(screen, false);
  driver.settle();
  awaitChannels();
  auto& counting = static_cast<CountingScreen&>(*screen);
  screen->sectionHeaderList()[0]->toggleOpen();
  driver.settle();
  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 2));
  ASSERT_TRUE(runUntil([&] { return !imModel->findFriendByUid(kBob)->baseInfo()->status()->isOnline(); }));
  driver.settle(0);
  // The push's own reload comes 1.0 s after it.
  int before = counting.reloads;
  // At 0.9 s the reload is not yet due; 0.2 s later, at 1.1 s, exactly one must have happened.
  runFor(0.9);
  EXPECT_EQ(counting.reloads, before);
  runFor(0.2);
  EXPECT_EQ(counting.reloads, before + 1);

  // Three notices in quick succession: three reloads, each 1.0 s after its notice.
  for (int i = 0; i < 3; ++i) {
    platform::NotificationCenter::defaultCenter().post(kUserStatusChangedNotification, nullptr);
    // The notices go out at 0, 0.3 and 0.6 s and the loop ends at 0.9 s, so the reloads are due at
    // 1.0, 1.3 and 1.6 s. The readings below fall between them, at 1.05, 1.35 and 1.65 s. Merging
    // the notices into one delayed reload would break these counts.
    runFor(0.3);
  }
  before = counting.reloads;
  runFor(0.15);  // 1.05 s after the first
  EXPECT_EQ(counting.reloads, before + 1);
  runFor(0.3);
  EXPECT_EQ(counting.reloads, before + 2);
  runFor(0.3);
  EXPECT_EQ(counting.reloads, before + 3);
  // A further two seconds show that no extra reload is still waiting.
  runFor(2);
  EXPECT_EQ(counting.reloads, before + 3);
  bool offlineShown = false;
  // Bob is looked up by name because his place depends on his status. Rows without a cell are
  // skipped, and the flag stays false if he is not found, so the check cannot pass by accident.
  for (int i = 0; i < table()->numberOfRowsInSection(0); ++i) {
    auto* c = dynamic_cast<FriendListViewCell*>(table()->cellForRowAtIndexPath({0, i}));
    if (c && c->nameLabel->text() == "bob") offlineShown = c->nameLabel->textColor() == FriendListViewCell::colorOffline();
  }
  EXPECT_TRUE(offlineShown);
}

TEST_F(FriendListScreenTest, SearchFindsBuddiesByLettersAndPinyinAndTheCancelButtonReturnsToTheSections) {
  signInAndSettle();
  open();
  struct Case {
    std::string key;
    std::vector<uint32_t> found;
  };
  const std::vector<Case> cases = {
      {"E", {kDave, kErin, kLeo}},  // a Latin letter in either case
      {"zhangsan", {kZhang}},       // full pinyin
      {"zs", {kZhang}},             // initials
      {"zhangs", {kZhang}},         // a mix
      {"zls", {kZhang}},            // the remark 张老师 by initials
      {"张", {kZhang}},             // the character itself
      {"zhs", {}},                  // a middle word given by more than its initial
      {"lee", {kLeo}},              // nickname and remark both match: once
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    search(c.key);
    auto got = results();
    // Both sides are sorted, since these cases are about who is found and not about the order of
    // the rows.
    std::sort(got.begin(), got.end());
    auto want = c.found;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.key;
    // The results table stays up even when nothing matches, as for "zzz"; an empty result does not
    // bring the sections back.
    EXPECT_EQ(screen->searchResultsTableView->isHidden(), false) << c.key;
  }
  // Lee(Leo) with the match highlighted; results cannot be deleted.
  search("Lee");
  ASSERT_EQ(results(), std::vector<uint32_t>{kLeo});
  auto* cell = dynamic_cast<FriendListViewCell*>(screen->searchResultsTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->nameLabel->text(), "Lee(Leo)");
  EXPECT_FALSE(cell->nameLabelSearchMatchedLabel->isHidden());
  EXPECT_EQ(cell->nameLabelSearchMatchedLabel->text(), "Lee");
  EXPECT_FALSE(screen->searchResultsTableView->swipeToDelete({0, 0}));
  // Read from the drawn screen: the cancel title fits its button, and the search spinner stays clear of it.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  // Measures with the same kind of metrics that the screen now draws with, so the title's width
  // and its rectangle can be compared.
  platform::PangoTextMetrics pango;
  int cancels = 0;
  ASSERT_NE(screen->searchBar->cancelButton(), nullptr);
  const std::string cancelTitle = screen->searchBar->cancelButton()->currentTitle();
  EXPECT_EQ(cancelTitle, "取消");
  for (const auto& text : driver.drawnTexts()) {
    if (text.text != cancelTitle) continue;
    ++cancels;
    EXPECT_LE(pango.sizeOfText(text.text, text.font).width, text.rect.width());
  }
  // Without this count the loop would pass even if the title were not drawn at all.
  EXPECT_EQ(cancels, 1);
  auto* cancel = screen->searchBar->cancelButton();
  auto* spinner = screen->searchProgressIndicator.get();
  // Button and spinner have different frames of reference, so both rectangles are converted to
  // window coordinates before they are compared.
  EXPECT_FALSE(cancel->convertRectToView(cancel->bounds(), nullptr)
                   .intersects(spinner->convertRectToView(spinner->bounds(), nullptr)));
  shot("search-highlight");

  // The cancel button empties the text and shows the sections and the title bar.
  ASSERT_TRUE(screen->searchBar->showsCancelButton());
  ASSERT_TRUE(driver.tap(screen->searchBar->cancelButton())) << driver.lastError();
  driver.settle();
  EXPECT_EQ(screen->searchBar->text(), "");
  // No value means that no search is active, which is distinct from the empty list of a search
  // without hits.
  EXPECT_FALSE(screen->friendArrayForSearch().has_value());
  EXPECT_TRUE(screen->searchResultsTableView->isHidden());
  EXPECT_FALSE(screen->titleBar->isHidden());
  EXPECT_FALSE(screen->searchBar->showsCancelButton());
}

TEST_F(FriendListScreenTest, ABuddysNameCoversTheSectionsAtOnceAndHisRowShowsWhenTheSearchAnswers) {
  signInAndSettle();
  open();
  std::vector<std::string> headers;
  for (const auto& header : screen->sectionHeaderList()) headers.push_back(header->titleLabel()->text());
  ASSERT_EQ(headers.size(), 3u);
  // Counts the drawn texts that equal the given one as a whole; a text that merely contains it
  // does not count.
  auto count = [this](const std::string& text) {
    const auto texts = driver.screenText();
    return std::count(texts.begin(), texts.end(), text);
  };
  auto shows = [&](const std::string& text) { return count(text) > 0; };
  ASSERT_TRUE(shows(headers[0])) << driver.screenTextJoined();
  // The search queue is held, so the screen is read while the search is still running. The hold waits for
  // the test, as for a slow peer: a settle does not wait for it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The block holds its own copy of the shared future. Should the test end early, destroying the
  // promise also makes the future ready, so the queue would not stay blocked.
  SearchUtils::queue()->async([released] {
    platform::InFlight::WaitingForPeer held;
    released.wait();
  });
  driver.type(screen->searchBar->searchField(), "erin");
  driver.settle();
  for (const auto& header : headers) EXPECT_FALSE(shows(header)) << header << ": " << driver.screenTextJoined();
  EXPECT_FALSE(screen->searchResultsTableView->isHidden());
  EXPECT_FALSE(screen->searchProgressIndicator->isHidden());
  EXPECT_EQ(count("erin"), 1) << "only the search text";
  EXPECT_FALSE(shows("music hall"));
  // The release has to come before the drain: the search is queued behind the held block and
  // cannot run until that block returns.
  release.set_value();
  platform::DispatchQueue::drainAll();
  driver.settle();
  EXPECT_GT(count("erin"), 1) << "the row's name (and its highlight): " << driver.screenTextJoined();
  EXPECT_TRUE(shows("music hall")) << driver.screenTextJoined();
  EXPECT_TRUE(screen->searchProgressIndicator->isHidden());
  for (const auto& header : headers) EXPECT_FALSE(shows(header)) << header;
  shot("search-answered");
}

TEST_F(FriendListScreenTest, TypingQuicklyShowsTheResultsOfTheFinalTextOnly) {
  signInAndSettle();
  open();
  // The searches of "z", "zh" ... all run before any answer comes back to the main queue.
  driver.type(screen->searchBar->searchField(), "zhangsan");
  platform::DispatchQueue::drainAll();
  driver.settle();
  EXPECT_EQ(results(), std::vector<uint32_t>{kZhang});
  // A late answer for an earlier text is dropped.
  driver.backspace(screen->searchBar->searchField(), 8);
  // The eight backspaces removed the eight letters of "zhangsan", so the text is now just "e". Its
  // hits are dave, erin and leo; a late answer for the earlier text would put kZhang into the
  // list.
  driver.type(screen->searchBar->searchField(), "e");
  platform::DispatchQueue::drainAll();
  driver.settle();
  auto got = results();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint32_t>{kDave, kErin, kLeo}));
}

}  // namespace
