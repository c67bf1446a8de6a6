#pragma once
// A blocking multipart/form-data POST of text and file parts, as the HTTP queue's tasks run it for gallery,
// share picture and feedback log uploads.
#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "utils/http/HttpTypes.h"

// The boundary of multipart bodies; delimiter lines are "--" followed by it.
inline constexpr const char* kHttpMultipartBoundary = "--boundary_split_20130620";

class HttpMultipartPostDelegate {
 public:
  virtual ~HttpMultipartPostDelegate() = default;
  virtual void onHttpMultipartPostResponse(const HttpResponseOpt& response, const HttpDataOpt& data,
                                           const HttpErrorOpt& error) = 0;
};

// A blocking multipart/form-data POST: text parts first, then file parts read when the body is built.
class HttpMultipartPost : public platform::Object {
 public:
  std::string className() const override { return "HttpMultipartPost"; }

  HttpMultipartPostDelegate* delegate() const { return delegate_.load(); }
  void setDelegate(HttpMultipartPostDelegate* delegate) { delegate_ = delegate; }

  // Stores a text part (any value; its text form is sent), replacing one of the same name; ignored unless
  // both are present.
  void addPart(const platform::Value& value, const std::string& name);
  // Stores a file part, and its MIME type when given (a type stored earlier stays when none is given).
  void addFilePart(const std::string& path, const std::string& name, const std::optional<std::string>& mime);
  void clearAllParts();

  std::string getRequestContentType() const;
  platform::Bytes getRequestBodyData() const;
  // Sends the body and tells the delegate of the outcome, success or failure.
  void postToUrl(const std::string& url);

  const std::map<std::string, platform::Value>& stringDict() const { return stringDict_; }
  const std::map<std::string, std::string>& fileDict() const { return fileDict_; }
  const std::map<std::string, std::string>& fileMIMEDict() const { return fileMIMEDict_; }

 private:
  std::map<std::string, platform::Value> stringDict_;
  std::map<std::string, std::string> fileDict_;
  std::map<std::string, std::string> fileMIMEDict_;
  std::atomic<HttpMultipartPostDelegate*> delegate_{nullptr};
};
