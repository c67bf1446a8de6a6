#pragma once
// The live web client's HTTP task name, the request names the live model posts its outcomes under, and the
// keys of a request context.
#include <cstdint>

// The live web client's vocabulary: the HTTP task name of every request, the request names (which the live
// model also posts its outcomes under) and the keys of a request context.

inline constexpr const char* kLiveRequestNotification = "kLiveRequestNotification";

inline constexpr const char* kLiveCategoryRequestedNotification = "kLiveCategoryRequestedNotification";
inline constexpr const char* kPriviewProgramRequestedNotification = "kPriviewProgramRequestedNotification";
inline constexpr const char* kMySubscribeProgramRequestedNotification =
    "kMySubscribeProgramRequestedNotification";
inline constexpr const char* kCategoryLiveRequestedNotification = "kCategoryLiveRequestedNotification";
inline constexpr const char* kNeoRecommendInfoByCategoryIdRequestNotification =
    "kNeoRecommendInfoByCategoryIdRequestNotification";
inline constexpr const char* kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification =
    "kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification";
inline constexpr const char* kHottestLiveRequestedNotification = "kHottestLiveRequestedNotification";
inline constexpr const char* kLiveWorldInfoNotification = "kLiveWorldInfoNotification";
inline constexpr const char* kLiveFollowStatusNotification = "kLiveFollowStatusNotification";
inline constexpr const char* kFollowLiveRequestedNotification = "kFollowLiveRequestedNotification";
inline constexpr const char* kCancelFollowLiveRequestedNotification =
    "kCancelFollowLiveRequestedNotification";
inline constexpr const char* kUnsubscribeLiveRequestedNotification = "kUnsubscribeLiveRequestedNotification";
inline constexpr const char* kSubscribeProgramNotification = "kSubscribeProgramNotification";
inline constexpr const char* kUnsubscribeProgramNotification = "kUnsubscribeProgramNotification";
inline constexpr const char* kSubscribeNeoRecommendProgramNotification =
    "kSubscribeNeoRecommendProgramNotification";
inline constexpr const char* kUnsubscribeNeoRecommendProgramNotification =
    "kUnsubscribeNeoRecommendProgramNotification";
inline constexpr const char* kSearchLiveListNotification = "kSearchLiveListNotification";
inline constexpr const char* kMyFolloweeRequestedNotification = "kMyFolloweeRequestedNotification";
inline constexpr const char* kOtherFolloweeRequestedNotification = "kOtherFolloweeRequestedNotification";
inline constexpr const char* kMyFanRequestedNotification = "kMyFanRequestedNotification";
inline constexpr const char* kOtherFanRequestedNotification = "kOtherFanRequestedNotification";
inline constexpr const char* kMyFolloweeCountRequestedNotification = "kMyFolloweeCountRequestedNotification";
inline constexpr const char* kMyFanCountRequestedNotification = "kMyFanCountRequestedNotification";
inline constexpr const char* kOtherFolloweeCountRequestedNotification =
    "kOtherFolloweeCountRequestedNotification";
inline constexpr const char* kOtherFanCountRequestedNotification = "kOtherFanCountRequestedNotification";
inline constexpr const char* kMyLiveRequestedNotification = "kMyLiveRequestedNotification";
inline constexpr const char* kRecommentLiveListReceivedNotification =
    "kRecommentLiveListReceivedNotification";
inline constexpr const char* kLivesByUidRequestedNotification = "kLivesByUidRequestedNotification";
inline constexpr const char* kNewMySubscribeContentRequestedNotification =
    "kNewMySubscribeContentRequestedNotification";
inline constexpr const char* kNewStartLiveNotification = "kNewStartLiveNotification";
inline constexpr const char* kDeleteLiveRecordNotification = "kDeleteLiveRecordNotification";

// Request context keys.
inline constexpr const char* kLiveContextRequest = "Request";
inline constexpr const char* kLiveContextPageCtrl = "kPageCtrl";
inline constexpr const char* kLiveContextUid = "Uid";
inline constexpr const char* kLiveContextLiveID = "kLiveID";
inline constexpr const char* kLiveContextAID = "kAID";
inline constexpr const char* kLiveContextSID = "kSID";
inline constexpr const char* kLiveContextSubSID = "kSubSID";
inline constexpr const char* kLiveContextLiveCategoryID = "kLiveCategoryID";
inline constexpr const char* kLiveContextNeoRecommendCategoryID = "kNeoRecommendCategoryID";
inline constexpr const char* kLiveContextSearchContent = "kSearchContent";
inline constexpr const char* kLiveContextLiveRecordID = "kLiveRecordID";
// Keys of the live model's notices: the records of an answer (an array of LiveInfo for the live lists) and
// the live id the answer is for (kLiveContextLiveID).
inline constexpr const char* kLiveDataKey = "kLiveData";
// The parsed reply inside a wrapped completion.
inline constexpr const char* kJsonObject = "kJsonObject";

// Errors of the live web client's reply envelope.
inline constexpr const char* kLiveJsonParseErrorDomain = "json format parse error!";
inline constexpr int64_t kLiveJsonParseErrorCode = 888;
inline constexpr const char* kLiveUnknownErrorDomain = "未知错误";  // an unspecified error
inline constexpr int64_t kLiveUnknownErrorCode = -1;
