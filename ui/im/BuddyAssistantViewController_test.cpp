// The friend assistant with alice signed in against the loopback front end: buddy requests from carol
// (plain) and erin (through her address book), dave asking to join alice's group, a contact of alice's
// address book who joined, and the invitation to bind a phone number; the rows' texts and buttons, the
// read marks, the actions and the layout rules.
#include "ui/im/BuddyAssistantViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/PangoTextMetrics.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/TextMetrics.h"
#include "service/account/core/AuthModel.h"
#include "service/im/core/QunCore.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"
#include "service/im/model/PhoneBookMessage.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/im/model/UserListModel.h"
#include "service/im/phonebook/PhoneBookContacts.h"
#include "testing/fakes/navigator/FakeShellNavigator.h"
#include "testing/fixture/LogCapture.h"
#include "ui/im/BindMobileViewControllers.h"
#include "testing/peers/im/QunFrontend.h"
#include "testing/screen/ScreenDriver.h"
#include "ui/im/AddBuddyViewController.h"
#include "ui/im/ImConversation2ViewController.h"
#include "ui/widgets/StringSize.h"
#include "ui/shell/AppModel.h"

namespace {

using immodeltest::imUser;
using immodeltest::kAlice;
using immodeltest::kBob;
using immodeltest::kCarol;

constexpr uint32_t kDave = 10004;
constexpr uint32_t kErin = 10005;
constexpr uint32_t kFrank = 10006;
constexpr uint32_t kDesk = 5003;  // alice's group; she approves who joins

class BuddyAssistantTest : public immodeltest::ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    quns = std::make_unique<kivotest::QunFrontend>(peer, *frontend);
    quns->addQun({kDesk, 880003, "desk", kAlice, "alice", "", 1, {kAlice}});
    for (auto [name, uid] : {std::pair{"dave", kDave}, std::pair{"erin", kErin}, std::pair{"frank", kFrank}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = std::string("pw-") + name;
      account.uid = uid;
      account.passport = name;
      frontend->addAccount(account);
      im->addUser({uid, uid + 100000, name, {}, {}});
      kivotest::PeerDirectoryUser listed;
      listed.uid = uid;
      listed.imid = uid + 100000;
      listed.nick = name;
      listed.gender = 1;
      directory->addUser(listed);
    }
    // As the composition root does: the group model of the account that signed in.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kLoginSucceededNotification, [this](const platform::Notification&) {
          qunModel = QunModel::sharedObject();
          phoneBook = PhoneBookModel::sharedObject();
        });
    // The other clients connect before alice: any link's state change reads as a sign-out to the account
    // model, so none may come after her sign-in.
    carol = &signInPeer("carol");
    erin = &signInPeer("erin");
    dave.link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"}, peer.ports());
    dave.qun = std::make_unique<QunCore>(dave.link);
    dave.auth = std::make_unique<AuthWrapper>(dave.link);
    ASSERT_TRUE(dave.link->connect());
    ASSERT_TRUE(runUntil([&] { return dave.link->isConnected(); }));
    dave.auth->login("dave", "pw-dave", false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true, false, false);
    runFor(0.5);
    window = std::make_shared<platform::Window>(platform::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    // The application's models exist before the sign-in, as at start-up: screens reach them, and made
    // later they would log the saved account in again under the test.
    accounttest::AccountTest::model();
    AppModel::sharedObject();
    signInAlice();
    ASSERT_TRUE(runUntil([&] {
    auto desk = qunModel ? qunModel->findQunInfo(kDesk) : nullptr;
    return desk && desk->qunNum();
  }));
    home = std::make_shared<platform::ViewController>();
    shell = std::make_unique<kivotest::FakeShellNavigator>(*window, home);
    driver.settle();
  }
  void TearDown() override {
    driver.settle();
    screen.reset();
    shell.reset();
    home.reset();
    window.reset();
    qunModel.reset();
    phoneBook.reset();
    dave = {};
    ImModelTest::TearDown();
  }

  // Everything that waits for alice, a minute apart: carol, erin through her address book, dave's join,
  // frank recommended from the address book, and the binding invitation.
  void fillRequests() {
    carol->core->addImBuddy(imUser(kAlice), std::string("note: it is carol"), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return imModel->incomingBuddyRequests().size() == 1; }));
    runFor(60);
    erin->core->addImBuddy(imUser(kAlice), std::string("erin here"), std::string("13800000005"));
    ASSERT_TRUE(runUntil([&] { return imModel->incomingBuddyRequests().size() == 2; }));
    runFor(60);
    dave.qun->joinQun(kDesk, "let me in");
    ASSERT_TRUE(runUntil([&] { return qunModel->qunRequests().size() == 1; }));
    runFor(60);
    auto book = PhoneBookModel::sharedObject();
    ASSERT_TRUE(book);
    auto frank = std::make_shared<PhoneBookContact>();
    frank->setName("Frank");
    frank->setPhone("13800000006");
    frank->setTag(PhoneBookContact::contactTag("13800000006"));
    frank->setUid(static_cast<int32_t>(kFrank));
    frank->setRecommendStatus(1);
    frank->setRecommendTimeStamp(static_cast<int32_t>(platform::Date::now().timeIntervalSince1970()));
    auto erinContact = std::make_shared<PhoneBookContact>();
    erinContact->setName("Erin W");
    erinContact->setPhone("13800000005");
    erinContact->setTag(PhoneBookContact::contactTag("13800000005"));
    erinContact->setUid(static_cast<int32_t>(kErin));
    auto contacts = std::make_shared<PhoneBookContacts>();
    contacts->setPhoneBookArray({erinContact, frank});
    book->setPhoneBookContacts(contacts);
    book->setShowBindPhoneNotify(true);
    driver.settle();
  }
  // Lets in the answers to everything alice's client has asked so far. Each user-record answer (the buddy
  // list's IM ids, say, asked again when it changes) reloads the list, which hands its cells out anew: one
  // that comes while a tap's finger is down moves the button away under it and the tap is lost. The front
  // end answers a link's requests in order, so once a status question asked now is answered, they are in.
  void answersIn() {
    const size_t answered = notes->count(kUserStatusChangedNotification);
    UserInfoModel::sharedObject()->queryUserStatus({kBob});
    ASSERT_TRUE(waitNote(kUserStatusChangedNotification, answered + 1));
    driver.settle();
  }
  void open() {
    screen = std::make_shared<BuddyAssistantViewController>();
    shell->pushViewController(screen, false);
    driver.settle();
  }
  platform::TableView* table() { return screen->tableViewInController.get(); }
  AddBuddyRequestCustomCell* cell(int row) {
    driver.scrollToRow(table(), {0, row});
    return dynamic_cast<AddBuddyRequestCustomCell*>(table()->cellForRowAtIndexPath({0, row}));
  }
  // The row whose title starts with `title`, or -1.
  int rowTitled(const std::string& title) {
    for (int i = 0; i < table()->numberOfRowsInSection(0); ++i)
      if (auto* c = cell(i); c && c->nameLabel->text().rfind(title, 0) == 0) return i;
    return -1;
  }
  std::string message(int row) {
    auto* c = cell(row);
    return c ? ::testing::PrintToString(driver.screenText(c->inviteMsgLabel.get())) : "";
  }
  void shot(const std::string& name) {
    driver.settle(0.1);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string(KIVO_SCREENS_DIR) + "/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(platform::writeScreenPng(dir + "/" + name + ".png"));
  }

  std::unique_ptr<kivotest::QunFrontend> quns;
  std::shared_ptr<QunModel> qunModel;
  std::shared_ptr<PhoneBookModel> phoneBook;
  immodeltest::PeerClient* carol = nullptr;
  immodeltest::PeerClient* erin = nullptr;
  struct {
    std::shared_ptr<ProtoLink> link;
    std::unique_ptr<QunCore> qun;
    std::unique_ptr<AuthWrapper> auth;
  } dave;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> home;
  std::unique_ptr<kivotest::FakeShellNavigator> shell;
  std::shared_ptr<BuddyAssistantViewController> screen;
  kivotest::ScreenDriver driver;
};

TEST_F(BuddyAssistantTest, EveryKindOfRowShowsItsTextsAndOpeningMarksAllRead) {
  fillRequests();
  ASSERT_GT(imModel->incomingBuddyRequests().size(), 0u);
  auto userList = UserListModel::sharedObject();
  ASSERT_TRUE(userList);
  // Carol, erin, dave, frank and the invitation wait unread behind the badge.
  EXPECT_EQ(userList->getFriendHelperTipCount(), 5);
  open();
  std::vector<std::string> titles;
  for (int i = 0; i < table()->numberOfRowsInSection(0); ++i) titles.push_back(cell(i)->nameLabel->text());
  ASSERT_EQ(table()->numberOfRowsInSection(0), 5) << ::testing::PrintToString(titles);
  EXPECT_EQ(screen->rebuildCount(), 1);  // the read marks' own notices rebuild nothing
  // Dave's nickname comes with its own answer.
  ASSERT_TRUE(runUntil([&] {
    driver.settle(0);
    return cell(2)->nameLabel->text() == "dave";
  })) << cell(2)->nameLabel->text();
  // The invitation first, then newest first.
  EXPECT_EQ(cell(0)->nameLabel->text(), "通讯录助手");
  EXPECT_EQ(cell(0)->inviteTimeLabel->text(), "");
  EXPECT_EQ(cell(0)->agreeButton->currentTitle(), "试试看");
  EXPECT_EQ(cell(0)->rejectButton->currentTitle(), "忽略");
  EXPECT_EQ(cell(1)->nameLabel->text(), "Frank已开通Kivo");
  EXPECT_EQ(cell(1)->agreeButton->currentTitle(), "加为好友");
  EXPECT_EQ(cell(2)->nameLabel->text(), "dave");
  // A short title keeps its own width.
  EXPECT_FLOAT_EQ(cell(2)->nameLabel->frame().width(),
                  std::ceil(safeSizeWithFont(std::string("dave"), cell(2)->nameLabel->font()).width));
  const std::string deskName = qunModel->findQunInfo(kDesk)->name().value_or("");
  EXPECT_NE(message(2).find("请求加入群" + deskName), std::string::npos) << message(2);
  EXPECT_NE(message(2).find("let me in"), std::string::npos);
  EXPECT_EQ(cell(2)->agreeButton->currentTitle(), "同意");
  EXPECT_EQ(cell(3)->nameLabel->text(), "erin");
  EXPECT_EQ(cell(4)->nameLabel->text(), "carol");
  // Carol's text after its first colon; no tip for her.
  EXPECT_NE(message(4).find("请求加你为好友"), std::string::npos);
  EXPECT_NE(message(4).find("it is carol"), std::string::npos);
  EXPECT_EQ(message(4).find("note"), std::string::npos);
  EXPECT_TRUE(cell(4)->phoneBookUserTipLabel->isHidden());
  EXPECT_EQ(cell(4)->agreeButton->currentTitle(), "同意");
  EXPECT_EQ(cell(4)->rejectButton->currentTitle(), "忽略");
  EXPECT_FALSE(cell(4)->inviteTimeLabel->text().empty());
  // Erin came through her address book and is a contact of alice's: the tip names her.
  EXPECT_FALSE(cell(3)->phoneBookUserTipLabel->isHidden());
  EXPECT_EQ(cell(3)->phoneBookUserTipLabel->text(), "TA是你的手机联系人Erin W");
  EXPECT_EQ(message(3).find("\x01"), std::string::npos);
  // Unknown portraits show the gender bear meanwhile.
  EXPECT_TRUE(cell(4)->userImageImageView->image());
  shot("rows");

  // Everything is read now.
  for (const auto& r : imModel->incomingBuddyRequests()) EXPECT_EQ(r->readStatus(), 1);
  EXPECT_EQ(qunModel->qunRequests()[0]->status(), 1);
  EXPECT_EQ(PhoneBookModel::sharedObject()->phoneBookNotifyReadState(), 1);
  EXPECT_EQ(PhoneBookModel::sharedObject()->phoneBookContacts()->phoneBookArray()[1]->recommendReadStatus(), 1);
  EXPECT_EQ(userList->getFriendHelperTipCount(), 0);
  // A later change rebuilds once.
  platform::NotificationCenter::defaultCenter().post(kBuddyRequestChangeNotification);
  EXPECT_EQ(screen->rebuildCount(), 2);
}

TEST_F(BuddyAssistantTest, TheVerificationButtonsTitleIsDrawnWholeInEveryLanguage) {
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  platform::PangoTextMetrics pango;
  for (const char* locale : {"en_US", "zh_CN"}) {
    SCOPED_TRACE(locale);
    platform::Locale::setCurrentLocale(platform::Locale(locale));
    open();
    const std::string title = platform::Bundle::mainBundle().localizedStringForKey("buddy_verify_button", "");
    int drawn = 0;
    for (const auto& text : driver.drawnTexts()) {
      if (text.text != title) continue;
      ++drawn;
      EXPECT_LE(pango.sizeOfText(text.text, text.font).width, text.rect.width()) << text.text << " is cut";
      EXPECT_GE(text.font.pointSize, 9);
    }
    // Inside the bar.
    auto* button = screen->buddyVerifyButton.get();
    EXPECT_LE(button->convertRectToView(button->bounds(), nullptr).maxX(), 320);
    EXPECT_EQ(drawn, 1);
    shot(std::string("bar-") + locale);
    shell->popViewController(screen.get(), false);
    screen.reset();
    driver.settle();
  }
}

TEST_F(BuddyAssistantTest, AgreeingDismissingAndIgnoringDoWhatEachRowSays) {
  fillRequests();
  open();
  // The lists' delayed rebuilds run first: a rebuild under the finger takes the row from the tap.
  runFor(UserListModel::kReloadDelaySeconds + 0.5);
  driver.settle();
  // Carol: agreed, she becomes a buddy and the row turns into a greeting.
  int row = rowTitled("carol");
  ASSERT_GE(row, 0);
  answersIn();
  ASSERT_TRUE(driver.tap(cell(row)->agreeButton.get()));
  ASSERT_TRUE(runUntil([&] { return imModel->isFriendUid(kCarol); }));
  bool listed = false;  // at the front end too
  for (const auto& group : im->groups(kAlice))
    listed |= std::find(group.uids.begin(), group.uids.end(), kCarol) != group.uids.end();
  EXPECT_TRUE(listed);
  driver.settle();
  row = rowTitled("carol");
  ASSERT_GE(row, 0);
  EXPECT_EQ(cell(row)->agreeButton->currentTitle(), "打个招呼");
  EXPECT_EQ(cell(row)->rejectButton->currentTitle(), "删除此消息");
  EXPECT_NE(message(row).find("已经成为你的好友"), std::string::npos);
  answersIn();
  ASSERT_TRUE(driver.tap(cell(row)->agreeButton.get()));
  ASSERT_TRUE(runUntil([&] { return dynamic_cast<ImConversation2ViewController*>(shell->top()) != nullptr; }));
  driver.settle();
  auto* talk = dynamic_cast<ImConversation2ViewController*>(shell->top());
  ASSERT_TRUE(talk);
  shell->popViewController(talk, false);
  driver.settle();
  answersIn();
  ASSERT_TRUE(driver.tap(cell(rowTitled("carol"))->rejectButton.get()));
  ASSERT_TRUE(runUntil([&] {
    driver.settle();
    return rowTitled("carol") == -1;
  }));

  // Dave joins alice's group.
  answersIn();
  ASSERT_TRUE(driver.tap(cell(rowTitled("dave"))->agreeButton.get()));
  ASSERT_TRUE(runUntil([&] { return quns->members(kDesk) == std::vector<uint32_t>{kAlice, kDave}; }));
  driver.settle();
  EXPECT_EQ(rowTitled("dave"), -1);

  // Frank: the add-buddy screen with his phone number; back, then dismissed for good.
  answersIn();
  ASSERT_TRUE(driver.tap(cell(rowTitled("Frank"))->agreeButton.get()));
  driver.settle();
  auto* add = dynamic_cast<AddBuddyViewController*>(shell->top());
  ASSERT_TRUE(add);
  EXPECT_EQ(add->buddyUid(), kFrank);
  EXPECT_EQ(add->phoneNumber(), "13800000006");
  shell->popViewController(add, false);
  driver.settle();
  answersIn();
  ASSERT_TRUE(driver.tap(cell(rowTitled("Frank"))->rejectButton.get()));
  // The row goes when the list is rebuilt from the contacts, which may take more than one turn under load.
  EXPECT_TRUE(runUntil([&] {
    driver.settle();
    return rowTitled("Frank") == -1;
  }));
  EXPECT_EQ(PhoneBookModel::sharedObject()->phoneBookContacts()->phoneBookArray()[1]->recommendStatus(), 2);

  // The invitation: "试试看" opens the phone binding, "忽略" hides it.
  answersIn();
  ASSERT_TRUE(driver.tap(cell(0)->agreeButton.get()));
  driver.settle();
  auto* binding = dynamic_cast<BindMobileInputViewController*>(shell->top());
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(PhoneBookModel::sharedObject()->bindMobileAim(), 0);
  shell->popViewController(shell->top(), false);
  driver.settle();
  EXPECT_EQ(shell->top(), screen.get());
  answersIn();
  ASSERT_TRUE(driver.tap(cell(0)->rejectButton.get()));
  driver.settle();
  EXPECT_FALSE(PhoneBookModel::sharedObject()->showBindPhoneNotify());
  EXPECT_EQ(rowTitled("通讯录助手"), -1);

  // The verification button asks the hub for the settings screen.
  ASSERT_TRUE(driver.tap(screen->buddyVerifyButton.get()));
  EXPECT_EQ(shell->buddyVerifySettingsOpened, 1);
}

TEST_F(BuddyAssistantTest, AgreeingWhileSignedOutShowsTheAlertAndChangesNothing) {
  fillRequests();
  open();
  answersIn();
  AuthModel::sharedObject().logout();
  driver.settle();
  const int row = rowTitled("erin");
  ASSERT_GE(row, 0);
  const size_t answers = peer.receivedOfType(78).size();
  ASSERT_TRUE(driver.tap(cell(row)->agreeButton.get()));
  auto* alert = driver.topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "你未登录，请登录后再试！");
  EXPECT_EQ(alert->message(), "你未登录，请登录后再试");
  ASSERT_TRUE(driver.clickAlertButton("确定"));
  runFor(1);
  EXPECT_EQ(peer.receivedOfType(78).size(), answers);
  EXPECT_FALSE(imModel->isFriendUid(kErin));
}

// The layout rules with injected text widths: a title that would run into the time is narrowed, and a
// row with the tip is 20 points taller.
TEST_F(BuddyAssistantTest, ALongTitleIsNarrowedAndTheTipAddsTwentyPoints) {
  auto metrics = std::make_shared<platform::FixedTextMetrics>();
  platform::TextMetrics::install(metrics);
  auto request = std::make_shared<BuddyRequest>();
  auto peerInfo = imUser(kCarol);
  peerInfo->baseInfo()->setNickName("a very long nickname indeed");
  request->setPeerInfo(peerInfo);
  request->setVerificationMsg(std::string("hi"));
  request->setRequestTime(platform::Date::dateWithTimeIntervalSince1970(1700000000));
  auto c = AddBuddyRequestCustomCell::loadFromLayout();
  ASSERT_TRUE(c);
  c->setRequest(request);
  c->refreshData();
  const float x = c->nameLabel->frame().x();
  metrics->setWidth(c->inviteTimeLabel->text(), c->inviteTimeLabel->font().pointSize, 80);
  metrics->setWidth("a very long nickname indeed", c->nameLabel->font().pointSize, 300);
  metrics->setWidth("bo", c->nameLabel->font().pointSize, 20);
  c->refreshData();
  EXPECT_FLOAT_EQ(c->nameLabel->frame().width(), AddBuddyRequestCustomCell::kTitleAndTimeWidth - x - 80);
  const float plain = c->preferredHeight();
  peerInfo->baseInfo()->setNickName("bo");
  c->refreshData();
  EXPECT_FLOAT_EQ(c->nameLabel->frame().width(), 20);
  EXPECT_FLOAT_EQ(c->preferredHeight(), plain);
  // The address-book form of the same request shows the tip; its mark is not shown.
  request->setType(1);
  request->setVerificationMsg(std::string("hi\x01"));
  c->refreshData();
  EXPECT_FALSE(c->phoneBookUserTipLabel->isHidden());
  EXPECT_EQ(c->phoneBookUserTipLabel->text(), "TA有你的手机号");
  EXPECT_FLOAT_EQ(c->preferredHeight(), plain + AddBuddyRequestCustomCell::kTipHeight);
  EXPECT_FLOAT_EQ(c->phoneBookUserTipLabel->frame().y(), c->inviteMsgLabel->frame().maxY());
  // A text that ends in the mark without the address-book type shows no tip.
  request->setType(0);
  c->refreshData();
  EXPECT_TRUE(c->phoneBookUserTipLabel->isHidden());
  platform::TextMetrics::install(nullptr);
}

TEST_F(BuddyAssistantTest, ARequestsTimeIsThatOfTheMomentTheRowsAreDrawnAgain) {
  fillRequests();
  open();
  const int row = rowTitled("carol");
  ASSERT_GE(row, 0);
  const std::string before = cell(row)->inviteTimeLabel->text();
  const std::string minutesAgo = platform::Bundle::mainBundle().localizedStringForKey("minute", "") +
                                 platform::Bundle::mainBundle().localizedStringForKey("before", "");
  ASSERT_NE(before.find(minutesAgo), std::string::npos) << before;
  EXPECT_NE(driver.findByText(before), nullptr) << driver.screenTextJoined();

  // Minutes later a change of the users' information redraws the rows with the time of now.
  runForInSteps(300, 5, std::chrono::milliseconds(1));
  platform::NotificationCenter::defaultCenter().post(kUserInfoChangeNotification);
  driver.settle();
  const std::string after = cell(row)->inviteTimeLabel->text();
  EXPECT_EQ(after, std::to_string(std::stoi(before) + 5) + minutesAgo);
  EXPECT_NE(driver.findByText(after), nullptr) << driver.screenTextJoined();
}

}  // namespace
