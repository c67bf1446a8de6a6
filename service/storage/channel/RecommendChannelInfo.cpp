/*
 * Builds the field list once, on first use, and hands out the same object afterwards; each entry
 * ties a statement parameter name to a member, so a new member stays out of the list until it is
 * appended here.
 */
#include "service/storage/channel/RecommendChannelInfo.h"

#include "service/storage/base/StorageValues.h"

const platform::PropertyList& RecommendChannelInfo::properties() {
  static const platform::PropertyList list = [] {
    platform::PropertyList l;
    l.append(optionalProperty("sid", &RecommendChannelInfo::sid_));
    l.append(optionalProperty("asid", &RecommendChannelInfo::asid_));
    l.append(optionalProperty("nickName", &RecommendChannelInfo::nickName_));
    l.append(optionalProperty("count", &RecommendChannelInfo::count_));
    l.append(optionalProperty("iconUrl", &RecommendChannelInfo::iconUrl_));
    l.append(optionalProperty("categoryIdentifier", &RecommendChannelInfo::categoryIdentifier_));
    return l;
  }();
  return list;
}
