// The terminal management opened from the title view's online status in the launched application, against
// the loopback IM service with the account's other clients signing in, changing status and being kicked:
// this phone's row, the other clients' texts, the online-or-hidden sheet and the pushed list changes.
#include "ui/profile/LoginManageViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "service/account/core/AuthModel.h"
#include "service/account/core/AuthWrapper.h"
#include "service/link/ProtoLink.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

// These kinds decide the rows: kDesktop gives a row reading "PC" with its status, kPad a plain
// "其它", and kPhoneKind no row, because the screen leaves out the account's other phones.
constexpr uint32_t kDesktop = 0;
constexpr uint32_t kPhoneKind = 1;
constexpr uint32_t kPad = 4;

// Runs the real screen against the loopback service. A test calls launch() first, then open(), and
// signs in further clients after that, so that they reach the screen as pushed list changes.
class LoginManageTest : public profiletest::ProfileScreenTest {
 protected:
  // Another client of the account: its own connection and login.
  struct OtherClient {
    std::shared_ptr<ProtoLink> link;
    std::unique_ptr<AuthWrapper> auth;
  };
  void TearDown() override {
    // The extra connections are closed and released before the base fixture's own teardown begins.
    for (auto& c : others) c.link->disconnect();
    others.clear();
    ProfileScreenTest::TearDown();
  }

  // Signs alice in on this phone and opens the screen through the title view's online status.
  LoginManageViewController& open() {
    // Needs launch() before it. Each stage waits for the previous one: the IM login first, then
    // the tap that opens the screen, then the first answer to its query.
    auto& auth = *AppModel::sharedObject().authModel();
    auth.login("alice", "password");
    EXPECT_TRUE(waitIm(kImLoggedinNotification));
    driver.settle();
    // The title view is not placed in any window. Its button's action is sent directly, which runs
    // the same handler as a touch.
    auto title = std::make_shared<Kivo2NavigationTitleWithOnlineStatusView>("消息");
    title->loginManagerButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    driver.settle();
    auto* screen = topAs<LoginManageViewController>();
    EXPECT_NE(screen, nullptr);
    // An empty optional means that no answer has arrived yet, while an empty list is an answer
    // without other clients. Waiting for a value keeps the first answer from mixing with the
    // changes a test makes later.
    EXPECT_TRUE(runUntil([&] { return screen && screen->otherClients().has_value(); }));
    driver.settle();
    return *screen;
  }
  // Another client of alice, of the given kind, signed in on its own connection.
  void signInOther(uint32_t kind) {
    // The kind is set for alice's uid before the login starts, as it applies to the client that
    // signs in next.
    im->setNextClientType(kAliceUid, kind);
    OtherClient client;
    // A separate link gives this client its own login, so the application's connection stays
    // signed in beside it.
    client.link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"}, peer.ports());
    client.auth = std::make_unique<AuthWrapper>(client.link);
    ASSERT_TRUE(client.link->connect());
    ASSERT_TRUE(runUntil([&] { return client.link->isConnected(); }));
    // The count is taken before the login because earlier requests stay recorded: with one already
    // there, the wait ends at two. It shows only that the request arrived, so tests still wait for
    // the rows afterwards.
    const size_t logins = peer.receivedOfType(KvProtos::KvProto::LOGIN_REQ).size();
    client.auth->login("alice", HashUtils::sha1HexString("password"), false, "kivo-other", std::nullopt, 0, std::nullopt, 0,
                       false, true, false, false);
    ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(KvProtos::KvProto::LOGIN_REQ).size() > logins; }));
    others.push_back(std::move(client));
  }
  // Reads the texts through the table itself. A missing cell or one of another class yields "?",
  // so a comparison fails with a readable list instead of a null access.
  std::vector<std::string> rowTexts(LoginManageViewController& screen) {
    std::vector<std::string> out;
    auto* table = screen.tableView.get();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
      auto* cell = dynamic_cast<LoginManageTableViewCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
      out.push_back(cell ? cell->name->text() : "?");
    }
    return out;
  }
  // Null when there is no such row or the cell has another class. The pointer is fetched anew for
  // each check, since a reload may replace the cells.
  LoginManageTableViewCell* row(LoginManageViewController& screen, int index) {
    return dynamic_cast<LoginManageTableViewCell*>(
        screen.tableView->cellForRowAtIndexPath(platform::IndexPath::forRow(index, 0)));
  }
  // Compares the whole list, so the order and the number of rows must match as well as the texts.
  bool waitRows(LoginManageViewController& screen, const std::vector<std::string>& texts) {
    return runUntil([&] { return rowTexts(screen) == texts; });
  }
  // The count is cumulative over the test, which is why the sheet test expects 1, then 2, then 3.
  size_t hideRequests() const { return peer.receivedOfType(149).size(); }

  std::vector<OtherClient> others;
};

TEST_F(LoginManageTest, OnlineOnlyOnThisPhoneGivesOneRowWithoutKickButtonReadingTheRememberedFlag) {
  launch();
  auto& screen = open();
  EXPECT_EQ(rowTexts(screen), std::vector<std::string>{"iPhone(在线)"});
  EXPECT_TRUE(row(screen, 0)->button->isHidden());
  EXPECT_TRUE(row(screen, 0)->currentOnlineLabel->isHidden());
  EXPECT_EQ(row(screen, 0)->accessoryType, platform::TableViewCellAccessoryType::DisclosureIndicator);

  // The flag is written straight to the configuration, with no request to the service. A reload is
  // enough to change the text, since the row looks the flag up whenever it is filled.
  AppModel::sharedObject().configModel()->saveHideLoginStatus("alice", true);
  screen.tableView->reloadData();
  EXPECT_EQ(rowTexts(screen), std::vector<std::string>{"iPhone(隐身)"});
}

TEST_F(LoginManageTest, OtherClientsAppearWithTheirStatusTextsAndOtherPhonesAreLeftOut) {
  launch();
  auto& screen = open();
  signInOther(kDesktop);
  ASSERT_TRUE(waitRows(screen, {"iPhone(在线)", "PC(在线)"}));
  EXPECT_FALSE(row(screen, 1)->button->isHidden());
  EXPECT_EQ(row(screen, 1)->accessoryType, platform::TableViewCellAccessoryType::None);
  // The phone signs in before the pad, so the wait for the pad's row also covers the phone: had it
  // been given a row, the list would have four entries and not three.
  signInOther(kPhoneKind);
  signInOther(kPad);
  ASSERT_TRUE(waitRows(screen, {"iPhone(在线)", "PC(在线)", "其它"}));
  ASSERT_TRUE(im->setClientStatus(kAliceUid, kDesktop, 4));
  ASSERT_TRUE(waitRows(screen, {"iPhone(在线)", "PC(离开)", "其它"}));
  shot("clients");

  // A query answer after the first changes nothing (its records carry no status).
  const size_t queries = peer.receivedOfType(230).size();
  // A missing status reads as online, so a rebuild from this answer would turn "PC(离开)" back into
  // "PC(在线)". The unchanged text below shows that no rebuild took place.
  ImModel::sharedObject()->queryOtherClientsOnlineStatus();
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(230).size() > queries; }));
  // The model counts three other clients, the phone among them, although the screen shows two. The
  // phone is therefore dropped by the screen and not by the model.
  ASSERT_TRUE(runUntil([&] { return ImModel::sharedObject()->otherOnlineClients().size() == 3; }));
  driver.settle();
  EXPECT_EQ(rowTexts(screen), (std::vector<std::string>{"iPhone(在线)", "PC(离开)", "其它"}));
}

TEST_F(LoginManageTest, StatusTextsOfOtherClients) {
  struct Case {
    uint32_t type;
    std::optional<uint32_t> status;
    const char* text;
  };
  // Status 7 and a missing status both fall back to online. Types 4 and 9 read "其它" whatever the
  // status, so 4 with status 4 shows no "离开".
  const Case cases[] = {{0, 0, "PC(在线)"},  {0, 1, "PC(隐身)"},  {0, 2, "PC(离线)"},       {0, 3, "PC(忙碌)"},
                        {0, 4, "PC(离开)"},  {0, 5, "PC(游戏中)"}, {0, 7, "PC(在线)"},       {0, std::nullopt, "PC(在线)"},
                        {4, 4, "其它"},      {9, 0, "其它"}};
  for (const auto& c : cases) {
    ImClientInfo info;
    info.setClientType(c.type);
    info.setUserStatus(c.status);
    EXPECT_EQ(LoginManageTableViewCell::rowText(info, false), c.text) << c.type;
  }
}

TEST_F(LoginManageTest, TheSheetSetsOnlineOrHiddenAndTheRowChangesOnlyAfterASuccessfulAnswer) {
  launch();
  auto& screen = open();
  // Row 0 is this phone, the row that opens the sheet.
  ASSERT_TRUE(driver.tapRow(screen.tableView.get(), platform::IndexPath::forRow(0, 0)));
  driver.settle();
  auto* sheet = driver.topActionSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), "");
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "在线");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "隐身");
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), platform::Bundle::mainBundle().localizedStringForKey("取消", ""));
  shot("sheet");

  // Refused: the flag and the row stay.
  im->queueResults(150, {1});
  ASSERT_TRUE(driver.clickActionSheetButton("隐身")) << driver.lastError() << driver.describe();
  ASSERT_TRUE(runUntil([&] { return hideRequests() == 1; }));
  // The notification is awaited before the row is read, because an unchanged text would also be
  // seen before the answer came.
  ASSERT_TRUE(waitIm(kImSetHideStatusNotification));
  EXPECT_EQ(rowTexts(screen), std::vector<std::string>{"iPhone(在线)"});
  EXPECT_FALSE(AppModel::sharedObject().configModel()->getHideStatusByUsername("alice").value_or(false));
  driver.settle();

  // Accepted: remembered for alice, and the row reads hidden.
  ASSERT_TRUE(driver.tapRow(screen.tableView.get(), platform::IndexPath::forRow(0, 0)));
  driver.settle();
  // The refused request left the model hidden; going online again is a change it sends.
  ASSERT_TRUE(driver.clickActionSheetButton("在线"));
  ASSERT_TRUE(runUntil([&] { return hideRequests() == 2; }));
  // The second argument is the total number of notifications so far, so this waits for the answer
  // to the second request and does not end on the first.
  ASSERT_TRUE(waitIm(kImSetHideStatusNotification, 2));
  driver.settle();
  ASSERT_TRUE(driver.tapRow(screen.tableView.get(), platform::IndexPath::forRow(0, 0)));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton("隐身")) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return hideRequests() == 3; }));
  ASSERT_TRUE(waitIm(kImSetHideStatusNotification, 3));
  EXPECT_EQ(rowTexts(screen), std::vector<std::string>{"iPhone(隐身)"});
  // "隐身" is reported each time it is chosen (twice here), "在线" never.
  EXPECT_TRUE(waitClicksOf(LoginManageViewController::kHideClickEvent, 2));
  // One of the two clicks belongs to the refused attempt, so the click is counted when the entry
  // is chosen, whatever the service answers.
  EXPECT_EQ(allClicks(), 2u);
  EXPECT_TRUE(AppModel::sharedObject().configModel()->getHideStatusByUsername("alice").value_or(false));
  // The service's own state is checked too, besides the flag remembered on the phone.
  EXPECT_TRUE(im->hidden(kAliceUid));
}

TEST_F(LoginManageTest, AKickRemovesTheClientsRowWhenTheServicePushesTheNewList) {
  launch();
  auto& screen = open();
  signInOther(kDesktop);
  ASSERT_TRUE(waitRows(screen, {"iPhone(在线)", "PC(在线)"}));
  ASSERT_TRUE(driver.tap(row(screen, 1)->button.get()));
  ASSERT_TRUE(runUntil([&] { return peer.receivedOfType(232).size() == 1; }));
  // The request names the client to kick by its type.
  EXPECT_EQ(peer.receivedOfType(232).back().proto.kick_some_client_req().client_type(), kDesktop);
  // The row goes once the shorter list arrives; this phone's row stays.
  ASSERT_TRUE(waitRows(screen, {"iPhone(在线)"}));
}

}  // namespace
