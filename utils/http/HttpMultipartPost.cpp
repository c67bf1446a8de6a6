#include "utils/http/HttpMultipartPost.h"

#include <fstream>
#include <iterator>

#include "utils/http/HttpTransfer.h"
#include "utils/http/HttpUtils.h"

namespace {

// A name or file name inside a header line: line breaks would end the header and a quote would end the
// quoted text, so they are written as percent escapes.
std::string headerSafe(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (c == '"')
      out += "%22";
    else
      out += c;
  }
  return out;
}

std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

void append(platform::Bytes& body, const std::string& text) {
  body.insert(body.end(), text.begin(), text.end());
}

}  // namespace

void HttpMultipartPost::addPart(const platform::Value& value, const std::string& name) {
  if (value.isNone() || name.empty()) return;
  stringDict_[name] = value;
}

void HttpMultipartPost::addFilePart(const std::string& path, const std::string& name,
                                    const std::optional<std::string>& mime) {
  if (path.empty() || name.empty()) return;
  fileDict_[name] = path;
  if (mime) fileMIMEDict_[name] = *mime;
}

void HttpMultipartPost::clearAllParts() {
  stringDict_.clear();
  fileDict_.clear();
  fileMIMEDict_.clear();
}

std::string HttpMultipartPost::getRequestContentType() const {
  return std::string("multipart/form-data; boundary=") + kHttpMultipartBoundary;
}

platform::Bytes HttpMultipartPost::getRequestBodyData() const {
  const std::string delimiter = std::string("\r\n--") + kHttpMultipartBoundary + "\r\n";
  platform::Bytes body;
  for (const auto& [name, value] : stringDict_) {
    append(body, delimiter);
    append(body, "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"\r\n\r\n");
    append(body, HttpUtils::textForm(value));
  }
  for (const auto& [name, path] : fileDict_) {
    append(body, delimiter);
    append(body, "Content-Disposition: form-data; name=\"" + headerSafe(name) + "\"; filename=\"" +
                     headerSafe(lastPathComponent(path)) + "\"\r\n");
    const auto mime = fileMIMEDict_.find(name);
    append(body, "Content-Type: " +
                     headerSafe(mime == fileMIMEDict_.end() ? "application/octet-stream" : mime->second) +
                     "\r\n\r\n");
    std::ifstream file(path, std::ios::binary);
    if (file) body.insert(body.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  append(body, std::string("\r\n--") + kHttpMultipartBoundary + "--\r\n");
  return body;
}

void HttpMultipartPost::postToUrl(const std::string& url) {
  const platform::Bytes body = getRequestBodyData();
  HttpTransferResult r =
      performHttpTransfer(url, "POST", &body, {"Content-Type: " + getRequestContentType()});
  if (HttpMultipartPostDelegate* d = delegate_.load())
    d->onHttpMultipartPostResponse(r.response, r.data, r.error);
}
