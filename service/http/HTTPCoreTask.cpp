#include "service/http/HTTPCoreTask.h"

#include <cstdint>
#include <future>
#include <utility>

#include "platform/core/Log.h"
#include "service/http/HTTPCoreEncoding.h"
#include "service/http/HTTPCoreEngine.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/http/MIMEBigFileData.h"
#include "service/http/MIMEBigFileDocument.h"
#include "utils/database/FMDatabaseAsyncQueue.h"

namespace {

std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string utf8Text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
platform::Bytes utf8Bytes(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

// The validators stored for a URL, read on the cache's queue; the caller waits for the answer.
std::pair<std::string, std::string> lookUpValidators(FMDatabaseAsyncQueue& queue, const std::string& url) {
  std::promise<std::pair<std::string, std::string>> answer;
  auto future = answer.get_future();
  queue.inDatabase([&answer, url](FMDatabase* db) {
    std::pair<std::string, std::string> found;
    if (db) {
      auto rs = db->executeQuery("SELECT lastModified, eTag FROM URLModifiedInfoTable WHERE url=(?)", {url});
      if (rs && rs->next()) {
        found.first = rs->stringForColumnIndex(0);
        found.second = rs->stringForColumnIndex(1);
      }
      if (rs) rs->close();
    }
    answer.set_value(std::move(found));
  });
  return future.get();
}

}  // namespace

HTTPCoreTask::HTTPCoreTask(HTTPCoreEngine* engine, FMDatabaseAsyncQueue* cacheDbQueue,
                           HTTPCoreUserData userData)
    : engine_(engine),
      cacheDbQueue_(cacheDbQueue),
      userData_(userData ? std::move(userData) : std::make_shared<platform::Value::Dictionary>()) {}

void HTTPCoreTask::exportAllHTTPHeaderFieldsToRequest(URLRequest& request) const {
  for (const auto& [name, value] : dummyRequest_.headers.fields()) request.addValue(value, name);
}

const platform::Value& HTTPCoreTask::value(const std::string& key) const {
  static const platform::Value kNone;
  auto it = userData_->find(key);
  return it == userData_->end() ? kNone : it->second;
}

bool HTTPCoreDownloadTask::start() {
  if (!engine()) return false;
  const int64_t kind = value(kHTTPCoreKeyFetchType).asInt();
  const std::string address = text(kHTTPCoreKeyDownloadURL);
  const std::string path = text(kHTTPCoreKeyDownloadPath);
  const std::string proxy = text(kHTTPCoreKeyDownloadProxyURL);
  if (address.empty()) return false;

  // Through a proxy the whole address follows the prefix, percent-encoded, except for VIP emoticons whose
  // proxy prefix ends in "?vfc=" and takes the address as it is.
  std::string target = address;
  if (!proxy.empty())
    target = proxy +
             (kind == HTTPCoreFetcherContextTypeDownloadVipEmotion ? address : stringByURLEncoding(address));
  target = URLStringWithDefaultScheme(target);

  auto fetcher = engine()->httpFetcherService().httpFetcherWithRequest(URLRequest(target));
  fetcher->setRetryEnabled(false);
  fetcher->setMaxRetryInterval(60);
  if (kind == HTTPCoreFetcherContextTypeDownloadStream)
    fetcher->setStreamModeEnabled(true);
  else
    fetcher->setDownloadPath(path);

  URLRequest& request = fetcher->mutableRequest();
  const platform::Value& location = value(kHTTPCoreKeyRangeLocation);
  if (!location.isNoneOrNull()) {
    const auto from = static_cast<uint32_t>(location.asInt());
    const auto length = static_cast<uint32_t>(value(kHTTPCoreKeyRangeLength).asInt());
    const std::string range = length > 0
                                  ? "bytes=" + std::to_string(from) + "-" + std::to_string(from + length - 1)
                                  : "bytes=" + std::to_string(from) + "-";
    request.setValue(range, "Range");
  }
  if (value(kHTTPCoreKeyLastModified).isString())
    request.setValue(text(kHTTPCoreKeyLastModified), "If-Modified-Since");
  if (value(kHTTPCoreKeyShouldHandle304).asBool() && cacheDbQueue()) {
    const auto [lastModified, eTag] = lookUpValidators(*cacheDbQueue(), target);
    if (!lastModified.empty()) request.setValue(lastModified, "If-Modified-Since");
    if (!eTag.empty()) request.setValue(eTag, "If-None-Match");
  }
  fetcher->setUserData(userData());
  exportAllHTTPHeaderFieldsToRequest(request);
  return engine()->startFetcher(fetcher);
}

bool HTTPCoreDownloadTask::isDuplicatedTask(const HTTPCoreTask& task) const {
  if (&task == this) return true;
  auto* other = dynamic_cast<const HTTPCoreDownloadTask*>(&task);
  if (!other) return false;
  const platform::Value& mine = value(kHTTPCoreKeyDownloadURL);
  const platform::Value& theirs = other->value(kHTTPCoreKeyDownloadURL);
  return mine.isString() && theirs.isString() && mine.asString() == theirs.asString();
}

HTTPCoreUploadTask::HTTPCoreUploadTask(HTTPCoreEngine* engine, FMDatabaseAsyncQueue*,
                                       HTTPCoreUserData userData)
    : HTTPCoreTask(engine, nullptr, std::move(userData)) {}

void HTTPCoreUploadTask::addFormData(platform::Bytes data, std::string name) {
  formDatas_.emplace_back(std::move(data), std::move(name));
}

void HTTPCoreUploadTask::setUploadFile(const std::optional<std::string>& path,
                                       const std::optional<std::string>& fieldName,
                                       const std::optional<std::string>& fileName,
                                       const std::optional<std::string>& contentType) {
  filePath_ = path;
  fileFieldName_ = fieldName;
  if (fieldName && !fieldName->empty())
    fileName_ = fileName ? *fileName : (path ? lastPathComponent(*path) : std::string());
  if (contentType && !contentType->empty())
    contentType_ = contentType;
  else
    contentType_ = MIMETypeAsFilePath(path.value_or("")).value_or("application/octet-stream");
  auto& data = *userData();
  if (path)
    data[kHTTPCoreKeyUploadPath] = *path;
  else
    data.erase(kHTTPCoreKeyUploadPath);
  data[kHTTPCoreKeyMIMEType] = *contentType_;
}

bool HTTPCoreUploadTask::start() {
  if (!engine()) return false;
  const std::string address = text(kHTTPCoreKeyUploadURL);
  const std::string file = text(kHTTPCoreKeyUploadPath);
  const std::string proxy = text(kHTTPCoreKeyUploadProxyURL);
  const std::string mimeType = text(kHTTPCoreKeyMIMEType);

  // Through a proxy the request goes to the proxy and names the real address in the form field "url".
  std::vector<HTTPCoreFormDataPair> fields = formDatas_;
  std::string target = address;
  if (!proxy.empty()) {
    target = proxy;
    fields.emplace_back(utf8Bytes(address), "url");
  }
  if (target.empty()) return false;
  target = URLStringWithDefaultScheme(target);

  URLRequest request(target, "POST");
  exportAllHTTPHeaderFieldsToRequest(request);
  HTTPFetcherService& service = engine()->httpFetcherService();
  std::shared_ptr<HTTPFetcher> fetcher;

  if (!file.empty()) {
    auto document = std::make_shared<MIMEBigFileDocument>();
    for (const auto& field : fields)
      document->addPartWithHeaders({{"Content-Disposition", "form-data; name=\"" + field.name() + "\""}},
                                   field.data());
    MIMEDocument::Headers fileHeaders;
    if (fileFieldName_ && !fileFieldName_->empty())
      fileHeaders.emplace_back("Content-Disposition", "form-data; name=\"" + *fileFieldName_ +
                                                          "\"; filename=\"" + fileName_.value_or("") + "\"");
    fileHeaders.emplace_back("Content-Type", mimeType);
    auto fileData = MIMEBigFileData::dataWithFilePath(file);
    // A part's length is a 32-bit count: a larger file would be sent cut short and taken for a success.
    if (fileData->fileSize() > UINT32_MAX) {
      logError("HTTPCoreUploadTask::start", "http upload error:%s", "the file is 4 GiB or larger");
      return false;
    }
    document->addPartWithHeaders(std::move(fileHeaders), std::move(fileData));
    uint64_t length = 0;
    std::string boundary;
    if (!document->generateInputStream(nullptr, &length, &boundary)) {
      logError("HTTPCoreUploadTask::start", "http upload error:%s",
               "the multipart body could not be laid out");
      return false;
    }
    request.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
    request.setValue(std::to_string(length), "Content-Length");
    fetcher = service.httpFetcherWithRequest(request);
    // A repeated attempt reads the file again from its start.
    fetcher->setPostStream(
        [document] {
          std::unique_ptr<InputStream> stream;
          return document->generateInputStream(&stream, nullptr, nullptr) ? std::move(stream) : nullptr;
        },
        length);
  } else if (!fields.empty()) {
    std::string body;
    for (const auto& field : fields) {
      if (!body.empty()) body += '&';
      body += NSStringHTTPCore::stringByFormURLEncoding(field.name()) + "=" +
              NSStringHTTPCore::stringByFormURLEncoding(utf8Text(field.data()));
    }
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue(std::to_string(body.size()), "Content-Length");
    fetcher = service.httpFetcherWithRequest(request);
    fetcher->setPostData(utf8Bytes(body));
  } else if (value(kHTTPCoreKeyPostData).isBytes()) {
    fetcher = service.httpFetcherWithRequest(request);
    fetcher->setPostData(value(kHTTPCoreKeyPostData).asBytes());
  } else {
    return false;
  }
  fetcher->setUserData(userData());
  fetcher->setRetryEnabled(true);
  return engine()->startFetcher(fetcher);
}
