// The typed operations of HTTPCore that the rest of the application calls, and the addresses they use.
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/types/account/AuthStorage.h"
#include "service/types/account/CoreStorage.h"
#include "service/types/account/RemoteFile.h"
#include "service/types/account/UserInfo.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreEncoding.h"
#include "service/http/HTTPCoreSettings.h"
#include "service/types/im/ImMsgAttachment.h"

namespace {

constexpr const char* kAlbumSizeTexts[] = {"full", "orig", "large", "small"};

platform::Bytes utf8Bytes(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

platform::Value objectValue(const std::shared_ptr<platform::Object>& object) {
  return object ? platform::Value(object) : platform::Value();
}

platform::Value proxyListValue(const std::vector<std::string>& list) {
  platform::Value::Array array;
  for (const auto& p : list) array.emplace_back(p);
  return platform::Value(std::move(array));
}

// The extension of the last path component of an address, compared exactly by the callers.
std::string pathExtension(const std::string& address) {
  const size_t slash = address.find_last_of('/');
  const std::string last = slash == std::string::npos ? address : address.substr(slash + 1);
  const size_t dot = last.find_last_of('.');
  return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

std::string lastPathComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lower-case MD5 hex of a whole file; empty when it cannot be read.
std::string fileMd5(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string hex = md5HexStringWithUppercase(fd, false);
  ::close(fd);
  return hex;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return static_cast<unsigned char>(c);
}

}  // namespace

// --- Addresses ---

std::string HTTPCore::URLStringForUploadingPortrait() {
  platform::assertMainThread();
  auto auth = authStorage();
  const uint32_t uid = auth ? auth->uid() : 0;
  const unsigned server = (uid % 100) % 6 + 1;
  return "http://" + HTTPCoreSettings::portraitUploadHost(server) + ":" +
         std::to_string(HTTPCoreSettings::portraitUploadPort()) + "/album/upload";
}

std::string HTTPCore::baseURLStringForImMessageAttachmentWithMd5Hex(const std::string& md5Hex) {
  if (md5Hex.size() < 32) return {};
  const unsigned server = static_cast<unsigned>(hexValue(md5Hex[31]) & 7) + 1;
  return HTTPCoreSettings::attachmentServerURL(md5Hex[30], server);
}

std::string HTTPCore::URLStringForUploadingImMessageImageWithMd5Hex(const std::string& md5Hex) {
  const std::string base = baseURLStringForImMessageAttachmentWithMd5Hex(md5Hex);
  return base.empty() ? base : base + "/user_upl.php";
}

std::string HTTPCore::URLStringForUploadingImMessageVoiceWithMd5Hex(const std::string& md5Hex) {
  const std::string base = baseURLStringForImMessageAttachmentWithMd5Hex(md5Hex);
  return base.empty() ? base : base + "/user_snd.php";
}

std::string HTTPCore::URLStringForUploadedImMessageAttatchmentWithPrefix(const std::string& prefix,
                                                                         const std::string& md5Hex,
                                                                         const std::string& fileName) {
  const std::string base = baseURLStringForImMessageAttachmentWithMd5Hex(md5Hex);
  if (base.empty()) return base;
  return base + prefix + md5Hex.substr(28, 2) + "/" + md5Hex.substr(26, 2) + "/" + md5Hex.substr(24, 2) +
         "/" + fileName;
}

std::string HTTPCore::URLStringForUploadedImMessageImageWithMd5Hex(const std::string& md5Hex,
                                                                   const std::string& fileName) {
  return URLStringForUploadedImMessageAttatchmentWithPrefix("/upl_", md5Hex, fileName);
}

std::string HTTPCore::URLStringForUploadedImMessageVoiceWithMd5Hex(const std::string& md5Hex,
                                                                   const std::string& fileName) {
  return URLStringForUploadedImMessageAttatchmentWithPrefix("/snd_", md5Hex, fileName);
}

bool HTTPCore::isImageDownloadProxyRequired(const std::optional<std::string>& address) {
  return address && address->find("get_pic.php") == std::string::npos;
}

std::string HTTPCore::channelCategoryListURLString() {
  return HTTPCoreSettings::channelDirectoryURL() + "/commend_channel/class_list.php";
}

std::string HTTPCore::channelCategoryDetailURLString(uint32_t categoryId) {
  return HTTPCoreSettings::channelDirectoryURL() +
         "/commend_channel/recommendcell.php?cid=" + std::to_string(categoryId);
}

// --- Form fields ---

void HTTPCore::fillAuthFormDataForUploadTask(HTTPCoreUploadTask& task) {
  platform::assertMainThread();
  auto auth = authStorage();
  const uint32_t uid = auth ? auth->uid() : 0;
  task.addFormData(utf8Bytes(std::to_string(uid)), "uid");
  task.addFormData(utf8Bytes(auth ? auth->passport().value_or("") : ""), "passport");
  task.addFormData(utf8Bytes(auth ? auth->password().value_or("") : ""), "password");
  task.addFormData(utf8Bytes(stringByBase64Encoding(auth ? auth->cookie().value_or(platform::Bytes{})
                                                         : platform::Bytes{})),
                   "cookie");
}

void HTTPCore::fillImageFormDataWithX(int32_t x, int32_t y, uint32_t width, uint32_t height,
                                      uint32_t zoomWidth, uint32_t zoomHeight, HTTPCoreUploadTask& task) {
  task.addFormData(utf8Bytes(std::to_string(x)), "x");
  task.addFormData(utf8Bytes(std::to_string(y)), "y");
  task.addFormData(utf8Bytes(std::to_string(width)), "width");
  task.addFormData(utf8Bytes(std::to_string(height)), "height");
  task.addFormData(utf8Bytes(std::to_string(zoomWidth)), "zoomWidth");
  task.addFormData(utf8Bytes(std::to_string(zoomHeight)), "zoomHeight");
}

// --- Tasks ---

std::shared_ptr<HTTPCoreDownloadTask> HTTPCore::downloadTask(HTTPCoreUserData userData) {
  return std::make_shared<HTTPCoreDownloadTask>(coreEngine_.get(), cacheDbQueue_.get(), std::move(userData));
}

std::shared_ptr<HTTPCoreUploadTask> HTTPCore::uploadTask(HTTPCoreUserData userData) {
  return std::make_shared<HTTPCoreUploadTask>(coreEngine_.get(), nullptr, std::move(userData));
}

HTTPCore::TaskId HTTPCore::downloadPortrait(const std::shared_ptr<RemoteFile>& portrait,
                                            const std::shared_ptr<UserInfo>& user,
                                            const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  if (!portrait || !portrait->localFile() || !portrait->remoteUrl()) {
    logAssert("HTTPCore::downloadPortrait", "portrait.localFile and portrait.remoteUrl should not be nil");
    return std::nullopt;
  }
  const std::string address = *portrait->remoteUrl();
  const std::string path = *portrait->localFile();
  if (address.empty() || path.empty()) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeDownloadPortrait,
                                                 HTTPCoreTaskTypeDownload, userTaskKey);
  auto& d = *userData;
  if (isImageDownloadProxyRequired(address)) {
    auto proxy = portraitDownloadProxyAtIndex(0);
    if (!proxy) return std::nullopt;
    d[kHTTPCoreKeyDownloadProxyURL] = *proxy;
    d[kHTTPCoreKeyRetryProxyCount] = 1;
  }
  if (user) d[kHTTPCoreKeyUserInfo] = objectValue(user);
  d[kHTTPCoreKeyDownloadURL] = address;
  d[kHTTPCoreKeyDownloadPath] = path;
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::downloadVipEmotion(const std::shared_ptr<RemoteFile>& file,
                                              const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  if (!file || file->remoteUrl().value_or("").empty() || file->localFile().value_or("").empty())
    return std::nullopt;
  auto proxy = vipEmotionDownloadProxyAtIndex(0);
  if (!proxy) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeDownloadVipEmotion,
                                                 HTTPCoreTaskTypeDownload, userTaskKey);
  auto& d = *userData;
  d[kHTTPCoreKeyDownloadURL] = *file->remoteUrl();
  d[kHTTPCoreKeyDownloadPath] = *file->localFile();
  d[kHTTPCoreKeyDownloadProxyURL] = *proxy;
  d[kHTTPCoreKeyRetryProxyCount] = 1;
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::downloadImMsgAttachment(const std::shared_ptr<ImMsgAttachment>& attachment,
                                                   const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  if (!attachment) return std::nullopt;
  const auto type = attachment->type();
  if (!type) {
    logAssert("HTTPCore::downloadImMsgAttachment", "attachment.type should not be nil");
    return std::nullopt;
  }
  std::optional<std::string> proxy;
  if (*type == ImMsgAttachmentTypeVoice)
    proxy = voiceDownloadProxyAtIndex(0);
  else if (*type == ImMsgAttachmentTypeImage)
    proxy = imageDownloadProxyAtIndex(0);
  else {
    logAssert("HTTPCore::downloadImMsgAttachment", "Unsupported attachment.typ: %d", *type);
    return std::nullopt;
  }
  if (!proxy) return std::nullopt;
  auto file = attachment->attachment();
  const std::string address = file ? file->remoteUrl().value_or("") : "";
  if (address.empty()) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeDownloadImMsgAttachment,
                                                 HTTPCoreTaskTypeDownload, userTaskKey);
  auto& d = *userData;
  d[kHTTPCoreKeyImMsgAttachment] = objectValue(attachment);
  d[kHTTPCoreKeyDownloadURL] = address;
  if (auto local = file->localFile()) d[kHTTPCoreKeyDownloadPath] = *local;
  // A GIF is fetched straight from its address.
  if (pathExtension(address) != "gif") {
    d[kHTTPCoreKeyDownloadProxyURL] = *proxy;
    d[kHTTPCoreKeyRetryProxyCount] = 1;
  }
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::downloadAlbumWithSavePath(const std::string& path,
                                                     std::optional<int64_t> pictureId, int32_t albumSize,
                                                     const std::shared_ptr<UserInfo>& user,
                                                     const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  if (albumSize < UserAlbumSizeFull || albumSize > UserAlbumSizeSmall) {
    logAssert("HTTPCore::downloadAlbumWithSavePath", "Unknown UserAlbumSize value: %d", albumSize);
    return std::nullopt;
  }
  auto proxy = pictureDownloadProxyAtIndex(0);
  if (!proxy || !pictureId || !user || !user->uid()) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeDownloadAlbum,
                                                 HTTPCoreTaskTypeDownload, userTaskKey);
  auto& d = *userData;
  d[kHTTPCoreKeyDownloadURL] = *proxy + "uid=" + std::to_string(*user->uid()) +
                               "&picid=" + std::to_string(*pictureId) + "&size=" + kAlbumSizeTexts[albumSize];
  d[kHTTPCoreKeyDownloadPath] = path;
  d[kHTTPCoreKeyUserInfo] = objectValue(user);
  d[kHTTPCoreKeyRetryProxyCount] = 1;
  d[kHTTPCoreKeyAlbumSize] = albumSize;
  d[kHTTPCoreKeyPictureId] = static_cast<long long>(*pictureId);
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::downloadRemoteFile(HTTPCoreFetcherContextType kind,
                                              const std::shared_ptr<RemoteFile>& file,
                                              const platform::Value& userTaskKey, bool now) {
  const std::string address = file ? file->remoteUrl().value_or("") : "";
  if (address.empty()) return std::nullopt;
  auto userData = userDataWithFetcherContextType(kind, HTTPCoreTaskTypeDownload, userTaskKey);
  auto& d = *userData;
  d[kHTTPCoreKeyDownloadURL] = address;
  if (auto local = file->localFile()) d[kHTTPCoreKeyDownloadPath] = *local;
  switch (kind) {
    case HTTPCoreFetcherContextTypeDownloadQunLogoImage:
      if (auto proxy = imageDownloadProxyAtIndex(0)) d[kHTTPCoreKeyDownloadProxyURL] = *proxy;
      d[kHTTPCoreKeyRetryProxyCount] = 1;
      d[kHTTPCoreKeyTryURLAtLast] = true;
      break;
    case HTTPCoreFetcherContextTypeDownloadQunMsgImage:
      d[kHTTPCoreKeyTryURLAtLast] = true;
      if (pathExtension(address) != "gif") {
        if (auto proxy = imageDownloadProxyAtIndex(0)) d[kHTTPCoreKeyDownloadProxyURL] = *proxy;
        d[kHTTPCoreKeyRetryProxyCount] = 1;
      }
      break;
    case HTTPCoreFetcherContextTypeDownloadSingerCardImage:
      d[kHTTPCoreKeyRetryProxyCount] = 1;
      d[kHTTPCoreKeyTryURLAtLast] = true;
      break;
    default:
      break;
  }
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::downloadQunLogoImage(const std::shared_ptr<RemoteFile>& file,
                                                const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadRemoteFile(HTTPCoreFetcherContextTypeDownloadQunLogoImage, file, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadQunMsgImage(const std::shared_ptr<RemoteFile>& file,
                                               const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadRemoteFile(HTTPCoreFetcherContextTypeDownloadQunMsgImage, file, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadChannelLogoImage(const std::shared_ptr<RemoteFile>& file,
                                                    const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadRemoteFile(HTTPCoreFetcherContextTypeDownloadChannelLogoImage, file, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadSingerCardImage(const std::shared_ptr<RemoteFile>& file,
                                                   const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadRemoteFile(HTTPCoreFetcherContextTypeDownloadSingerCardImage, file, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadChannelCategory(const std::optional<std::string>& lastModified,
                                                   const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeDownloadChannelCategory,
                                                 HTTPCoreTaskTypeDownload, userTaskKey);
  (*userData)[kHTTPCoreKeyDownloadURL] = channelCategoryListURLString();
  if (lastModified) (*userData)[kHTTPCoreKeyLastModified] = *lastModified;
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::downloadChannelCategoryDetail(uint32_t categoryId,
                                                         const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeDownloadChannelCategoryDetail,
                                                 HTTPCoreTaskTypeDownload, userTaskKey);
  (*userData)[kHTTPCoreKeyDownloadURL] = channelCategoryDetailURLString(categoryId);
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::downloadGeneric(HTTPCoreFetcherContextType kind, const std::string& url,
                                           bool shouldHandle304, const std::optional<HTTPByteRange>& range,
                                           const std::optional<std::string>& savePath,
                                           const platform::Value& context,
                                           const std::optional<std::string>& taskName,
                                           const ProxyList& proxies, bool tryURLAtLast,
                                           const platform::Value& userTaskKey, bool now) {
  if (url.empty()) return std::nullopt;
  auto userData = userDataWithFetcherContextType(kind, HTTPCoreTaskTypeDownload, userTaskKey);
  auto& d = *userData;
  if (kind != HTTPCoreFetcherContextTypeDownloadStream) d[kHTTPCoreKeyShouldHandle304] = shouldHandle304;
  d[kHTTPCoreKeyDownloadURL] = url;
  if (taskName) d[kHTTPCoreKeyTaskName] = *taskName;
  if (!context.isNone()) d[kHTTPCoreKeyContext] = context;
  if (proxies && !proxies->empty()) {
    d[kHTTPCoreKeyDownloadProxyURL] = proxies->front();
    d[kHTTPCoreKeyRetryProxyCount] = 1;
    d[kHTTPCoreKeyProxies] = proxyListValue(*proxies);
  }
  d[kHTTPCoreKeyTryURLAtLast] = tryURLAtLast;
  if (range) {
    d[kHTTPCoreKeyRangeLocation] = range->location;
    d[kHTTPCoreKeyRangeLength] = range->length;
  }
  if (savePath) d[kHTTPCoreKeyDownloadPath] = *savePath;
  return queue(downloadTask(userData), now);
}

HTTPCore::TaskId HTTPCore::sendGetRequestWithURL(const std::string& url, const platform::Value& context,
                                                 const ProxyList& proxies, bool tryURLAtLast,
                                                 const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return sendGetRequestWithURL(url, false, context, std::nullopt, proxies, tryURLAtLast, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::sendGetRequestWithURLContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
    const std::string& url, const platform::Value& context, const std::optional<std::string>& taskName,
    const ProxyList& proxies, bool tryURLAtLast, const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return sendGetRequestWithURL(url, false, context, taskName, proxies, tryURLAtLast, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::sendGetRequestWithURLShouldHandle304ContextProxiesTryURLAtLastUserTaskKeyNow(
    const std::string& url, bool shouldHandle304, const platform::Value& context, const ProxyList& proxies,
    bool tryURLAtLast, const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return sendGetRequestWithURL(url, shouldHandle304, context, std::nullopt, proxies, tryURLAtLast,
                               userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::sendGetRequestWithURL(const std::string& url, bool shouldHandle304,
                                                 const platform::Value& context,
                                                 const std::optional<std::string>& taskName,
                                                 const ProxyList& proxies, bool tryURLAtLast,
                                                 const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadGeneric(HTTPCoreFetcherContextTypeSendGetRequest, url, shouldHandle304, std::nullopt,
                         std::nullopt, context, taskName, proxies, tryURLAtLast, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadFileWithURL(const std::string& url, HTTPByteRange range,
                                               const std::string& savePath, const platform::Value& context,
                                               const ProxyList& proxies, bool tryURLAtLast,
                                               const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadFileWithURL(url, false, range, savePath, context, std::nullopt, proxies, tryURLAtLast,
                             userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadFileWithURLRangeSavePathContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
    const std::string& url, HTTPByteRange range, const std::string& savePath, const platform::Value& context,
    const std::optional<std::string>& taskName, const ProxyList& proxies, bool tryURLAtLast,
    const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadFileWithURL(url, false, range, savePath, context, taskName, proxies, tryURLAtLast,
                             userTaskKey, now);
}

HTTPCore::TaskId
HTTPCore::downloadFileWithURLShouldHandle304RangeSavePathContextProxiesTryURLAtLastUserTaskKeyNow(
    const std::string& url, bool shouldHandle304, HTTPByteRange range, const std::string& savePath,
    const platform::Value& context, const ProxyList& proxies, bool tryURLAtLast,
    const platform::Value& userTaskKey, bool now) {
  return downloadFileWithURL(url, shouldHandle304, range, savePath, context, std::nullopt, proxies,
                             tryURLAtLast, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadFileWithURL(const std::string& url, bool shouldHandle304,
                                               HTTPByteRange range, const std::string& savePath,
                                               const platform::Value& context,
                                               const std::optional<std::string>& taskName,
                                               const ProxyList& proxies, bool tryURLAtLast,
                                               const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadGeneric(HTTPCoreFetcherContextTypeDownloadFile, url, shouldHandle304, range, savePath,
                         context, taskName, proxies, tryURLAtLast, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadStreamWithURL(const std::string& url, HTTPByteRange range,
                                                 const platform::Value& context, const ProxyList& proxies,
                                                 bool tryURLAtLast, const platform::Value& userTaskKey,
                                                 bool now) {
  platform::assertMainThread();
  return downloadStreamWithURL(url, range, context, std::nullopt, proxies, tryURLAtLast, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadStreamWithURL(const std::string& url, HTTPByteRange range,
                                                 const platform::Value& context,
                                                 const std::optional<std::string>& taskName,
                                                 const ProxyList& proxies, bool tryURLAtLast,
                                                 const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadGeneric(HTTPCoreFetcherContextTypeDownloadStream, url, false, range, std::nullopt, context,
                         taskName, proxies, tryURLAtLast, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadSocAudioStream(const std::string& url, uint32_t startOffset,
                                                  const platform::Value& context,
                                                  const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  return downloadSocAudioStream(url, startOffset, context, std::nullopt, userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::downloadSocAudioStream(const std::string& url, uint32_t startOffset,
                                                  const platform::Value& context,
                                                  const std::optional<std::string>& taskName,
                                                  const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  // A recording is downloaded, so it goes through the record download proxies.
  auto auth = authStorage();
  ProxyList proxies;
  if (auth) proxies = auth->recordDownloadProxies();
  return downloadStreamWithURL(url, HTTPByteRange{startOffset, 0}, context, taskName, proxies, false,
                               userTaskKey, now);
}

HTTPCore::TaskId HTTPCore::uploadPortraitAtPath(const std::string& path, const platform::Value& userTaskKey,
                                                bool now) {
  platform::assertMainThread();
  if (path.empty()) return std::nullopt;
  auto proxy = portraitUploadProxyAtIndex(0);
  if (!proxy) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeUploadPortrait,
                                                 HTTPCoreTaskTypeUpload, userTaskKey);
  (*userData)[kHTTPCoreKeyUploadURL] = URLStringForUploadingPortrait();
  (*userData)[kHTTPCoreKeyUploadProxyURL] = *proxy;
  auto task = uploadTask(userData);
  fillAuthFormDataForUploadTask(*task);
  fillImageFormDataWithX(0, 0, 1, 1, 1, 1, *task);
  task->setUploadFile(path, "image", "image", "image/jpeg");
  return queue(task, now);
}

HTTPCore::TaskId HTTPCore::uploadImMsgAttachment(const std::shared_ptr<ImMsgAttachment>& attachment,
                                                 const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  if (!attachment) return std::nullopt;
  const auto type = attachment->type();
  if (!type) {
    logAssert("HTTPCore::uploadImMsgAttachment", "attachment.type should not be nil");
    return std::nullopt;
  }
  if (*type != ImMsgAttachmentTypeImage && *type != ImMsgAttachmentTypeVoice) {
    logAssert("HTTPCore::uploadImMsgAttachment", "Unsupported attachment.typ: %d", *type);
    return std::nullopt;
  }
  auto file = attachment->attachment();
  const std::string local = file ? file->localFile().value_or("") : "";
  const std::string md5 = local.empty() ? std::string() : fileMd5(local);
  if (md5.size() != 32) return std::nullopt;
  const std::string fileName = lastPathComponent(local);
  const bool voice = *type == ImMsgAttachmentTypeVoice;
  auto proxy = voice ? voiceUploadProxyAtIndex(0) : imageUploadProxyAtIndex(0);
  const std::string address = voice ? URLStringForUploadingImMessageVoiceWithMd5Hex(md5)
                                    : URLStringForUploadingImMessageImageWithMd5Hex(md5);
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeUploadImMsgAttachment,
                                                 HTTPCoreTaskTypeUpload, userTaskKey);
  auto& d = *userData;
  d[kHTTPCoreKeyImMsgAttachment] = objectValue(attachment);
  d[kHTTPCoreKeyUploadURL] = address;
  d[kHTTPCoreKeyUploadedURL] = voice ? URLStringForUploadedImMessageVoiceWithMd5Hex(md5, fileName)
                                     : URLStringForUploadedImMessageImageWithMd5Hex(md5, fileName);
  if (proxy) d[kHTTPCoreKeyUploadProxyURL] = *proxy;
  d[kHTTPCoreKeyRetryProxyCount] = 1;
  d[kHTTPCoreKeyTryURLAtLast] = true;
  auto task = uploadTask(userData);
  fillAuthFormDataForUploadTask(*task);
  if (proxy) task->addFormData(utf8Bytes(address), "dest");
  task->setUploadFile(local, "screenshot", fileName, "image/jpeg");
  return queue(task, now);
}

HTTPCore::TaskId HTTPCore::uploadAlbumAtPath(const std::string& path, std::optional<int64_t> pictureId,
                                             const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  if (path.empty() || !pictureId) return std::nullopt;
  auto address = pictureUploadProxyAtIndex(0);
  if (!address) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeUploadAlbum,
                                                 HTTPCoreTaskTypeUpload, userTaskKey);
  (*userData)[kHTTPCoreKeyUploadURL] = *address;
  (*userData)[kHTTPCoreKeyPictureId] = static_cast<long long>(*pictureId);
  auto task = uploadTask(userData);
  fillAuthFormDataForUploadTask(*task);
  task->addFormData(utf8Bytes(std::to_string(*pictureId)), "picid");
  fillImageFormDataWithX(0, 0, 320, 320, 320, 320, *task);
  task->setUploadFile(path, "full", "full", "image/jpeg");
  return queue(task, now);
}

HTTPCore::TaskId HTTPCore::uploadQunMsgImage(const std::shared_ptr<RemoteFile>& file,
                                             const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  const std::string local = file ? file->localFile().value_or("") : "";
  const std::string md5 = local.empty() ? std::string() : fileMd5(local);
  if (md5.size() != 32) return std::nullopt;
  const std::string fileName = lastPathComponent(local);
  auto proxy = imageUploadProxyAtIndex(0);
  const std::string address = URLStringForUploadingImMessageImageWithMd5Hex(md5);
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeUploadQunMsgImage,
                                                 HTTPCoreTaskTypeUpload, userTaskKey);
  auto& d = *userData;
  d[kHTTPCoreKeyUploadURL] = address;
  if (proxy) d[kHTTPCoreKeyUploadProxyURL] = *proxy;
  d[kHTTPCoreKeyUploadedURL] = URLStringForUploadedImMessageImageWithMd5Hex(md5, fileName);
  auto task = uploadTask(userData);
  fillAuthFormDataForUploadTask(*task);
  if (proxy) task->addFormData(utf8Bytes(address), "dest");
  task->setUploadFile(local, "screenshot", fileName, std::nullopt);
  return queue(task, now);
}

HTTPCore::TaskId HTTPCore::sendPostRequestWithURLContextFormDataTaskNameUserTaskKeyNow(
    const std::string& url, const platform::Value& context,
    const std::vector<std::pair<std::string, std::string>>& formData,
    const std::optional<std::string>& taskName, const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  // Posts are reported only under their task name: without one nobody could hear the result.
  if (url.empty() || !taskName || taskName->empty()) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeSendPostRequest,
                                                 HTTPCoreTaskTypeUpload, userTaskKey);
  (*userData)[kHTTPCoreKeyUploadURL] = url;
  (*userData)[kHTTPCoreKeyTaskName] = *taskName;
  if (!context.isNone()) (*userData)[kHTTPCoreKeyContext] = context;
  auto task = uploadTask(userData);
  for (const auto& [name, value] : formData) task->addFormData(utf8Bytes(value), name);
  return queue(task, now);
}

HTTPCore::TaskId HTTPCore::sendPostRequestWithURLContextDataTaskNameUserTaskKeyNow(
    const std::string& url, const platform::Value& context, const platform::Bytes& data,
    const std::optional<std::string>& taskName, const platform::Value& userTaskKey, bool now) {
  platform::assertMainThread();
  if (url.empty() || !taskName || taskName->empty()) return std::nullopt;
  auto userData = userDataWithFetcherContextType(HTTPCoreFetcherContextTypeSendPostRequest,
                                                 HTTPCoreTaskTypeUpload, userTaskKey);
  (*userData)[kHTTPCoreKeyUploadURL] = url;
  (*userData)[kHTTPCoreKeyTaskName] = *taskName;
  (*userData)[kHTTPCoreKeyPostData] = data;
  if (!context.isNone()) (*userData)[kHTTPCoreKeyContext] = context;
  return queue(uploadTask(userData), now);
}
