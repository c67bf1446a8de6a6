// The voice views: the recording overlay following the IM model's progress, and the voice view of a bubble
// marking the message read and playing it through the voice provider.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/ImModelNotifications.h"
#include "testing/fakes/richtext/RichTextFakes.h"
#include "testing/fixture/KivoTest.h"
#include "ui/widgets/richtext/UIAudioPlayer.h"
#include "ui/widgets/richtext/UIRecordView.h"

namespace {

class VoiceViewsTest : public kivotest::KivoTest {
 protected:
  static void progress(platform::Value seconds, platform::Value volume) {
    platform::Value info;
    info.set(kVoiceMessageRecordingSecondsKey, std::move(seconds));
    info.set(kVoiceMessageRecordingVolumeKey, std::move(volume));
    platform::NotificationCenter::defaultCenter().post(kVoiceMessageRecordingProgressNotification, nullptr,
                                                       info);
  }
};

TEST_F(VoiceViewsTest, RecordViewFollowsTheRecordingProgressWhileItExists) {
  auto view = std::make_unique<UIRecordView>(platform::Rect(0, 0, 160, 160));
  EXPECT_EQ(view->timeText(), "00:00");
  EXPECT_EQ(view->volumeLevel(), 0);
  struct Step {
    platform::Value seconds;
    platform::Value volume;
    std::string time;
    int level;
  } steps[] = {
      {1.4, 0.5, "00:01", 4},
      {59.9, 1.0, "00:59", 8},
      {61, 0.06, "01:01", 0},
      {3725, 2.5, "62:05", 8},  // beyond an hour the minutes go on; the meter stops at full
      {-3, -1, "00:00", 0},
      {std::nan(""), std::nan(""), "00:00", 0},
      {platform::Value(), platform::Value(), "00:00", 0},  // keys missing
  };
  for (const Step& s : steps) {
    progress(s.seconds, s.volume);
    EXPECT_EQ(view->timeText(), s.time);
    EXPECT_EQ(view->volumeLevel(), s.level);
  }
  view.reset();
  progress(5, 0.5);  // no observer is left behind
}

TEST_F(VoiceViewsTest, PlayingMarksAnUnplayedVoiceMessageReadAndPlaysItOnce) {
  kivotest::RichTextFakes fakes;
  auto message = std::make_shared<ImMessage>();
  message->setMsgType(ImMessageTypeChat);
  message->setMsgDirection(ImMessageDirectionIncoming);
  message->setMsgStateDirectly(ImMessageStateReadVoiceUnplayed);
  UIAudioPlayer player(platform::Rect(0, 0, UIAudioPlayer::kWidth, UIAudioPlayer::kHeight));
  player.setMessage(message);
  player.setVoiceAddress("http://v.kv/a.amr");
  EXPECT_TRUE(player.play());
  EXPECT_EQ(message->msgState(), ImMessageStateRead);
  ASSERT_EQ(fakes.voice->played.size(), 1u);
  EXPECT_EQ(fakes.voice->played[0].message, message);
  EXPECT_EQ(fakes.voice->played[0].address, "http://v.kv/a.amr");

  // A message in another state keeps it.
  message->setMsgStateDirectly(ImMessageStateUnread);
  player.play();
  EXPECT_EQ(message->msgState(), ImMessageStateUnread);
  EXPECT_EQ(fakes.voice->played.size(), 2u);

  // Without a voice provider nothing plays.
  RichTextProviders::sharedObject().setVoice(nullptr);
  EXPECT_FALSE(player.play());
}

}  // namespace
