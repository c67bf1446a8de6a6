// The personal information screen pushed on the launched application's navigation, driven through the
// screen driver against the loopback front end (account, IM and user-directory services) and the HTTPS
// payment gateway: the own editor's rows, account and balance, the width limits of the nickname and the
// signature, the gender sheet and the pickers reaching the IM service, the recharge and VIP entries with
// their entrance types, the VIP badge by grade, and another user's read-only screen with its rows closed up.
#include "ui/profile/PersonalInformationViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/PangoTextMetrics.h"

#include "service/im/model/UserInfoModelNotifications.h"
#include "service/shop/ShopModel.h"
#include "testing/peers/frontend/FrontendStatistics.h"
#include "testing/support/profile/HomepageScreenTestSupport.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shop/KNZhiFuBaoRechargeViewController.h"
#include "ui/shop/VIPRechargeViewController.h"
#include "ui/widgets/LocationKit.h"
#include "utils/date/DateUtils.h"

namespace {

// Looks a key up in the main bundle's strings, so expectations built with it do not depend on
// which language is loaded. Texts the screen keeps as constants, such as kBecomeVipTitle, are
// compared directly instead.
std::string L(const std::string& key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

using Screen = PersonalInformationViewController;

// Holds the one screen under test and the helpers that open and question it. A test signs in
// first, then calls open() or openOwn(); the simulated services, the gateway and the screen driver
// come from the base fixture.
class PersonalInformationTest : public profiletest::HomepageScreenTest {
 protected:
  // The base must be set up first, and the profile is put in place here, before a test signs in,
  // so that the sign-in already finds it at the service.
  void SetUp() override {
    HomepageScreenTest::SetUp();
    serveAlicesProfile();
  }
  // The fixture gives up its reference before the base is torn down, so if it is the last one the
  // screen's destructor still runs with the base's environment in place.
  void TearDown() override {
    screen.reset();
    HomepageScreenTest::TearDown();
  }

  // A running total since the start of the test, not a flag. To show that an action sends nothing,
  // take the count before it, let the queues run idle, then compare.
  size_t updatesSent() const { return peer.receivedOfType(kUpdateMyInfoType).size(); }

  // Pushes a new screen and lets the push settle. The returned reference points into the fixture's
  // member, so it holds until the next open() or the teardown, even if the page is popped
  // meanwhile.
  Screen& open(std::shared_ptr<UserInfo> user, uint32_t ownerType) {
    screen = std::make_shared<Screen>(std::move(user), ownerType);
    ShellNavigator::current()->pushViewController(screen, true);
    driver.settle();
    return *screen;
  }
  // Alice's own editor once her profile from the service and her balance have filled it.
  Screen& openOwn() {
    // The experience of 95 serves as the sign that the profile has arrived, so the page is opened
    // on a filled record rather than on one still being fetched.
    EXPECT_TRUE(runUntil([&] { return me()->experience() == std::optional<uint32_t>(95); }));
    auto& page = open(me(), HomepageOwnerMine);
    // Waits for whatever text the coin row gets first. A failure message would end the wait as
    // well, so a test that cares about the amount has to check it.
    EXPECT_TRUE(runUntil([&] { return page.KvCoinLabel->text() != ""; }));
    return page;
  }
  // Returns a marker instead of an empty string when the title view is absent or of another class,
  // so a failed comparison tells the two cases apart.
  std::string title(Screen& page) {
    auto view = std::dynamic_pointer_cast<Kivo2NavigationTitleView>(page.navigationItem().titleView);
    return view ? view->title() : std::string("<none>");
  }
  // Whether the VIP purchase screen was reported as entered by that entrance type (its pack travels
  // without an act name).
  bool vipEntranceReported(uint32_t type) {
    // The report travels to the peer after the screen has opened, so the packs are read again on
    // each pass. Earlier packs stay in the list: a type reported once keeps matching, which is why
    // each entrance is checked by its own number, 3 for the VIP button and 2 for the alert.
    return runUntil([&] {
      for (const auto& p : kivotest::statisticsPacks(peer, ""))
        if (p.p1() == static_cast<int32_t>(type)) return true;
      return false;
    });
  }

  // Keeps the page alive after it is popped from the navigation, so tests may go on using the
  // reference that open() gave them.
  std::shared_ptr<Screen> screen;
};

TEST_F(PersonalInformationTest, TheOwnEditorFillsFromTheOwnInformationTheAccountAndTheBalance) {
  signIn();
  auto& page = openOwn();
  EXPECT_EQ(title(page), L("my_information"));
  EXPECT_EQ(page.nickNameTextField->text(), "Alice");
  EXPECT_EQ(page.genderLabel->text(), L("female"));
  EXPECT_EQ(page.birthdayLabel->text(), DateUtils::getBirthdayString(*me()->birthday()));
  // The city comes first and the province second, so this is city 2 of province 3.
  EXPECT_EQ(page.locationLabel->text(), *LocationKit::sharedObject().getCityNameById(2, 3));
  EXPECT_EQ(page.signatureTextView->text(), "hello there");
  EXPECT_TRUE(page.signaturePlaceholder->isHidden());
  EXPECT_EQ(page.experienceLabel->text(), "95分");
  EXPECT_EQ(page.rankView->rankValueLabel->text(), "20级");
  EXPECT_EQ(page.imIdLabel->text(), std::to_string(kAliceImid));
  EXPECT_EQ(page.KvCoinLabel->text(), "12.50");
  // Signed in with a passport, the account row shows the passport name and hides the phone number;
  // the phone sign-in test checks the reverse.
  EXPECT_FALSE(page.passportLabel->isHidden());
  EXPECT_EQ(page.passportLabel->text(), "alice_pp");
  EXPECT_TRUE(page.phoneNumberLabel->isHidden());
  // The casts bring the image view and the buttons to the common base pointer, since a braced list
  // in a range-for needs one element type.
  for (platform::View* v : {page.accountItemView.get(), page.KvCoinItemView.get(),
                            static_cast<platform::View*>(page.genderSettingClosure.get()),
                            static_cast<platform::View*>(page.appleOrRenewVipButton.get()),
                            static_cast<platform::View*>(page.speedUpWay.get())})
    EXPECT_FALSE(v->isHidden());
  EXPECT_TRUE(page.flowerItemView->isHidden());
  EXPECT_TRUE(page.nickNameTextField->isEnabled());
  EXPECT_TRUE(page.signatureTextView->editable);
  EXPECT_EQ(page.signatureTextView->inputAccessoryView(), page.keyboardToolbar);
  // The page always scrolls a little.
  EXPECT_GE(page.personalInformationScrollView->contentSize().height,
            page.personalInformationScrollView->frame().height() + 2);

  // The balance notification updates the coin row.
  platform::NotificationCenter::defaultCenter().post(
      kWapShopDidRefreshBalanceNotification, nullptr,
      platform::Value(platform::Value::Dictionary{
          {kWapShopBalanceKey, platform::Value(std::static_pointer_cast<platform::Object>(
                                   std::make_shared<DecimalNumber>(7)))}}));
  // Read straight after the post with no settling, so the observer has to update the row within
  // the post itself. The whole number 7 gains two decimals, as 12.50 has above.
  EXPECT_EQ(page.KvCoinLabel->text(), "7.00");
  shot("information-own");
}

TEST_F(PersonalInformationTest, APhoneAccountShowsItsNumberAndAFailedBalanceSaysSo) {
  signIn(kPhone, "phonepw");
  // Queued before the screen opens, so that the balance request it leads to meets the fault.
  // Queued later, the request might already have been answered.
  gateway->queueFault(kivotest::PaymentFault::OtherStatus);
  // Uses open() and not openOwn(), because the wait that follows must be for the failure text in
  // particular and not for just any text in the coin row.
  auto& page = open(me(), HomepageOwnerMine);
  ASSERT_TRUE(runUntil([&] { return page.KvCoinLabel->text() == kBalanceFailedText; }));
  EXPECT_FALSE(page.phoneNumberLabel->isHidden());
  EXPECT_EQ(page.phoneNumberLabel->text(), kPhone);
  EXPECT_FALSE(page.phoneAccountIcon->isHidden());
  EXPECT_FALSE(page.fetchPCAccountButton->isHidden());
  EXPECT_TRUE(page.passportLabel->isHidden());
}

// Width is counted in units, one for a Latin character and two for a Chinese one, with 20 allowed.
// A change is accepted if the result fits or if it is shorter than the text before, so an
// over-long name can still be cut down step by step.
TEST_F(PersonalInformationTest, TheNicknameKeepsItsWidthLimitAndIsSentTrimmedOnceChanged) {
  signIn();
  auto& page = openOwn();
  auto& field = *page.nickNameTextField;
  const std::string cjk10 = "一二三四五六七八九十";
  // The range is a start and a length in characters, not bytes: the ten Chinese characters are
  // appended to at position 10, though they take 30 bytes in UTF-8.
  struct Case {
    std::string before;
    platform::Range range;
    std::string replacement;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(20, 'a'), {20, 0}, "b", false},            // a 21st Latin character
      {std::string(19, 'a'), {19, 0}, "b", true},             // the 20th
      {cjk10, {10, 0}, "一", false},                           // an 11th Chinese character
      {std::string(19, 'a'), {19, 0}, "一", false},            // 21 units
      {std::string(25, 'a'), {24, 1}, "", true},              // shortening an over-long name
      {std::string(25, 'a'), {0, 25}, std::string(22, 'c'), true},  // a paste still shorter than before
      {std::string(25, 'a'), {0, 25}, std::string(26, 'c'), false},
  };
  // Worked through: ten Chinese characters are 20 units, so one more makes 22 and is refused; 19
  // Latin plus one Chinese makes 21, also refused. From 25 Latin characters, 24 and 22 are still
  // over the limit but shorter and pass, while 26 is longer and does not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + " + " + c.replacement);
    // Set directly and not typed, because several cases start from a text that is already over the
    // limit.
    field.setText(c.before);
    EXPECT_EQ(page.shouldChangeCharactersInRange(field, c.range, c.replacement), c.accepted);
  }
  // Typed through the keyboard, the 21st character does not arrive.
  ASSERT_TRUE(driver.clear(&field)) << driver.lastError();
  // Two spaces, nine characters and two spaces take 13 of the 20 units, which leaves room for
  // seven.
  ASSERT_TRUE(driver.type(&field, "  New Alice  "));
  // The result is not asserted, since the driver cannot enter all ten characters; the text that
  // did arrive is checked instead.
  driver.type(&field, std::string(10, 'x'));  // only seven fit
  EXPECT_EQ(field.text(), "  New Alice  xxxxxxx");
  driver.pressReturn(&field);  // ends the editing
  driver.settle();
  EXPECT_FALSE(field.isFirstResponder());
  // Trimming removes the two leading spaces only. The two after the name now stand before the x's,
  // inside the text, and are kept.
  EXPECT_EQ(me()->nickName(), std::optional<std::string>("New Alice  xxxxxxx"));
  ASSERT_TRUE(waitServed(
      [](const auto& d) { return d.im_user_info().user_info().nick_name() == "New Alice  xxxxxxx"; }));

  // The same name again sends nothing; an empty field cannot end editing, and leaving shows the saved name.
  const size_t updates = updatesSent();
  field.becomeFirstResponder();
  // Differs from the saved name only by the outer spaces, so after trimming it is equal and no
  // update may go out.
  field.setText(" New Alice  xxxxxxx ");
  field.resignFirstResponder();
  driver.settle();
  runUntilIdle();
  EXPECT_EQ(updatesSent(), updates);
  field.becomeFirstResponder();
  field.setText("");
  // The delegate is asked directly: with an empty field it refuses to end the editing, so the user
  // cannot save an empty name.
  EXPECT_FALSE(page.textFieldShouldEndEditing(field));
  // Leaving the screen has to get past that refusal, and does so by putting the saved name back in
  // the field.
  page.viewWillDisappear(false);
  EXPECT_EQ(field.text(), "New Alice  xxxxxxx");
}

// Same counting as for the nickname, but with 40 units: 39 Latin characters take one more, 40 do
// not, and 20 Chinese characters already fill the limit, so a single Latin one is refused.
TEST_F(PersonalInformationTest, TheSignatureKeepsItsWidthLimitAndReturnSubmitsIt) {
  signIn();
  auto& page = openOwn();
  auto& view = *page.signatureTextView;
  std::string cjk20;
  for (int i = 0; i < 20; ++i) cjk20 += "签";
  struct Case {
    std::string before;
    platform::Range range;
    std::string replacement;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(39, 'a'), {39, 0}, "b", true},   // exactly 40
      {std::string(40, 'a'), {40, 0}, "b", false},  // 41
      {cjk20, {20, 0}, "a", false},
      {cjk20 + "签", {20, 1}, "", true},             // shortening an over-long one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + " + " + c.replacement);
    view.setText(c.before);
    EXPECT_EQ(page.shouldChangeTextInRange(view, c.range, c.replacement), c.accepted);
  }

  ASSERT_TRUE(driver.clear(&view));
  EXPECT_FALSE(page.signaturePlaceholder->isHidden());  // an empty signature shows the placeholder
  ASSERT_TRUE(driver.type(&view, "new words"));
  EXPECT_TRUE(page.signaturePlaceholder->isHidden());
  // The return key is turned down as text and taken as the command to submit, so the driver
  // reports that nothing was entered.
  EXPECT_FALSE(driver.pressReturn(&view));  // no new line: return submits
  driver.settle();
  EXPECT_FALSE(view.isFirstResponder());
  EXPECT_EQ(view.text(), "new words");
  ASSERT_TRUE(waitServed([](const auto& d) { return d.im_user_info().signature() == "new words"; }));

  // The bar's cancel button restores the saved text; its done button submits.
  ASSERT_TRUE(driver.type(&view, " more"));
  page.keyboardToolbarCancelButton->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(view.text(), "new words");
  EXPECT_FALSE(view.isFirstResponder());
  // Typed onto the restored text. Had the cancel button left " more" in place, the service would
  // receive something other than "new words!" and the wait below would fail.
  ASSERT_TRUE(driver.type(&view, "!"));
  page.keyboardToolbarDoneButton->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  ASSERT_TRUE(waitServed([](const auto& d) { return d.im_user_info().signature() == "new words!"; }));
  const size_t updates = updatesSent();
  page.submitSignatureIfNecessary();  // unchanged: nothing sent
  runUntilIdle();
  EXPECT_EQ(updatesSent(), updates);
}

TEST_F(PersonalInformationTest, TheLongestSignatureIsDrawnWholeInItsView) {
  // Installed before the page opens, so that the screen is laid out and drawn with the same kind
  // of text measurement that the check below uses.
  platform::TextMetrics::install(std::make_shared<platform::PangoTextMetrics>());
  platform::PangoTextMetrics pango;
  signIn();
  auto& page = openOwn();
  std::string cjk20;
  for (int i = 0; i < 20; ++i) cjk20 += "签";
  // The widest texts the width limit lets through.
  for (const std::string& text : {cjk20, std::string(40, 'a'), std::string("Singing in the Kivo hall every night")}) {
    page.signatureTextView->setText(text);
    driver.settle();
    int drawn = 0;
    for (const auto& t : driver.drawnTexts()) {
      if (t.text != text) continue;
      ++drawn;
      // Measures the text again at the width it was drawn in, with word wrapping; the height it
      // needs must not exceed the height it was given.
      const auto box = pango.sizeOfTextInBox(t.text, t.font, platform::Size{t.rect.width(), 0},
                                             platform::LineBreakMode::WordWrap);
      EXPECT_LE(box.height, t.rect.height()) << text << " is cut";
    }
    // Without this count the loop would pass unnoticed when the text was not drawn at all, since
    // the height check would never run.
    EXPECT_EQ(drawn, 1) << text;
  }
}

TEST_F(PersonalInformationTest, GenderBirthdayAndLocationArePickedAndReachTheImService) {
  signIn();
  auto& page = openOwn();
  ASSERT_TRUE(driver.tap(page.genderSettingButton.get())) << driver.lastError();
  driver.settle();
  auto* sheet = driver.topActionSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->title(), L("settings_select_gender"));
  ASSERT_TRUE(driver.clickActionSheetButton(L("male")));
  driver.settle();
  EXPECT_EQ(page.genderLabel->text(), L("male"));
  // The record keeps 1 for male and 0 for female, and the choice is written there before the
  // service has confirmed it.
  EXPECT_EQ(me()->gender(), std::optional<int32_t>(1));
  ASSERT_TRUE(waitServed([](const auto& d) { return d.im_user_info().user_info().gender() == KvProtos::GENDER_MALE; }));
  // The screen drops its sheet once it is dismissed, so a null pointer here means that no gender
  // chooser is open.
  EXPECT_EQ(page.genderPicker(), nullptr);
  const size_t updates = updatesSent();
  ASSERT_TRUE(driver.tap(page.genderSettingButton.get()));
  driver.settle();
  // Cancelling must leave both the record and the service alone, hence the update count taken
  // before the sheet is opened again.
  ASSERT_TRUE(driver.clickActionSheetButton(L("cancel")));
  driver.settle();
  runUntilIdle();
  EXPECT_EQ(updatesSent(), updates);
  EXPECT_EQ(me()->gender(), std::optional<int32_t>(1));
  ASSERT_TRUE(driver.tap(page.genderSettingButton.get()));
  driver.settle();
  ASSERT_TRUE(driver.clickActionSheetButton(L("female")));
  driver.settle();
  EXPECT_EQ(me()->gender(), std::optional<int32_t>(0));

  ASSERT_TRUE(driver.tap(page.birthdaySettingButton.get()));
  driver.settle();
  ASSERT_NE(page.birthdayPicker(), nullptr);
  EXPECT_TRUE(page.birthdayPicker()->isShown());
  // Copied out of the picker, because the screen lets go of the picker when it is confirmed.
  const auto opened = page.birthdayPicker()->date();
  EXPECT_EQ(opened, *me()->birthday());  // opened on the saved birthday
  // Three days later at the same time of day, as 86400 seconds make one day.
  const auto later = platform::Date::dateWithTimeIntervalSince1970(opened.timeIntervalSince1970() + 3 * 86400);
  page.birthdayPicker()->wheels()->setDate(later);
  ASSERT_TRUE(driver.tap(page.birthdayPicker()->confirmButton()));
  driver.settle();
  EXPECT_EQ(page.birthdayPicker(), nullptr);
  EXPECT_EQ(page.birthdayLabel->text(), DateUtils::getBirthdayString(later));
  const std::string birthday = DateUtils::getBirthdayString(later);
  ASSERT_TRUE(runUntil([&] { return me()->birthday() && DateUtils::getBirthdayString(*me()->birthday()) == birthday; }));
  // Asks only that the served birthday is no longer this text; the exact day is checked on the
  // label and on the own record.
  ASSERT_TRUE(waitServed([&](const auto& d) { return d.birthday() != "19900521"; }));

  ASSERT_TRUE(driver.tap(page.locationSettingButton.get()));
  driver.settle();
  auto* picker = page.locationPicker();
  ASSERT_NE(picker, nullptr);
  // Opening another chooser closes this one first.
  page.onGenderSettingButtonTapped();
  // The handlers are called directly in this part, so it does not depend on the buttons being
  // reachable while a chooser is open.
  driver.settle();
  EXPECT_EQ(page.locationPicker(), nullptr);
  ASSERT_NE(driver.topActionSheet(), nullptr);
  page.onLocationSettingButtonTapped();
  driver.settle();
  EXPECT_EQ(driver.topActionSheet(), nullptr);
  // Fetched anew: the earlier pointer belonged to the picker that was closed and must not be used
  // again.
  picker = page.locationPicker();
  ASSERT_NE(picker, nullptr);
  // Confirmed without turning the wheels, so the values are whatever the picker opened with; the
  // checks below therefore read them from the record instead of naming them.
  ASSERT_TRUE(driver.tap(picker->confirmButton()));
  driver.settle();
  ASSERT_TRUE(me()->province() && me()->city());
  EXPECT_EQ(page.locationLabel->text(), *LocationKit::sharedObject().getCityNameById(*me()->city(), *me()->province()));
  const uint32_t province = *me()->province(), city = *me()->city();
  ASSERT_TRUE(waitServed([&](const auto& d) { return d.province() == province && d.city() == city; }));
}

TEST_F(PersonalInformationTest, TheRechargeAndVipEntriesOpenTheirScreensWithTheirEntranceTypes) {
  signIn();
  auto& page = openOwn();
  EXPECT_EQ(page.appleOrRenewVipButton->titleForState(platform::ControlStateNormal), Screen::kBecomeVipTitle);
  EXPECT_TRUE(page.vipImage->isHidden());
  // The largest scroll offset is the content height less the visible height. Scrolling there
  // brings the coin and VIP rows into view, which the taps need.
  ASSERT_TRUE(driver.scrollTo(page.personalInformationScrollView.get(),
                              {0, page.personalInformationScrollView->contentSize().height -
                                      page.personalInformationScrollView->frame().height()}));
  ASSERT_TRUE(driver.tap(page.KvCoinChargeButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_NE(topAs<KNZhiFuBaoRechargeViewController>(), nullptr);
  ShellNavigator::current()->popViewController(nullptr, false);
  driver.settle();

  ASSERT_TRUE(driver.tap(page.appleOrRenewVipButton.get())) << driver.lastError();
  driver.settle();
  EXPECT_NE(topAs<VIPRechargeViewController>(), nullptr);
  EXPECT_TRUE(vipEntranceReported(Screen::kVipButtonEntrance));
  ShellNavigator::current()->popViewController(nullptr, false);
  driver.settle();

  // The double-points alert: "知道了" leaves it at that, "马上开通" opens the purchase.
  for (const bool join : {false, true}) {
    ASSERT_TRUE(driver.tap(page.speedUpWay.get())) << driver.lastError();
    driver.settle();
    auto* alert = driver.topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), Screen::kSpeedUpMessage);
    EXPECT_EQ(alert->tag(), Screen::kSpeedUpAlertTag);
    ASSERT_TRUE(driver.clickAlertButton(join ? Screen::kSpeedUpJoin : Screen::kSpeedUpCancel));
    driver.settle();
    // One check for both rounds: the purchase screen is on top exactly when the joining button was
    // pressed.
    EXPECT_EQ(topAs<VIPRechargeViewController>() != nullptr, join);
  }
  EXPECT_TRUE(vipEntranceReported(Screen::kSpeedUpEntrance));
}

// Grades 1 to 7 have a picture each and higher ones share the general picture, so 7 and 8 stand on
// either side of the change. An absent grade and grade 0 both mean no membership.
TEST_F(PersonalInformationTest, TheVipBadgeFollowsTheGrade) {
  signIn();
  struct Case {
    std::optional<int32_t> grade;
    const char* image;  // nullptr: no badge
  };
  const Case cases[] = {{std::nullopt, nullptr}, {0, nullptr}, {1, "icon_vip_rank_1"},
                        {7, "icon_vip_rank_7"},  {8, "icon_vip"}, {12, "icon_vip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grade.value_or(-1));
    auto bob = std::make_shared<UserInfo>();
    bob->setUid(kBobUid);
    bob->setNickName("bob");
    bob->setVipGrade(c.grade);
    auto& page = open(bob, HomepageOwnerBuddy);
    EXPECT_EQ(page.vipImage->isHidden(), c.image == nullptr);
    if (c.image) EXPECT_EQ(page.vipImage->image(), platform::imageNamed(c.image));
    // The title follows the same rule as the badge: with a badge the button offers renewal,
    // without one it offers to become a member.
    EXPECT_EQ(page.appleOrRenewVipButton->titleForState(platform::ControlStateNormal),
              c.image ? Screen::kRenewVipTitle : Screen::kBecomeVipTitle);
    ShellNavigator::current()->popViewController(nullptr, false);
    driver.settle();
  }
}

TEST_F(PersonalInformationTest, AMembershipThatComesWhileTheOwnScreenIsOpenShowsAtOnce) {
  signIn();
  auto& page = openOwn();
  ASSERT_EQ(page.appleOrRenewVipButton->titleForState(platform::ControlStateNormal), Screen::kBecomeVipTitle);
  // The IM model's notice of the own grade changing, as the service's VIP change brings it.
  auto paid = std::make_shared<UserInfo>(*me());
  // Changed on a copy, so the record the screen already holds keeps its old grade and the new
  // badge can come only from the notice.
  paid->setVipGrade(1);
  platform::NotificationCenter::defaultCenter().post(
      kUserInfoChangeNotification, nullptr,
      platform::Value(platform::Value::Dictionary{
          {kUserInfoKeyUserList, platform::Value(platform::Value::Array{platform::Value(
                                     std::static_pointer_cast<platform::Object>(paid))})}}));
  driver.settle();
  EXPECT_EQ(page.appleOrRenewVipButton->titleForState(platform::ControlStateNormal), Screen::kRenewVipTitle);
  EXPECT_FALSE(page.vipImage->isHidden());
  EXPECT_EQ(page.vipImage->image(), platform::imageNamed("icon_vip_rank_1"));
  // The button has to be inside the visible part, because the last check looks for its title in
  // the text drawn on the screen and not just in the button's state.
  ASSERT_TRUE(driver.scrollTo(page.personalInformationScrollView.get(),
                              {0, page.personalInformationScrollView->contentSize().height -
                                      page.personalInformationScrollView->frame().height()}));
  EXPECT_NE(driver.screenTextJoined().find(Screen::kRenewVipTitle), std::string::npos) << driver.screenTextJoined();
}

TEST_F(PersonalInformationTest, AnotherUsersScreenIsReadOnlyWithTheRowsBelowMovedUp) {
  signIn();
  // An own screen that is loaded but never pushed; its row positions are the baseline for the
  // other user's layout.
  auto own = std::make_shared<Screen>(me(), HomepageOwnerMine);
  own->view();
  const platform::Rect account = own->accountItemView->frame();
  const platform::Rect rank = own->rankItemView->frame();
  const platform::Rect experience = own->experienceItemView->frame();
  // The distance from the top of the account row to the top of the IM id row, which is the space
  // the account and coin rows free when hidden. For instance, with tops at 10 and 90 it is 80, and
  // a rank row at 130 has to move up to 50.
  const float d = own->imIdItemView->frame().y() - account.y();
  const float ownHeight = own->personalInformationMiscView->frame().height();

  // What the service holds of bob; the screen is opened with a record lacking his IM id.
  kivotest::PeerDirectoryUser served;
  served.uid = kBobUid;
  served.imid = 101002;
  served.nick = "bob";
  served.signature = "bob's words";
  served.gender = 1;
  directory->addUser(served);
  auto bob = std::make_shared<UserInfo>();
  bob->setUid(kBobUid);
  bob->setNickName("bob");
  bob->setGender(1);
  bob->setSignature("bob's words");
  bob->setFlowerCount(33);
  bob->setVipGrade(3);
  auto& page = open(bob, HomepageOwnerStranger);
  // The IM id missing from the record is asked for and fills from the service's answer; the IM id's answer
  // and the user's details come in either order, and the screen shows the record once both are in.
  ASSERT_TRUE(runUntil([&] { return page.imIdLabel->text() == "101002" && page.nickNameTextField->text() == "bob"; }))
      << page.imIdLabel->text() << " " << page.nickNameTextField->text();
  EXPECT_EQ(title(page), L("kivoer_information"));
  EXPECT_EQ(page.flowerLabel->text(), "33");
  EXPECT_FALSE(page.nickNameTextField->isEnabled());
  EXPECT_FALSE(page.signatureTextView->editable);
  EXPECT_EQ(page.signatureTextView->inputAccessoryView(), nullptr);
  // Even an insertion well within the width limit is refused, because the delegate also turns down
  // changes on a screen that is not the user's own.
  EXPECT_FALSE(page.shouldChangeTextInRange(*page.signatureTextView, {0, 0}, "x"));
  EXPECT_FALSE(driver.tap(page.genderSettingButton.get()));
  EXPECT_EQ(page.genderPicker(), nullptr);
  for (platform::View* v : {page.accountItemView.get(), page.KvCoinItemView.get(),
                            static_cast<platform::View*>(page.signaturePlaceholder.get()),
                            static_cast<platform::View*>(page.genderSettingClosure.get()),
                            static_cast<platform::View*>(page.appleOrRenewVipButton.get()),
                            static_cast<platform::View*>(page.speedUpWay.get())})
    EXPECT_TRUE(v->isHidden());
  EXPECT_FALSE(page.flowerItemView->isHidden());
  EXPECT_FALSE(page.vipImage->isHidden());  // another user's badge still shows
  // The IM id row takes the place of the account row. The rows below move up by the same distance,
  // and the containing view loses that much height.
  EXPECT_EQ(page.imIdItemView->frame().y(), account.y());
  EXPECT_EQ(page.rankItemView->frame().y(), rank.y() - d);
  EXPECT_EQ(page.experienceItemView->frame().y(), experience.y() - d);
  EXPECT_EQ(page.personalInformationMiscView->frame().height(), ownHeight - d);
  shot("information-other");

  // A change notice without the shown user changes nothing; one with it fills the rows again.
  auto other = std::make_shared<UserInfo>();
  other->setUid(kAliceUid);
  other->setNickName("not bob");
  // Copied from the record the screen holds now, not from the one it was opened with, so the user
  // id matches and only the nickname differs.
  auto renamed = std::make_shared<UserInfo>(*page.userInfo());
  renamed->setNickName("bobby");
  auto post = [](std::vector<std::shared_ptr<UserInfo>> users) {
    platform::Value::Array list;
    for (auto& u : users) list.push_back(platform::Value(std::static_pointer_cast<platform::Object>(u)));
    platform::NotificationCenter::defaultCenter().post(
        kUserInfoChangeNotification, nullptr,
        platform::Value(platform::Value::Dictionary{{kUserInfoKeyUserList, platform::Value(list)}}));
  };
  post({other});
  EXPECT_EQ(page.nickNameTextField->text(), "bob");
  // The shown user comes second in the list, so the screen has to search the whole of it and not
  // just look at the first entry.
  post({other, renamed});
  EXPECT_EQ(page.nickNameTextField->text(), "bobby");
  // Compares pointers: the screen takes over the very object the notice carried, so its later
  // state is what the screen shows from then on.
  EXPECT_EQ(page.userInfo(), renamed);
}

}  // namespace
