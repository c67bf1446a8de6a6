#include "utils/http/HttpUtils.h"

#include <atomic>
#include <charconv>
#include <filesystem>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/Paths.h"
#include "utils/text/Utf16.h"

namespace {

std::atomic<double> gTimeout{30.0};
std::atomic<size_t> gMaximumSize{64u * 1024 * 1024};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HttpUtils::urlEncode(const platform::Value& value) {
  if (value.isNone()) return std::string();
  if (!value.isString()) {
    logError("+[HttpUtils urlEncode:]", "urlString class is not NSString");
    return std::string();
  }
  return urlEncode(value.asString());
}

std::string HttpUtils::urlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::optional<std::string> HttpUtils::urlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;  // a truncated escape
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  // The decoded bytes must be UTF-8.
  if (utf8FromUtf16(utf16FromUtf8(out)) != out) return std::nullopt;
  return out;
}

void HttpUtils::writeData(const platform::Bytes& data, const std::string& path,
                          std::function<void(const std::optional<platform::Error>&)> completeBlock) {
  platform::DispatchQueue::global(platform::DispatchQueue::Priority::Low)->async([data, path, completeBlock] {
    const auto report = [&](std::optional<platform::Error> error) {
      platform::dispatchAsyncMain([completeBlock, error] {
        if (completeBlock) completeBlock(error);
      });
    };
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
      std::filesystem::create_directories(dir, ec);
      if (ec) {
        report(platform::Error(platform::kPosixErrorDomain, ec.value(), ec.message()));
        return;
      }
    }
    const std::string contents(data.begin(), data.end());
    if (platform::writeFileAtomically(path, contents))
      report(std::nullopt);
    else
      report(platform::Error("[HttpUtils writeData]", -1, ""));
  });
}

std::string HttpUtils::textForm(const platform::Value& value) {
  switch (value.kind()) {
    case platform::Value::Kind::String:
      return value.asString();
    case platform::Value::Kind::Bool:
      return value.asBool() ? "1" : "0";
    case platform::Value::Kind::Int:
      return std::to_string(value.asInt());
    case platform::Value::Kind::Double: {
      const double d = value.asDouble();
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    case platform::Value::Kind::None:
      return std::string();
    case platform::Value::Kind::Null:
      return "<null>";
    default:
      return value.toJson();
  }
}

double HttpUtils::requestTimeoutInterval() { return gTimeout.load(); }
void HttpUtils::setRequestTimeoutInterval(double seconds) { gTimeout = seconds > 0 ? seconds : 30.0; }
size_t HttpUtils::maximumResponseSize() { return gMaximumSize.load(); }
void HttpUtils::setMaximumResponseSize(size_t bytes) { gMaximumSize = bytes; }
