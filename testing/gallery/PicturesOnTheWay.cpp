#include "testing/gallery/PicturesOnTheWay.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WebPage.h"
#include "platform/ui/WebView.h"
#include "service/im/model/QunModel.h"
#include "service/types/account/UserInfo.h"
#include "ui/channel/ChannelMicqueueCell.h"
#include "ui/channel/ChannelSpeakerViewController.h"
#include "ui/im/FriendListViewController.h"
#include "ui/im/PortraitImageView.h"
#include "ui/widgets/HttpImageView.h"

namespace kivotest {

namespace {

std::string placeOf(const platform::View* v) {
  const platform::Rect r = v->convertRectToView(v->bounds(), nullptr);
  return "at (" + std::to_string(static_cast<int>(r.x())) + ", " + std::to_string(static_cast<int>(r.y())) + ")";
}

// The default heads and the Kivo bears (a user found by number, a channel's user lists) that stand for a
// portrait until it has come.
bool isDefaultHead(const std::shared_ptr<platform::Image>& picture) {
  if (!picture) return false;
  for (const char* head : {"default_avatar_online.png", "default_avatar_offline.png", "male_kivo_bear.png",
                           "female_kivo_bear.png"})
    if (picture == platform::imageNamed(head)) return true;
  return false;
}

// The group logo a group's row shows until its own has come (read from its file, so compared by pixels).
bool isDefaultGroupLogo(const std::shared_ptr<platform::Image>& picture) {
  static const auto logo = platform::Image::imageWithContentsOfFile(
      platform::Bundle::mainBundle().pathForResource(QunModel::kDefaultLogoImage, ""));
  return picture && logo && picture->pixelWidth() == logo->pixelWidth() &&
         picture->pixelHeight() == logo->pixelHeight() && picture->pixels() == logo->pixels();
}

// The room's default face in the current speaker's panel or in a row of the speaker queue: it stands for the
// portrait of the user shown there (0 while nobody is), found by the panel or the row that holds the view.
uint32_t roomFaceOwner(const platform::ImageView& image) {
  const auto face = platform::imageNamed(ChannelSpeakerViewController::kDefaultFaceImage);
  if (!face || image.image() != face) return 0;
  for (platform::Responder* r = image.nextResponder(); r; r = r->nextResponder()) {
    if (auto* panel = dynamic_cast<ChannelSpeakerViewController*>(r))
      return panel->iconImage.get() == &image ? panel->uid() : 0;
    if (auto* row = dynamic_cast<ChannelMicqueueCell*>(r)) return row->iconImage.get() == &image ? row->uid : 0;
  }
  return 0;
}

// The buddy list's own portrait: the list does not watch its download, and shows it only at the next
// refresh of its own summary, so its bear stands for nothing on the way.
bool isBuddyListOwnPortrait(const platform::ImageView& image) {
  for (platform::Responder* r = image.nextResponder(); r; r = r->nextResponder())
    if (auto* list = dynamic_cast<FriendListViewController*>(r)) return list->mineIconImageView.get() == &image;
  return false;
}

}  // namespace

std::vector<std::string> picturesOnTheWay(const ScreenDriver& driver, platform::View* inside,
                                          Spinners spinners) {
  std::vector<std::string> out;
  for (platform::View* v : driver.visibleViews(inside)) {
    if (auto* spinner = dynamic_cast<platform::ActivityIndicatorView*>(v)) {
      if (spinner->isAnimating() && spinners == Spinners::onTheWay)
        out.push_back("a spinner turns " + placeOf(v));
    } else if (auto* address = dynamic_cast<HttpImageView*>(v)) {
      if (address->imageUrl() && !address->imageUrl()->empty() && !address->showsUrlPicture())
        out.push_back("the picture of " + *address->imageUrl() + " has not come " + placeOf(v));
    } else if (auto* image = dynamic_cast<platform::ImageView*>(v)) {
      if (isDefaultHead(image->image()) && !isBuddyListOwnPortrait(*image))
        out.push_back("a default head stands for a portrait " + placeOf(v));
      else if (const uint32_t uid = roomFaceOwner(*image))
        out.push_back("the room's default face stands for the portrait of " + std::to_string(uid) + " " + placeOf(v));
    } else if (auto* portrait = dynamic_cast<PortraitImageView*>(v)) {
      const auto& user = portrait->userInfo();
      if (user && user->uid() && isDefaultHead(portrait->shownPicture()))
        out.push_back("the portrait of " + std::to_string(*user->uid()) + " has not come " + placeOf(v));
      else if (isDefaultGroupLogo(portrait->shownPicture()))
        out.push_back("the default group logo stands for one " + placeOf(v));
    } else if (auto* web = dynamic_cast<platform::WebView*>(v)) {
      if (web->isLoading()) {
        out.push_back("the page " + web->request().url + " is loading " + placeOf(v));
      } else if (web->page()) {
        for (const auto& url : web->page()->pendingImages())
          out.push_back("the page's picture " + url + " has not come " + placeOf(v));
      }
    }
  }
  return out;
}

bool spinnerTurns(const ScreenDriver& driver, platform::View* inside) {
  for (auto* spinner : driver.findAll<platform::ActivityIndicatorView>(inside))
    if (spinner->isAnimating()) return true;
  return false;
}

}  // namespace kivotest
