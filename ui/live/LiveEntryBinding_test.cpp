// The live-channel binding screen in the launched application for alice, against the front end's directory
// (her guild channels, owned ones with role 255) and its video-room query and binding: the rows of the owned
// channels with the check on the stored bound channel after the query, a tap binds with the success toast
// and moves the check, a refusal shows the failure toast and keeps the stored channel, the row images by
// place, and the indicator until the first query answer.
#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "service/channel/ChannelCategoryModel.h"
#include "testing/support/live/LiveEntryScreenSupport.h"
#include "ui/live/BindLiveChannelViewController.h"
#include "ui/live/CustomTableViewCell.h"
#include "ui/live/LiveEntryLayouts.h"

namespace {

using platform::IndexPath;

class LiveEntryBindingTest : public livetest::LiveEntryTest {
 protected:
  void SetUp() override {
    LiveEntryTest::SetUp();
    channels->directory().setUidResolver([this](uint64_t session) { return frontend->sessionUid(session); });
  }
  void TearDown() override {
    LiveEntryTest::TearDown();
    ChannelCategoryModel::resetSharedObject();
  }
  // Alice's guilds: owned ones (role 255) and one she only belongs to.
  void ownChannels(const std::vector<uint32_t>& sids) {
    std::vector<kivotest::PeerGuild> guilds;
    for (uint32_t sid : sids) guilds.push_back({sid, sid + 100, "频道" + std::to_string(sid), 255, 0, ""});
    guilds.push_back({3999, 4099, "Member hall", 100, 0, ""});
    channels->directory().setGuilds(kAliceUid, guilds);
  }
  BindLiveChannelViewController& open() {
    auto screen = std::make_shared<BindLiveChannelViewController>();
    delegate->pushViewController(screen, false);
    driver.settle();
    EXPECT_EQ(top(), screen.get());
    return *screen;
  }
  platform::TableViewCell* row(BindLiveChannelViewController& s, int r) {
    return s.tableInViewController->cellForRowAtIndexPath(IndexPath{0, r});
  }
  template <class T>
  static std::vector<T*> parts(platform::TableViewCell* cell) {
    std::vector<T*> out;
    for (const auto& sub : cell->subviews())
      if (auto* t = dynamic_cast<T*>(sub.get())) out.push_back(t);
    return out;
  }
  // The check image of each row, by image name.
  std::vector<bool> checks(BindLiveChannelViewController& s) {
    std::vector<bool> out;
    const auto chosen = platform::imageNamed(BindLiveChannelViewController::kCheckedImage);
    for (int r = 0; r < s.numberOfRowsInSection(*s.tableInViewController, 0); ++r) {
      bool checked = false;
      for (auto* image : parts<platform::ImageView>(row(s, r)))
        if (image->frame().size.width == 25 && image->image() == chosen) checked = true;
      out.push_back(checked);
    }
    return out;
  }
  // A picture drawn from the named image (stretched or not).
  static bool samePicture(const std::shared_ptr<platform::Image>& image, const char* name) {
    auto named = platform::imageNamed(name);
    return image && named && image->pixels() == named->pixels();
  }
  platform::Button* rowButton(BindLiveChannelViewController& s, int r) {
    auto buttons = parts<platform::Button>(row(s, r));
    return buttons.empty() ? nullptr : buttons.back();
  }
};

TEST_F(LiveEntryBindingTest, TheOwnedChannelsAreListedWithTheCheckOnTheQueriedBinding) {
  ownChannels({2001, 2002, 2003});
  channels->video().setVideoRoom(0, 2002);
  launch();
  signInAlice();
  const std::string key = BindLiveChannelViewController::boundChannelKey();
  EXPECT_EQ(key, "UD_KEY_APP_USER_BIND_CHANNEL_" + std::to_string(kAliceUid));
  EXPECT_EQ(BindLiveChannelViewController::boundChannel(), 0);
  auto& screen = open();
  ASSERT_TRUE(runUntil([&] { return BindLiveChannelViewController::boundChannel() == 2002; }));
  ASSERT_TRUE(runUntil([&] { return screen.numberOfRowsInSection(*screen.tableInViewController, 0) == 3; }));
  driver.settle();
  EXPECT_TRUE(screen.queryIndicator->isHidden());
  EXPECT_EQ(checks(screen), (std::vector<bool>{false, true, false}));
  auto* first = row(screen, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->textLabel()->text(), "频道2001");
  EXPECT_EQ(first->detailTextLabel()->text(), "ID：2001");
  EXPECT_EQ(first->reuseIdentifier(), BindLiveChannelViewController::kCellIdentifier);
  EXPECT_EQ(first->selectionStyle, platform::TableViewCellSelectionStyle::None);
  shot("binding");

  // A tap on the third row binds it at the front end; the check moves.
  ASSERT_TRUE(driver.tap(rowButton(screen, 2))) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return toastShown(BindLiveChannelViewController::kBoundText); }));
  EXPECT_EQ(channels->video().boundVideoRoom(), 2003u);
  EXPECT_EQ(BindLiveChannelViewController::boundChannel(), 2003);
  driver.settle();
  EXPECT_EQ(checks(screen), (std::vector<bool>{false, false, true}));
  // The same row again: bound again, with the toast again.
  clearToasts();
  EXPECT_FALSE(screen.tableInViewController->userSelectRow(IndexPath{0, 2})) << "the row is not selected";
  ASSERT_TRUE(runUntil([&] { return toastShown(BindLiveChannelViewController::kBoundText); }));
  EXPECT_EQ(BindLiveChannelViewController::boundChannel(), 2003);
  EXPECT_FALSE(screen.tableInViewController->indexPathForSelectedRow());
}

TEST_F(LiveEntryBindingTest, ARefusedBindingShowsTheFailureAndKeepsTheStoredChannel) {
  ownChannels({2001});
  channels->video().setVideoRoom(0, 2001);
  launch();
  signInAlice();
  auto& screen = open();
  ASSERT_TRUE(runUntil([&] { return BindLiveChannelViewController::boundChannel() == 2001; }));
  channels->video().setVideoRoom(1, 0);
  ASSERT_TRUE(runUntil([&] { return screen.numberOfRowsInSection(*screen.tableInViewController, 0) == 1; }));
  driver.settle();
  ASSERT_TRUE(driver.tap(rowButton(screen, 0))) << driver.lastError();
  ASSERT_TRUE(runUntil([&] { return toastShown(BindLiveChannelViewController::kBindFailedText); }));
  EXPECT_FALSE(toastShown(BindLiveChannelViewController::kBoundText));
  EXPECT_EQ(BindLiveChannelViewController::boundChannel(), 2001);
  // A refused query leaves the stored channel too, and hides the indicator.
  screen.queryIndicator->setHidden(false);
  screen.queryIndicator->startAnimating();
  ChannelModel::sharedObject().queryVideoRoom();
  ASSERT_TRUE(runUntil([&] { return screen.queryIndicator->isHidden(); }));
  EXPECT_EQ(BindLiveChannelViewController::boundChannel(), 2001);
  EXPECT_EQ(checks(screen), std::vector<bool>{true});
}

TEST_F(LiveEntryBindingTest, WithoutABindingNoRowIsCheckedAndTheIndicatorWaitsForTheQuery) {
  ownChannels({2001, 2002});
  channels->video().setVideoRoom(0, 0);
  launch();
  // The own channels and the bound room are still on their way when the screen loads (the room's answer
  // stops the indicator).
  peer.holdType(KvProtos::KvProto::GUILD_ACK);
  peer.holdType(KvProtos::KvProto::GUILD_LIST_ACK);
  signInAlice();
  peer.holdType(KvProtos::KvProto::QUERY_VIDEO_ROOM_ACK);
  auto& screen = open();
  EXPECT_FALSE(screen.queryIndicator->isHidden());
  peer.releaseType(KvProtos::KvProto::GUILD_ACK);
  peer.releaseType(KvProtos::KvProto::GUILD_LIST_ACK);
  peer.releaseType(KvProtos::KvProto::QUERY_VIDEO_ROOM_ACK);
  ASSERT_TRUE(runUntil([&] { return screen.queryIndicator->isHidden(); }));
  ASSERT_TRUE(runUntil([&] { return screen.numberOfRowsInSection(*screen.tableInViewController, 0) == 2; }));
  driver.settle();
  EXPECT_EQ(checks(screen), (std::vector<bool>{false, false}));
  // A row asked for beyond the list is empty.
  auto beyond = screen.cellForRowAtIndexPath(*screen.tableInViewController, IndexPath{0, 5});
  ASSERT_NE(beyond, nullptr);
  EXPECT_TRUE(parts<platform::Button>(beyond.get()).empty());
  EXPECT_EQ(beyond->textLabel()->text(), "");
}

TEST_F(LiveEntryBindingTest, TheRowImagesFollowTheRowsPlace) {
  struct Case {
    int row, rows;
    const char* background;
    const char* highlighted;
    bool separator;
  };
  const Case cases[] = {
      {0, 1, "bg_table_line.png", "bg_selfsetting_blueline_top.png", false},
      {0, 3, "bg_table_line_top.png", "bg_selfsetting_blueline_top.png", true},
      {1, 3, "bg_table_line_mid.png", "bg_selfsetting_blueline_mid.png", true},
      {2, 3, "bg_table_line_bottom.png", "bg_selfsetting_blueline_bot.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " of " + std::to_string(c.rows));
    const auto images = bindRowImages(c.row, c.rows);
    EXPECT_STREQ(images.background, c.background);
    EXPECT_STREQ(images.highlighted, c.highlighted);
    EXPECT_EQ(images.separator, c.separator);
    EXPECT_NE(platform::imageNamed(c.background), nullptr);
    EXPECT_NE(platform::imageNamed(c.highlighted), nullptr);
  }
  // On screen: three rows, each with its background, the check and the button over the whole row.
  ownChannels({2001, 2002, 2003});
  launch();
  signInAlice();
  auto& screen = open();
  ASSERT_TRUE(runUntil([&] { return screen.numberOfRowsInSection(*screen.tableInViewController, 0) == 3; }));
  driver.settle();
  for (int r = 0; r < 3; ++r) {
    auto* cell = row(screen, r);
    ASSERT_NE(cell, nullptr);
    const auto images = bindRowImages(r, 3);
    auto pictures = parts<platform::ImageView>(cell);
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(samePicture(pictures.front()->image(), images.background));
    size_t lines = 0;
    for (auto* p : pictures)
      lines += p->image() == platform::imageNamed(BindLiveChannelViewController::kSeparatorImage);
    EXPECT_EQ(lines, images.separator ? 1u : 0u);
    auto* button = rowButton(screen, r);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->tag(), 2001 + r);
    EXPECT_TRUE(
        samePicture(button->backgroundImageForState(platform::ControlStateHighlighted), images.highlighted));
    EXPECT_TRUE(cell->clipsToBounds());
    // The text ends left of the check.
    EXPECT_FLOAT_EQ(cell->textLabel()->frame().origin.x + cell->textLabel()->frame().size.width,
                    CustomTableViewCell::kTextRight);
  }
}

}  // namespace
