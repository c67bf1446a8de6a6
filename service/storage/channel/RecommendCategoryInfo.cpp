/*
 * Turns a category record into one log line and lists its fields by name for binding to
 * statements.
 */
#include "service/storage/channel/RecommendCategoryInfo.h"

#include "service/storage/base/StorageValues.h"

std::string RecommendCategoryInfo::description() const {
  // The pointer refers to the member's own text, so it holds only while the record is unchanged;
  // it is copied at once below.
  auto text = [](const std::optional<std::string>& s) { return s ? s->c_str() : "(null)"; };
  std::string out = "identifier:" + std::to_string(identifier_.value_or(0));
  out += std::string(" name:") + text(name_);
  out += std::string(" iconUrl:") + text(iconUrl_);
  out += std::string(" desc:") + text(desc_);
  return out + " count:" + std::to_string(count_.value_or(0));
}

// Built on the first call and then shared. The names must match the statement parameters, as
// "desc" does for :desc.
const platform::PropertyList& RecommendCategoryInfo::properties() {
  static const platform::PropertyList list = [] {
    platform::PropertyList l;
    l.append(optionalProperty("identifier", &RecommendCategoryInfo::identifier_));
    l.append(optionalProperty("name", &RecommendCategoryInfo::name_));
    l.append(optionalProperty("iconUrl", &RecommendCategoryInfo::iconUrl_));
    l.append(optionalProperty("desc", &RecommendCategoryInfo::desc_));
    l.append(optionalProperty("count", &RecommendCategoryInfo::count_));
    return l;
  }();
  return list;
}
