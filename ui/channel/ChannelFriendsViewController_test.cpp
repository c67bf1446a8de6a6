// The people page over the loopback front end: rows of the sub-channel's user list with names, signatures
// and the guest marker, the title count, the refresh on the manual clock and the guest's row tap.
#include "ui/channel/ChannelFriendsViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "testing/support/channelui/ChannelRoomScreenSupport.h"
#include "ui/channel/ChannelFriendCell.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace chanuitest {
namespace {

using KvProtos::KvProto;

// The application delegate's side: the guest check and the profiles and pops the page asks for.
class PageNavigator : public ShellNavigator {
 public:
  PageNavigator() { ShellNavigator::setCurrent(this); }
  ~PageNavigator() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t uid) override { profiles.push_back(uid); }
  bool isGuest() override {
    ++guestChecks;
    return guest;
  }
  void popViewControllerFromBottom(platform::ViewController* screen) override { popped.push_back(screen); }
  bool guest = false;
  int guestChecks = 0;
  std::vector<uint32_t> profiles;
  std::vector<platform::ViewController*> popped;
};

class PeoplePageTest : public ChannelRoomScreenTest {
 protected:
  void addUser(uint32_t uid, const std::string& nick, int32_t gender = 0) {
    kivotest::PeerChannelUser user;
    user.uid = uid;
    user.nickname = nick;
    user.gender = gender;
    user.sid = kTop;
    user.subsid = kLobby;
    channels->addUser(user);
  }
  // Opens the page once the hall is joined and waits for the user list its opening asks for.
  void open() {
    // The join's own tree and count answers are in first.
    ASSERT_TRUE(waitPosted(kChannelStructureChangedNotification, 2));
    ASSERT_TRUE(waitPosted(kChannelOnlineUserCountChangedNotification, 2));
    fence();
    const size_t changes = countOf(kChannelUserListChangedNotification);
    const size_t counts = countOf(kChannelOnlineUserCountChangedNotification);
    page = std::make_shared<ChannelFriendsViewController>();
    nav = std::make_shared<platform::NavigationController>(page);
    window->setRootViewController(nav);
    driver.settle();
    ASSERT_TRUE(waitPosted(kChannelUserListChangedNotification, changes + 1));
    ASSERT_TRUE(waitPosted(kChannelOnlineUserCountChangedNotification, counts + 1));  // asked on appearing
    // The rows asked for signatures; their arrival refreshes the page (and restarts its refresh).
    const size_t signatures = uiCount(kUserSignatureFetchedNotification);
    runFor(ChannelUiModel::kQueryBatchDelay);
    ASSERT_TRUE(runUntil([&] { return uiCount(kUserSignatureFetchedNotification) > signatures; }));
    driver.settle();
  }
  // Requests reach the front end in order: once a later one is in, nothing sent before it is on its way.
  // The fence is a card query, whose answer the page does not follow.
  void fence() {
    const size_t seen = requests(KvProto::SESSION_CARD_REQ).size();
    ASSERT_TRUE(channel().queryChannelSessionCard({kBob}));
    ASSERT_TRUE(runUntil([&] { return requests(KvProto::SESSION_CARD_REQ).size() == seen + 1; }));
  }
  size_t listQueries() const { return requests(KvProto::SUB_SESSION_USER_LIST_REQ).size(); }
  size_t countQueries() const { return requests(KvProto::SESSION_ONLINE_COUNT_REQ).size(); }
  ChannelFriendCell* row(int r) {
    return dynamic_cast<ChannelFriendCell*>(page->friendsTableView->cellForRowAtIndexPath({0, r}));
  }
  std::string title() {
    auto view = std::dynamic_pointer_cast<Kivo2NavigationTitleView>(page->navigationItem().titleView);
    return view ? view->title() : "";
  }
  void TearDown() override {
    window->setRootViewController(nullptr);
    nav.reset();
    page.reset();
    ChannelRoomScreenTest::TearDown();
  }

  PageNavigator navigator;
  std::shared_ptr<ChannelFriendsViewController> page;
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(PeoplePageTest, ListsTheSubChannelsUsersWithTheGuestMarkerAndCountsThemInTheTitle) {
  enterHall();
  addUser(kAliceUid, "alice", 2);
  addUser(kBob, "bob", 1);
  addUser(kCarol, "\x01", 2);
  kivotest::PeerDirectoryUser bob;
  bob.uid = kBob;
  bob.nick = "bob";
  bob.signature = "hi there";
  bob.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/bob.jpg";
  directory->addUser(bob);
  std::string portrait;
  ASSERT_TRUE(platform::readFile(platform::Bundle::mainBundle().pathForResource("channel_guide", "png"), &portrait));
  gallery->addFile("/portrait/get_pic.php/bob.jpg", portrait);
  open();
  ASSERT_EQ(page->curUsersArray().size(), 3u);  // alice, bob and the guest
  // The signatures may come in more than one answer: bob's is in once his row shows it.
  ASSERT_TRUE(runUntil([&] {
    for (int r = 0; r < 3; ++r)
      if (row(r) && row(r)->uid() == kBob) return row(r)->friendSignature->text() == "hi there";
    return false;
  }));
  std::vector<std::string> names;
  for (int r = 0; r < 3; ++r) {
    ASSERT_TRUE(row(r)) << r;
    names.push_back(row(r)->friendName->text());
    EXPECT_EQ(row(r)->friendSignature->text(), row(r)->uid() == kBob ? "hi there" : "") << r;
    EXPECT_TRUE(row(r)->friendImgTag->isHidden());
    EXPECT_EQ(row(r)->uid(), page->curUsersArray()[r]->uid);
    EXPECT_FLOAT_EQ(row(r)->iconImage->layer().cornerRadius, 20);
  }
  std::sort(names.begin(), names.end());
  // Bob's row shows the male bear until his portrait is downloaded, then the portrait.
  int bobRow = 0;
  while (page->curUsersArray()[bobRow]->uid != kBob) ++bobRow;
  ASSERT_TRUE(runUntil([&] {
    const auto& image = row(bobRow)->iconImage->image();
    return image && image->size() != platform::imageNamed(ChannelFriendsViewController::kMalePortrait)->size();
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob", "手机Kivo游客"}));
  EXPECT_EQ(title(), ChannelFriendsViewController::titleForCount(channel().curChannelInfo()->count()));
  EXPECT_NE(title(), "正在获取中");
  shot("people");
}

TEST(ChannelFriendsTitle, CountsThePeoplePresentOrSaysItIsFetching) {
  EXPECT_EQ(ChannelFriendsViewController::titleForCount(0), "正在获取中");
  EXPECT_EQ(ChannelFriendsViewController::titleForCount(12), "12人在现场");
}

TEST_F(PeoplePageTest, RefreshesSmallListsEveryTenSecondsAndTheOnlineCountEveryFiveMinutes) {
  enterHall();
  addUser(kBob, "bob");
  open();
  const size_t lists = listQueries();
  runFor(ChannelFriendsViewController::kRefreshInterval);
  ASSERT_TRUE(runUntil([&] { return listQueries() == lists + 1; }));
  // Each tick asks again; the 30th asks for the online count too.
  for (int tick = 2; tick < 30; ++tick) {
    runFor(ChannelFriendsViewController::kRefreshInterval);
    ASSERT_TRUE(runUntil([&] { return listQueries() >= lists + static_cast<size_t>(tick); })) << tick;
  }
  fence();
  const size_t counts = countQueries();
  runFor(ChannelFriendsViewController::kRefreshInterval);
  fence();
  EXPECT_EQ(countQueries(), counts + 1);  // the 30th tick's

  // Closing stops the refresh and asks the delegate to take the page away.
  ASSERT_TRUE(driver.tap("关闭"));
  EXPECT_EQ(navigator.popped, std::vector<platform::ViewController*>{page.get()});
  const size_t after = listQueries();
  runFor(60);
  EXPECT_EQ(listQueries(), after);
}

TEST_F(PeoplePageTest, AListOfFiftyIsNotAskedForAgain) {
  enterHall();
  for (uint32_t i = 0; i < 49; ++i) addUser(40000 + i, "user" + std::to_string(i));
  open();
  ASSERT_EQ(page->curUsersArray().size(), 50u);
  const size_t lists = listQueries();
  runFor(30);
  fence();
  EXPECT_EQ(listQueries(), lists);
}

TEST_F(PeoplePageTest, TheRefreshPausesWhileTheApplicationIsNotActive) {
  enterHall();
  addUser(kBob, "bob");
  open();
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::kApplicationWillResignActiveNotification);
  const size_t lists = listQueries();
  runFor(60);
  fence();
  EXPECT_EQ(listQueries(), lists);
  center.post(platform::kApplicationDidBecomeActiveNotification);
  runFor(ChannelFriendsViewController::kRefreshInterval);
  ASSERT_TRUE(runUntil([&] { return listQueries() == lists + 1; }));
}

TEST_F(PeoplePageTest, AGuestsRowTapOnlyOffersTheLoginAndAUsersOpensTheProfile) {
  enterHall();
  addUser(kBob, "bob");
  open();
  navigator.guest = true;
  ASSERT_TRUE(driver.tapRow(page->friendsTableView.get(), {0, 0}));
  EXPECT_EQ(navigator.guestChecks, 1);
  EXPECT_TRUE(navigator.profiles.empty());
  EXPECT_TRUE(page->friendsTableView->indexPathForSelectedRow().has_value());

  navigator.guest = false;
  ASSERT_TRUE(driver.tapRow(page->friendsTableView.get(), {0, 1}));
  EXPECT_EQ(navigator.profiles, std::vector<uint32_t>{page->curUsersArray()[1]->uid});
  EXPECT_FALSE(page->friendsTableView->indexPathForSelectedRow().has_value());
  EXPECT_TRUE(page->forbiddenRightSlidingBack());
}

}  // namespace
}  // namespace chanuitest
