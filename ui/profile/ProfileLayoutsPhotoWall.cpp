// The layout resources of the photo wall: the screen with its table, section header rows, placeholder rows
// and the prompt for an empty wall of another user; the photo row; the works row with its overlays.
#include "ui/profile/ProfileLayoutsPhotoWall.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "ui/profile/FourPhotosRowCell.h"
#include "ui/profile/PhotoAndWorksViewController.h"
#include "ui/profile/WorksRowCell.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kHeight = 480 - 20 - 44;

std::shared_ptr<platform::Label> label(const Rect& frame, const std::string& text, float size,
                                       const Color& color) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setText(text);
  l->setFont(platform::Font::systemFontOfSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  return l;
}

std::shared_ptr<platform::TableViewCell> plainRow(float height) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setFrame(Rect(0, 0, kWidth, height));
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  return cell;
}

// A section title row with its label.
std::shared_ptr<platform::TableViewCell> headerRow(std::shared_ptr<platform::Label>* title) {
  auto cell = plainRow(PhotoAndWorksViewController::kHeaderRowHeight);
  auto band =
      std::make_shared<platform::View>(Rect(0, 0, kWidth, PhotoAndWorksViewController::kHeaderRowHeight));
  band->setBackgroundColor(Color::rgba(0.86f, 0.89f, 0.93f));
  cell->contentView()->addSubview(band);
  *title =
      label(Rect(10, 0, 300, PhotoAndWorksViewController::kHeaderRowHeight), "", 14, Color::white(0.25f));
  cell->contentView()->addSubview(*title);
  return cell;
}

// A placeholder row: one centred grey line.
std::shared_ptr<platform::TableViewCell> placeholderRow(const std::string& text) {
  auto cell = plainRow(PhotoAndWorksViewController::kRowHeight);
  auto line = label(Rect(10, 0, 300, PhotoAndWorksViewController::kRowHeight), text, 14, Color::white(0.5f));
  line->setTextAlignment(platform::TextAlignment::Center);
  cell->contentView()->addSubview(line);
  return cell;
}

platform::Layouts::Objects buildPhotoWall(platform::Object* o) {
  auto* owner = dynamic_cast<PhotoAndWorksViewController*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  auto table = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::Plain);
  table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->addSubview(table);
  auto prompt = label(Rect(20, 150, 280, 40), "TA还没有照片和作品", 16, Color::white(0.45f));
  prompt->setTextAlignment(platform::TextAlignment::Center);
  prompt->setHidden(true);
  root->addSubview(prompt);
  if (owner) {
    owner->contentTableView = table;
    owner->photoSectionHeader = headerRow(&owner->photoTitleLabel);
    owner->worksSectionHeader = headerRow(&owner->worksTitleLabel);
    owner->otherNoPhotosCell = placeholderRow("TA还没有上传照片");
    owner->otherNoWorksCell = placeholderRow("TA还没有直播作品");
    owner->myWorksEmptyCell = placeholderRow("你还没有直播作品，开一场直播吧");
    owner->promptLabel = prompt;
    owner->setView(root);
  }
  return {root};
}

platform::Layouts::Objects buildPhotoRow(platform::Object*) {
  auto cell = std::make_shared<FourPhotosRowCell>();
  cell->setFrame(Rect(0, 0, kWidth, PhotoAndWorksViewController::kRowHeight));
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  return {cell};
}

// An overlay over the thumbnail: a dark veil with one line of white text.
std::shared_ptr<platform::View> thumbOverlay(const std::string& text) {
  auto veil = std::make_shared<platform::View>(Rect(0, 0, 88, 66));
  veil->setBackgroundColor(Color::black().withAlpha(0.6f));
  auto line = label(Rect(0, 0, 88, 66), text, 12, Color::whiteColor());
  line->setTextAlignment(platform::TextAlignment::Center);
  line->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  veil->addSubview(line);
  return veil;
}

platform::Layouts::Objects buildWorksRow(platform::Object*) {
  auto cell =
      std::make_shared<WorksRowCell>(platform::TableViewCellStyle::Default, WorksRowCell::kIdentifier);
  cell->setFrame(Rect(0, 0, kWidth, PhotoAndWorksViewController::kRowHeight));
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  auto* content = cell->contentView();
  auto thumb = std::make_shared<HttpImageView>(Rect(7, 5, 88, 66));
  thumb->setBackgroundColor(Color::white(0.8f));
  content->addSubview(thumb);
  auto duration = std::make_shared<SoftShadowLabel>(Rect(11, 50, 80, 18));
  duration->setFont(platform::Font::systemFontOfSize(12));
  duration->setTextColor(Color::whiteColor());
  duration->setTextAlignment(platform::TextAlignment::Right);
  duration->setBackgroundColor(Color::clear());
  content->addSubview(duration);
  auto name = label(Rect(105, 12, 205, 22), "", 16, Color::white(0.15f));
  content->addSubview(name);
  auto date = label(Rect(105, 42, 205, 18), "", 13, Color::white(0.5f));
  content->addSubview(date);
  auto divider =
      std::make_shared<platform::View>(Rect(7, PhotoAndWorksViewController::kRowHeight - 1, 306, 1));
  divider->setBackgroundColor(Color::white(0.85f));
  content->addSubview(divider);
  cell->thumbImageView = thumb;
  cell->durationLabel = duration;
  cell->nameLabel = name;
  cell->dateLabel = date;
  cell->decodingView = thumbOverlay("转码中");
  cell->decodeFailedView = thumbOverlay("转码失败");
  cell->awakeFromNib();
  return {cell};
}

}  // namespace

void registerPhotoWallLayouts() {
  if (platform::Layouts::has("PhotoAndWorksViewController")) return;
  platform::Layouts::registerLayout("PhotoAndWorksViewController", buildPhotoWall);
  platform::Layouts::registerLayout(FourPhotosRowCell::kIdentifier, buildPhotoRow);
  platform::Layouts::registerLayout(WorksRowCell::kIdentifier, buildWorksRow);
}
