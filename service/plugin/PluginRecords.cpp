#include "service/plugin/PluginRecords.h"

#include "platform/core/Clock.h"
#include "utils/values/NSDictionaryUtils.h"

using platform::Value;

namespace {

std::optional<int64_t> number(const Value& object, const char* key) {
  const Value v = NSDictionaryUtils::numberSafeGet(object, key);
  if (v.isNone()) return std::nullopt;
  return v.asInt();
}

std::optional<std::string> text(const Value& object, const char* key) {
  const Value v = NSDictionaryUtils::stringSafeGet(object, key);
  if (v.isNone()) return std::nullopt;
  return v.asString();
}

}  // namespace

bool PluginContentItem::isEqual(const platform::Object* other) const {
  const auto* item = dynamic_cast<const PluginContentItem*>(other);
  return item && itemId_.value_or(0) == item->itemId_.value_or(0);
}

std::shared_ptr<PluginContentItem> PluginContentItem::fromJson(const Value& object) {
  auto item = std::make_shared<PluginContentItem>();
  item->setItemId(number(object, "itemId"));
  item->setPreText(text(object, "preText"));
  item->setImageUrl(text(object, "image"));
  item->setPostText(text(object, "postText"));
  item->setDing(number(object, "ding"));
  return item;
}

std::shared_ptr<PluginItem> PluginItem::fromJson(const Value& object) {
  auto item = std::make_shared<PluginItem>();
  item->setAppId(number(object, "appId"));
  item->setName(text(object, "name"));
  item->setLogoUrl(text(object, "logo"));
  item->setDescribe(text(object, "describe"));
  item->setScribe(number(object, "subscribe"));
  item->setInterval(number(object, "interval"));
  return item;
}

std::shared_ptr<PluginOutlineItem> PluginOutlineItem::copy() const {
  auto item = std::make_shared<PluginOutlineItem>(*this);
  if (contentItem_) item->contentItem_ = std::make_shared<PluginContentItem>(*contentItem_);
  return item;
}

std::shared_ptr<PluginOutlineItem> PluginOutlineItem::fromJson(const Value& object) {
  auto item = std::make_shared<PluginOutlineItem>();
  item->setAppId(number(object, "appId"));
  item->setContentId(number(object, "contentId"));
  item->setTitle(text(object, "title"));
  item->setArticleType(number(object, "isArticle"));
  item->setQuantity(number(object, "quantity"));
  item->setPubDate(text(object, "pubDate"));
  item->setTimestamp(platform::Clock::current().now());
  const Value content = NSDictionaryUtils::dictionarySafeGet(object, "item");
  if (!content.isNone()) item->setContentItem(PluginContentItem::fromJson(content));
  return item;
}

std::shared_ptr<PluginAppContent> PluginAppContent::fromJson(const Value& object) {
  auto content = std::make_shared<PluginAppContent>();
  content->setContentId(number(object, "contentId"));
  content->setTitle(text(object, "title"));
  content->setSubTitle(text(object, "subTitle"));
  content->setPubDate(text(object, "pubDate"));
  content->setQuantity(number(object, "quantity"));
  std::vector<std::shared_ptr<PluginContentItem>> items;
  const Value array = NSDictionaryUtils::arraySafeGet(object, "content");
  for (const Value& element : array.asArray())
    items.push_back(PluginContentItem::fromJson(element));
  content->setPluginAppItems(std::move(items));
  return content;
}
