#pragma once
// Test support of the user-information model: the signed-in account against the loopback front end (its
// account service and those a login meets: the directory, IM, phone book and sharing) and the loopback HTTP
// peer with the gallery and picture files, and a recorder of the model's notifications. Included by
// *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "service/im/model/UserInfoModel.h"
#include "service/storage/im/ImStorage.h"
#include "testing/peers/http/GalleryHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/login/LoginServices.h"
#include "testing/support/service/account/core/AccountTestSupport.h"

namespace userinfotest {

struct Note {
  std::string name;
  platform::Value info;
  std::shared_ptr<platform::Object> sender;

  // The users under "UserList".
  std::vector<std::shared_ptr<UserInfo>> users() const {
    std::vector<std::shared_ptr<UserInfo>> out;
    if (!info["UserList"].isArray()) return out;
    for (const auto& v : info["UserList"].asArray())
      out.push_back(std::dynamic_pointer_cast<UserInfo>(v.asObject()));
    return out;
  }
};

// Every notification of the model, in order.
class Notes {
 public:
  Notes() {
    for (const char* name : {kUserInfoChangeNotification, kUserStatusChangedNotification,
                             kUserPortraitQueriedNotification, kUserLastLogoutTimeChangedNotification,
                             kUserInfoUpdateRemarkNotification, kImGetGenericStoreResultNotification,
                             kImGenericStoreUpdateNotification, kUserPortraitDownloadedNotification,
                             kUserAlbumDownloadedNotification, kUserAlbumUrlDownloadedNotification})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            all.push_back({n.name, n.userInfo, n.sender});
          });
  }
  ~Notes() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

  std::vector<Note> named(const std::string& name) const {
    std::vector<Note> out;
    for (const auto& n : all)
      if (n.name == name) out.push_back(n);
    return out;
  }
  size_t count(const std::string& name) const { return named(name).size(); }

  std::vector<Note> all;
};

inline constexpr uint32_t kAlice = 10001;  // the signed-in account
inline constexpr uint32_t kAliceImid = 101001;
inline constexpr uint32_t kBob = 10002;
inline constexpr uint32_t kCarol = 10003;

// Alice signed in through the account model, with bob and carol in the directory.
class UserInfoModelTest : public accounttest::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    ASSERT_TRUE(http.start());
    gallery = std::make_unique<kivotest::GalleryHttp>(http);
    loginServices = std::make_unique<kivotest::LoginServices>(peer, *frontend);
    directory = &loginServices->directory();
    loginServices->im().addUser({kAlice, kAliceImid, "alice", {}, {}});
    kivotest::PeerDirectoryUser alice;
    alice.uid = kAlice;
    alice.imid = kAliceImid;
    alice.nick = "alice";
    directory->addUser(alice);
    kivotest::PeerDirectoryUser bob;
    bob.uid = kBob;
    bob.nick = "bob";
    bob.signature = "hi there";
    bob.imid = 102002;
    directory->addUser(bob);
    kivotest::PeerDirectoryUser carol;
    carol.uid = kCarol;
    carol.nick = "carol";
    directory->addUser(carol);
    kivotest::PeerProxyLists lists;
    lists.pictureDownload = {gallery->albumProxyUrl()};
    frontend->setProxyLists(lists);
    kivotest::PeerClientConfig config;
    config.recordUpload = {"http://rec.kv/up"};
    config.galleryUpload = {gallery->uploadUrl()};
    config.galleryDownload = {gallery->listUrl()};
    frontend->setClientConfig(config);
  }
  void TearDown() override {
    model.reset();
    notes.reset();
    http.stop();
    AccountTest::TearDown();
  }

  // Alice signed in, with her model and the notifications recorded from then on.
  void signIn() {
    loginAlice();
    model = UserInfoModel::sharedObject();
    ASSERT_TRUE(model);
    notes = std::make_unique<Notes>();
  }

  // Requests of one envelope type the front end received.
  size_t sent(int type) const { return peer.receivedOfType(type).size(); }
  // Sends a remark query and waits until the front end has it: every request made before it has arrived.
  void flushRequests() {
    const size_t before = sent(58);
    model->queryUserRemark({kBob});
    ASSERT_TRUE(runUntil([&] { return sent(58) > before; }));
  }
  bool waitNote(const std::string& name, size_t n = 1) {
    return runUntil([&] { return notes->count(name) >= n; });
  }
  // Waits until the IM store's queue has run everything queued before.
  UserInfoModel::UserInfoList stored(std::vector<uint32_t> uids) {
    auto store = ImStorage::sharedObject();
    // A store that could not open its file (the disk is full) answers nobody: said at once.
    if (!store->hasDatabase()) {
      ADD_FAILURE() << "the IM store could not open " << store->path();
      return {};
    }
    // Kept by the callback too, so that an answer coming after the wait gave up lands there.
    auto out = std::make_shared<std::optional<UserInfoModel::UserInfoList>>();
    store->queryUserInfos(uids, [out](UserInfoModel::UserInfoList rows) { *out = std::move(rows); });
    EXPECT_TRUE(runUntil([&] { return out->has_value(); })) << "the IM store's queue did not answer";
    return out->value_or(UserInfoModel::UserInfoList{});
  }

  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::GalleryHttp> gallery;
  std::unique_ptr<kivotest::LoginServices> loginServices;
  kivotest::DirectoryFrontend* directory = nullptr;
  std::shared_ptr<UserInfoModel> model;
  std::unique_ptr<Notes> notes;
};

}  // namespace userinfotest
