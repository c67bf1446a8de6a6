// The room's share entry against the loopback front end: the share screen pushed from the bottom with the
// text, the title, the channel page's link and the picture, for a plain channel and for a show, and nothing
// for a guest.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "testing/support/channelui/ChannelRoomTestSupport.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/share/WeiboShareViewController.h"
#include "ui/shell/ShareUtils.h"
#include "ui/shell/ShellNavigator.h"
#include "utils/files/FileUtils.h"

namespace chanuitest {
namespace {

// The application delegate's guest check and its push from the bottom.
class ShareShell : public ShellNavigator {
 public:
  ShareShell() { ShellNavigator::setCurrent(this); }
  ~ShareShell() override { ShellNavigator::setCurrent(nullptr); }
  void showFriendOrStrangerInfoByUid(uint32_t) override {}
  bool isGuest() override { return guest; }
  void pushViewControllerFromBottom(const std::shared_ptr<platform::ViewController>& screen) override {
    pushed.push_back(screen);
  }
  bool guest = false;
  std::vector<std::shared_ptr<platform::ViewController>> pushed;
};

std::string shareLink(uint32_t first, uint32_t second) { return ShareUtils::generateChannelShareUrl(first, second); }

std::string channelText(const std::string& name, const std::string& url) {
  return "我正在使用#手机Kivo#，《" + name + "》挺有意思，快来和我一起围观吧。进入链接:" + url;
}
std::string liveText(const std::string& name, const std::string& url) {
  return "我正在使用#手机Kivo#看直播，《" + name + "》挺有意思，快来和我一起围观吧。直播链接:" + url;
}

class RoomShareTest : public RoomScreenTest {
 protected:
  void TearDown() override {
    shell.pushed.clear();
    RoomScreenTest::TearDown();
  }

  // The show joined through the UI model, as the delegate joins a show, and the room opened on it.
  void enterShow(const std::string& name, const std::string& thumb) {
    loginAlice();
    auto show = live(kTop, kLobby, 7);
    show->setLiveName(name);
    show->setThumb(thumb);
    ui().joinChannelLive(show);
    ASSERT_TRUE(waitPosted(kChannelJoinSuccessedNotification));
    ASSERT_TRUE(waitPosted(kSubChannelChangedNotification));
    openRoom();
  }

  // Bob is a known user of the hall (with his nickname) queued in the lobby.
  void queueBob() {
    kivotest::PeerChannelUser bob;
    bob.uid = kBob;
    bob.nickname = "bob";
    bob.sid = kTop;
    bob.subsid = kLobby;
    channels->addUser(bob);
    channel().getUserInfo(kBob);
    step(0.5);  // the batched query goes out
    ASSERT_TRUE(runUntil([&] {
      auto user = channel().getUserInfo(kBob);
      return user && user->nickname == "bob";
    }));
    pushQueue({kBob});
  }

  // The share entry of the menu, tapped as a user taps it; the share screen it pushed, if any.
  WeiboShareViewController* share() {
    screen->showMenuView();
    driver.settle(kSettle);
    const size_t before = shell.pushed.size();
    EXPECT_TRUE(driver.tap("分享频道")) << driver.lastError();
    driver.settle(kSettle);
    if (shell.pushed.size() == before) return nullptr;
    EXPECT_EQ(shell.pushed.size(), before + 1);
    return dynamic_cast<WeiboShareViewController*>(shell.pushed.back().get());
  }

  ShareShell shell;
};

TEST_F(RoomShareTest, AGuestGetsNothingAndAPlainChannelIsSharedByItsNameAndShortNumberLink) {
  enterHall();
  openRoom();
  shell.guest = true;
  EXPECT_EQ(share(), nullptr);
  EXPECT_FALSE(screen->menuView->isHidden());  // the guest's menu stays as it was

  shell.guest = false;
  auto* screenShared = share();
  ASSERT_NE(screenShared, nullptr);
  const std::string url = shareLink(kAsid, kTop);
  EXPECT_EQ(screenShared->sharedUrl(), url);
  EXPECT_EQ(screenShared->titleText(), "Lobby");
  EXPECT_EQ(screenShared->inputTextString(), channelText("Lobby", url));
  EXPECT_EQ(screenShared->sharedImage(), "");
  step(ChannelViewController::kMenuSeconds);
  driver.settle(kSettle);
  EXPECT_TRUE(screen->menuView->isHidden());
}

TEST_F(RoomShareTest, WithoutShowOrChannelNameTheNameAndTheLinksFirstNumberAreZero) {
  enterHall();
  openRoom();
  ui().resetSwitchChannelInfo(nullptr);  // what leaving leaves behind
  channel().curChannelInfo()->setName(std::string());
  screen->onRecordAndShare();
  ASSERT_EQ(shell.pushed.size(), 1u);
  auto* shared = dynamic_cast<WeiboShareViewController*>(shell.pushed.back().get());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->sharedUrl(), shareLink(0, kTop));
  EXPECT_EQ(shared->titleText(), "0");
  EXPECT_EQ(shared->inputTextString(), channelText("0", shareLink(0, kTop)));
}

// A show: its name, else the first queued user's nickname, else "频道" and the channel's number; its
// thumbnail, else the first queued user's local big photo, else no picture.
struct ShowCase {
  const char* label;
  const char* liveName;
  const char* thumb;
  bool bobQueued;
  bool bobHasPhoto;
  std::string name;
  bool imageIsBobsPhoto;
  friend void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.label; }
};

class RoomShowShareTest : public RoomShareTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(RoomShowShareTest, IsSharedWithTheLiveTextItsNameAndItsPicture) {
  const ShowCase& c = GetParam();
  enterShow(c.liveName, c.thumb);
  std::string photo;
  if (c.bobQueued) {
    if (c.bobHasPhoto) {
      room().setSessionCard(kBob, {http.baseUrl() + "/cards/bob.png"});
      http.respond("/cards/bob.png", kivotest::HttpResponse::text(200, "card-bytes", "image/png"));
    }
    queueBob();
    if (c.bobHasPhoto) {
      // Asked for, the card's address comes in a batched answer and then the card itself is fetched.
      for (int i = 0; i < 40 && !ui().getLocalMicqueueBigPhoto(kBob); ++i) step(0.25);
      ASSERT_TRUE(ui().getLocalMicqueueBigPhoto(kBob).has_value());
      photo = *ui().getLocalMicqueueBigPhoto(kBob);
    }
  }
  auto* shared = share();
  ASSERT_NE(shared, nullptr);
  const std::string url = shareLink(kAsid, kTop);
  EXPECT_EQ(shared->sharedUrl(), url);
  EXPECT_EQ(shared->titleText(), c.name);
  EXPECT_EQ(shared->inputTextString(), liveText(c.name, url));
  EXPECT_EQ(shared->sharedImage(), *c.thumb ? std::string(c.thumb) : c.imageIsBobsPhoto ? photo : "");
  if (!photo.empty()) FileUtils::removeFile(photo);
}

INSTANTIATE_TEST_SUITE_P(
    Shows, RoomShowShareTest,
    ::testing::Values(
        ShowCase{"NamedWithThumbnail", "Night show", "http://127.0.0.1/thumbs/show7.jpg", true, true, "Night show",
                 false},
        ShowCase{"UnnamedByTheQueuedUserWithHisPhoto", "", "", true, true, "bob", true},
        ShowCase{"UnnamedByTheQueuedUserWithoutPhoto", "", "", true, false, "bob", false},
        ShowCase{"UnnamedWithAnEmptyQueue", "", "", false, false, "频道1001" /* the hall's number */, false}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace chanuitest
