// The layout resources of the personal centre: the screen with its login/registration panel and its
// detail panel (background photo, header, table parts), and the channel row.
#include "platform/foundation/Bundle.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "ui/profile/KivoRankUtil.h"
#include "ui/profile/PersonalCenterChannelCell.h"
#include "ui/profile/PersonalCenterViewController.h"
#include "ui/profile/PhotoAndWorksThumbView.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/SetPasswordTipView.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
// 480 - 20 - 44 - 49 = 367 points.
constexpr float kHeight = 480 - 20 - 44 - 49;  // under the status, navigation and tab bars
constexpr float kAlbumHeight = 150;
// The 150 points of the photo plus a 60 point strip for gender, level and flowers. The strip's
// height is computed as the difference, so this must stay larger than kAlbumHeight.
constexpr float kHeaderHeight = 210;
constexpr float kChannelRowHeight = 61;
constexpr float kFooterHeight = 7;

std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& text, float size,
                                       Color color = Color::darkGray()) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  return l;
}

// Without a name the view has a frame but no picture. Highlights, the gender icon and the list
// footers are made this way and stay blank until their owner fills them.
std::shared_ptr<platform::ImageView> image(const Rect& frame, const char* name = nullptr) {
  auto v = std::make_shared<platform::ImageView>(frame);
  if (name) v->setImage(platform::imageNamed(name));
  return v;
}

// Connects a member function to a completed tap. With a null owner it does nothing, so callers may
// use it unguarded. The closure keeps a plain pointer to the owner, which therefore has to outlive
// the control's events.
template <class T, class F>
void onTap(platform::Control& control, T* owner, const char* name, F action) {
  if (owner)
    control.addTarget(owner, platform::Selector(name, [owner, action] { (owner->*action)(); }),
                      platform::ControlEventTouchUpInside);
}

// The title is also set as the accessibility label; code that changes the title later has to
// change the label as well.
std::shared_ptr<platform::Button> panelButton(const Rect& frame, const std::string& title, const char* background) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  b->setBackgroundImage(platform::imageNamed(background), platform::ControlStateNormal);
  b->setAccessibilityLabel(title);
  return b;
}

// The panel of a user who is not signed in: a picture and the two ways in.
std::shared_ptr<platform::View> loginPanel(PersonalCenterViewController* owner) {
  // As large as the detail panel, so that either one can fill the screen. This function fills its
  // own outlets on the owner and returns the panel for loginRegisterView.
  auto panel = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  panel->setBackgroundColor(Color::white(0.95f));
  auto me = image(Rect(110, 40, 100, 100), PersonalCenterViewController::kDefaultPortrait);
  panel->addSubview(me);
  panel->addSubview(label(Rect(20, 150, 280, 20), "登录后查看你的个人主页", 14, Color::gray()));
  auto login = panelButton(Rect(20, 190, 280, 44), "登录", "personal_login_button.png");
  auto reg = panelButton(Rect(20, 246, 280, 44), "一键注册", "personal_register_button.png");
  panel->addSubview(login);
  panel->addSubview(reg);
  if (owner) {
    owner->loginMeImageView = me;
    owner->loginButton = login;
    owner->oneKeyRegisterButton = reg;
    onTap(*login, owner, "onLoginButtonTapped", &PersonalCenterViewController::onLoginButtonTapped);
    onTap(*reg, owner, "onOneKeyRegisterButtonTapped", &PersonalCenterViewController::onOneKeyRegisterButtonTapped);
  }
  return panel;
}

// The table's header: the sliding album photo behind the portrait, name, gender, level, flowers and the
// photo-and-works badge.
std::shared_ptr<platform::View> header(PersonalCenterViewController* owner) {
  auto head = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeaderHeight));
  auto album = std::make_shared<platform::View>(Rect(0, 0, kWidth, kAlbumHeight));
  // Cuts the photo at the strip's edges, so a picture larger than 150 points high can slide
  // without covering the rows below.
  album->layer().setMasksToBounds(true);
  // The lowest layer of the strip. It shows through as long as the photo view above it has no
  // picture.
  auto still = image(Rect(0, 0, kWidth, kAlbumHeight), "personal_default_background.png");
  album->addSubview(still);
  auto scroll = std::make_shared<platform::ScrollView>(Rect(0, 0, kWidth, kAlbumHeight));
  // The user cannot drag the photo; it slides only when code changes the scroll view's offset.
  scroll->setUserInteractionEnabled(false);
  auto photo = image(Rect(0, 0, kWidth, kAlbumHeight));
  scroll->addSubview(photo);
  album->addSubview(scroll);
  // Lies over both pictures with alpha 0, so it is invisible at first, and raising the alpha
  // darkens the photo. It is inside the album strip, so the portrait and the name, added to the
  // header later, are not darkened.
  auto mask = std::make_shared<platform::View>(Rect(0, 0, kWidth, kAlbumHeight));
  mask->setBackgroundColor(Color::black());
  mask->setAlpha(0);
  mask->setUserInteractionEnabled(false);
  album->addSubview(mask);
  head->addSubview(album);

  auto info = std::make_shared<PersonalCenterBaseInformationView>(Rect(0, kAlbumHeight, kWidth, kHeaderHeight - kAlbumHeight));
  info->setBackgroundColor(Color::whiteColor());
  head->addSubview(info);

  // The name starts close enough to the left for its longest width (200) and the VIP badge after it to
  // end inside the screen; the photo-and-works badge sits above that row, at the right.
  auto portraitView = std::make_shared<platform::View>(Rect(10, kAlbumHeight - 44, 62, 62));
  portraitView->setBackgroundColor(Color::whiteColor());
  // Half of 62, which makes the white square a circle. The portrait is inset by 3 on each side (3
  // + 56 + 3 = 62) and leaves a white rim. The circle runs from y 106 to 168 across the photo's
  // lower edge at 150, so it has to be added after the information strip to lie over it.
  portraitView->layer().cornerRadius = 31;
  auto portrait = image(Rect(3, 3, 56, 56), PersonalCenterViewController::kDefaultPortrait);
  portraitView->addSubview(portrait);
  head->addSubview(portraitView);

  constexpr float kInfoX = 78;
  // Stands on the photo, from y 122 to 144, hence the white text. At 120 points wide it ends at
  // 198 and the badge starts 3 points later. At the longest width of 200 it ends at 278, and the
  // badge, after the same gap, at 281 + 36 = 317 of 320.
  auto nick = label(Rect(kInfoX, kAlbumHeight - 28, 120, 22), "", 17, Color::whiteColor());
  head->addSubview(nick);
  // As wide as the VIP pictures (36 x 18), so the badge is drawn whole, not squeezed.
  auto vip = std::make_shared<platform::Button>(Rect(kInfoX + 123, kAlbumHeight - 28, 36, 22));
  vip->setHidden(true);
  head->addSubview(vip);
  // The y offsets differ so that the centres agree: the icon at 158 + 7, the level text at 155 +
  // 10 and the small rank view at 158 + 7 all centre on 165. The flower line does the same around
  // 189.
  auto gender = image(Rect(kInfoX, kAlbumHeight + 8, 14, 14));
  head->addSubview(gender);
  auto rank = label(Rect(kInfoX + 18, kAlbumHeight + 5, 50, 20), "", 13, Color::gray());
  head->addSubview(rank);
  auto mini = std::make_shared<MiniRankView>(Rect(kInfoX + 68, kAlbumHeight + 8, 60, 14));
  head->addSubview(mini);
  head->addSubview(image(Rect(kInfoX, kAlbumHeight + 32, 14, 14), "icon_personal_flower.png"));
  auto flowers = label(Rect(kInfoX + 18, kAlbumHeight + 29, 80, 20), "0", 13, Color::gray());
  head->addSubview(flowers);
  // 20 high: the badge draws its icon and count 2 points from its top, 16 high.
  auto badge = std::make_shared<PhotoAndWorksThumbView>(Rect(kWidth - 10 - 60, kAlbumHeight - 56, 60, 20));
  head->addSubview(badge);
  // Right-aligned in a frame that ends at 310, so the text keeps its distance of 10 from the
  // screen's edge whatever its length.
  auto living = label(Rect(150, kAlbumHeight + 29, kWidth - 10 - 150, 20), "", 13, Color::rgba(0.93f, 0.47f, 0.08f));
  living->setTextAlignment(platform::TextAlignment::Right);
  head->addSubview(living);

  // A button without title or picture over the information strip, added after the labels so that
  // it gets their taps. It ends at x 220, short of the follow buttons, which start at 230.
  auto detailButton = std::make_shared<platform::Button>(Rect(0, kAlbumHeight, 220, kHeaderHeight - kAlbumHeight));
  detailButton->setAccessibilityLabel("个人资料");
  head->addSubview(detailButton);
  // Inside the badge, so that the tap area follows the badge as its width changes with the count.
  auto badgeButton = std::make_shared<platform::Button>(badge->bounds());
  // Starts at the badge's bounds and stretches with them; without this mask the tap area would
  // keep the initial width of 60.
  badgeButton->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  badgeButton->setAccessibilityLabel("照片和作品");
  badge->addSubview(badgeButton);
  auto follow = panelButton(Rect(230, kAlbumHeight + 12, 80, 30), "关注", "personal_follow_button.png");
  follow->setHidden(true);
  head->addSubview(follow);
  // Has exactly the follow button's frame. Both start hidden, and at most one should be shown at a
  // time, because this one lies in front and would cover the other.
  auto unfollow = panelButton(Rect(230, kAlbumHeight + 12, 80, 30), "取消关注", "personal_follow_button.png");
  unfollow->setHidden(true);
  head->addSubview(unfollow);

  // Fills the header's outlets while the header is being built, so they are set before the table
  // receives the view.
  if (owner) {
    owner->albumContainer = album;
    owner->defaultBackground = still;
    owner->slidingScrollView = scroll;
    owner->photoImageView = photo;
    owner->blackMaskView = mask;
    owner->userPortraitView = portraitView;
    owner->userPortraitImageView = portrait;
    owner->userNicknameLabel = nick;
    owner->vipRankImageView = vip;
    owner->userGenderImageView = gender;
    owner->userRankLabel = rank;
    owner->miniRankView = mini;
    owner->flowerCountLabel = flowers;
    owner->photoAndWorksThumbView = badge;
    owner->onLivingLabel = living;
    owner->detailInformationResponseButton = detailButton;
    owner->followButton = follow;
    owner->cancelFollowButton = unfollow;
    onTap(*detailButton, owner, "onUserInformationTapped",
          &PersonalCenterViewController::onUserInformationTapped);
    onTap(*vip, owner, "onVipButtonClick", &PersonalCenterViewController::onVipButtonClick);
    onTap(*badgeButton, owner, "onPhotoAndWorksThumbnailTapped",
          &PersonalCenterViewController::onPhotoAndWorksThumbnailTapped);
  }
  return head;
}

// A list's title band.
std::shared_ptr<platform::View> listHeader(const std::string& title, std::shared_ptr<platform::Label>* titleLabel) {
  // The picture starts 6 points down and ends at the band's bottom edge (6 + 30 = 36), so it joins
  // the rows below without a gap and keeps some space above the list.
  auto band = std::make_shared<platform::View>(Rect(0, 0, kWidth, 36));
  band->addSubview(image(Rect(10, 6, kWidth - 20, 30), "bg_personal_list_top.png"));
  auto l = label(Rect(22, 12, 200, 20), title, 14, Color::rgba(0.35f, 0.35f, 0.35f));
  band->addSubview(l);
  // Null is passed for a list whose title does not change; otherwise the caller gets the label to
  // set the text later.
  if (titleLabel) *titleLabel = l;
  return band;
}

// Builds the root and, beside it, the login panel, the detail panel and the table's parts. These
// are not added to the root here: the owner receives them as outlets and has to put the fitting
// panel on screen. Without an owner nothing holds them after the return, and the root comes back
// empty.
platform::Layouts::Objects buildPersonalCenter(platform::Object* o) {
  auto* owner = dynamic_cast<PersonalCenterViewController*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::white(0.95f));

  auto login = loginPanel(owner);
  auto detail = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, kWidth, kHeight));
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->separatorColor = Color::clear();  // the channel rows draw their own line inside their box
  // The header becomes part of the table and scrolls with its rows. header() also sets the owner's
  // header outlets as it runs.
  table->setTableHeaderView(header(owner));
  detail->addSubview(table);
  // The tip asking an account without a password to set one, above the table while shown; its button opens
  // the password change.
  auto tip = std::make_shared<SetPasswordTipView>(Rect(0, 0, kWidth, SetPasswordTipView::kHeight));
  tip->setHidden(true);
  detail->addSubview(tip);

  // This row is built once with the screen and kept by the owner, not made from a registered
  // layout. Its 56 points are an 8 point gap and the 48 point box.
  auto followees = std::make_shared<PersonalCenterSingleLineCell>("PersonalCenterFolloweesCell");
  followees->setFrame(Rect(0, 0, kWidth, 56));
  followees->setBackgroundColor(Color::clear());  // the rows are boxes on the screen's pattern
  auto rowBackground = image(Rect(10, 8, kWidth - 20, 48), "bg_personal_single_row.png");
  followees->contentView()->addSubview(rowBackground);
  auto rowHighlight = image(Rect(10, 8, kWidth - 20, 48));
  followees->contentView()->addSubview(rowHighlight);
  followees->contentView()->addSubview(label(Rect(24, 20, 200, 24), "关注和粉丝", 15, Color::rgba(0.24f, 0.24f, 0.24f)));
  followees->contentView()->addSubview(image(Rect(kWidth - 34, 26, 8, 12), "icon_personal_arrow.png"));
  followees->background = rowBackground;
  followees->highlightedBackground = rowHighlight;

  std::shared_ptr<platform::Label> channelTitle;
  auto favoriteHeader = listHeader("最近去过的频道", nullptr);
  auto channelHeader = listHeader("我的频道", &channelTitle);
  // Both footers are created without a picture and differ in height, 7 points here and 1 for the
  // channel list, whose rows bring their own bottom picture.
  auto favoriteFooter = image(Rect(0, 0, kWidth, kFooterHeight));
  auto channelFooter = image(Rect(0, 0, kWidth, 1));

  if (owner) {
    owner->loginRegisterView = login;
    owner->personalCenterDetailView = detail;
    owner->contentTableView = table;
    owner->setPasswordTipView = tip;
    owner->followeesAndFansCell = followees;
    owner->favoriteHeaderView = favoriteHeader;
    owner->favoriteFooterView = favoriteFooter;
    owner->channelHeaderView = channelHeader;
    owner->channelFooterView = channelFooter;
    owner->channelHeaderTitleLabel = channelTitle;
  }
  return {root};
}

// Builds one channel row, with outlets on the cell itself and so no use for an owner. The box
// pictures go in first, then the details, then the prompt, so the text lies over the background
// and the highlight.
platform::Layouts::Objects buildChannelCell(platform::Object*) {
  auto cell = std::make_shared<PersonalCenterChannelCell>();
  cell->setFrame(Rect(0, 0, kWidth, kChannelRowHeight));
  // Clear, so the list's box (title band, rows, bottom) stands on the screen's pattern as one piece.
  cell->setBackgroundColor(Color::clear());
  auto* content = cell->contentView();
  auto background = image(Rect(10, 0, kWidth - 20, kChannelRowHeight), "bg_personal_list_middle.png");
  content->addSubview(background);
  auto highlight = image(Rect(10, 0, kWidth - 20, kChannelRowHeight));
  content->addSubview(highlight);
  // The bottom 7 points of the row, from y 54 to 61, drawn over the middle picture to close the
  // box. It is not hidden here; whether a row shows it is left to the cell's code.
  auto footer = image(Rect(10, kChannelRowHeight - kFooterHeight, kWidth - 20, kFooterHeight), "bg_personal_list_bottom.png");
  content->addSubview(footer);
  // One point high at the row's bottom edge, from x 20 to 300, which keeps it 10 points inside the
  // box on both sides.
  auto separator = std::make_shared<platform::View>(Rect(20, kChannelRowHeight - 1, kWidth - 40, 1));
  separator->setBackgroundColor(Color::white(0.9f));
  content->addSubview(separator);

  // Starts at x 10 like the box, so positions inside count from the box's edge: the logo at 10
  // appears at 20 on the row. Hiding this one view removes logo, title, id and count together.
  auto detail = std::make_shared<platform::View>(Rect(10, 0, kWidth - 20, kChannelRowHeight));
  auto logo = image(Rect(10, 8, 44, 44), PersonalCenterChannelCell::kDefaultChannelImage);
  detail->addSubview(logo);
  // The icon and the title both start at 62, 8 points after the logo's end at 54. The frames set
  // here are starting positions and do not place the two side by side.
  auto roleIcon = image(Rect(62, 12, 16, 16));
  detail->addSubview(roleIcon);
  auto title = label(Rect(62, 10, PersonalCenterChannelCell::kTitleColumnWidth, 20), "", 15);
  detail->addSubview(title);
  auto id = label(Rect(62, 34, 100, 16), "", 12);
  detail->addSubview(id);
  auto online = image(Rect(200, 36, 12, 12), "icon_personal_online.png");
  detail->addSubview(online);
  auto count = label(Rect(214, 34, 70, 16), "", 12);
  detail->addSubview(count);
  content->addSubview(detail);

  // Belongs to the content view and not to the detail view, so it can stay visible while the
  // details are hidden. It starts hidden, as for a row with a channel.
  auto prompt = label(Rect(10, 18, kWidth - 20, 24), "", 14, Color::gray());
  prompt->setTextAlignment(platform::TextAlignment::Center);
  prompt->setHidden(true);
  content->addSubview(prompt);

  cell->background = background;
  cell->highlightedImageBackground = highlight;
  cell->footer = footer;
  cell->separatorLine = separator;
  cell->channelDetailView = detail;
  cell->channelIconImageView = logo;
  cell->channelListeningOrRoleImageView = roleIcon;
  cell->channelTitleLabel = title;
  cell->channelIDLabel = id;
  cell->channelOnlineIconImageView = online;
  cell->channelUserCountLabel = count;
  cell->emptyPromptView = prompt;
  // Called by hand because the cell is built in code. It has to follow the outlet assignments
  // above, since set-up done there may rely on them.
  cell->awakeFromNib();
  return {cell};
}

}  // namespace

// The screen's name is checked for both layouts. The channel row is registered under the cell's
// own identifier constant, so lookups should use that constant and not a copied string.
void registerPersonalCentreLayouts() {
  if (platform::Layouts::has("PersonalCenterViewController")) return;
  platform::Layouts::registerLayout("PersonalCenterViewController", buildPersonalCenter);
  platform::Layouts::registerLayout(PersonalCenterChannelCell::kIdentifier, buildChannelCell);
}
