#include "testing/gallery/PicturesOnTheWay.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/WebView.h"
#include "service/im/model/QunModel.h"
#include "service/types/account/UserInfo.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/screen/ScreenTest.h"
#include "ui/channel/ChannelMicqueueCell.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/im/FriendListViewController.h"
#include "ui/im/PortraitImageView.h"
#include "ui/widgets/HttpImageView.h"
#include "ui/widgets/ResourceLoader.h"
#include "utils/files/FileUtils.h"

namespace kivotest {
namespace {

using namespace platform;

class PicturesOnTheWayTest : public ScreenTest {
 protected:
  static std::shared_ptr<Image> picture() {
    return Image::imageWithPixels(Image::Format::Argb32, 4, 4, Bytes(64, 0x80));
  }
};

// A turning spinner stands for what is on its way; a stopped or hidden one does not.
TEST_F(PicturesOnTheWayTest, ATurningVisibleSpinner) {
  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  window->addSubview(spinner);
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
  spinner->startAnimating();
  ASSERT_EQ(picturesOnTheWay(driver).size(), 1u);
  EXPECT_EQ(picturesOnTheWay(driver)[0], "a spinner turns at (0, 0)");
  EXPECT_TRUE(spinnerTurns(driver));
  // A loading state's spinner is what it shows, not a picture on its way.
  EXPECT_TRUE(picturesOnTheWay(driver, nullptr, Spinners::leftOut).empty());
  spinner->setHidden(true);
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
  EXPECT_FALSE(spinnerTurns(driver));
  spinner->setHidden(false);
  spinner->stopAnimating();
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
  EXPECT_FALSE(spinnerTurns(driver));
}

// An address picture is on its way while its view shows the default, also when it comes from the cache
// (it is shown on the main loop's next turn); a view without an address shows only its default.
TEST_F(PicturesOnTheWayTest, AnAddressPictureUntilItsViewShowsIt) {
  const std::string url = "http://127.0.0.1:9/pics/cached.png";
  Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics));
  auto png = picture()->pngRepresentation();
  ASSERT_TRUE(writeFileAtomically(*ResourceLoader::getResourceCachePathByURL(url), std::string(png->begin(), png->end())));
  auto plain = std::make_shared<HttpImageView>(Rect(0, 0, 40, 40));
  plain->setImageUrl(std::nullopt, "icon_tips_xiaolian.png", false);
  auto view = std::make_shared<HttpImageView>(Rect(50, 60, 40, 40));
  view->setImageUrl(url, "icon_tips_xiaolian.png", false);
  window->addSubview(plain);
  window->addSubview(view);
  ASSERT_EQ(picturesOnTheWay(driver).size(), 1u);
  EXPECT_EQ(picturesOnTheWay(driver)[0], "the picture of " + url + " has not come at (50, 60)");
  runUntilIdle();
  EXPECT_EQ(view->image()->pixelWidth(), 4);
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
}

// A user's portrait is on its way while the view shows the default head.
TEST_F(PicturesOnTheWayTest, APortraitWhileTheDefaultHeadShows) {
  auto user = std::make_shared<UserInfo>();
  user->setUid(42);
  auto view = std::make_shared<PortraitImageView>(Rect(10, 20, 50, 50));
  window->addSubview(view);
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
  view->setUserInfo(user);
  ASSERT_EQ(picturesOnTheWay(driver).size(), 1u);
  EXPECT_EQ(picturesOnTheWay(driver)[0], "the portrait of 42 has not come at (10, 20)");
  view->setPortraitImage(picture());
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
}

// A group's row shows the default group logo (read from its file) until the group's own has come.
TEST_F(PicturesOnTheWayTest, AGroupLogoWhileTheDefaultShows) {
  auto view = std::make_shared<PortraitImageView>(Rect(10, 20, 50, 50));
  window->addSubview(view);
  view->setPortraitImage(
      Image::imageWithContentsOfFile(Bundle::mainBundle().pathForResource(QunModel::kDefaultLogoImage, "")));
  EXPECT_EQ(picturesOnTheWay(driver), std::vector<std::string>{"the default group logo stands for one at (10, 20)"});
  view->setPortraitImage(picture());
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
}

// A picture view showing a default head stands for a portrait on its way: the default head of a homepage, the
// Kivo bears of a user found by number and of a channel's user lists; not the buddy list's own portrait, which
// the list shows only at the next refresh of its own summary.
TEST_F(PicturesOnTheWayTest, APictureViewShowingADefaultHead) {
  for (const char* head : {"default_avatar_online.png", "male_kivo_bear.png", "female_kivo_bear.png"}) {
    SCOPED_TRACE(head);
    auto view = std::make_shared<ImageView>(Rect(110, 40, 100, 100));
    ASSERT_TRUE(imageNamed(head));
    view->setImage(imageNamed(head));
    window->addSubview(view);
    EXPECT_EQ(picturesOnTheWay(driver), std::vector<std::string>{"a default head stands for a portrait at (110, 40)"});
    view->setImage(picture());
    EXPECT_TRUE(picturesOnTheWay(driver).empty());
    view->removeFromSuperview();
  }
}

// The buddy list's own portrait does not watch its download: its bear stands for nothing on the way.
TEST_F(PicturesOnTheWayTest, NotTheBearOfTheBuddyListsOwnPortrait) {
  auto list = std::make_shared<FriendListViewController>();
  window->addSubview(list->view());
  ASSERT_TRUE(list->mineIconImageView);
  list->mineIconImageView->setImage(imageNamed("male_kivo_bear.png"));
  ASSERT_TRUE(list->mineIconImageView->window());
  EXPECT_EQ(picturesOnTheWay(driver), std::vector<std::string>{});
  auto found = std::make_shared<ImageView>(Rect(0, 0, 50, 50));
  found->setImage(imageNamed("male_kivo_bear.png"));
  list->view()->addSubview(found);
  EXPECT_EQ(picturesOnTheWay(driver).size(), 1u);
  list->view()->removeFromSuperview();
}

// The room's default face stands for the portrait of the speaker its panel shows, and of the user of a row of
// the speaker queue; not while the panel shows a status line or the row knows nobody yet.
TEST_F(PicturesOnTheWayTest, TheRoomsDefaultFaceWhereItShowsASpeaker) {
  const std::string portrait = Paths::temporaryDirectory() + "/speaker.png";
  auto png = picture()->pngRepresentation();
  ASSERT_TRUE(writeFileAtomically(portrait, std::string(png->begin(), png->end())));
  auto panel = std::make_shared<ChannelSpeakerViewController>();
  window->addSubview(panel->view());
  panel->updateWithName(std::string("Kivo singer"), std::nullopt, 10009, false);
  driver.settle();
  const auto onTheWay = picturesOnTheWay(driver);
  ASSERT_EQ(onTheWay.size(), 1u);
  EXPECT_EQ(onTheWay[0].rfind("the room's default face stands for the portrait of 10009 at (", 0), 0u) << onTheWay[0];
  panel->updateWithName(std::string("Kivo singer"), portrait, 10009, false);
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
  panel->updateWithName(std::string("Kivo singer"), std::nullopt, 10009, false);
  panel->updateViewStatus("nobody speaks");
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
  panel->view()->removeFromSuperview();

  auto row = Layouts::last<ChannelMicqueueCell>(Layouts::loadNibNamed("ChannelMicqueueCell", nullptr));
  ASSERT_TRUE(row && row->iconImage);
  window->addSubview(row);
  row->updateWithName(std::nullopt, std::nullopt, 0, false, false);
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
  row->uid = 10009;
  row->updateWithName(std::string("Kivo singer"), std::nullopt, 0, false, false);
  ASSERT_EQ(picturesOnTheWay(driver).size(), 1u);
  EXPECT_EQ(picturesOnTheWay(driver)[0].rfind("the room's default face stands for the portrait of 10009", 0), 0u);
  row->updateWithName(std::string("Kivo singer"), portrait, 0, false, false);
  EXPECT_TRUE(picturesOnTheWay(driver).empty());
}

// A page's picture is on its way until it comes (or could not be had).
TEST_F(PicturesOnTheWayTest, APagesPictureUntilItComes) {
  HttpPeer peer;
  ASSERT_TRUE(peer.start());
  HttpResponse held = HttpResponse::text(404, "none");
  held.gate = "picture";
  peer.respond("/logo.png", held);
  auto web = std::make_shared<WebView>(Rect(0, 0, 320, 200));
  window->addSubview(web);
  const std::string url = peer.baseUrl() + "/logo.png";
  web->loadHTMLString("<html><body><p>Kivo</p><img src=\"" + url + "\" width=\"20\" height=\"20\"></body></html>");
  driver.settle();
  EXPECT_EQ(picturesOnTheWay(driver), std::vector<std::string>{"the page's picture " + url + " has not come at (0, 0)"});
  peer.openGate("picture");
  EXPECT_TRUE(runUntil([&] { return picturesOnTheWay(driver).empty(); }));
  web->removeFromSuperview();
  peer.stop();
}

}  // namespace
}  // namespace kivotest
