// The layout resources of the homepage: the screen with its rows, the level view, the album strip and the
// works row, with their outlets and actions connected to the owner.
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "ui/profile/AlbumView.h"
#include "ui/profile/MyInfoViewController.h"
#include "ui/profile/ProfileLayoutRows.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/profile/RankView.h"
#include "ui/widgets/HttpImageView.h"

using platform::Color;
using platform::Rect;
using namespace profilelayout;

namespace {

// Builds the value label and the image pane on a root that is returned to the loader and not set
// on the owner. The cast yields null when no owner, or one of another type, is passed; the views
// are then still built and returned, but no outlet is filled.
platform::Layouts::Objects buildRankView(platform::Object* o) {
  auto* owner = dynamic_cast<RankView*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kValueWidth, kRowHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  auto value = label(Rect(0, 11, 60, 18), "", 15, Color::black());
  root->addSubview(value);
  // The pane starts 40 points in and is 40 narrower than the root, so its right edge meets the
  // root's right edge. Change both numbers together.
  auto pane = std::make_shared<RankImagePane>(Rect(40, 0, kValueWidth - 40, kRowHeight));
  root->addSubview(pane);
  if (owner) {
    owner->rankValueLabel = value;
    owner->rankImagePane = pane;
  }
  return {root};
}

// Builds the strip as layers in one photo area, and the order of the addSubview calls decides what
// lies in front: photos, then the empty state, then the add button, then the tip. Visibility is
// not decided here; the owner gets a pointer to each layer and can show or hide it.
platform::Layouts::Objects buildAlbumView(platform::Object* o) {
  auto* owner = dynamic_cast<AlbumView*>(o);
  constexpr float kAreaX = 12;
  constexpr float kAreaY = 30;
  constexpr float kSide = AlbumItemView::kSide;
  // 30 points for the title, one square of kSide and 6 points below it. buildMyInfo writes the
  // same sum as 30 + kSide + 6 for the strip's frame, so a change to kAreaY or to the margin has
  // to be made there too.
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kAreaY + kSide + 6));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(Color::whiteColor());
  auto title = label(Rect(kAreaX, 4, 296, 22), "", 14, Color::gray());
  root->addSubview(title);
  // Room for four squares side by side. Clipping cuts off whatever the owner places or moves
  // beyond them, so a fifth photo would not be drawn over the screen's margin.
  auto photos = std::make_shared<platform::View>(Rect(kAreaX, kAreaY, 4 * kSide, kSide));
  photos->setClipsToBounds(true);
  root->addSubview(photos);
  // Its origin is 0,0 because it becomes a child of the empty view, which already carries the
  // kAreaX, kAreaY offset. Interaction is off so that the frame takes no touches itself.
  auto dashed = std::make_shared<platform::View>(Rect(0, 0, 4 * kSide, kSide));
  dashed->layer().borderWidth = 1;
  dashed->layer().borderColor = Color::lightGray();
  dashed->setUserInteractionEnabled(false);
  auto empty = std::make_shared<platform::View>(Rect(kAreaX, kAreaY, 4 * kSide, kSide));
  empty->addSubview(dashed);
  auto emptyText = label(Rect(0, 0, 4 * kSide, kSide), "还没有照片", 14, Color::gray());
  emptyText->setTextAlignment(platform::TextAlignment::Center);
  empty->addSubview(emptyText);
  root->addSubview(empty);
  // Takes the first square of the photo area. It has to be added after the empty view, which
  // covers the same place and would otherwise lie over the button and its taps.
  auto add = std::make_shared<platform::Button>(Rect(kAreaX, kAreaY, kSide, kSide));
  add->setImage(platform::imageNamed(AlbumItemView::kAddImage), platform::ControlStateNormal);
  add->setBackgroundColor(Color::white(0.94f));
  add->setAccessibilityLabel("添加照片");
  root->addSubview(add);
  // Fills the three squares to the right of the add button: it starts at kAreaX + kSide and is 3 *
  // kSide wide, so it ends where the four-square photo area ends.
  auto tip = label(Rect(kAreaX + kSide, kAreaY, 3 * kSide, kSide), "上传照片，展示自己", 13, Color::gray());
  tip->setUserInteractionEnabled(false);
  root->addSubview(tip);
  if (owner) {
    owner->albumTitleLabel = title;
    owner->photosView = photos;
    owner->addPhotoView = add;
    owner->addPhotoTipLabel = tip;
    owner->emptyAlbumView = empty;
    owner->dashedView = dashed;
    onTap(*add, owner, "onAddPhotoButtonClicked", &AlbumView::onAddPhotoButtonClicked);
  }
  return {root};
}

// Builds two separate trees: the content, stacked from top to bottom with a running y, and an
// empty table. With an owner, the outlets are filled, the actions connected and the content set as
// its view. Without one, the same two trees are returned unconnected.
platform::Layouts::Objects buildMyInfo(platform::Object* o) {
  auto* owner = dynamic_cast<MyInfoViewController*>(o);
  // The content: the profile rows, the album strip, and below it the block holding the account rows.
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, 0));
  root->setBackgroundColor(Color::white(0.95f));

  // Four plain rows and the signature row. The 60 here is the height passed to row() for the
  // signature below; if one changes without the other, the album strip, placed from this view's
  // height, overlaps that row or leaves a gap.
  auto info = std::make_shared<platform::View>(Rect(0, 0, kWidth, 4 * kRowHeight + 60));
  auto nickRow = row(0, "昵称");
  auto nick = std::make_shared<platform::TextField>(Rect(kValueX, 5, kValueWidth, 30));
  nick->font = platform::Font::systemFontOfSize(15);
  nick->setAccessibilityLabel("昵称");
  nickRow->addSubview(nick);
  info->addSubview(nickRow);

  // Adds one tappable row to info and hands the parts back through the reference parameters,
  // because the owner block further down needs them. A null arrow pointer means that the row gets
  // no arrow picture.
  auto arrowed = [&](float y, const std::string& title, std::shared_ptr<platform::Label>& value,
                     std::shared_ptr<platform::Button>& button, std::shared_ptr<platform::ImageView>* arrow) {
    auto r = row(y, title);
    value = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
    r->addSubview(value);
    button = rowButton(*r, title);
    if (arrow) {
      auto a = std::make_shared<platform::ImageView>(Rect(kWidth - 24, 14, 12, 12));
      a->setImage(platform::imageNamed("icon_selfsetting_jiantou"));
      r->addSubview(a);
      *arrow = a;
    }
    info->addSubview(r);
  };
  std::shared_ptr<platform::Label> gender, birthday, location;
  std::shared_ptr<platform::Button> genderButton, birthdayButton, locationButton;
  std::shared_ptr<platform::ImageView> genderArrow;
  arrowed(kRowHeight, "性别", gender, genderButton, &genderArrow);
  arrowed(2 * kRowHeight, "生日", birthday, birthdayButton, nullptr);
  arrowed(3 * kRowHeight, "所在地", location, locationButton, nullptr);
  auto signatureRow = row(4 * kRowHeight, "签名", 60);
  // 6 points above, 48 of text view and 6 below make up the row's height of 60.
  auto signature = std::make_shared<platform::TextView>(Rect(kValueX, 6, kWidth - kValueX - 12, 48));
  signature->font = platform::Font::systemFontOfSize(14);
  signature->setAccessibilityLabel("签名");
  signatureRow->addSubview(signature);
  info->addSubview(signatureRow);
  root->addSubview(info);

  // From here y is the top of the next block. The album strip lands at 4 * kRowHeight + 70, and
  // after its height and another gap of 10 the account rows start at 4 * kRowHeight + kSide + 116.
  float y = info->frame().height() + 10;
  auto album = std::make_shared<AlbumView>(Rect(0, y, kWidth, 30 + AlbumItemView::kSide + 6));
  root->addSubview(album);
  y += album->frame().height() + 10;

  // The account rows stand top to bottom as account, IM id, level, experience, balance.
  auto misc = std::make_shared<platform::View>(Rect(0, y, kWidth, 5 * kRowHeight + 10));
  misc->setAutoresizingMask(platform::FlexibleHeight);
  // Three nested views hold the account rows: misc, then the pane, then the detail view with the
  // rows. The detail view is 10 points shorter than the pane, which leaves a margin under the last
  // row. The owner gets all three, so each can be moved or resized on its own.
  auto pane = std::make_shared<platform::View>(Rect(0, 0, kWidth, 5 * kRowHeight + 10));
  auto detail = std::make_shared<platform::View>(Rect(0, 0, kWidth, 5 * kRowHeight));
  // accountRow returns the row with its parts in one value. The references below point into this
  // local, so it has to stay in scope until the outlets are assigned; the assignments then copy
  // the shared pointers.
  const auto account = accountRow(0);
  const auto& passport = account.passport;
  const auto& phoneIcon = account.phoneIcon;
  const auto& phone = account.phone;
  const auto& fetch = account.fetch;
  detail->addSubview(account.row);
  auto imIdRow = row(kRowHeight, "IM号");
  auto imid = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
  imIdRow->addSubview(imid);
  detail->addSubview(imIdRow);
  auto rankRow = row(2 * kRowHeight, "等级");
  // The frame has the size that buildRankView gives its root, the value column by one row height.
  auto rank = std::make_shared<RankView>(Rect(kValueX, 0, kValueWidth, kRowHeight));
  rankRow->addSubview(rank);
  detail->addSubview(rankRow);
  auto experienceRow = row(3 * kRowHeight, "经验");
  auto experience = label(Rect(kValueX, 10, kValueWidth, 20), "", 15, Color::black());
  experienceRow->addSubview(experience);
  detail->addSubview(experienceRow);
  auto kvbRow = row(4 * kRowHeight, "Kv币");
  auto kvb = label(Rect(kValueX, 10, 120, 20), "", 15, Color::black());
  kvbRow->addSubview(kvb);
  // 80 points wide with its left edge at kWidth - 92, which leaves 12 points at the right.
  auto charge = std::make_shared<platform::Button>(Rect(kWidth - 92, 6, 80, 28));
  charge->setTitle("充值", platform::ControlStateNormal);
  charge->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  charge->setBackgroundColor(Color::rgba(0.26f, 0.58f, 0.9f));
  charge->layer().cornerRadius = 4;
  kvbRow->addSubview(charge);
  detail->addSubview(kvbRow);
  pane->addSubview(detail);
  misc->addSubview(pane);
  root->addSubview(misc);
  y += misc->frame().height();
  // The root was created with height 0 because its height is the sum of the blocks. Here y is 9 *
  // kRowHeight + kSide + 126: the profile rows, the album strip, the account block and the two
  // gaps of 10. A new block has to advance y before this line to be counted.
  root->setFrame(Rect(0, 0, kWidth, y));

  // The table that holds the content in its one row, for the screen that embeds the homepage.
  auto table = std::make_shared<platform::TableView>(Rect(0, 0, kWidth, 480 - 20 - 44));
  // The height of 416 is a 480 point screen less 20 for the status bar and 44 for the navigation
  // bar. The flexible mask lets the table follow a container of another size.
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table->setBackgroundColor(Color::white(0.95f));

  if (owner) {
    owner->nickNameEditor = nick;
    owner->signatureTextView = signature;
    owner->genderLabel = gender;
    owner->birthdayLabel = birthday;
    owner->locationLabel = location;
    owner->genderButton = genderButton;
    owner->genderButtonArrowImageView = genderArrow;
    owner->birthdayButton = birthdayButton;
    owner->locationButton = locationButton;
    owner->passportLabel = passport;
    owner->phoneNumberLabel = phone;
    owner->phoneAccountIcon = phoneIcon;
    owner->fetchPCAccountButton = fetch;
    owner->imidLabel = imid;
    owner->expLabel = experience;
    owner->rankView = rank;
    owner->kvbValueLabel = kvb;
    owner->kvbChargeButton = charge;
    owner->albumView = album;
    owner->miscView = misc;
    owner->workTableView = table;
    owner->userInfoView = info;
    owner->accountInfoPane = pane;
    owner->accountDetailView = detail;
    owner->accountItemView = account.row;
    owner->imIdItemView = imIdRow;
    owner->rankItemView = rankRow;
    owner->experienceItemView = experienceRow;
    owner->kvbItemView = kvbRow;
    // Runs when editing ends, however the field loses focus, and not on a tap. The lambda holds
    // the owner as a plain pointer and does not keep it alive, so the owner has to outlive the
    // field's events.
    nick->addTarget(owner, platform::Selector("onNickNameEditDone", [owner] { owner->onNickNameEditDone(); }),
                    platform::ControlEventEditingDidEnd);
    onTap(*genderButton, owner, "onGenderItemClicked", &MyInfoViewController::onGenderItemClicked);
    onTap(*birthdayButton, owner, "onBirthdayItemClicked", &MyInfoViewController::onBirthdayItemClicked);
    onTap(*locationButton, owner, "onLocationItemClicked", &MyInfoViewController::onLocationItemClicked);
    onTap(*charge, owner, "onChargeKvB", &MyInfoViewController::onChargeKvB);
    onTap(*fetch, owner, "onFetchPCAccountButtonClicked",
          &MyInfoViewController::onFetchPCAccountButtonClicked);
    // Comes after the outlets and actions, so that code reacting to the new view finds them in
    // place.
    owner->setView(root);
  }
  // The table is not a subview of the root, so it is returned as a second top-level object. Code
  // that takes objects by position depends on this order.
  return {root, table};
}

// Builds one works row and needs no owner, because the outlets belong to the cell itself. The
// reuse identifier is the same string as the layout's registered name; keep the two equal.
platform::Layouts::Objects buildWorkListCell(platform::Object*) {
  auto cell = std::make_shared<WorkListCell>(platform::TableViewCellStyle::Default, "WorkListCell");
  cell->setFrame(Rect(0, 0, kWidth, 90));
  auto* content = cell->contentView();
  // Month and year sit in a container of their own, from y 8 to 48, and the day label starts at 48
  // right below it. The owner of the cell can thus hide the pair without touching the day.
  auto yearMonth = std::make_shared<platform::View>(Rect(8, 8, 56, 40));
  auto month = label(Rect(0, 0, 56, 18), "", 12, Color::gray());
  yearMonth->addSubview(month);
  auto year = label(Rect(0, 20, 56, 18), "", 12, Color::gray());
  yearMonth->addSubview(year);
  content->addSubview(yearMonth);
  auto day = label(Rect(8, 48, 56, 30), "", 24, Color::black());
  content->addSubview(day);
  auto image = std::make_shared<HttpImageView>(Rect(70, 8, 100, 74));
  image->setContentMode(platform::ContentMode::ScaleAspectFill);
  image->setClipsToBounds(true);
  content->addSubview(image);
  // A half-transparent black sheet with exactly the picture's frame, added after the picture so
  // that it lies over it. The text is centred vertically: 27 above, 20 of label and 27 below give
  // 74. It starts hidden, so a new cell shows the plain picture.
  auto decoding = std::make_shared<platform::View>(Rect(70, 8, 100, 74));
  decoding->setBackgroundColor(Color::white(0, 0.5f));
  decoding->addSubview(label(Rect(0, 27, 100, 20), "转码中", 13, Color::whiteColor()));
  decoding->setHidden(true);
  content->addSubview(decoding);
  // Covers the same frame as the transcoding sheet and lies above it. Both start hidden, and code
  // that shows one has to hide the other, since two half-transparent sheets would darken the
  // picture twice.
  auto failed = std::make_shared<platform::View>(Rect(70, 8, 100, 74));
  failed->setBackgroundColor(Color::white(0, 0.5f));
  failed->addSubview(label(Rect(0, 27, 100, 20), "转码失败", 13, Color::whiteColor()));
  failed->setHidden(true);
  content->addSubview(failed);
  auto title = label(Rect(180, 10, 132, 22), "", 15, Color::black());
  content->addSubview(title);
  auto time = label(Rect(180, 40, 60, 18), "", 12, Color::gray());
  content->addSubview(time);
  // Ends at 244 + 68 = 312, the same right edge as the title's 180 + 132.
  auto duration = label(Rect(244, 40, 68, 18), "", 12, Color::gray());
  content->addSubview(duration);
  cell->workTitleLabel = title;
  cell->dayLabel = day;
  cell->monthLabel = month;
  cell->yearLabel = year;
  cell->yearMonthContainerView = yearMonth;
  cell->timeLabel = time;
  cell->timeDurationLabel = duration;
  cell->workImageView = image;
  cell->decodingView = decoding;
  cell->decodeFailedView = failed;
  return {cell};
}

}  // namespace

// The first name stands for the whole group: once it is registered, a later call returns before
// the other three. A layout added to this group belongs below the check, and none of the names
// should be registered elsewhere on its own.
void registerHomepageLayouts() {
  if (platform::Layouts::has("MyInfoViewController")) return;
  platform::Layouts::registerLayout("MyInfoViewController", buildMyInfo);
  platform::Layouts::registerLayout("RankView", buildRankView);
  platform::Layouts::registerLayout("AlbumView", buildAlbumView);
  platform::Layouts::registerLayout("WorkListCell", buildWorkListCell);
}
