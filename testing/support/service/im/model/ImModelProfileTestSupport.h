#pragma once
// Test support of the IM model's own profile and other clients: alice's fixture with the album and portrait
// uploads on the loopback HTTP peer, the own profile sent after each IM login, and a recorder of the
// profile, upload and client notifications. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Configuration.h"
#include "service/http/HTTPCoreKeys.h"
#include "testing/peers/http/ProfileHttp.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"

namespace immodeltest {

// The IM model's notifications about the own profile and the other clients, and the HTTP completions of
// album and portrait uploads, in order.
class ProfileNotes : public ImNotes {
 public:
  ProfileNotes() {
    for (const char* name :
         {kMyAlbumRemovedNotification, kMyAlbumUploadResultNotification, kMyPortraitUploadResultNotification,
          kImUpdateMyBuddyConfirmationPolicyResultNotification, kImOtherClientsOnlineStatusNotification,
          kImKickOtherClientNotification, kImSetHideStatusNotification, kImSetGenericStoreResultNotification,
          kHTTPCoreNotificationUploadAlbumCompleted, kHTTPCoreNotificationUploadPortraitCompleted})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            all.push_back({n.name, n.userInfo, n.sender});
          });
  }
};

class ImProfileTest : public ImModelTest {
 protected:
  void SetUp() override {
    ImModelTest::SetUp();
    profileHttp = std::make_unique<kivotest::ProfileHttp>(http);
    kivotest::PeerProxyLists lists;
    lists.pictureDownload = {gallery->albumProxyUrl()};
    lists.pictureUpload = {profileHttp->albumUploadUrl()};
    lists.imageUpload = {profileHttp->imageUploadProxyUrl()};
    frontend->setProxyLists(lists);
    // The portrait's last-resort address is the HTTP peer too (where nothing answers it).
    platform::Value root = platform::Configuration::sharedObject().root();
    platform::Value httpSection = root["http"];
    httpSection.set("portraitUploadHost", "127.0.0.1");
    httpSection.set("portraitUploadPort", static_cast<int>(http.port()));
    root.set("http", httpSection);
    platform::Configuration::sharedObject().setRoot(root);
    im->setProfileAfterLogin(true);
  }
  void TearDown() override {
    profileNotes.reset();
    ImModelTest::TearDown();
    profileHttp.reset();
  }

  // Alice signed in with the profile notifications recorded from before her login.
  // Her profile has settled: the server's copy and the album it made the directory answer have arrived.
  void signInAliceWithNotes() {
    profileNotes = std::make_unique<ProfileNotes>();
    signInAlice();
    ASSERT_TRUE(runUntil([&] { return imModel->myInfo() && imModel->myInfo()->album().has_value(); }));
  }
  bool waitNotes(const std::string& name, size_t n = 1) {
    return runUntil([&] { return profileNotes->count(name) >= n; });
  }
  // Sends a request and waits for its answer: every request made before it has been answered.
  void flushIm() {
    const size_t before = profileNotes->count(kImOtherClientsOnlineStatusNotification);
    imModel->queryOtherClientsOnlineStatus();
    ASSERT_TRUE(waitNotes(kImOtherClientsOnlineStatusNotification, before + 1));
  }

  static std::shared_ptr<platform::Image> picture(int width, int height) {
    return platform::Image::imageWithPixels(platform::Image::Format::Rgb24, width, height,
                                            platform::Bytes(static_cast<size_t>(width * height * 4), 0x80));
  }

  std::unique_ptr<kivotest::ProfileHttp> profileHttp;
  std::unique_ptr<ProfileNotes> profileNotes;
};

}  // namespace immodeltest
