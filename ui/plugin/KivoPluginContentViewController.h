#pragma once
// A plug-in's content page behind one outline: the user reads its items, loading more as he scrolls, and taps a
// picture to see it full size.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "service/plugin/PluginRecords.h"
#include "ui/plugin/PluginHttpImageView.h"

class PluginModel;

// The row of one content item: a text above, the picture at the row's width and a text below, 10 points
// apart; a picture not yet cached is laid out 200 points high.
class KivoPluginContentItemCell : public platform::TableViewCell {
 public:
  static constexpr const char* kLayoutName = "KivoPluginConetntItemCell";
  static constexpr const char* kReuseIdentifier = "contentItemCell";
  static constexpr float kGap = 10;
  static constexpr float kUnknownPictureHeight = 200;

  explicit KivoPluginContentItemCell(std::string reuseIdentifier = kReuseIdentifier);
  std::string className() const override { return "KivoPluginContentItemCell"; }
  static void registerLayouts();
  static std::shared_ptr<KivoPluginContentItemCell> loadFromNib();

  void setContentItem(const std::shared_ptr<PluginContentItem>& item) { contentItem = item; }
  // Lays the row out for its item; the row's height.
  float relayoutCell(int64_t appId);
  void loadImage(int64_t appId);
  // The cached picture's path of the item (whether or not it exists), or "" for an item without picture.
  std::string imagePath(int64_t appId) const;

  std::shared_ptr<platform::TextView> preTextView;
  std::shared_ptr<platform::TextView> postTextView;
  std::shared_ptr<PluginContentItem> contentItem;
  std::shared_ptr<PluginHttpImageView> contentImageView;
};

// The content page behind one outline: its items ten at a time, from the store and then from the web
// service, with a loading row that asks for the next page when it comes into view; a picture that arrives
// by download re-lays the rows out; a tap on a row with a cached picture shows it full size. Main thread
// only. The screen reads and asks through the plug-in model it is given (the signed-in account's, which
// the openers take from AppModel); it does not keep the model alive: once that account's model is gone the
// screen loads nothing more.
class KivoPluginContentViewController : public platform::ViewController,
                                        private platform::TableViewDataSource,
                                        private platform::TableViewDelegate,
                                        private PluginHttpImageViewDelegate {
 public:
  static constexpr const char* kLayoutName = "KivoPluginContentViewController";
  static constexpr int32_t kPageSize = 10;
  static constexpr float kLoadingRowHeight = 20;

  // initWithPluginOutlineItem:
  KivoPluginContentViewController(std::shared_ptr<PluginOutlineItem> outline, std::weak_ptr<PluginModel> model);
  ~KivoPluginContentViewController() override;
  std::string className() const override { return "KivoPluginContentViewController"; }
  static void registerLayouts();

  void viewDidLoad() override;
  void loadMoreContentItems();
  void uniqueAddContentItemList(const std::vector<std::shared_ptr<PluginContentItem>>& items);
  void onContentListChanged(const platform::Notification& notification);

  const std::shared_ptr<PluginOutlineItem>& outlineItem() const { return outlineItem_; }
  const std::vector<std::shared_ptr<PluginContentItem>>& contentList() const { return contentList_; }
  bool hasMoreItem() const { return hasMoreItem_; }
  bool isLoading() const { return isLoading_; }

  std::shared_ptr<platform::TableView> tableView;

 private:
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& tableView,
                                                                 const platform::IndexPath& indexPath) override;
  float heightForRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void onImageLoad(PluginHttpImageView& view, bool isInCache) override;
  int64_t appId() const { return outlineItem_ ? outlineItem_->appId().value_or(0) : 0; }

  std::shared_ptr<PluginOutlineItem> outlineItem_;
  std::weak_ptr<PluginModel> model_;
  std::shared_ptr<KivoPluginContentItemCell> calculateHeightCell_;
  bool hasMoreItem_ = true;
  bool isLoading_ = false;
  std::vector<std::shared_ptr<PluginContentItem>> contentList_;
  // Every row's picture view this screen made (it is their delegate).
  std::vector<std::weak_ptr<PluginHttpImageView>> pictureViews_;
};
