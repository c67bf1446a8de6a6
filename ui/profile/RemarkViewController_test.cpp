// The buddy remark screen with alice signed in and bob on her buddy list, against the loopback IM and
// user-directory services: the prompt and the field from bob's record, the 20-unit limit on both ways of
// leaving (return key and back), what is stored and sent, and that an unchanged remark sends nothing.
#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "service/types/account/UserInfo.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImUserInfo.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "ui/profile/RemarkViewController.h"

namespace {

constexpr int kUpdateRemarkReq = 87;

class RemarkTest : public profiletest::ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    im->setGroups(kAliceUid, {{1, "friends", {kBobUid}}});
    kivotest::PeerDirectoryUser listed;
    listed.uid = kBobUid;
    listed.imid = 101002;
    listed.nick = "bob";
    directory->addUser(listed);
    // The service's answers to the remark changes, and the buddy's record read back after each.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(&acks, kUserInfoUpdateRemarkNotification, [this](const platform::Notification&) { ++acks; });
    center.addObserver(&settledAcks, kImUserInfoChangeNotification, [this](const platform::Notification&) {
      settledAcks = acks;
    });
    launch();
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    ASSERT_TRUE(runUntil([&] {
      auto b = bob();
      return b && b->nickName().value_or("") == "bob";
    }));
    driver.settle();
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&acks);
    platform::NotificationCenter::defaultCenter().removeObserver(&settledAcks);
    remark.reset();
    ProfileScreenTest::TearDown();
  }

  std::shared_ptr<UserInfo> bob() {
    auto friendInfo = ImModel::sharedObject()->findFriendByUid(kBobUid);
    return friendInfo ? friendInfo->baseInfo() : nullptr;
  }
  RemarkViewController& open() {
    auto screen = std::make_shared<RemarkViewController>();
    screen->setUid(static_cast<int32_t>(kBobUid));
    delegate->pushViewController(screen, true);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    remark = screen;
    return *screen;
  }
  void back() {
    delegate->navigationController()->goback();
    driver.settle();
  }
  void retype(const std::string& text) {
    ASSERT_TRUE(driver.clear(remark->textField.get())) << driver.lastError();
    ASSERT_TRUE(driver.type(remark->textField.get(), text)) << driver.lastError();
  }
  std::vector<std::pair<uint32_t, std::string>> sent() const {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const auto& p : peer.receivedOfType(kUpdateRemarkReq))
      out.emplace_back(p.proto.im_update_remark_req().remark().uid(), p.proto.im_update_remark_req().remark().remark());
    return out;
  }
  // Waits for `n` remark changes at the IM service, their answers, and the buddy's record holding
  // `remark` again once the last answer has been read back from the store.
  bool waitSaved(size_t n, const std::string& remark) {
    return runUntil([&] {
      return sent().size() >= n && acks >= n && bob()->remark().value_or("") == remark && settledAcks >= n;
    });
  }

  std::shared_ptr<RemarkViewController> remark;
  size_t acks = 0;
  size_t settledAcks = 0;
};

TEST_F(RemarkTest, OpensWithThePromptTheCurrentRemarkAndTheKeyboard) {
  bob()->setRemark("Bobby");
  auto& screen = open();
  EXPECT_TRUE(driver.findByText("修改备注"));
  EXPECT_EQ(screen.titleLabel->text(), "给bob起个备注");
  EXPECT_EQ(screen.textField->text(), "Bobby");
  EXPECT_TRUE(screen.textField->isFirstResponder());
  shot("remark");
}

// Twenty UTF-16 units pass and twenty-one do not, whichever way the user leaves; a character outside the
// Basic Multilingual Plane counts two.
TEST_F(RemarkTest, TheLimitIsTwentyUtf16UnitsOnReturnAndOnBack) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two units
  const std::vector<Case> cases = {
      {"twenty letters", std::string(20, 'a'), true},
      {"twenty-one letters", std::string(21, 'a'), false},
      {"twenty Chinese characters", [] { std::string s; for (int i = 0; i < 20; ++i) s += "好"; return s; }(), true},
      {"eighteen letters and an emoji", std::string(18, 'b') + emoji, true},
      {"nineteen letters and an emoji", std::string(19, 'c') + emoji, false},
  };
  for (bool byReturn : {true, false}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (byReturn ? " by return" : " by back"));
      clearToasts();
      const size_t before = sent().size();
      auto& screen = open();
      retype(k.text);
      if (byReturn) {
        ASSERT_TRUE(driver.pressReturn(screen.textField.get())) << driver.lastError();
        driver.settle();
      } else {
        back();
      }
      if (k.accepted) {
        EXPECT_NE(top(), remark.get());
        ASSERT_TRUE(waitSaved(before + 1, k.text));
        EXPECT_EQ(sent().back(), std::make_pair(kBobUid, k.text));
        EXPECT_EQ(bob()->remark().value_or(""), k.text);
        EXPECT_EQ(UserInfoModel::sharedObject()->locateCachedUserInfo(kBobUid)->remark().value_or(""), k.text);
        EXPECT_FALSE(toastShown(RemarkViewController::kTooLongText));
      } else {
        EXPECT_EQ(top(), remark.get());
        EXPECT_TRUE(toastShown(RemarkViewController::kTooLongText));
        runFor(0.5);
        EXPECT_EQ(sent().size(), before);
        EXPECT_NE(bob()->remark().value_or(""), k.text);
        // Shortened, it goes.
        retype("ok");
        back();
        EXPECT_NE(top(), remark.get());
        ASSERT_TRUE(waitSaved(before + 1, "ok"));
      }
    }
  }
}

TEST_F(RemarkTest, LeavingWithTheRemarkUnchangedSendsNothing) {
  bob()->setRemark("Bobby");
  auto& screen = open();
  ASSERT_TRUE(driver.pressReturn(screen.textField.get())) << driver.lastError();
  driver.settle();
  EXPECT_NE(top(), remark.get());
  open();
  back();
  EXPECT_NE(top(), remark.get());
  runFor(0.5);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(bob()->remark().value_or(""), "Bobby");
}

}  // namespace
