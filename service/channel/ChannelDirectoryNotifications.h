#pragma once

// The channel directory model: the favourites were saved or read; the key holds the array of MyChannelInfo.
inline constexpr const char* kFavoriteCategoryQueriedNotification = "kFavoriteCategoryQueriedNotification";
inline constexpr const char* kFavoriteCategoryQueriedParamFavorites =
    "kFavoriteCategoryQueriedParamFavorites";
// The directory model's own channels, visit history and another user's channels were read (no user info).
inline constexpr const char* kMyChannelListReadNotification = "kMyChannelListReadNotification";
inline constexpr const char* kRecentChannelListReadNotification = "kRecentChannelListReadNotification";
inline constexpr const char* kUserChannelListReadNotification = "kUserChannelListReadNotification";

// The VIP face catalogue was parsed (no sender).
inline constexpr const char* kQueryVipFaceCategoryNotification = "kQueryVipFaceCategoryNotification";

// The channel model: a channel search answer (no sender): the result (0 success), the total number of
// matches and the page of ChannelSearchInfo.
inline constexpr const char* kChannelSearchResultsNotification = "ChannelSearchResultsNotification";
inline constexpr const char* kChannelSearchResultsResult = "ChannelSearchResultsResult";
inline constexpr const char* kChannelSearchResultsTotalCount = "ChannelSearchResultsTotalCount";
inline constexpr const char* kChannelSearchResultsInfos = "ChannelSearchResultsInfos";
// A channel logo was written to its local file; "url" holds its address.
inline constexpr const char* kChannelLogoDownloadedNotification = "ChannelLogoDownloadedNotification";
inline constexpr const char* kChannelLogoDownloadedUrlKey = "url";
