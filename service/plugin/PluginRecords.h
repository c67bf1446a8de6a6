#pragma once
// The records of the plug-in web service's JSON answers (directory entries, message outlines, content
// items and pages) and the outcome of checking one answer, for the plug-in client, model and screens.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// The plain records of the plug-in feature: the directory entries, the message outlines, the items of
// content pages and a content page, and the outcome of checking one answer of the plug-in web service.
// Every field may be absent: built from the service's JSON, a missing key, JSON null or a value of another
// kind (a number sent as a text) leaves it absent. Absent numbers count as 0 wherever a rule compares them.

// One item of a content page, and the preview part of an outline.
class PluginContentItem : public platform::Object {
 public:
  std::string className() const override { return "PluginContentItem"; }

  const std::optional<std::string>& preText() const { return preText_; }
  void setPreText(std::optional<std::string> v) { preText_ = std::move(v); }
  const std::optional<int64_t>& itemId() const { return itemId_; }
  void setItemId(std::optional<int64_t> v) { itemId_ = v; }
  const std::optional<int64_t>& ding() const { return ding_; }
  void setDing(std::optional<int64_t> v) { ding_ = v; }
  const std::optional<std::string>& imageUrl() const { return imageUrl_; }
  void setImageUrl(std::optional<std::string> v) { imageUrl_ = std::move(v); }
  // Kept with the item; nothing fills or reads it.
  const platform::Value::Array& comments() const { return comments_; }
  void setComments(platform::Value::Array v) { comments_ = std::move(v); }
  const std::optional<std::string>& postText() const { return postText_; }
  void setPostText(std::optional<std::string> v) { postText_ = std::move(v); }

  // Items are the same item when their ids are equal (an absent id counts as 0); nothing else counts.
  bool isEqual(const platform::Object* other) const;
  bool operator==(const PluginContentItem& other) const { return isEqual(&other); }

  // From an item object: "itemId", "preText", "image", "postText", "ding".
  static std::shared_ptr<PluginContentItem> fromJson(const platform::Value& object);

 private:
  std::optional<std::string> preText_;
  std::optional<int64_t> itemId_;
  std::optional<int64_t> ding_;
  std::optional<std::string> imageUrl_;
  platform::Value::Array comments_;
  std::optional<std::string> postText_;
};

// One plug-in of the directory.
class PluginItem : public platform::Object {
 public:
  std::string className() const override { return "PluginItem"; }

  // The latest-outline poll period, in whole seconds.
  const std::optional<int64_t>& interval() const { return interval_; }
  void setInterval(std::optional<int64_t> v) { interval_ = v; }
  const std::optional<int64_t>& appId() const { return appId_; }
  void setAppId(std::optional<int64_t> v) { appId_ = v; }
  const std::optional<std::string>& logoUrl() const { return logoUrl_; }
  void setLogoUrl(std::optional<std::string> v) { logoUrl_ = std::move(v); }
  const std::optional<std::string>& describe() const { return describe_; }
  void setDescribe(std::optional<std::string> v) { describe_ = std::move(v); }
  // 1 subscribed (enabled), 0 not.
  const std::optional<int64_t>& scribe() const { return scribe_; }
  void setScribe(std::optional<int64_t> v) { scribe_ = v; }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }

  bool isScribed() const { return scribe_ && *scribe_ == 1; }

  // From a directory entry: "appId", "name", "logo", "describe", "subscribe", "interval".
  static std::shared_ptr<PluginItem> fromJson(const platform::Value& object);

 private:
  std::optional<int64_t> interval_;
  std::optional<int64_t> appId_;
  std::optional<std::string> logoUrl_;
  std::optional<std::string> describe_;
  std::optional<int64_t> scribe_;
  std::optional<std::string> name_;
};

// One message outline a plug-in published.
class PluginOutlineItem : public platform::Object {
 public:
  std::string className() const override { return "PluginOutlineItem"; }

  const std::shared_ptr<PluginContentItem>& contentItem() const { return contentItem_; }
  void setContentItem(std::shared_ptr<PluginContentItem> v) { contentItem_ = std::move(v); }
  const std::optional<int64_t>& appId() const { return appId_; }
  void setAppId(std::optional<int64_t> v) { appId_ = v; }
  // 0 unread, 1 read.
  int64_t readState() const { return readState_; }
  void setReadState(int64_t v) { readState_ = v; }
  // When the client built the record from an answer, seconds since 1970 with fraction.
  double timestamp() const { return timestamp_; }
  void setTimestamp(double v) { timestamp_ = v; }
  const std::optional<std::string>& pubDate() const { return pubDate_; }
  void setPubDate(std::optional<std::string> v) { pubDate_ = std::move(v); }
  const std::optional<int64_t>& quantity() const { return quantity_; }
  void setQuantity(std::optional<int64_t> v) { quantity_ = v; }
  const std::optional<int64_t>& articleType() const { return articleType_; }
  void setArticleType(std::optional<int64_t> v) { articleType_ = v; }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
  // Larger ids are newer.
  const std::optional<int64_t>& contentId() const { return contentId_; }
  void setContentId(std::optional<int64_t> v) { contentId_ = v; }

  bool isArticle() const { return articleType_ && *articleType_ == 1; }

  // A copy that shares nothing with this one (its content item copied too).
  std::shared_ptr<PluginOutlineItem> copy() const;

  // From an outline object: "appId", "contentId", "title", "isArticle", "quantity", "pubDate", the time
  // now, and the content item of "item" when it holds an object.
  static std::shared_ptr<PluginOutlineItem> fromJson(const platform::Value& object);

 private:
  std::shared_ptr<PluginContentItem> contentItem_;
  std::optional<int64_t> appId_;
  int64_t readState_ = 0;
  double timestamp_ = 0;
  std::optional<std::string> pubDate_;
  std::optional<int64_t> quantity_;
  std::optional<int64_t> articleType_;
  std::optional<std::string> title_;
  std::optional<int64_t> contentId_;
};

// The answer to a content request: one page of a content's items.
class PluginAppContent : public platform::Object {
 public:
  std::string className() const override { return "PluginAppContent"; }

  const std::optional<std::string>& pubDate() const { return pubDate_; }
  void setPubDate(std::optional<std::string> v) { pubDate_ = std::move(v); }
  const std::vector<std::shared_ptr<PluginContentItem>>& pluginAppItems() const { return pluginAppItems_; }
  void setPluginAppItems(std::vector<std::shared_ptr<PluginContentItem>> v) { pluginAppItems_ = std::move(v); }
  const std::optional<int64_t>& quantity() const { return quantity_; }
  void setQuantity(std::optional<int64_t> v) { quantity_ = v; }
  const std::optional<std::string>& subTitle() const { return subTitle_; }
  void setSubTitle(std::optional<std::string> v) { subTitle_ = std::move(v); }
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
  const std::optional<int64_t>& contentId() const { return contentId_; }
  void setContentId(std::optional<int64_t> v) { contentId_ = v; }

  // From the "data" object of a content answer; the items of its "content" array (none when absent).
  static std::shared_ptr<PluginAppContent> fromJson(const platform::Value& object);

 private:
  std::optional<std::string> pubDate_;
  std::vector<std::shared_ptr<PluginContentItem>> pluginAppItems_;
  std::optional<int64_t> quantity_;
  std::optional<std::string> subTitle_;
  std::optional<std::string> title_;
  std::optional<int64_t> contentId_;
};

// The outcome of checking one answer: the transfer's error or the parse error, and the parsed body.
class ResData : public platform::Object {
 public:
  std::string className() const override { return "ResData"; }

  const std::optional<platform::Error>& error() const { return error_; }
  void setError(std::optional<platform::Error> v) { error_ = std::move(v); }
  const platform::Value& jsonObjects() const { return jsonObjects_; }
  void setJsonObjects(platform::Value v) { jsonObjects_ = std::move(v); }

 private:
  std::optional<platform::Error> error_;
  platform::Value jsonObjects_;
};
