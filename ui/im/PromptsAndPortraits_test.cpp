// Conversation prompts and round portraits: the plain prompt has no view, bubble hints give independent
// rows; a round picture is the centred square of any picture; a portrait shows the default, then the local
// file, greys an offline user, shows the gender mark when asked and fetches a missing picture through the
// user-information model against the loopback front end and HTTP peer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ScreenRenderer.h"
#include "service/types/account/UserStatus.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/screen/ScreenTest.h"
#include "testing/support/service/im/model/UserInfoModelTestSupport.h"
#include "ui/im/PortraitImageView.h"
#include "ui/im/SystemMessage.h"
#include "utils/image/ImageUtils.h"

namespace {

// Records the views whose button was pressed, in order. It is both a platform::Object, which
// setDelegate accepts, and the delegate interface, so a bare Object can play the delegate that
// does not answer.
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
  EXPECT_EQ(first->backgroundView()->layer().cornerRadius, 5.0f);
  EXPECT_TRUE(first->backgroundView()->clipsToBounds());

  HintHost host;
  first->setDelegate(&host);
  second->setDelegate(&host);
  // A failed ASSERT inside the lambda leaves only the lambda, not the test, so the later checks on
  // host.pressed still run and show the press that did not happen.
  auto press = [](MessageBubbleSystemMessageViewInternal& view) {
    auto* button = dynamic_cast<platform::Button*>(view.viewWithTag(MessageBubbleSystemMessageViewInternal::kOpenUpButtonTag));
    ASSERT_NE(button, nullptr);
    button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  };
  // Pressed in the opposite order to creation, so a view reporting its sibling, or a fixed first
  // view, would give a different list.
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
  // Registers a layout under the hint's name that holds just a bare view, so the load succeeds but
  // finds no object of the hint's class.
  platform::Layouts::registerLayout(MessageBubbleSystemMessageViewInternal::kLayoutName, [](platform::Object*) {
    return platform::Layouts::Objects{std::make_shared<platform::View>()};
  });
  MessageBubbleSystemMessage hint;
  EXPECT_EQ(hint.raiseToView(), nullptr);
  EXPECT_TRUE(log.contains("[MessageBubbleMessageViewInternal] fail to load from nib."));
}

// Makes an evenly grey JPEG in memory, or an empty string when encoding fails. The pixel buffer
// takes four bytes a pixel although the format is Rgb24: 120 x 80 needs 38400 bytes.
std::string jpeg(int width, int height, uint8_t level) {
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Rgb24, width, height,
                                                platform::Bytes(size_t(width) * height * 4, level));
  auto bytes = ImageUtils::getJPEGRepresentation(image);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Builds a user with a uid and a presence but no portrait, so a view given this user has no local
// path and must ask the model. In these tests presence 0 is an online user, 1 and 2 are offline
// ones.
std::shared_ptr<UserInfo> user(uint32_t uid, int32_t presence) {
  auto u = std::make_shared<UserInfo>();
  u->setUid(uid);
  auto status = std::make_shared<UserStatus>();
  status->setState(presence);
  u->setStatus(status);
  return u;
}

// A 300 x 200 picture is cut to its centred square (50, 0, 200, 200) before masking: of its red left
// margin, green middle and blue right margin only green shows.
TEST_F(PromptTest, ANonSquarePictureIsCutToItsCentredSquareBeforeMasking) {
  platform::Bytes pixels(300 * 200 * 4);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      // The margin is (300 - 200) / 2 = 50 columns on each side: 0 to 49 red, 50 to 249 green, 250
      // to 299 blue. A cut shifted to either side would bring red or blue into the result.
      const uint32_t c = x < 50 ? 0xFFFF0000u : x >= 250 ? 0xFF0000FFu : 0xFF00FF00u;
      std::memcpy(&pixels[static_cast<size_t>((y * 300 + x) * 4)], &c, 4);
    }
  auto picture = platform::Image::imageWithPixels(platform::Image::Format::Argb32, 300, 200, std::move(pixels));
  auto round = RoundImageView::roundImage(picture);
  ASSERT_TRUE(round);
  EXPECT_EQ(round->pixelWidth(), 200);
  EXPECT_EQ(round->pixelHeight(), 200);
  int shown = 0;
  // Each second column and row is sampled, 100 x 100 = 10000 points. Points less than half opaque
  // are skipped, since the mask makes them part of the outside or the soft edge.
  for (int y = 0; y < 200; y += 2)
    for (int x = 0; x < 200; x += 2) {
      const uint32_t p = round->pixelAt(x, y);
      if ((p >> 24) < 0x80) continue;
      ++shown;
      // The limits leave room for blending at the mask's edge, yet a red or blue pixel of the
      // margins fails them clearly.
      EXPECT_GT((p >> 8) & 0xFF, 0xC0u) << x << "," << y;
      EXPECT_LT((p >> 16) & 0xFF, 0x40u) << x << "," << y;
      EXPECT_LT(p & 0xFF, 0x40u) << x << "," << y;
    }
  // Without this count a fully transparent result would pass, because the loop would skip each
  // point and check nothing.
  EXPECT_GT(shown, 2000);
  // A square picture is masked as it is.
  EXPECT_EQ(RoundImageView::roundImage(ImageUtils::grayImage(round))->pixelWidth(), 200);
}

TEST_F(PromptTest, TheGenderMarkFollowsTheGenderWhileItIsAskedFor) {
  const auto male = platform::imageNamed("xingbie_nan.png");
  const auto female = platform::imageNamed("xingbie_nv.png");
  ASSERT_TRUE(male && female);
  struct Case {
    std::optional<int32_t> gender;
    const std::shared_ptr<platform::Image>& mark;
  };
  // Besides 0 and 1, the value 2 shows that anything but zero takes the male mark, and an unset
  // gender shows that it is handled like 0.
  const Case cases[] = {{0, female}, {1, male}, {2, male}, {std::nullopt, female}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gender.value_or(-1));
    PortraitImageView view(platform::Rect(0, 0, 50, 50));
    // Must come before setUserInfo: the mark's picture is set while the user is being set, and
    // only if the mark view already exists.
    view.setShowGender(true);
    auto u = std::make_shared<UserInfo>();
    u->setUid(10002);
    if (c.gender) u->setGender(*c.gender);
    view.setUserInfo(u);
    ASSERT_TRUE(view.genderImageView());
    EXPECT_EQ(view.genderImageView()->frame(), platform::Rect(33, 33, 14, 14));
    ASSERT_TRUE(view.genderImageView()->image());
    // Pixels are compared rather than pointers, so the check does not depend on imageNamed giving
    // back the same object twice.
    EXPECT_EQ(view.genderImageView()->image()->pixels(), c.mark->pixels());
    view.setShowGender(false);
    EXPECT_TRUE(view.genderImageView()->isHidden());
  }
  // Without being asked for, no mark is made.
  PortraitImageView plain;
  plain.setUserInfo(std::make_shared<UserInfo>());
  EXPECT_FALSE(plain.genderImageView());
}

using DrawnPortraitTest = kivotest::ScreenTest;

TEST_F(DrawnPortraitTest, TheGenderMarksAreDrawnSymbolsOnTheirColours) {
  struct Case {
    int32_t gender;
    bool blue;  // the male mark is blue, the female one pink
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.gender);
    auto view = std::make_shared<PortraitImageView>(platform::Rect(100, 200, 50, 50));
    view->setShowGender(true);
    auto u = std::make_shared<UserInfo>();
    u->setUid(10002);
    u->setGender(c.gender);
    view->setUserInfo(u);
    window->addSubview(view);
    driver.settle();
    // Inside the mark's round (14 points at (33, 33), drawn at two pixels a point): the white symbol and
    // the mark's colour.
    auto screen = platform::renderScreen(2);
    ASSERT_TRUE(screen);
    int white = 0, coloured = 0;
    // The mark's centre in screen pixels: the view's origin, plus 33 for the mark, plus half of
    // its 14 points, times two. That gives (280, 480).
    const float cx = (100 + 33 + 7) * 2, cy = (200 + 33 + 7) * 2;
    for (int y = static_cast<int>(cy) - 10; y <= static_cast<int>(cy) + 10; ++y)
      for (int x = static_cast<int>(cx) - 10; x <= static_cast<int>(cx) + 10; ++x) {
        // The mark's round has a radius of 14 pixels at this scale; staying within 10 keeps its
        // blended edge and the portrait behind it out of the counts.
        if (std::hypot(x + 0.5f - cx, y + 0.5f - cy) > 10) continue;
        const uint32_t p = screen->pixelAt(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // White needs all three channels above 230. The colour is judged by the distance between
        // blue and red, not by an exact shade, so the picture may be retouched without breaking
        // the test.
        if (r > 230 && g > 230 && b > 230) ++white;
        else if (c.blue ? b > r + 60 : r > b + 40) ++coloured;
      }
    EXPECT_GT(white, 12);
    EXPECT_GT(coloured, 60);
    // Taken off the window so that the next round draws its own mark at the same place with
    // nothing left beneath it.
    view->removeFromSuperview();
  }
}

class PortraitTest : public userinfotest::UserInfoModelTest {
 protected:
  // Keeps what the directory already holds for the user and changes just the uid and portrait
  // address. The address and the gallery entry are built from the same path, and must stay so for
  // the download to find the bytes.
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
  // No portrait is set on this user, so the view starts with a query, and the download follows
  // from its answer. Until then loading reports false, which is what brings up the offline
  // default.
  view.setUserInfo(user(userinfotest::kBob, 1));  // 1: offline
  ASSERT_TRUE(view.shownPicture());
  EXPECT_EQ(view.shownPicture()->pixels(), offlineDefault->pixels()) << "the offline default while it is asked for";

  ASSERT_TRUE(waitNote(kUserPortraitDownloadedNotification));
  ASSERT_TRUE(view.shownPicture());
  // The served picture is 120 x 80, so a width of 120 tells it from the default and shows that
  // shownPicture keeps the uncut original.
  EXPECT_EQ(view.shownPicture()->pixelWidth(), 120) << "the downloaded portrait";
  EXPECT_TRUE(view.isShownGray());
  // The round view shows the centred square of the picture through the head mask.
  auto shown = view.roundImageView().image();
  ASSERT_TRUE(shown);
  // The centred square of 120 x 80 is 80 x 80. The corner (0, 0) lies outside the head, the middle
  // (40, 40) inside.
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
  // The two rounds cover the two separate reasons for staying in colour: an online user with
  // greying on, and an offline user with greying off.
  for (bool graying : {true, false}) {
    SCOPED_TRACE(graying);
    PortraitImageView view;
    view.setGrayingOffline(graying);
    auto carol = user(userinfotest::kCarol, graying ? 0 : 2);  // online, then offline without greying
    auto portrait = std::make_shared<RemoteFile>();
    // The path is set before the user is given to the view, so the file is read within setUserInfo
    // and no notification has to be waited for.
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
