// The search by number with alice signed in against the loopback front end: the input rules, the texts
// refused without a query, a found user's panel with the portrait from the loopback HTTP peer, the
// prompts of failed answers, adding a found user, groups under each admission mode and their join
// answers, a search asked for before the view loaded, and the application delegate's openers.
#include "ui/im/SearchNewFriendOrGroupByKivoViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/account/core/AuthModel.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "service/im/model/QunModel.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/screen/ScreenDriver.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/AddGroupViewController.h"
#include "ui/widgets/MessageBox.h"

namespace {

using immodeltest::kAlice;
using immodeltest::kAliceImid;
using immodeltest::kBob;
using immodeltest::kCarol;

// The directory entry, the profile and the searches below share this number, so they all mean the
// same user.
constexpr uint32_t kCarolImid = 103003;
constexpr uint32_t kDesk = 5003;  // alice's own group

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Signs alice in with four kinds of group admission and one findable stranger, carol, already on
// the peers. Tests call open() to put the screen on the navigator, drive it through search() and
// taps, and read it back through promptText(), panelShown() and toastShown().
class SearchScreenTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    quns = std::make_unique<kivotest::QunFrontend>(peer, *frontend);
    // Each group has an id and a separate number: "open house" is searched as 880100, but its join
    // answer names 6000. The last figure before the member list is the admission mode; 0 joins at
    // once, 1 needs the creator's approval and 2 admits nobody.
    quns->addQun({kDesk, 880003, "desk", kAlice, "alice", "", 1, {kAlice}});
    quns->addQun({6000, 880100, "open house", kBob, "bob", "", 0, {kBob}});
    quns->addQun({6001, 880101, "club", kBob, "bob", "", 1, {kBob}});
    quns->addQun({6002, 880102, "vault", kBob, "bob", "", 2, {kBob}});
    quns->addQun({6003, 880103, "guild", kBob, "bob", "", 3, {kBob}});
    // Carol, with a signature and a portrait the HTTP peer serves.
    kivotest::PeerDirectoryUser listed;
    listed.uid = kCarol;
    listed.imid = kCarolImid;
    listed.nick = "carol";
    listed.signature = "carol's words";
    // The path after the base URL must equal the one given to gallery->addFile() below, or the
    // portrait request finds no picture.
    listed.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/carol.png";
    directory->addUser(listed);
    std::string picture;
    // A bundled picture stands in for carol's portrait. It has to be wider than 40, because the
    // found-user test tells it from the placeholder by that width.
    ASSERT_TRUE(platform::readFile(platform::Bundle::mainBundle().pathForResource("about_logo", "png"), &picture));
    gallery->addFile("/portrait/get_pic.php/carol.png", picture);
    KvProtos::ImUserDetail profile;
    profile.mutable_im_user_info()->mutable_user_info()->set_uid(kCarol);
    profile.mutable_im_user_info()->mutable_user_info()->set_nick_name("carol");
    profile.mutable_im_user_info()->set_signature("carol's words");
    profile.mutable_im_user_info()->set_imid(kCarolImid);
    im->setProfile(kCarol, profile);
    // Registered before signInAlice(), since the model is picked up in this callback; registered
    // later, qunModel would stay null and the wait below would fail.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kLoginSucceededNotification, [this](const platform::Notification&) { qunModel = QunModel::sharedObject(); });
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    signInAlice();
    // Alice's own group in the model shows that her group list has arrived, which the
    // already-in-group case depends on.
    ASSERT_TRUE(runUntil([&] { return qunModel && qunModel->findQunInfo(kDesk); }));
    home = std::make_shared<platform::ViewController>();
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, home);
    driver.settle();
  }
  // Pending work runs first, then the references go in reverse order of their making, with the
  // base class torn down last.
  void TearDown() override {
    driver.settle();
    screen.reset();
    shell.reset();
    home.reset();
    window.reset();
    qunModel.reset();
    ImModelTest::TearDown();
  }
  // Settling after the push gives the view time to load, so the tests can use the screen's outlets
  // as soon as this returns.
  void open(uint32_t mode) {
    screen = std::make_shared<SearchNewFriendOrGroupByKivoViewController>(mode);
    shell->pushViewController(screen, false);
    driver.settle();
  }
  // A hidden prompt reads as empty, so an old text left in the label behind the panel does not
  // count as shown.
  std::string promptText() const { return screen->promptLabel->isHidden() ? "" : screen->promptLabel->text(); }
  bool panelShown() const { return !screen->queriedBriefInfoView->isHidden(); }
  // Goes through the field and the button as a user would, so the input rules apply. A failed
  // ASSERT here leaves this helper only; the calling test carries on.
  void search(const std::string& text) {
    ASSERT_TRUE(driver.clear(screen->inputTextField.get()));
    ASSERT_TRUE(driver.type(screen->inputTextField.get(), text));
    ASSERT_TRUE(driver.tap(screen->searchButton.get()));
  }
  bool toastShown(const std::string& text) const {
    for (auto* t : driver.findAll<ToastView>())
      if (t->text() == text) return true;
    return false;
  }
  // Outlasts a toast's display and fade by a tenth of a second, so a later toastShown() cannot
  // match a message from an earlier step.
  void clearToasts() { runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.1); }
  // Writes a picture into a folder per test, for example
  // SearchScreenTest.GroupsJoinByTheirAdmissionMode/group.png. The picture is not compared with
  // anything; only a failed write counts as a failure.
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  std::unique_ptr<kivotest::QunFrontend> quns;
  // Null until the login notification delivers it during set-up.
  std::shared_ptr<QunModel> qunModel;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> home;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  std::shared_ptr<SearchNewFriendOrGroupByKivoViewController> screen;
  kivotest::ScreenDriver driver;
};

TEST_F(SearchScreenTest, TheInputTakesTenCharactersAndTextsThatAreNoNumberAskNothing) {
  open(SearchNewFriendOrGroupByKivoViewController::kSearchUsers);
  EXPECT_FALSE(screen->searchButton->isEnabled());
  ASSERT_TRUE(driver.type(screen->inputTextField.get(), "12345678901"));
  EXPECT_EQ(screen->inputTextField->text(), "1234567890");
  EXPECT_TRUE(screen->searchButton->isEnabled());
  ASSERT_TRUE(driver.clear(screen->inputTextField.get()));
  EXPECT_FALSE(screen->searchButton->isEnabled());

  // The count before the refused texts; the same count at the end proves that none of them sent a
  // query.
  const size_t lookups = peer.receivedOfType(68).size();
  const struct {
    std::string text;
    const char* key;
  } refused[] = {{"1", "search_new_friend_no_kivoid"},
                 {"0", "search_new_friend_no_kivoid"},
                 {"1*", "search_new_friend_no_kivoid"},
                 {"12a45", "search_new_friend_no_kivoid"},
                 {std::to_string(kAliceImid), "search_new_friend_self_search"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    search(c.text);
    EXPECT_EQ(promptText(), L(c.key));
    EXPECT_FALSE(panelShown());
  }
  // Gives a query sent by mistake time to reach the peer; without the wait the comparison could
  // pass too early.
  runFor(1);
  EXPECT_EQ(peer.receivedOfType(68).size(), lookups);
}

TEST_F(SearchScreenTest, AFoundUserShowsThePanelAndAddingOpensTheAddBuddyScreen) {
  open(SearchNewFriendOrGroupByKivoViewController::kSearchUsers);
  EXPECT_EQ(screen->navigationItem().titleView->visibleTexts(), std::vector<std::string>{L("add_friend")});
  search(std::to_string(kCarolImid));
  // The answer may already be in by the end of the tap.
  EXPECT_TRUE(promptText() == L("search_new_friend_searching") || panelShown());
  ASSERT_TRUE(runUntil([&] { return panelShown(); }));
  EXPECT_EQ(screen->queriedMainTextLabel->text(), "carol");
  EXPECT_EQ(screen->queriedAssistTextLabel->text(), "carol's words");
  // The bear meanwhile, then carol's own picture from the HTTP peer.
  ASSERT_TRUE(runUntil([&] {
    // The image can be missing or still be the placeholder, so the wait asks for both presence and
    // width.
    auto image = screen->queriedPortraitImageView->image();
    return image && image->size().width > 40;
  }));
  shot("user");
  ASSERT_TRUE(driver.tap(screen->addButton.get()));
  driver.settle();
  auto* add = dynamic_cast<AddBuddyViewController*>(shell->top());
  ASSERT_TRUE(add);
  EXPECT_EQ(add->buddyInfo()->baseInfo()->uid(), kCarol);
  // The search screen must be on top again before the next search() types into it.
  shell->popViewController(add, false);
  driver.settle();

  // Bob is a buddy already.
  search("102002");
  ASSERT_TRUE(runUntil([&] { return panelShown(); }));
  // Being a buddy already does not stop the search: the panel appears as usual, and the refusal
  // comes when the add button is tapped.
  ASSERT_TRUE(driver.tap(screen->addButton.get()));
  EXPECT_EQ(promptText(), L("error_add_buddy_in_buddylist"));
  EXPECT_EQ(shell->top(), screen.get());

  // A number nobody has, then a policy the service refuses.
  search("999999");
  ASSERT_TRUE(runUntil([&] { return promptText() == L("QueryImUserInfoResultNonexistent"); }));
  // Queues result 4 for the next type 190 answer. Carol was found earlier in this test, so the
  // queued result is what turns the same search into a prompt.
  im->queueResults(190, {4});
  search(std::to_string(kCarolImid));
  ASSERT_TRUE(runUntil([&] { return promptText() == L("QueryImBuddyConfirmationPolicyResultInBlackList"); }));
  EXPECT_FALSE(panelShown());
}

TEST_F(SearchScreenTest, GroupsJoinByTheirAdmissionMode) {
  open(SearchNewFriendOrGroupByKivoViewController::kSearchGroups);
  EXPECT_EQ(screen->navigationItem().titleView->visibleTexts(), std::vector<std::string>{L("add_group")});
  search("1*");
  EXPECT_EQ(promptText(), L("search_new_group_no_groupid"));
  search("777777");
  ASSERT_TRUE(runUntil([&] { return promptText() == L("QueryGroupInfoResultNonexistent"); }));
  // A group of alice's own.
  search("880003");
  ASSERT_TRUE(runUntil([&] { return panelShown(); }));
  ASSERT_TRUE(driver.tap(screen->addButton.get()));
  EXPECT_EQ(promptText(), L("AddGroupResultAlreadyInGroup"));

  // Nobody may join.
  search("880102");
  // The name is part of the wait because a panel left from an earlier group would satisfy
  // panelShown() alone.
  ASSERT_TRUE(runUntil([&] { return panelShown() && screen->queriedMainTextLabel->text() == "vault"; }));
  ASSERT_TRUE(driver.tap(screen->addButton.get()));
  EXPECT_TRUE(toastShown(L("AddGroupError_DisallowAnyone")));
  // Also the baseline for the requests further down: the one for "club" makes joins + 1 and the
  // one for "open house" joins + 2.
  const size_t joins = peer.receivedOfType(328).size();
  runFor(1);
  EXPECT_EQ(peer.receivedOfType(328).size(), joins);

  // The creator approves: the join screen's text goes out with the request; the screen stays.
  clearToasts();
  search("880101");
  ASSERT_TRUE(runUntil([&] { return panelShown() && screen->queriedMainTextLabel->text() == "club"; }));
  EXPECT_EQ(screen->queriedAssistTextLabel->text(), "bob");
  shot("group");
  ASSERT_TRUE(driver.tap(screen->addButton.get()));
  driver.settle();
  auto* join = dynamic_cast<AddGroupViewController*>(shell->top());
  ASSERT_TRUE(join);
  ASSERT_TRUE(driver.type(join->memoTextField.get(), "hello club"));
  // The answer's toast is looked for before anything moves the clock past its lifetime.
  ASSERT_TRUE(driver.tap(join->submitButton.get()));
  // The request must have arrived before back() is read, since back() on an empty list is
  // undefined.
  ASSERT_TRUE(waitForRequests(328, joins + 1));
  EXPECT_EQ(requests(328).back().join_forum_req().auth_msg(), "hello club");
  ASSERT_TRUE(runUntil([&] { return toastShown(L("AddGroupRequestHasBeenSent")); }));
  driver.settle();
  EXPECT_EQ(shell->top(), screen.get());

  // A join answer about another group changes nothing.
  clearToasts();
  // Result 0 is a success, handed in directly for group 6000 while the screen shows "club", which
  // is 6001. The screen has to compare the group id before it shows the toast or closes.
  qunModel->onQunJoinResult(0, 6000);
  driver.settle();
  EXPECT_FALSE(toastShown(L("AddGroupSuccess")));
  EXPECT_EQ(shell->top(), screen.get());

  // Anyone may join: sent at once with an empty text, and the screen closes on success.
  search("880100");
  ASSERT_TRUE(runUntil([&] { return panelShown() && screen->queriedMainTextLabel->text() == "open house"; }));
  ASSERT_TRUE(driver.tap(screen->addButton.get()));
  EXPECT_TRUE(toastShown(L("AddGroupSubmittingRequest")));
  ASSERT_TRUE(waitForRequests(328, joins + 2));
  EXPECT_EQ(requests(328).back().join_forum_req().auth_msg(), "");
  // The fixture still holds the screen after it is popped, so its address stays valid for this
  // comparison.
  ASSERT_TRUE(runUntil([&] { return shell->top() != screen.get(); }));
  EXPECT_TRUE(toastShown(L("AddGroupSuccess")));
}

TEST_F(SearchScreenTest, TheInputBackgroundIsDrawnWhiteInsideItsStretchedBorder) {
  open(1);
  // Read from the drawn screen: inside the border, right of the placeholder, the stretched background is its
  // white fill (a picture no wider than its 20-point cap would be smeared across the field).
  auto picture = platform::renderScreen(1);
  ASSERT_TRUE(picture);
  auto* background = screen->inputBackgroundImageView.get();
  // The drawn picture is indexed with these coordinates directly, so one point has to equal one
  // pixel.
  const platform::Rect r = background->convertRectToView(background->bounds(), nullptr);
  float darkest = 1;
  // Samples a strip 12 columns wide near the right edge, leaving out 8 rows at the top and bottom.
  // With a right edge at 310, x runs from 294 to 305.
  for (int y = static_cast<int>(r.minY()) + 8; y < static_cast<int>(r.maxY()) - 8; ++y)
    for (int x = static_cast<int>(r.maxX()) - 16; x < static_cast<int>(r.maxX()) - 4; ++x) {
      const uint32_t p = picture->pixelAt(x, y);
      // Weighs red, green and blue into a brightness from 0 to 1 and keeps the lowest. White gives
      // 1; an even grey of 242 gives about 0.949 and would fail the 0.95 limit, while 243 passes.
      darkest = std::min(darkest, (0.299f * ((p >> 16) & 0xFF) + 0.587f * ((p >> 8) & 0xFF) + 0.114f * (p & 0xFF)) / 255);
    }
  EXPECT_GT(darkest, 0.95f);
  // The border itself is drawn.
  EXPECT_LT(driver.drawnArea(background).darkest, 0.8f);
  shot("input");
}

TEST_F(SearchScreenTest, ASearchAskedBeforeTheViewLoadedRunsWhenItLoads) {
  // Built without open(), because the number has to be handed over before the push loads the view.
  screen = std::make_shared<SearchNewFriendOrGroupByKivoViewController>(
      SearchNewFriendOrGroupByKivoViewController::kSearchUsers);
  screen->searchWithID(std::to_string(kCarolImid));
  EXPECT_FALSE(screen->canPerformSearch());
  const size_t lookups = peer.receivedOfType(68).size();
  shell->pushViewController(screen, false);
  driver.settle();
  EXPECT_EQ(screen->inputTextField->text(), std::to_string(kCarolImid));
  ASSERT_TRUE(runUntil([&] { return panelShown(); }));
  // Exactly one more query: the number kept from before the load is searched once, not again when
  // the view appears.
  EXPECT_EQ(peer.receivedOfType(68).size(), lookups + 1);

  // Signed out: the prompt and no query.
  AuthModel::sharedObject().logout();
  driver.settle();
  screen->searchWithID("880100");
  EXPECT_EQ(promptText(), L("operate_after_login"));
  runFor(1);
  EXPECT_EQ(peer.receivedOfType(68).size(), lookups + 1);
}

}  // namespace
