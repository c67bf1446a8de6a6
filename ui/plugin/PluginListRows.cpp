/*
 * Builds the loading row and the table layout that the paged plug-in lists share. The functions
 * keep no state: each call makes new views, and the caller owns what it gets back.
 */
#include "ui/plugin/PluginListRows.h"

#include "platform/ui/Controls.h"

using platform::Rect;

namespace {

// These sizes are a starting frame, 320 by 416 points. The flexible masks let the root and its
// table stretch with whatever holds them.
constexpr float kWidth = 320;
constexpr float kRootHeight = 480 - 20 - 44;

}  // namespace

std::shared_ptr<platform::TableViewCell> pluginLoadingRow(platform::TableView& table, const char* identifier,
                                                          float height, bool hasMore) {
  // Made anew on each call and never dequeued here, so a label from an earlier state cannot linger
  // once hasMore turns false.
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, identifier);
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  if (hasMore) {
    auto label = std::make_shared<platform::Label>(Rect(0, 0, table.bounds().width(), height));
    label->setText("加载中...");
    label->setFont(platform::Font::systemFontOfSize(16));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setBackgroundColor(platform::Color::clear());
    cell->contentView()->addSubview(label);
  }
  return cell;
}

platform::Layouts::Objects pluginOutlineListLayout(std::shared_ptr<platform::TableView>* table) {
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kRootHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  auto list = std::make_shared<platform::TableView>(root->bounds());
  list->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  list->setBackgroundColor(platform::Color::white(0.92f));
  list->separatorColor = platform::Color::clear();
  root->addSubview(list);
  // The table is already owned by the root, so a caller that passes null loses nothing but the
  // direct handle.
  if (table) *table = list;
  return platform::Layouts::Objects{root};
}
