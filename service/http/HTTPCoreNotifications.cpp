// What HTTPCore does with its fetchers' events: the completion, progress and chunk notifications, and the
// retry of failed uploads over the proxy lists of the login results.
#include <nlohmann/json.hpp>

#include <optional>
#include <set>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/types/account/AuthStorage.h"
#include "service/types/account/CoreStorage.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreEncoding.h"
#include "service/types/im/ImMsgAttachment.h"

namespace {

// Turns the events of running fetchers into named notifications and moves a failed transfer on to
// its next proxy. The user data dictionary of a fetcher drives both halves: its fetch type picks
// the notification name, and what is left of it after the internal keys are removed becomes the
// payload. When a transfer fails, the retry hook reads the retry count from the same dictionary as
// an index into a proxy list, rewrites the request URL and stores the next index. Once that key
// has been erased the hook refuses, and the error is reported through the completion notification.
// The handlers assert that they run on the main thread.
constexpr const char* kNotificationPrefix = "kHTTPCoreNotification";

// Splits the kinds by direction, so that a transfer reports progress through one handler and not
// both. The numbers are indexes of kKindNames; 2, 4, 6, 9 and 10 are left out and count as
// sending. A new kind needs its place here as well as a row in the table.
bool isDownloadKind(int64_t kind) {
  return kind == 1 || kind == 3 || kind == 5 || kind == 7 || kind == 8 || (kind >= 11 && kind <= 18);
}

// Used for log texts only. The none test comes first, so a missing kind is printed as "(null)" and
// is never read as a number.
std::string kindText(const platform::Value& kind) {
  return kind.isNone() ? "(null)" : std::to_string(kind.asInt());
}

// Returns a reference and copies nothing: either into the dictionary or to one shared none value.
// A result found in the dictionary must not be used after that entry is erased, so the callers
// below finish reading before they change the user data.
const platform::Value& field(const platform::Value::Dictionary& d, const char* key) {
  static const platform::Value kNone;
  auto it = d.find(key);
  return it == d.end() ? kNone : it->second;
}

// The task name, when the task has a non-empty one.
std::optional<std::string> taskNameOf(const platform::Value::Dictionary& d) {
  // An empty name counts as no name. Otherwise tasks with empty names would all share one
  // notification made of the bare prefix and suffix.
  const platform::Value& name = field(d, kHTTPCoreKeyTaskName);
  if (!name.isString() || name.asString().empty()) return std::nullopt;
  return name.asString();
}

// Completion and progress names of the typed kinds (index = kind); generic kinds are named by task name.
struct KindNames {
  const char* completed;
  const char* progress;
};
// The position of a row is the kind's number, so rows must not be reordered or dropped. The two
// null rows, 0 and 10, must never be turned into a string: kindIsKnown rejects 0, and eventName
// returns before it reads row 10.
const KindNames kKindNames[] = {
    {nullptr, nullptr},
    {kHTTPCoreNotificationDownloadPortraitCompleted, kHTTPCoreNotificationDownloadPortraitProgress},
    {kHTTPCoreNotificationUploadPortraitCompleted, kHTTPCoreNotificationUploadPortraitProgress},
    {kHTTPCoreNotificationDownloadImMsgAttachmentCompleted,
     kHTTPCoreNotificationDownloadImMsgAttachmentProgress},
    {kHTTPCoreNotificationUploadImMsgAttachmentCompleted, kHTTPCoreNotificationUploadImMsgAttachmentProgress},
    {kHTTPCoreNotificationDownloadAlbumCompleted, kHTTPCoreNotificationDownloadAlbumProgress},
    {kHTTPCoreNotificationUploadAlbumCompleted, kHTTPCoreNotificationUploadAlbumProgress},
    {kHTTPCoreNotificationDownloadQunLogoImageCompleted, kHTTPCoreNotificationDownloadQunLogoImageProgress},
    {kHTTPCoreNotificationDownloadQunMsgImageCompleted, kHTTPCoreNotificationDownloadQunMsgImageProgress},
    {kHTTPCoreNotificationUploadQunMsgImageCompleted, kHTTPCoreNotificationUploadQunMsgImageProgress},
    {nullptr, nullptr},
    {kHTTPCoreNotificationSendGetRequestCompleted, kHTTPCoreNotificationSendGetRequestProgress},
    {kHTTPCoreNotificationDownloadFileCompleted, kHTTPCoreNotificationDownloadFileProgress},
    {kHTTPCoreNotificationDownloadStreamCompleted, kHTTPCoreNotificationDownloadStreamProgress},
    {kHTTPCoreNotificationDownloadChannelCategoryCompleted,
     kHTTPCoreNotificationDownloadChannelCategoryProgress},
    {kHTTPCoreNotificationDownloadChannelCategoryDetailCompleted,
     kHTTPCoreNotificationDownloadChannelCategoryDetailProgress},
    {kHTTPCoreNotificationDownloadChannelLogoImageCompleted,
     kHTTPCoreNotificationDownloadChannelLogoImageProgress},
    {kHTTPCoreNotificationDownloadSingerCardImageCompleted,
     kHTTPCoreNotificationDownloadSingerCardImageProgress},
    {kHTTPCoreNotificationDownloadVipEmotionCompleted, kHTTPCoreNotificationDownloadVipEmotionProgress},
};

// The name of an event of a task: by task name for the generic kinds, else by kind; empty when it has none.
std::string eventName(const platform::Value::Dictionary& d, int64_t kind, bool completed) {
  // Kinds 10 to 13 are named by the caller's task name if there is one. Kind 11 with the name
  // "Plugin" ends as kHTTPCoreNotificationPluginCompleted; without a name it falls through to row
  // 11 of the table.
  if (kind >= 10 && kind <= 13) {
    if (auto name = taskNameOf(d))
      return completed ? HTTPCore::completedNotificationNameWithTaskName(*name)
                       : HTTPCore::progressNotificationNameWithTaskName(*name);
    // A post has no name of its own in the table, so without a task name the result is empty and
    // the callers post nothing.
    if (kind == HTTPCoreFetcherContextTypeSendPostRequest) {
      logAssert("HTTPCore", "taskName should NOT be nil");
      return {};
    }
  }
  // Indexes without a range check. Callers must have passed the kind through kindIsKnown first.
  const KindNames& names = kKindNames[kind];
  return completed ? names.completed : names.progress;
}

// The gate in front of eventName: it lets through just the numbers 1 to 18 that the table covers.
// A missing kind and one out of range are logged differently, but both end in false.
bool kindIsKnown(const platform::Value& kind) {
  if (kind.isNone()) {
    logAssert("HTTPCore", "fetchTypeNumber should not be nil");
    return false;
  }
  if (kind.asInt() < 1 || kind.asInt() > 18) {
    logAssert("HTTPCore", "Unsupported HTTPCoreFetcherContextType value %s.", kindText(kind).c_str());
    return false;
  }
  return true;
}

// The texts of a portrait upload's answer: "original" (required) and "thumbnail". Only these two are read;
// no value is built of the whole body, so an answer nested as deeply as the server cares cannot exhaust the
// stack (the parser keeps its own stack).
struct PortraitAnswer {
  std::string original;
  std::optional<std::string> thumbnail;
};

// Gives nothing unless the body is a JSON object whose "original" is a string. A missing or
// non-string "thumbnail" is tolerated and merely left unset.
std::optional<PortraitAnswer> portraitAnswer(const std::string& body) {
  // The last argument turns parse exceptions off. Malformed or empty text then comes back as a
  // discarded value, which the next line tests.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto original = json.find("original");
  // The type is tested before the text is taken, because get<std::string>() throws on a value that
  // is not a string.
  if (original == json.end() || !original->is_string()) return std::nullopt;
  PortraitAnswer answer{original->get<std::string>(), std::nullopt};
  const auto thumbnail = json.find("thumbnail");
  if (thumbnail != json.end() && thumbnail->is_string()) answer.thumbnail = thumbnail->get<std::string>();
  return answer;
}

}  // namespace

// Static, so an observer can work out the name to listen for from the task name alone. "Plugin"
// gives "kHTTPCoreNotificationPluginCompleted".
std::string HTTPCore::completedNotificationNameWithTaskName(const std::string& taskName) {
  return kNotificationPrefix + taskName + "Completed";
}

std::string HTTPCore::progressNotificationNameWithTaskName(const std::string& taskName) {
  return kNotificationPrefix + taskName + "Progress";
}

std::string HTTPCore::receivedDataChunkNotificationNameWithTaskName(const std::string& taskName) {
  return kNotificationPrefix + taskName + "ReceivedDataChunk";
}

// Copies the user data without the keys that only steer the transfer. Everything else, such as the
// context, the task id and the user's task key, reaches the observers unchanged.
platform::Value::Dictionary HTTPCore::notificationData(const platform::Value::Dictionary& userData) const {
  // A new bookkeeping key has to be added to this set, or it will show up in the payload of every
  // notification built here.
  static const std::set<std::string> kInternal = {kHTTPCoreEngineKeyDelegate, kHTTPCoreKeyRetryProxyCount,
                                                  kHTTPCoreKeyFetchType,      kHTTPCoreKeyTaskType,
                                                  kHTTPCoreKeyTryURLAtLast,   kHTTPCoreKeyProxies};
  platform::Value::Dictionary info;
  for (const auto& [key, value] : userData)
    if (!kInternal.count(key)) info[key] = value;
  return info;
}

// A fetcher without user data yields an empty dictionary and no error.
platform::Value::Dictionary HTTPCore::notificationDataWithFetcher(URLFetcher& fetcher) {
  platform::assertMainThread();
  auto userData = fetcher.userData();
  return userData ? notificationData(*userData) : platform::Value::Dictionary{};
}

// An empty result means that there is nothing to post under; postFailure relies on that.
std::string HTTPCore::completedNotificationName(const platform::Value::Dictionary& userData) const {
  const platform::Value& kind = field(userData, kHTTPCoreKeyFetchType);
  if (!kindIsKnown(kind)) return {};
  return eventName(userData, kind.asInt(), true);
}

// Reports a failure under the same completion name that a finished transfer uses, so observers
// need one handler for both. It takes the user data directly and needs no fetcher.
void HTTPCore::postFailure(const platform::Value::Dictionary& userData, const platform::Error& error) {
  const std::string name = completedNotificationName(userData);
  if (name.empty()) return;
  platform::Value::Dictionary info = notificationData(userData);
  info[kHTTPCoreKeyError] = HTTPCoreError::value(error);
  post(name, std::move(info));
}

// Builds the payload, adjusts it by kind, frees the transfer slot and only then posts. The order
// matters: the portrait case may still turn a finished transfer into a failed one, so the error is
// written after the switch.
void HTTPCore::onFetcherFinishedWithDataError(HTTPFetcher& fetcher,
                                              const std::optional<platform::Bytes>& data,
                                              const std::optional<platform::Error>& error) {
  platform::assertMainThread();
  // Works on a copy, so changes made to the fetcher's dictionary while the next task starts or
  // observers run do not reach this notification.
  const platform::Value::Dictionary userData =
      fetcher.userData() ? *fetcher.userData() : platform::Value::Dictionary{};
  platform::Value::Dictionary info = notificationData(userData);
  if (data) info[kHTTPCoreKeyReceivedData] = *data;
  std::optional<platform::Error> failure = error;
  // Validators are kept only after a transfer without error; storing them for a failed one could
  // make a later conditional request answer for content that never arrived.
  if (!failure && field(userData, kHTTPCoreKeyShouldHandle304).asBool()) storeValidators(fetcher);

  std::string name;
  const platform::Value& kindValue = field(userData, kHTTPCoreKeyFetchType);
  // With an unknown kind the name stays empty and nothing is posted, yet startNextTask below still
  // runs, so the queue does not stall.
  if (kindIsKnown(kindValue)) {
    const int64_t kind = kindValue.asInt();
    name = eventName(userData, kind, true);
    const std::string body = data ? std::string(data->begin(), data->end()) : std::string();
    switch (kind) {
      case HTTPCoreFetcherContextTypeUploadPortrait: {
        // A failed transfer keeps its own error; parsing its body could replace that with a
        // bad-result error.
        if (failure) break;
        // The answer must be a JSON object naming the stored picture; anything else ends the upload with an
        // error, so the caller never takes a broken answer for success.
        if (auto answer = portraitAnswer(body)) {
          info[kHTTPCoreKeyUploadedURL] = answer->original;
          if (answer->thumbnail) info[kHTTPCoreKeyThumbnailDownloadURL] = *answer->thumbnail;
        } else {
          logError("HTTPCore", "receive bad result when upload portrait, receivedData=%s", body.c_str());
          failure =
              platform::Error(kHTTPCoreErrorDomain, HTTPCoreErrorBadResult, "bad portrait upload answer");
        }
        break;
      }
      case HTTPCoreFetcherContextTypeUploadImMsgAttachment:
      case HTTPCoreFetcherContextTypeUploadAlbum:
      case HTTPCoreFetcherContextTypeUploadQunMsgImage:
        // For these uploads the body itself is the address of the stored file. Without a body the
        // key is erased, so a value copied from the user data cannot pass for a result.
        if (data)
          info[kHTTPCoreKeyUploadedURL] = body;
        else
          info.erase(kHTTPCoreKeyUploadedURL);
        break;
      case HTTPCoreFetcherContextTypeDownloadChannelCategory:
        // Hands the server's date to the observer, who can pass it to the next category request.
        // Without the header the key is not set here.
        if (auto lastModified = fetcher.response().valueForHTTPHeaderField("Last-Modified"))
          info[kHTTPCoreKeyLastModified] = *lastModified;
        break;
      default:
        break;
    }
  }
  if (failure) info[kHTTPCoreKeyError] = HTTPCoreError::value(*failure);

  // The transfer slot is handed on before anybody hears of the end; a task added while the end is posted
  // may take it too, if nothing was waiting for it.
  startNextTask();
  // The counter is above zero exactly while the observers are being told. A count, unlike a flag,
  // survives nesting: if another end is posted inside this one it goes 1, 2, 1, and reaches 0 only
  // when the outer post returns.
  if (!name.empty()) {
    ++endingTransfers_;
    post(name, std::move(info));
    --endingTransfers_;
  }
}

// Progress of received bytes. Sending kinds are dropped here because the handler for sent bytes
// reports them.
void HTTPCore::onFetcherReceivedDataLengthExpectedDataLength(HTTPFetcher& fetcher, uint64_t received,
                                                             int64_t expected) {
  platform::assertMainThread();
  const platform::Value::Dictionary userData =
      fetcher.userData() ? *fetcher.userData() : platform::Value::Dictionary{};
  const platform::Value& kind = field(userData, kHTTPCoreKeyFetchType);
  if (!kindIsKnown(kind) || !isDownloadKind(kind.asInt())) return;
  platform::Value::Dictionary info = notificationData(userData);
  info[kHTTPCoreKeyBytesReceivedSoFar] = static_cast<unsigned long long>(received);
  // Stays signed, since the expected length can be -1 when the answer does not announce one.
  info[kHTTPCoreKeyExpectedDataLength] = static_cast<long long>(expected);
  const std::string name = eventName(userData, kind.asInt(), false);
  if (!name.empty()) post(name, std::move(info));
}

// Progress of sent bytes, for the kinds that isDownloadKind does not name. For a post without a
// task name eventName returns an empty name and nothing goes out.
void HTTPCore::onFetcher(HTTPFetcher& fetcher, int32_t bytesSent, int32_t totalBytesWritten,
                         int32_t totalBytesExpectedToWrite) {
  platform::assertMainThread();
  const platform::Value::Dictionary userData =
      fetcher.userData() ? *fetcher.userData() : platform::Value::Dictionary{};
  const platform::Value& kind = field(userData, kHTTPCoreKeyFetchType);
  if (!kindIsKnown(kind)) return;
  const int64_t k = kind.asInt();
  // Tested before the general download check, which also covers these two kinds and would return
  // without the log entry.
  if (k == HTTPCoreFetcherContextTypeDownloadFile || k == HTTPCoreFetcherContextTypeDownloadStream) {
    logAssert("HTTPCore", "Unsupported HTTPCoreFetcherContextType value %s.", kindText(kind).c_str());
    return;
  }
  if (isDownloadKind(k)) return;
  platform::Value::Dictionary info = notificationData(userData);
  info[kHTTPCoreKeyBytesWrittenJust] = bytesSent;
  info[kHTTPCoreKeyBytesWrittenSoFar] = totalBytesWritten;
  info[kHTTPCoreKeyExpectedDataLength] = totalBytesExpectedToWrite;
  const std::string name = eventName(userData, k, false);
  if (!name.empty()) post(name, std::move(info));
}

// Passes on one piece of a stream as it arrives. The kind is not checked: a task name decides the
// name, and without one the common stream name is used, so there is always something to post
// under.
void HTTPCore::onFetcher(HTTPFetcher& fetcher, const platform::Bytes& chunk) {
  platform::assertMainThread();
  const platform::Value::Dictionary userData =
      fetcher.userData() ? *fetcher.userData() : platform::Value::Dictionary{};
  platform::Value::Dictionary info = notificationData(userData);
  info[kHTTPCoreKeyReceivedData] = chunk;
  auto name = taskNameOf(userData);
  post(name ? receivedDataChunkNotificationNameWithTaskName(*name)
            : kHTTPCoreNotificationDownloadStreamReceivedDataChunk,
       std::move(info));
}

// --- Retry over proxies ---

bool HTTPCore::isProxyUnavailableError(const platform::Error& error) {
  // Decides which failures another proxy might cure: those of reaching the host or keeping the
  // connection. Other URL errors, such as a cancelled transfer, end the walk at once.
  if (error.domain == kURLErrorDomain)
    return error.code == URLErrorTimedOut || error.code == URLErrorCannotFindHost ||
           error.code == URLErrorCannotConnectToHost || error.code == URLErrorNetworkConnectionLost;
  // The domain is part of the test: status 406 moves on to the next proxy, while code 406 in any
  // other domain does not.
  return error.domain == kURLFetcherStatusDomain && error.code == 406;
}

// The retry hook. True means that the request now carries a new URL and should be sent again;
// false leaves the failure standing. The willRetry argument is passed along, but neither uploader
// nor downloader reads it.
bool HTTPCore::fetcher(HTTPFetcher& fetcher, bool willRetry, const platform::Error& error) {
  platform::assertMainThread();
  auto userData = fetcher.userData();
  if (!userData) return false;
  const platform::Value& count = field(*userData, kHTTPCoreKeyRetryProxyCount);
  // No count means that the task never had proxies to walk, or that its last attempt at the plain
  // address has already been made.
  if (count.isNone()) return false;
  if (!isProxyUnavailableError(error)) return false;
  const platform::Value& taskType = field(*userData, kHTTPCoreKeyTaskType);
  if (taskType.isNone()) {
    logAssert("HTTPCore", "No HTTP task type given.");
    return false;
  }
  // Copied out before the call, because uploader and downloader overwrite or erase the entry that
  // count refers to.
  const auto index = static_cast<uint32_t>(count.asInt());
  switch (taskType.asInt()) {
    case HTTPCoreTaskTypeUpload:
      return uploader(fetcher, willRetry, error, index);
    case HTTPCoreTaskTypeDownload:
      return downloader(fetcher, willRetry, error, index);
    default:
      logAssert("HTTPCore", "Unknown HTTP task type: %s", kindText(taskType).c_str());
      return false;
  }
}

// Picks the proxy list by kind and points the request at entry retryProxyCount. The list is read
// from the login results on each call, so an index carries over to a new list if those change
// between two attempts.
bool HTTPCore::uploader(HTTPFetcher& fetcher, bool, const platform::Error&, uint32_t retryProxyCount) {
  platform::assertMainThread();
  auto userData = fetcher.userData();
  if (!userData) return false;
  const platform::Value& kind = field(*userData, kHTTPCoreKeyFetchType);
  if (kind.isNone()) {
    logAssert("HTTPCore", "fetchTypeNumber should not be nil.");
    return false;
  }
  std::string address = field(*userData, kHTTPCoreKeyUploadURL).asString();
  std::optional<std::string> proxy;
  switch (kind.asInt()) {
    case HTTPCoreFetcherContextTypeUploadPortrait:
      proxy = portraitUploadProxyAtIndex(retryProxyCount);
      break;
    case HTTPCoreFetcherContextTypeUploadImMsgAttachment: {
      auto attachment = std::dynamic_pointer_cast<ImMsgAttachment>(
          field(*userData, kHTTPCoreKeyImMsgAttachment).asObject());
      if (!attachment) {
        logAssert("HTTPCore", "attachment should not be nil.");
        return false;
      }
      if (!attachment->type()) {
        logAssert("HTTPCore", "attachmentType should not be nil.");
        return false;
      }
      // Voice and image attachments have separate proxy lists; any other type has none and is not
      // retried.
      if (*attachment->type() == ImMsgAttachmentTypeVoice)
        proxy = voiceUploadProxyAtIndex(retryProxyCount);
      else if (*attachment->type() == ImMsgAttachmentTypeImage)
        proxy = imageUploadProxyAtIndex(retryProxyCount);
      else {
        logAssert("HTTPCore", "Unknown ImMsgAttachmentType value: %d.", *attachment->type());
        return false;
      }
      break;
    }
    case HTTPCoreFetcherContextTypeUploadAlbum:
      proxy = pictureUploadProxyAtIndex(retryProxyCount);
      address.clear();  // the proxy is the whole address of album uploads
      break;
    case HTTPCoreFetcherContextTypeUploadQunMsgImage:
      proxy = imageUploadProxyAtIndex(retryProxyCount);
      break;
    default:
      logAssert("HTTPCore", "Unsupported HTTPCoreFetcherContextType value %s.", kindText(kind).c_str());
      return false;
  }
  if (proxy) {
    (*userData)[kHTTPCoreKeyRetryProxyCount] = retryProxyCount + 1;
    fetcher.mutableRequest().url =
        URLStringWithDefaultScheme(address.empty() ? *proxy : *proxy + "?" + address);
    return true;
  }
  if (!address.empty()) {
    // The last attempt goes straight to the address; a failure of it is not retried.
    userData->erase(kHTTPCoreKeyRetryProxyCount);
    fetcher.mutableRequest().url = URLStringWithDefaultScheme(address);
    return true;
  }
  // Reached when the list is used up and there is no address to fall back on, as with album
  // uploads.
  return false;
}

// Same walk as uploader, but the address is appended directly to the proxy, which must therefore
// end in its own query prefix, such as "?u=".
bool HTTPCore::downloader(HTTPFetcher& fetcher, bool, const platform::Error&, uint32_t retryProxyCount) {
  platform::assertMainThread();
  auto userData = fetcher.userData();
  if (!userData) return false;
  const platform::Value& kind = field(*userData, kHTTPCoreKeyFetchType);
  if (kind.isNone()) {
    logAssert("HTTPCore", "fetchTypeNumber should not be nil.");
    return false;
  }
  std::string address = field(*userData, kHTTPCoreKeyDownloadURL).asString();
  bool encodeAddress = true;
  std::optional<std::string> proxy;
  switch (kind.asInt()) {
    case HTTPCoreFetcherContextTypeDownloadPortrait:
    case HTTPCoreFetcherContextTypeDownloadQunLogoImage:
    case HTTPCoreFetcherContextTypeDownloadQunMsgImage:
      proxy = imageDownloadProxyAtIndex(retryProxyCount);
      break;
    case HTTPCoreFetcherContextTypeDownloadImMsgAttachment: {
      auto attachment = std::dynamic_pointer_cast<ImMsgAttachment>(
          field(*userData, kHTTPCoreKeyImMsgAttachment).asObject());
      if (!attachment || !attachment->type()) return false;
      if (*attachment->type() == ImMsgAttachmentTypeVoice)
        proxy = voiceDownloadProxyAtIndex(retryProxyCount);
      else if (*attachment->type() == ImMsgAttachmentTypeImage)
        proxy = imageDownloadProxyAtIndex(retryProxyCount);
      else
        return false;
      break;
    }
    case HTTPCoreFetcherContextTypeDownloadAlbum:
      proxy = pictureDownloadProxyAtIndex(retryProxyCount);
      // An album proxy is already the whole address, so nothing is appended, and no direct attempt
      // follows the last proxy.
      address.clear();
      break;
    case HTTPCoreFetcherContextTypeSendGetRequest: {
      const platform::Value& proxies = field(*userData, kHTTPCoreKeyProxies);
      if (!proxies.isArray()) {
        logAssert("HTTPCore", "proxies should NOT be nil.");
        return false;
      }
      // A plain get walks the list that its caller supplied, not one from the login results.
      if (retryProxyCount < proxies.size()) proxy = proxies.at(retryProxyCount).asString();
      // The address is dropped only once the proxies are used up; until then it is still needed as
      // the tail of the proxy URL.
      if (!proxy && !field(*userData, kHTTPCoreKeyTryURLAtLast).asBool()) address.clear();
      break;
    }
    case HTTPCoreFetcherContextTypeDownloadVipEmotion:
      proxy = vipEmotionDownloadProxyAtIndex(retryProxyCount);
      // The address follows the "?vfc=" prefix as it stands, without percent-encoding.
      encodeAddress = false;
      break;
    // The remaining kinds have no proxies, so this is an ordinary outcome and is not logged.
    default:
      return false;
  }
  if (proxy) {
    (*userData)[kHTTPCoreKeyRetryProxyCount] = retryProxyCount + 1;
    const std::string tail =
        address.empty() ? std::string() : (encodeAddress ? stringByURLEncoding(address) : address);
    fetcher.mutableRequest().url = URLStringWithDefaultScheme(*proxy + tail);
    return true;
  }
  // The direct attempt uses the unencoded address. Erasing the count makes it the last one, since
  // the hook refuses a task without a count.
  if (!address.empty()) {
    userData->erase(kHTTPCoreKeyRetryProxyCount);
    fetcher.mutableRequest().url = URLStringWithDefaultScheme(address);
    return true;
  }
  return false;
}

// --- Proxy lists of the login results ---

std::optional<std::string> HTTPCore::proxyIn(const ProxyList& list, uint32_t index) {
  // An absent list and an index past its end give the same answer, which the callers take as "no
  // proxy left".
  if (!list || index >= list->size()) return std::nullopt;
  return (*list)[index];
}

// Defines one lookup method per list: the first argument is the method, the second the getter of
// the login results. Before a login there is no storage, and the lookup then yields nothing.
#define KIVO_PROXY_AT(name, getter)                           \
  std::optional<std::string> HTTPCore::name(uint32_t index) { \
    auto auth = authStorage();                                \
    if (!auth) return std::nullopt;                           \
    return proxyIn(ProxyList(auth->getter()), index);         \
  }
KIVO_PROXY_AT(imageDownloadProxyAtIndex, imageDownloadProxies)
KIVO_PROXY_AT(imageUploadProxyAtIndex, imageUploadProxies)
KIVO_PROXY_AT(voiceDownloadProxyAtIndex, voiceDownloadProxies)
KIVO_PROXY_AT(voiceUploadProxyAtIndex, voiceUploadProxies)
KIVO_PROXY_AT(pictureDownloadProxyAtIndex, pictureDownloadProxies)
KIVO_PROXY_AT(pictureUploadProxyAtIndex, pictureUploadProxies)
KIVO_PROXY_AT(recordDownloadProxyAtIndex, recordDownloadProxies)
KIVO_PROXY_AT(recordUploadProxyAtIndex, recordUploadProxies)
// Portraits are fetched through the image download proxies.
KIVO_PROXY_AT(portraitDownloadProxyAtIndex, imageDownloadProxies)
KIVO_PROXY_AT(portraitUploadProxyAtIndex, portraitUploadProxies)
#undef KIVO_PROXY_AT

std::optional<std::string> HTTPCore::vipEmotionDownloadProxyAtIndex(uint32_t index) {
  platform::assertMainThread();
  auto auth = authStorage();
  if (!auth) return std::nullopt;
  auto proxy = proxyIn(ProxyList(auth->vipEmotionProxies()), index);
  // Tested before the suffix is added; otherwise the end of the list would turn into a proxy made
  // of "?vfc=" alone and the walk would not stop.
  if (!proxy) return std::nullopt;
  return *proxy + "?vfc=";
}
