// Conversation prompts and round portraits: the plain prompt has no view, bubble hints give independent
// rows; a portrait shows the default, then the local file, greys an offline user and fetches a missing
// picture through the user-information model against the loopback front end and HTTP peer.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"
#include "service/account/types/UserStatus.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/service/im/model/UserInfoModelTestSupport.h"
#include "ui/im/PortraitImageView.h"
#include "ui/im/SystemMessage.h"
#include "utils/image/ImageUtils.h"

namespace {

class HintHost : public platform::Object, public MessageBubbleSystemMessageViewDelegate {
 public:
  void lookOverMoreInformationInMessageBubbleSystemMessageView(MessageBubbleSystemMessageViewInternal& view) override {
    pressed.push_back(&view);
  }
  std::vector<MessageBubbleSystemMessageViewInternal*> pressed;
};

using PromptTest = kivotest::KivoTest;

TEST_F(PromptTest, APlainPromptHasNoViewAndNoHeight) {
  SystemMessage plain;
  EXPECT_EQ(plain.raiseToView(), nullptr);
  EXPECT_EQ(plain.viewHeight(), 0);
}

TEST_F(PromptTest, BubbleHintsGiveIndependentFiftyPointRowsThatReportTheirOwnButton) {
  MessageBubbleSystemMessage hint;
  EXPECT_EQ(hint.viewHeight(), 50);
  auto first = std::dynamic_pointer_cast<MessageBubbleSystemMessageViewInternal>(hint.raiseToView());
  auto second = std::dynamic_pointer_cast<MessageBubbleSystemMessageViewInternal>(hint.raiseToView());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->backgroundView()->layer().cornerRadius, 5);
  EXPECT_TRUE(first->backgroundView()->clipsToBounds());

  HintHost host;
  first->setDelegate(&host);
  second->setDelegate(&host);
  auto press = [](MessageBubbleSystemMessageViewInternal& view) {
    auto* button = dynamic_cast<platform::Button*>(view.viewWithTag(MessageBubbleSystemMessageViewInternal::kOpenUpButtonTag));
    ASSERT_NE(button, nullptr);
    button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  };
  press(*second);
  press(*first);
  EXPECT_EQ(host.pressed, (std::vector<MessageBubbleSystemMessageViewInternal*>{second.get(), first.get()}));

  // A delegate that does not answer the button leaves it doing nothing.
  platform::Object silent;
  first->setDelegate(&silent);
  press(*first);
  EXPECT_EQ(host.pressed.size(), 2u);
}

TEST_F(PromptTest, ALayoutWithoutTheHintGivesNoViewAndTheErrorLine) {
  kivotest::LogCapture log;
  platform::Layouts::registerLayout(MessageBubbleSystemMessageViewInternal::kLayoutName, [](platform::Object*) {
    return platform::Layouts::Objects{std::make_shared<platform::View>()};
  });
  MessageBubbleSystemMessage hint;
  EXPECT_EQ(hint.raiseToView(), nullptr);
  EXPECT_TRUE(log.contains("[MessageBubbleMessageViewInternal] fail to load from nib."));
}

std::string jpeg(int width, int height, uint8_t level) {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Rgb24, width, height,
                                                platform::Bytes(size_t(width) * height * 4, level));
  auto bytes = ImageUtils::getJPEGRepresentation(image);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::shared_ptr<UserInfo> user(uint32_t uid, int32_t presence) {
  auto u = std::make_shared<UserInfo>();
  u->setUid(uid);
  auto status = std::make_shared<UserStatus>();
  status->setState(presence);
  u->setStatus(status);
  return u;
}

class PortraitTest : public userinfotest::UserInfoModelTest {
 protected:
  void addPortrait(uint32_t uid, const std::string& name, const std::string& bytes) {
    auto peerUser = directory->user(uid).value_or(kivotest::PeerDirectoryUser{});
    peerUser.uid = uid;
    peerUser.portraitUrl = http.baseUrl() + "/portrait/get_pic.php/" + name;
    directory->addUser(peerUser);
    gallery->addFile("/portrait/get_pic.php/" + name, bytes);
  }
};

TEST_F(PortraitTest, AMissingPortraitIsFetchedAndAnOfflineUserShownGrey) {
  signIn();
  addPortrait(userinfotest::kBob, "bob.jpg", jpeg(120, 80, 0xC0));
  PortraitImageView view;
  const auto offlineDefault = platform::imageNamed("default_avatar_offline.png");
  view.setUserInfo(user(userinfotest::kBob, 1));  // 1: offline
  ASSERT_TRUE(view.shownPicture());
  EXPECT_EQ(view.shownPicture()->pixels(), offlineDefault->pixels()) << "the offline default while it is asked for";

  ASSERT_TRUE(waitNote(kUserPortraitDownloadedNotification));
  ASSERT_TRUE(view.shownPicture());
  EXPECT_EQ(view.shownPicture()->pixelWidth(), 120) << "the downloaded portrait";
  EXPECT_TRUE(view.isShownGray());
  // The round view shows the centred square of the picture through the head mask.
  auto shown = view.roundImageView().image();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixelWidth(), 80);
  EXPECT_EQ(shown->pixelAt(0, 0) >> 24, 0u) << "outside the head is transparent";
  EXPECT_EQ(shown->pixelAt(40, 40) >> 24, 0xFFu);

  // A download of somebody else's portrait changes nothing.
  auto other = user(userinfotest::kCarol, 0);
  platform::NotificationCenter::defaultCenter().post(
      kUserPortraitDownloadedNotification, nullptr,
      platform::Value(platform::Value::Dictionary{{kUserInfoKeyUser, platform::Value(std::static_pointer_cast<platform::Object>(other))}}));
  EXPECT_TRUE(view.isShownGray());
}

TEST_F(PortraitTest, ALocalFileIsShownAtOnceInColourForAnOnlineUserOrWithoutGreying) {
  signIn();
  const std::string path = home() + "/carol.jpg";
  std::ofstream(path, std::ios::binary) << jpeg(60, 60, 0x40);
  for (bool graying : {true, false}) {
    SCOPED_TRACE(graying);
    PortraitImageView view;
    view.setGrayingOffline(graying);
    auto carol = user(userinfotest::kCarol, graying ? 0 : 2);  // online, then offline without greying
    auto portrait = std::make_shared<RemoteFile>();
    portrait->setLocalFile(path);
    carol->setPortrait(portrait);
    view.setUserInfo(carol);
    ASSERT_TRUE(view.shownPicture());
    EXPECT_EQ(view.shownPicture()->pixelWidth(), 60);
    EXPECT_FALSE(view.isShownGray());
  }
  // Taps reach the delegate.
  struct Tapped : PortraitImageViewDelegate {
    void didClickPortaitImage(PortraitImageView& v) override { view = &v; }
    PortraitImageView* view = nullptr;
  } delegate;
  PortraitImageView view;
  view.setDelegate(&delegate);
  view.portraitButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(delegate.view, &view);
}

}  // namespace
