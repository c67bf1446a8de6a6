#pragma once
// The card of one plug-in outline (date, title, preview picture and text) on the plug-in message and history
// screens.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "service/plugin/PluginRecords.h"
#include "ui/plugin/PluginHttpImageView.h"

// The card of one outline: date, title, preview picture, the preview item's text when it has one, and the
// read-more line of an article, each 10 points below the one before.
class KivoPluginOutlineItemViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* kLayoutName = "KivoPluginOutlineViewCell";
  static constexpr const char* kReuseIdentifier = "OutLineIdentifier";
  static constexpr float kGap = 10;

  explicit KivoPluginOutlineItemViewCell(std::string reuseIdentifier = kReuseIdentifier);
  std::string className() const override { return "KivoPluginOutlineItemViewCell"; }
  static void registerLayouts();
  static std::shared_ptr<KivoPluginOutlineItemViewCell> loadFromNib();

  // setPlutOutlineItem:
  void setPlutOutlineItem(const std::shared_ptr<PluginOutlineItem>& item);
  // Lays the card out for the outline; the row's height.
  float layoutWithItem(const PluginOutlineItem& item);
  void awakeFromNib();

  std::shared_ptr<PluginOutlineItem> pluginOutlineItem;
  std::shared_ptr<platform::View> containerView;
  std::shared_ptr<platform::Label> timeLabel;
  std::shared_ptr<platform::View> separeateLine;
  std::shared_ptr<platform::ImageView> arrowView;
  std::shared_ptr<platform::TextView> detailTextView;
  std::shared_ptr<platform::Label> readMoreLabel;
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<PluginHttpImageView> previewImageView;
};
