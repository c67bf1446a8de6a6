// The layout resources of the followees-and-fans screen, its user cell and its loading row.
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "ui/im/PortraitImageView.h"
#include "ui/profile/FolloweesAndFansViewController.h"

namespace {

using platform::Color;
using platform::Rect;

constexpr float kWidth = 320;
constexpr float kHeight = 480 - 20 - 44;
constexpr float kTabHeight = 40;

std::shared_ptr<platform::Button> tabButton(const Rect& frame) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setTitleColor(Color::rgba(0.2f, 0.2f, 0.2f), platform::ControlStateNormal);
  button->titleLabel()->setFont(platform::Font::systemFontOfSize(15));
  return button;
}

std::shared_ptr<platform::TableViewCell> placeholder(std::shared_ptr<platform::Label>* prompt) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setFrame(Rect(0, 0, kWidth, 80));
  auto label = std::make_shared<platform::Label>(Rect(0, 20, kWidth, 40));
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setTextColor(Color::gray());
  label->setFont(platform::Font::systemFontOfSize(15));
  cell->contentView()->addSubview(label);
  *prompt = label;
  return cell;
}

platform::Layouts::Objects buildScreen(platform::Object* o) {
  auto* owner = dynamic_cast<FolloweesAndFansViewController*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  root->setBackgroundColor(Color::whiteColor());
  auto followees = tabButton(Rect(0, 0, kWidth / 2, kTabHeight));
  auto fans = tabButton(Rect(kWidth / 2, 0, kWidth / 2, kTabHeight));
  root->addSubview(followees);
  root->addSubview(fans);
  auto underline = std::make_shared<platform::ImageView>(Rect(0, kTabHeight - 3, 60, 3));
  underline->setBackgroundColor(Color::rgba(0.1f, 0.5f, 0.9f));
  root->addSubview(underline);
  const Rect listFrame(0, kTabHeight, kWidth, kHeight - kTabHeight);
  auto followeeTable = std::make_shared<platform::TableView>(listFrame);
  auto fanTable = std::make_shared<platform::TableView>(listFrame);
  for (auto& t : {followeeTable, fanTable}) {
    t->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(t);
  }
  auto loading = std::make_shared<FansLoadingMoreCell>();
  loading->setFrame(Rect(0, 0, kWidth, 50));
  auto spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorStyle::Gray);
  spinner->setFrame(Rect(kWidth / 2 - 10, 15, 20, 20));
  loading->contentView()->addSubview(spinner);
  loading->loadingIndicator = spinner;
  if (owner) {
    owner->followeeButton = followees;
    owner->fansButton = fans;
    owner->blueBottomImage = underline;
    owner->followeeTableView = followeeTable;
    owner->fanTableView = fanTable;
    owner->fansLoadingMoreCell = loading;
    owner->emptyFolloweesCell = placeholder(&owner->emptyFolloweesPrompt);
    owner->emptyFansCell = placeholder(&owner->emptyFansPrompt);
    followees->addTarget(owner, platform::Selector("onFolloweeButtonPressed:", [owner] { owner->onFolloweeButtonPressed(); }),
                         platform::ControlEventTouchUpInside);
    fans->addTarget(owner, platform::Selector("onFansButtonPressed:", [owner] { owner->onFansButtonPressed(); }),
                    platform::ControlEventTouchUpInside);
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildCell(platform::Object*) {
  auto cell = std::make_shared<FolloweesAndFansCell>();
  cell->setFrame(Rect(0, 0, kWidth, FolloweesAndFansViewController::kRowHeight));
  auto portrait = std::make_shared<PortraitImageView>(Rect(10, 8, 49, 49));
  portrait->setBackgroundColor(Color::clear());
  portrait->setShowGender(true);
  portrait->setGrayingOffline(false);
  cell->contentView()->addSubview(portrait);
  auto nick = std::make_shared<platform::Label>(Rect(70, 8, 220, 24));
  nick->setFont(platform::Font::boldSystemFontOfSize(16));
  cell->nicknameNormalColor = Color::black();
  nick->setTextColor(cell->nicknameNormalColor);
  cell->contentView()->addSubview(nick);
  auto fansTitle = std::make_shared<platform::Label>(Rect(70, 36, 36, 20));
  fansTitle->setText("粉丝");
  fansTitle->setFont(platform::Font::systemFontOfSize(13));
  fansTitle->setTextColor(Color::gray());
  cell->contentView()->addSubview(fansTitle);
  auto fansCount = std::make_shared<platform::Label>(Rect(104, 36, 60, 20));
  fansCount->setFont(platform::Font::systemFontOfSize(13));
  cell->contentView()->addSubview(fansCount);
  auto flowerTitle = std::make_shared<platform::Label>(Rect(168, 36, 36, 20));
  flowerTitle->setText("鲜花");
  flowerTitle->setFont(platform::Font::systemFontOfSize(13));
  flowerTitle->setTextColor(Color::gray());
  cell->contentView()->addSubview(flowerTitle);
  auto flowerCount = std::make_shared<platform::Label>(Rect(202, 36, 60, 20));
  flowerCount->setFont(platform::Font::systemFontOfSize(13));
  cell->contentView()->addSubview(flowerCount);
  auto live = std::make_shared<platform::Button>(Rect(250, 18, 56, 28));
  live->setTitle("直播中", platform::ControlStateNormal);
  live->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  live->setBackgroundColor(Color::rgba(0.9f, 0.3f, 0.3f));
  live->layer().cornerRadius = 4;
  live->setHidden(true);
  cell->contentView()->addSubview(live);
  cell->portraitImageView = portrait;
  cell->nicknameLabel = nick;
  cell->fansCountLabel = fansCount;
  cell->flowerTitleLabel = flowerTitle;
  cell->flowerCountLabel = flowerCount;
  cell->livingButtonView = live;
  FolloweesAndFansCell* raw = cell.get();
  live->addTarget(raw, platform::Selector("onLivingButtonTapped:", [raw] { raw->onLivingButtonTapped(); }),
                  platform::ControlEventTouchUpInside);
  return {cell};
}

}  // namespace

void registerFolloweesAndFansLayouts() {
  if (platform::Layouts::has("FolloweesAndFansViewController")) return;
  platform::Layouts::registerLayout("FolloweesAndFansViewController", buildScreen);
  platform::Layouts::registerLayout(FolloweesAndFansCell::kIdentifier, buildCell);
}
