// The room's default speaker photo: a picture of the application's resources (a JPEG), not a file path.
#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "testing/support/channelui/ChannelRoomTestSupport.h"

namespace chanuitest {
namespace {

TEST_F(RoomScreenTest, TheDefaultSpeakerPhotoIsShownFromTheResources) {
  loginAlice();
  openRoom();
  const auto photo = platform::imageNamed(ChannelViewController::kDefaultMicBabyBackground);
  ASSERT_NE(photo, nullptr) << "the JPEG is missing or does not decode";
  EXPECT_EQ(photo->size(), (platform::Size{320, 240}));  // the room's background area
  screen->setBgImageWithoutAnimation(ChannelViewController::kDefaultMicBabyBackground);
  EXPECT_EQ(screen->currentBgUrl(), ChannelViewController::kDefaultMicBabyBackground);
  EXPECT_TRUE(showsPicture(ChannelViewController::kDefaultMicBabyBackground));
}

}  // namespace
}  // namespace chanuitest
