/*
 * Fixes the strings and numbers by which the transfer service and its users recognise a task and
 * its outcome. One dictionary accompanies a task: it starts as the task's user data, loses the
 * service's own entries, gains results and is delivered as a notification's user info.
 * Notification names follow the transfer kinds of HTTPCoreFetcherContextType. Because that
 * dictionary holds Values, HTTPCoreError wraps an error as an object on the way in and unwraps it
 * on the way out.
 */
#pragma once
// The HTTP transfer service's vocabulary: the task user-data keys that models set and find again in the
// notifications' user info, the task and fetch kinds, and the completion and progress notification names.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// The vocabulary of the HTTP transfer service: the keys of a task's user data (which become the user info of
// its notifications), the task kinds, and the notification names.

// Keys for the service's own use, taken out of every notification.
inline constexpr const char* kHTTPCoreEngineKeyDelegate = "kHTTPCoreEngineKeyDelegate";
// The text of a key repeats the name of its constant, which keeps the keys distinct within the one
// dictionary they share. Use the constant on both sides: a mistyped literal would compile and
// simply find nothing.
inline constexpr const char* kHTTPCoreKeyFetchType = "kHTTPCoreKeyFetchType";
inline constexpr const char* kHTTPCoreKeyTaskType = "kHTTPCoreKeyTaskType";
inline constexpr const char* kHTTPCoreKeyRetryProxyCount = "kHTTPCoreKeyRetryProxyCount";
inline constexpr const char* kHTTPCoreKeyTryURLAtLast = "kHTTPCoreKeyTryURLAtLast";
inline constexpr const char* kHTTPCoreKeyProxies = "kHTTPCoreKeyProxies";

// Keys that travel into the notifications.
inline constexpr const char* kHTTPCoreKeyTaskId = "kHTTPCoreKeyTaskId";
inline constexpr const char* kHTTPCoreKeyUserTaskKey = "kHTTPCoreKeyUserTaskKey";
inline constexpr const char* kHTTPCoreKeyTaskName = "kHTTPCoreKeyTaskName";
inline constexpr const char* kHTTPCoreKeyContext = "kHTTPCoreKeyContext";
inline constexpr const char* kHTTPCoreKeyDownloadURL = "kHTTPCoreKeyDownloadURL";
// Has its own entry because a proxied request goes to a different address than the plain URL: the
// proxy prefix followed by the percent-encoded original.
inline constexpr const char* kHTTPCoreKeyDownloadProxyURL = "kHTTPCoreKeyDownloadProxyURL";
inline constexpr const char* kHTTPCoreKeyDownloadPath = "kHTTPCoreKeyDownloadPath";
// A byte range is spread over two entries, this location and the length below, so both have to be
// read to know the range.
inline constexpr const char* kHTTPCoreKeyRangeLocation = "kHTTPCoreKeyRangeLocation";
inline constexpr const char* kHTTPCoreKeyRangeLength = "kHTTPCoreKeyRangeLength";
inline constexpr const char* kHTTPCoreKeyLastModified = "kHTTPCoreKeyLastModified";
inline constexpr const char* kHTTPCoreKeyShouldHandle304 = "kHTTPCoreKeyShouldHandle304";
inline constexpr const char* kHTTPCoreKeyUploadURL = "kHTTPCoreKeyUploadURL";
inline constexpr const char* kHTTPCoreKeyUploadProxyURL = "kHTTPCoreKeyUploadProxyURL";
inline constexpr const char* kHTTPCoreKeyUploadPath = "kHTTPCoreKeyUploadPath";
inline constexpr const char* kHTTPCoreKeyMIMEType = "kHTTPCoreKeyMIMEType";
inline constexpr const char* kHTTPCoreKeyUploadedURL = "kHTTPCoreKeyUploadedURL";
inline constexpr const char* kHTTPCoreKeyPostData = "kHTTPCoreKeyPostData";
inline constexpr const char* kHTTPCoreKeyUserInfo = "kHTTPCoreKeyUserInfo";
inline constexpr const char* kHTTPCoreKeyImMsgAttachment = "kHTTPCoreKeyImMsgAttachment";
inline constexpr const char* kHTTPCoreKeyAlbumSize = "kHTTPCoreKeyAlbumSize";
inline constexpr const char* kHTTPCoreKeyPictureId = "kHTTPCoreKeyPictureId";
// Results and progress, added by the notifications.
inline constexpr const char* kHTTPCoreKeyReceivedData = "kHTTPCoreKeyReceivedData";
// Holds an HTTPCoreError object, not text or a number; read it with HTTPCoreError::fromUserInfo. A
// 304 puts an error here and leaves kHTTPCoreKeyReceivedData out.
inline constexpr const char* kHTTPCoreKeyError = "kHTTPCoreKeyError";
inline constexpr const char* kHTTPCoreKeyThumbnailDownloadURL = "kHTTPCoreKeyThumbnailDownloadURL";
inline constexpr const char* kHTTPCoreKeyBytesReceivedSoFar = "kHTTPCoreKeyBytesReceivedSoFar";
// The engine reports -1 as the expected length when the response announced none, so check for a
// positive value before working out a percentage.
inline constexpr const char* kHTTPCoreKeyExpectedDataLength = "kHTTPCoreKeyExpectedDataLength";
// The latest step only, while the next key is the running total: after sending 1000 and then 500
// bytes, this is 500 and the total 1500.
inline constexpr const char* kHTTPCoreKeyBytesWrittenJust = "kHTTPCoreKeyBytesWrittenJust";
inline constexpr const char* kHTTPCoreKeyBytesWrittenSoFar = "kHTTPCoreKeyBytesWrittenSoFar";

// The values are explicit and start at 1, so a zero-initialised variable matches no kind. Being
// unscoped, an enumerator converts to an integer without a cast.
enum HTTPCoreFetcherContextType : int32_t {
  HTTPCoreFetcherContextTypeDownloadPortrait = 1,
  HTTPCoreFetcherContextTypeUploadPortrait = 2,
  HTTPCoreFetcherContextTypeDownloadImMsgAttachment = 3,
  HTTPCoreFetcherContextTypeUploadImMsgAttachment = 4,
  HTTPCoreFetcherContextTypeDownloadAlbum = 5,
  HTTPCoreFetcherContextTypeUploadAlbum = 6,
  HTTPCoreFetcherContextTypeDownloadQunLogoImage = 7,
  HTTPCoreFetcherContextTypeDownloadQunMsgImage = 8,
  HTTPCoreFetcherContextTypeUploadQunMsgImage = 9,
  // The one kind in this list without a completion or progress name below.
  HTTPCoreFetcherContextTypeSendPostRequest = 10,
  HTTPCoreFetcherContextTypeSendGetRequest = 11,
  HTTPCoreFetcherContextTypeDownloadFile = 12,
  // Besides completion and progress, this kind has a third notification name, for the data chunks.
  HTTPCoreFetcherContextTypeDownloadStream = 13,
  HTTPCoreFetcherContextTypeDownloadChannelCategory = 14,
  HTTPCoreFetcherContextTypeDownloadChannelCategoryDetail = 15,
  HTTPCoreFetcherContextTypeDownloadChannelLogoImage = 16,
  HTTPCoreFetcherContextTypeDownloadSingerCardImage = 17,
  HTTPCoreFetcherContextTypeDownloadVipEmotion = 18,
};

// Coarser than the list above: it gives only the direction of a transfer. Zero is again left
// without a meaning.
enum HTTPCoreTaskType : int32_t {
  HTTPCoreTaskTypeDownload = 1,
  HTTPCoreTaskTypeUpload = 2,
};

// Unlike the two enums above, zero is a real choice here, so a zero-initialised variable means
// UserAlbumSizeFull. The numbers are labels and not a scale: Small has the highest value, so do
// not compare them with < or >.
enum UserAlbumSize : int32_t {
  UserAlbumSizeFull = 0,
  UserAlbumSizeOrig = 1,
  UserAlbumSizeLarge = 2,
  UserAlbumSizeSmall = 3,
};

// Completion and progress notifications of the typed kinds.
inline constexpr const char* kHTTPCoreNotificationDownloadPortraitCompleted =
    "kHTTPCoreNotificationDownloadPortraitCompleted";
// A name is built from the same stem as its kind: HTTPCoreFetcherContextTypeDownloadPortrait goes
// with DownloadPortraitCompleted and DownloadPortraitProgress. A new kind needs its names added
// here as well.
inline constexpr const char* kHTTPCoreNotificationDownloadPortraitProgress =
    "kHTTPCoreNotificationDownloadPortraitProgress";
inline constexpr const char* kHTTPCoreNotificationUploadPortraitCompleted =
    "kHTTPCoreNotificationUploadPortraitCompleted";
inline constexpr const char* kHTTPCoreNotificationUploadPortraitProgress =
    "kHTTPCoreNotificationUploadPortraitProgress";
inline constexpr const char* kHTTPCoreNotificationDownloadImMsgAttachmentCompleted =
    "kHTTPCoreNotificationDownloadImMsgAttachmentCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadImMsgAttachmentProgress =
    "kHTTPCoreNotificationDownloadImMsgAttachmentProgress";
inline constexpr const char* kHTTPCoreNotificationUploadImMsgAttachmentCompleted =
    "kHTTPCoreNotificationUploadImMsgAttachmentCompleted";
inline constexpr const char* kHTTPCoreNotificationUploadImMsgAttachmentProgress =
    "kHTTPCoreNotificationUploadImMsgAttachmentProgress";
inline constexpr const char* kHTTPCoreNotificationDownloadAlbumCompleted =
    "kHTTPCoreNotificationDownloadAlbumCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadAlbumProgress =
    "kHTTPCoreNotificationDownloadAlbumProgress";
inline constexpr const char* kHTTPCoreNotificationUploadAlbumCompleted =
    "kHTTPCoreNotificationUploadAlbumCompleted";
inline constexpr const char* kHTTPCoreNotificationUploadAlbumProgress =
    "kHTTPCoreNotificationUploadAlbumProgress";
// Exists for downloads only, since the enum has no upload kind with this stem.
inline constexpr const char* kHTTPCoreNotificationDownloadQunLogoImageCompleted =
    "kHTTPCoreNotificationDownloadQunLogoImageCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadQunLogoImageProgress =
    "kHTTPCoreNotificationDownloadQunLogoImageProgress";
inline constexpr const char* kHTTPCoreNotificationDownloadQunMsgImageCompleted =
    "kHTTPCoreNotificationDownloadQunMsgImageCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadQunMsgImageProgress =
    "kHTTPCoreNotificationDownloadQunMsgImageProgress";
inline constexpr const char* kHTTPCoreNotificationUploadQunMsgImageCompleted =
    "kHTTPCoreNotificationUploadQunMsgImageCompleted";
inline constexpr const char* kHTTPCoreNotificationUploadQunMsgImageProgress =
    "kHTTPCoreNotificationUploadQunMsgImageProgress";
// Completed means finished, not succeeded: a GET that ends in 304 or 404 is announced under this
// name too. Look for an error in the user info before using the data.
inline constexpr const char* kHTTPCoreNotificationSendGetRequestCompleted =
    "kHTTPCoreNotificationSendGetRequestCompleted";
inline constexpr const char* kHTTPCoreNotificationSendGetRequestProgress =
    "kHTTPCoreNotificationSendGetRequestProgress";
// A download answered with 304 also ends here, with the error set and the file at the save path
// left as it was.
inline constexpr const char* kHTTPCoreNotificationDownloadFileCompleted =
    "kHTTPCoreNotificationDownloadFileCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadFileProgress =
    "kHTTPCoreNotificationDownloadFileProgress";
inline constexpr const char* kHTTPCoreNotificationDownloadStreamCompleted =
    "kHTTPCoreNotificationDownloadStreamCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadStreamProgress =
    "kHTTPCoreNotificationDownloadStreamProgress";
// Separate from the progress name because the engine has two paths: progress passes on lengths
// only, while the chunk path passes on the bytes themselves.
inline constexpr const char* kHTTPCoreNotificationDownloadStreamReceivedDataChunk =
    "kHTTPCoreNotificationDownloadStreamReceivedDataChunk";
inline constexpr const char* kHTTPCoreNotificationDownloadChannelCategoryCompleted =
    "kHTTPCoreNotificationDownloadChannelCategoryCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadChannelCategoryProgress =
    "kHTTPCoreNotificationDownloadChannelCategoryProgress";
// Shares its beginning with the ChannelCategory names above, so compare whole names; a prefix test
// for the category would also catch its details.
inline constexpr const char* kHTTPCoreNotificationDownloadChannelCategoryDetailCompleted =
    "kHTTPCoreNotificationDownloadChannelCategoryDetailCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadChannelCategoryDetailProgress =
    "kHTTPCoreNotificationDownloadChannelCategoryDetailProgress";
inline constexpr const char* kHTTPCoreNotificationDownloadChannelLogoImageCompleted =
    "kHTTPCoreNotificationDownloadChannelLogoImageCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadChannelLogoImageProgress =
    "kHTTPCoreNotificationDownloadChannelLogoImageProgress";
inline constexpr const char* kHTTPCoreNotificationDownloadSingerCardImageCompleted =
    "kHTTPCoreNotificationDownloadSingerCardImageCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadSingerCardImageProgress =
    "kHTTPCoreNotificationDownloadSingerCardImageProgress";
inline constexpr const char* kHTTPCoreNotificationDownloadVipEmotionCompleted =
    "kHTTPCoreNotificationDownloadVipEmotionCompleted";
inline constexpr const char* kHTTPCoreNotificationDownloadVipEmotionProgress =
    "kHTTPCoreNotificationDownloadVipEmotionProgress";

// Errors of the service itself (domain "HTTPCore").
inline constexpr const char* kHTTPCoreErrorDomain = "HTTPCore";
// Negative, so these codes cannot be mistaken for HTTP statuses such as 304. Other domains may use
// the same numbers, so compare the domain along with the code.
enum HTTPCoreErrorCode : int64_t {
  HTTPCoreErrorBadResult = -1,    // the server's answer is not what the transfer expects
  HTTPCoreErrorCannotStart = -2,  // the transfer could not begin (a duplicate download, no body, ...)
};

// An error carried inside a notification's user info (under kHTTPCoreKeyError).
class HTTPCoreError : public platform::Object {
 public:
  explicit HTTPCoreError(platform::Error error) : error_(std::move(error)) {}
  std::string className() const override { return "HTTPCoreError"; }
  // The reference is good only as long as this object lives; copy the error to keep it longer.
  const platform::Error& error() const { return error_; }

  // Wraps a copy of the error. The cast to the base pointer hands Value a pointer to
  // platform::Object, the type that asObject gives back and fromUserInfo casts down again.
  static platform::Value value(const platform::Error& error) {
    return platform::Value(
        std::static_pointer_cast<platform::Object>(std::make_shared<HTTPCoreError>(error)));
  }
  // The error a user info holds under kHTTPCoreKeyError, if any.
  static std::optional<platform::Error> fromUserInfo(const platform::Value& userInfo) {
    // A missing entry and an object of another type both end as a null pointer here, and so as
    // nullopt, which callers read as "no error".
    auto object = std::dynamic_pointer_cast<HTTPCoreError>(userInfo[kHTTPCoreKeyError].asObject());
    if (!object) return std::nullopt;
    // Returned by value, so the result outlives the user info it came from.
    return object->error();
  }

 private:
  platform::Error error_;
};
