// The homepage embedded in a host screen of the launched application, driven through the screen driver
// against the loopback front end (account, IM and user-directory services), the HTTP peer and the HTTPS
// payment gateway: the own homepage's fields and account rows, the balance and its notification, the
// recharge and PC-account buttons, the edits that reach the IM service, another user's read-only
// homepage with its rows closed up, and the frame changes of the album strip told to the host.
#include "ui/profile/MyInfoViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "service/shop/ShopModel.h"
#include "testing/support/profile/HomepageScreenTestSupport.h"
#include "ui/im/LocalizedFormat.h"
#include "ui/shop/KNZhiFuBaoRechargeViewController.h"
#include "ui/widgets/LocationKit.h"
#include "utils/date/DateUtils.h"

namespace {

std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

// The base fixture supplies the driver, the peers and the host screen. The two helpers added here
// contain the waits, so a test that opens the page without openOwn has to wait for its data
// itself.
class MyInfoViewControllerTest : public profiletest::HomepageScreenTest {
 protected:
  void SetUp() override {
    HomepageScreenTest::SetUp();
    serveAlicesProfile();
  }

  // Alice's homepage once her profile from the service has filled it.
  MyInfoViewController& openOwn() {
    // Experience 95 marks the arrival of Alice's served profile; a page opened sooner could be
    // checked half filled. EXPECT is used because gtest's ASSERT macros cannot stand in a function
    // that returns a reference, so a timeout is recorded and the test goes on.
    EXPECT_TRUE(runUntil([&] { return me()->experience() == std::optional<uint32_t>(95); }));
    auto& page = openHomepage(HomepageOwnerMine);
    // The balance comes from the gateway after the page is open, so its label needs a second wait.
    EXPECT_TRUE(runUntil([&] { return page.kvbValueLabel->text() != ""; }));
    return page;
  }
  void endEditing(platform::View* input) {
    // Saving hangs on the end of editing, not on each keystroke: giving up first responder sets it
    // off, and settling lets the page finish before the caller looks at the result.
    input->resignFirstResponder();
    driver.settle();
  }
};

TEST_F(MyInfoViewControllerTest, TheOwnHomepageFillsFromTheOwnInformationWithThePassportAndBalance) {
  signIn();
  auto& page = openOwn();
  EXPECT_EQ(page.nickNameEditor->text(), "Alice");
  EXPECT_EQ(page.genderLabel->text(), L("female"));
  EXPECT_EQ(page.birthdayLabel->text(), DateUtils::getBirthdayString(*me()->birthday()));
  // The city id comes first and the province id second: this is city 2 of province 3, the pair the
  // location picker opens on in the picking test.
  EXPECT_EQ(page.locationLabel->text(), *LocationKit::sharedObject().getCityNameById(2, 3));
  EXPECT_EQ(page.signatureTextView->text(), "hello there");
  EXPECT_EQ(page.expLabel->text(), "95分");
  EXPECT_EQ(page.rankView->rankValueLabel->text(), "20级");
  EXPECT_EQ(page.imidLabel->text(), std::to_string(kAliceImid));
  // A passport account: the passport, no phone number.
  EXPECT_FALSE(page.passportLabel->isHidden());
  EXPECT_EQ(page.passportLabel->text(), "alice_pp");
  EXPECT_TRUE(page.phoneNumberLabel->isHidden());
  EXPECT_TRUE(page.fetchPCAccountButton->isHidden());
  EXPECT_FALSE(page.accountItemView->isHidden());
  EXPECT_FALSE(page.kvbItemView->isHidden());
  EXPECT_TRUE(page.nickNameEditor->isEnabled());
  EXPECT_TRUE(page.signatureTextView->editable);
  // The balance from the gateway with two decimals, then whatever the balance notification says.
  EXPECT_EQ(page.kvbValueLabel->text(), "12.50");
  EXPECT_EQ(page.albumView->owner(), me());
  shot("homepage-own");
  // The notification is handled during the post, which is why the label is checked straight
  // afterwards without a wait. The balance travels as a DecimalNumber object under its key, and
  // 30.5 has to gain a second decimal to read 30.50.
  platform::NotificationCenter::defaultCenter().post(
      kWapShopDidRefreshBalanceNotification, nullptr,
      platform::Value(platform::Value::Dictionary{
          {kWapShopBalanceKey, platform::Value(std::static_pointer_cast<platform::Object>(
                                   std::make_shared<DecimalNumber>(*DecimalNumber::fromString("30.5"))))}}));
  EXPECT_EQ(page.kvbValueLabel->text(), "30.50");
  // The gateway answering a fault: the failure text, the next time the screen appears.
  gateway->queueFault(kivotest::PaymentFault::OtherStatus);
  // This call starts the new balance request, so the fault has to be queued before it. The earlier
  // 30.50 must give way to the failure text instead of staying as if it were current.
  page.viewWillAppear(false);
  ASSERT_TRUE(
      runUntil([&] { return page.kvbValueLabel->text() == MyInfoViewController::kBalanceFailedText; }));
}

// openOwn waits for Alice's experience, so this test opens the page itself and takes the balance
// 3.00 as the sign that the phone account's data is there.
TEST_F(MyInfoViewControllerTest, APhoneAccountShowsItsNumberAndThePcAccountAlertNamesThePassport) {
  signIn(kPhone, "phonepw");
  auto& page = openHomepage(HomepageOwnerMine);
  ASSERT_TRUE(runUntil([&] { return page.kvbValueLabel->text() == "3.00"; }));
  EXPECT_TRUE(page.passportLabel->isHidden());
  EXPECT_FALSE(page.phoneNumberLabel->isHidden());
  EXPECT_EQ(page.phoneNumberLabel->text(), kPhone);
  EXPECT_FALSE(page.phoneAccountIcon->isHidden());
  ASSERT_TRUE(driver.tap(page.fetchPCAccountButton.get())) << driver.lastError();
  driver.settle();
  auto* alert = driver.topAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), L("pc_account_alert_title"));
  // The passport named in the message is the phone number with "kivo" added to its end.
  EXPECT_EQ(alert->message(),
            localizedFormat("pc_account_alert_message_format", std::string(kPhone) + "kivo"));
  ASSERT_TRUE(driver.clickAlertButton(L("pc_account_alert_cancel_button_text")));
  driver.settle();
  EXPECT_EQ(driver.topAlert(), nullptr);
}

TEST_F(MyInfoViewControllerTest, TheRechargeButtonOpensTheRechargeScreen) {
  signIn();
  auto& page = openOwn();
  // The balance row is at the bottom of the content.
  ASSERT_TRUE(driver.scrollTo(page.workTableView.get(),
                              {0, page.view()->frame().height() - page.workTableView->frame().height()}));
  ASSERT_TRUE(driver.tap(page.kvbChargeButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_NE(topAs<KNZhiFuBaoRechargeViewController>(), nullptr);
}

TEST_F(MyInfoViewControllerTest, NickAndSignatureEditedThroughTheScreenReachTheImService) {
  signIn();
  auto& page = openOwn();
  ASSERT_TRUE(driver.clear(page.nickNameEditor.get())) << driver.lastError();
  // Two spaces on each side go in and must be cut. The own information has the trimmed name as
  // soon as editing ends, while the service gets it a little later, hence the wait only for the
  // second.
  ASSERT_TRUE(driver.type(page.nickNameEditor.get(), "  New Alice  "));
  endEditing(page.nickNameEditor.get());
  EXPECT_EQ(me()->nickName(), std::optional<std::string>("New Alice"));
  ASSERT_TRUE(
      waitServed([](const auto& d) { return d.im_user_info().user_info().nick_name() == "New Alice"; }));

  // Return ends the editing without a new line; the text is saved trimmed.
  ASSERT_TRUE(driver.clear(page.signatureTextView.get()));
  ASSERT_TRUE(driver.type(page.signatureTextView.get(), "ok "));
  EXPECT_FALSE(driver.pressReturn(page.signatureTextView.get()));  // the new line is refused
  driver.settle();
  EXPECT_FALSE(page.signatureTextView->isFirstResponder());
  EXPECT_EQ(page.signatureTextView->text(), "ok ");
  ASSERT_TRUE(waitServed([](const auto& d) { return d.im_user_info().signature() == "ok"; }));

  // The weight limit: a unit above 255 counts 2.
  struct Case {
    std::string text;
    bool saved;
  };
  // The limit these cases bracket is 40. Twenty CJK characters weigh 20 x 2 = 40 and pass, one
  // more makes 42 and fails; forty ASCII letters weigh 40 and pass, forty-one fail. Weight is not
  // byte length: in UTF-8 the twenty characters take 60 bytes and are still accepted.
  std::string cjk20, ascii40(40, 'a'), ascii41(41, 'b');
  for (int i = 0; i < 20; ++i) cjk20 += "签";
  const Case cases[] = {{cjk20, true}, {cjk20 + "名", false}, {ascii40, true}, {ascii41, false}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Setting the text directly skips the driver's typing, so an overlong text is in the view when
    // editing ends and the check made at that point is what gets tested.
    page.signatureTextView->becomeFirstResponder();
    page.signatureTextView->setText(c.text);
    endEditing(page.signatureTextView.get());
    if (c.saved) {
      EXPECT_FALSE(toastShown(L("signature_out_of_range")));
      EXPECT_EQ(me()->signature(), std::optional<std::string>(c.text));
      ASSERT_TRUE(waitServed([&](const auto& d) { return d.im_user_info().signature() == c.text; }));
    } else {
      EXPECT_TRUE(toastShown(L("signature_out_of_range")));
      EXPECT_EQ(page.signatureTextView->text(), c.text);  // kept in the view, not saved
      EXPECT_NE(me()->signature(), std::optional<std::string>(c.text));
    }
    // A toast left from a refused case would break the next accepted one: the text of weight 42
    // raises it, and the forty letters after it expect none.
    clearToasts();
  }
  // The saved text with spaces around it is not sent again.
  const size_t updates = peer.receivedOfType(kUpdateMyInfoType).size();
  page.signatureTextView->becomeFirstResponder();
  page.signatureTextView->setText("   ");
  endEditing(page.signatureTextView.get());
  // An absence cannot be waited for directly; running until idle gives an unwanted update time to
  // reach the peer before the counts are compared.
  runUntilIdle();
  EXPECT_EQ(peer.receivedOfType(kUpdateMyInfoType).size(), updates);
}

TEST_F(MyInfoViewControllerTest, GenderBirthdayAndLocationArePickedAndSaved) {
  signIn();
  auto& page = openOwn();
  ASSERT_TRUE(driver.tap(page.genderButton.get())) << driver.lastError();
  driver.settle();
  auto* sheet = driver.topActionSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), L("settings_select_gender"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), L("male"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), L("female"));
  EXPECT_EQ(sheet->cancelButtonIndex(), 2);
  ASSERT_TRUE(driver.clickActionSheetButton(L("male")));
  driver.settle();
  EXPECT_EQ(page.genderLabel->text(), L("male"));
  // Button position and stored value differ: male is button 0 but stored as 1, female is button 1
  // but stored as 0. Passing the index through would swap the two.
  EXPECT_EQ(me()->gender(), std::optional<int32_t>(1));
  ASSERT_TRUE(waitServed(
      [](const auto& d) { return d.im_user_info().user_info().gender() == KvProtos::GENDER_MALE; }));
  EXPECT_EQ(page.genderSheet(), nullptr);  // forgotten when dismissed
  ASSERT_TRUE(driver.tap(page.genderButton.get()));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  driver.settle();
  EXPECT_EQ(me()->gender(), std::optional<int32_t>(1));
  ASSERT_TRUE(driver.tap(page.genderButton.get()));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton(L("female")));
  driver.settle();
  EXPECT_EQ(me()->gender(), std::optional<int32_t>(0));
  ASSERT_TRUE(waitServed(
      [](const auto& d) { return d.im_user_info().user_info().gender() == KvProtos::GENDER_FEMALE; }));

  ASSERT_TRUE(driver.tap(page.birthdayButton.get()));
  driver.settle();
  ASSERT_NE(page.birthdayPicker(), nullptr);
  EXPECT_TRUE(page.birthdayPicker()->isShown());
  const auto birthday = page.birthdayPicker()->date();
  EXPECT_EQ(birthday, *me()->birthday());  // opened on the saved birthday
  // Three days of 86400 seconds move the date from 21 to 24 May 1990, which is the 19900524 the
  // service must receive further down.
  const auto later =
      platform::Date::dateWithTimeIntervalSince1970(birthday.timeIntervalSince1970() + 3 * 86400);
  page.birthdayPicker()->wheels()->setDate(later);
  ASSERT_TRUE(driver.tap(page.birthdayPicker()->confirmButton()));
  driver.settle();
  EXPECT_EQ(page.birthdayPicker(), nullptr);
  EXPECT_EQ(page.birthdayLabel->text(), DateUtils::getBirthdayString(later));
  ASSERT_TRUE(waitServed([](const auto& d) { return d.birthday() == "19900524"; }));

  ASSERT_TRUE(driver.tap(page.locationButton.get()));
  driver.settle();
  auto* picker = page.locationPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selectedProvinceId(), 3);
  EXPECT_EQ(picker->selectedCityId(), 2);
  // setProvince takes the province first, so this is province 4 with city 3, while the city lookup
  // below takes the same pair the other way round.
  picker->setProvince(4, 3);
  ASSERT_TRUE(driver.tap(picker->confirmButton()));
  driver.settle();
  EXPECT_EQ(page.locationLabel->text(), *LocationKit::sharedObject().getCityNameById(3, 4));
  ASSERT_TRUE(waitServed([](const auto& d) { return d.province() == 4 && d.city() == 3; }));

  // Opening one pop-up closes the others.
  ASSERT_TRUE(driver.tap(page.genderButton.get()));
  driver.settle();
  ASSERT_NE(driver.topActionSheet(), nullptr);
  page.onLocationItemClicked();
  driver.settle();
  EXPECT_EQ(driver.topActionSheet(), nullptr);
  EXPECT_TRUE(page.locationPicker()->isShown());
}

TEST_F(MyInfoViewControllerTest, AnotherUsersHomepageIsReadOnlyWithTheRowsClosedUp) {
  signIn();
  // Bob's province, city and experience are left unset, so the page must cope with absent values.
  // His album is set but empty, which differs from an unset one: it shows the empty-album view,
  // whereas Carol's unset album below gets requested.
  auto bob = std::make_shared<UserInfo>();
  bob->setUid(kBobUid);
  bob->setNickName("bob");
  bob->setGender(2);  // shown as female
  bob->setImid(101002);
  bob->setAlbum(std::vector<int64_t>{});
  // This own homepage is built only to be measured. Calling view() loads it, so that its rows have
  // frames to copy.
  auto own = std::make_shared<MyInfoViewController>(HomepageOwnerMine);
  own->view();
  const float ownHeight = own->view()->frame().height();
  const platform::Rect account = own->accountItemView->frame();
  const platform::Rect imId = own->imIdItemView->frame();
  const platform::Rect rank = own->rankItemView->frame();

  auto& page = openHomepage(HomepageOwnerStranger, bob);
  EXPECT_EQ(page.nickNameEditor->text(), "bob");
  EXPECT_EQ(page.genderLabel->text(), L("female"));
  EXPECT_EQ(page.locationLabel->text(), "");
  EXPECT_EQ(page.expLabel->text(), "");
  EXPECT_EQ(page.rankView->rankValueLabel->text(), "1级");
  EXPECT_EQ(page.imidLabel->text(), "101002");
  EXPECT_FALSE(page.nickNameEditor->isEnabled());
  EXPECT_FALSE(page.signatureTextView->editable);
  EXPECT_FALSE(page.shouldChangeTextInRange(*page.signatureTextView, {0, 0}, "x"));
  // The casts give the braced list one element type, View*; with buttons and image views mixed in
  // it the loop would not compile.
  for (platform::View* v : {static_cast<platform::View*>(page.genderButton.get()),
                            static_cast<platform::View*>(page.birthdayButton.get()),
                            static_cast<platform::View*>(page.locationButton.get()),
                            static_cast<platform::View*>(page.genderButtonArrowImageView.get()),
                            page.accountItemView.get(), page.kvbItemView.get()})
    EXPECT_TRUE(v->isHidden());
  EXPECT_FALSE(driver.tap(page.genderButton.get()));
  // With the account row gone, each row below takes the frame that its upper neighbour has on the
  // own homepage: IM id goes to the account's place, rank to the IM id's, experience to the
  // rank's.
  EXPECT_EQ(page.imIdItemView->frame(), account);
  EXPECT_EQ(page.rankItemView->frame(), imId);
  EXPECT_EQ(page.experienceItemView->frame(), rank);
  EXPECT_EQ(page.view()->frame().height(), ownHeight - 80);
  EXPECT_FALSE(page.albumView->emptyAlbumView->isHidden());
  // The balance notification does not reach a hidden row.
  const std::string before = page.kvbValueLabel->text();
  platform::NotificationCenter::defaultCenter().post(
      kWapShopDidRefreshBalanceNotification, nullptr,
      platform::Value(platform::Value::Dictionary{
          {kWapShopBalanceKey, platform::Value(std::static_pointer_cast<platform::Object>(
                                   std::make_shared<DecimalNumber>(7)))}}));
  EXPECT_EQ(page.kvbValueLabel->text(), before);
  shot("homepage-other");

  // Missing gender, location and experience are reported; a user without album or IM id is asked for them.
  auto carol = std::make_shared<UserInfo>();
  carol->setUid(kCarol);
  const size_t albums = peer.receivedOfType(178).size();
  const size_t imids = peer.receivedOfType(84).size();
  EXPECT_TRUE(page.refreshFriendOrStrangerInfo(carol, true));
  EXPECT_TRUE(runUntil(
      [&] { return peer.receivedOfType(178).size() > albums && peer.receivedOfType(84).size() > imids; }));
  // With province, city and experience filled nothing is missing any more; experience 0 counts as
  // known, since presence and not value is tested. Taking the gender away is then enough to turn
  // the answer back to true.
  bob->setProvince(3);
  bob->setCity(2);
  bob->setExperience(0);
  EXPECT_FALSE(page.refreshFriendOrStrangerInfo(bob, false));  // gender 2 is a value, not a missing one
  bob->setGender(std::nullopt);
  EXPECT_TRUE(page.refreshFriendOrStrangerInfo(bob, false));
  bob->setGender(1);
  EXPECT_FALSE(page.refreshFriendOrStrangerInfo(bob, false));
  EXPECT_FALSE(page.refreshUserInfo(nullptr, false));
  EXPECT_EQ(page.nickNameEditor->text(), "");
  EXPECT_EQ(page.rankView->rankValueLabel->text(), "1级");
}

TEST_F(MyInfoViewControllerTest, TheHostHearsTheFrameChangesOfTheAlbumStrip) {
  signIn();
  auto& page = openOwn();
  const platform::Rect viewFrame = page.view()->frame();
  const platform::Rect misc = page.miscView->frame();
  // Four photos take one row more than the album had before, which is one kSide of extra height
  // for the strip, the homepage and the position of everything below.
  me()->setAlbum(std::vector<int64_t>{1, 2, 3, 4});
  page.albumView->updateAlbum();
  // ASSERT is needed because the next lines index the first change and would read past the end of
  // an empty list.
  ASSERT_EQ(host->changes.size(), 1u);
  EXPECT_EQ(host->changes[0].duration, AlbumView::kResizeDuration);
  EXPECT_EQ(host->changes[0].frame.height(), viewFrame.height() + AlbumItemView::kSide);
  EXPECT_EQ(page.view()->frame(), host->changes[0].frame);
  EXPECT_EQ(page.miscView->frame(),
            platform::Rect(misc.x(), misc.y() + AlbumItemView::kSide, misc.width(), misc.height()));
  // A change of another strip is not the homepage's.
  AlbumView other(platform::Rect(0, 0, 320, 110));
  // A height of 500 would be plain to see if it were applied; the page has to tell the sender from
  // its own strip and pass nothing on.
  page.albumViewFrameWillChange(other, platform::Rect(0, 0, 320, 500), 0.1);
  EXPECT_EQ(host->changes.size(), 1u);
  // Back to one row.
  me()->setAlbum(std::vector<int64_t>{1});
  page.albumView->updateAlbum();
  ASSERT_EQ(host->changes.size(), 2u);
  EXPECT_EQ(page.view()->frame(), viewFrame);
}

TEST_F(MyInfoViewControllerTest, TheKeyboardScrollsTheEditedRowIntoSight) {
  signIn();
  auto& page = openOwn();
  auto& table = *page.workTableView;
  // A table of only 200 points makes scrolling necessary and gives the offsets below a round
  // height to be worked out from.
  table.setFrame(platform::Rect(0, 0, 320, 200));
  auto keyboardWillShow = [] {
    platform::NotificationCenter::defaultCenter().post(
        platform::kKeyboardWillShowNotification, nullptr,
        platform::Value(
            platform::Value::Dictionary{{platform::kKeyboardFrameBeginUserInfoKey,
                                         platform::valueWithRect(platform::Rect(0, 264, 320, 50))}}));
  };
  const platform::Rect row = page.signatureTextView->superview()->convertRectToView(
      page.signatureTextView->superview()->bounds(), &table);
  ASSERT_EQ(row.height(), 60);
  // The keyboard rising for the signature: the row and the keyboard's height below it, cut to the table's
  // height, come into sight.
  page.signatureTextView->becomeFirstResponder();
  driver.settle();
  EXPECT_EQ(table.contentOffset().y, row.y());
  // A lower keyboard: the row and 50 points below it.
  ASSERT_TRUE(driver.scrollTo(&table, {0, 0}));
  keyboardWillShow();
  driver.settle();
  // The wanted stretch is 60 + 50 = 110 points and fits into 200, so the table scrolls just far
  // enough for its end to meet the bottom edge: row.y - 90.
  EXPECT_EQ(table.contentOffset().y, row.y() + 60 + 50 - 200);
  // Nothing is first responder: nothing moves.
  page.signatureTextView->resignFirstResponder();
  driver.settle();
  ASSERT_TRUE(driver.scrollTo(&table, {0, 0}));
  keyboardWillShow();
  driver.settle();
  EXPECT_EQ(table.contentOffset().y, 0);
}

}  // namespace
