#pragma once
// Test support of the phone-book screens: the launched application with alice signed in against the
// loopback front end with its phone-book service (numbers bound to bob and carol, SMS codes handed to the
// test) and its account preferences, the address-book stand-in, the alerts on screen and the screen's
// navigation title. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/device/AddressBook.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alerts.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace phonebooktest {

inline const std::string kAliceNumber = "13500135000";
inline const std::string kBobNumber = "13900139000";
inline const std::string kCarolNumber = "13700137000";
// The front end's request types of the phone book and of the preferences.
inline constexpr int kStartVerifyPhoneReq = 80;
inline constexpr int kStartVerifyPhoneAck = 81;
inline constexpr int kVerifySMSCodeReq = 139;
inline constexpr int kVerifySMSCodeAck = 140;
inline constexpr int kSearchContactAck = 198;
inline constexpr int kUpdateContactAck = 210;
inline constexpr int kSetUserPreferReq = static_cast<int>(KvProtos::KvProto::SET_USER_PREFER_REQ);
inline constexpr int kSetUserPreferAck = static_cast<int>(KvProtos::KvProto::SET_USER_PREFER_ACK);
inline constexpr int kGetUserPreferAck = static_cast<int>(KvProtos::KvProto::GET_USER_PREFER_ACK);

class PhoneBookScreenTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    phoneBookService = &loginServices->phoneBook();
    phoneBookService->bindNumber(kBobUid, kBobNumber);
    platform::AddressBook::setAuthorizationStatus(platform::AddressBookAuthorizationStatus::Authorized);
  }
  void TearDown() override {
    for (auto* alert : platform::AlertView::visibleAlerts()) platform::AlertView::releaseShown(alert);
    ProfileScreenTest::TearDown();
  }

  // The application launched and alice signed in, her bound number asked for and answered.
  void launchAndSignIn() {
    launch();
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    ASSERT_TRUE(runUntil([] {
      auto phoneBook = PhoneBookModel::sharedObject();
      return phoneBook && phoneBook->getBindPhone().has_value();
    }));
    driver.settle();
  }
  // The text of a localized-string key in the language in use, with its one argument put in.
  static std::string text(const std::string& key) { return phoneBookText(key); }
  static std::string text(const std::string& key, const std::string& argument) { return phoneBookText(key, argument); }
  static std::string text(const std::string& key, int number) { return phoneBookText(key, static_cast<long long>(number)); }
  std::shared_ptr<PhoneBookModel> phoneBook() const { return PhoneBookModel::sharedObject(); }
  std::string matchingKey() const { return *AuthModel::sharedObject().getUserPrivateKey(kPhoneBookPreferKey); }
  std::string storedMatching() const { return platform::UserDefaults::standard().stringForKey(matchingKey()); }

  // The title of the top screen's navigation item.
  std::string topTitle() const {
    auto* screen = top();
    if (!screen) return "";
    if (auto* view = dynamic_cast<Kivo2NavigationTitleView*>(screen->navigationItem().titleView.get())) return view->title();
    return screen->navigationItem().title;
  }
  platform::AlertView* alert() const {
    auto alerts = platform::AlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
  }
  // Taps the alert's button with that title.
  bool answerAlert(const std::string& title) {
    auto* shown = alert();
    if (!shown) return false;
    for (int i = 0; i < shown->numberOfButtons(); ++i)
      if (shown->buttonTitleAtIndex(i) == title) {
        const bool ok = driver.tap(shown->buttonAtIndex(i));
        driver.settle();
        return ok;
      }
    return false;
  }
  // The requests of a type the front end has received.
  size_t requests(int type) const { return peer.receivedOfType(type).size(); }
  bool waitRequests(int type, size_t n) {
    return runUntil([&] { return requests(type) >= n; });
  }

  kivotest::PhoneBookFrontend* phoneBookService = nullptr;
};

}  // namespace phonebooktest
