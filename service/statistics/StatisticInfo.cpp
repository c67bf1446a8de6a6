#include "service/statistics/StatisticInfo.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/Clock.h"
#include "service/statistics/StatisticConfig.h"
#include "utils/codec/HashUtils.h"
#include "utils/device/CoreUtils.h"

void StatisticInfo::setValue(const std::string& key, platform::Value value) {
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

const platform::Value* StatisticInfo::find(const std::string& key) const {
  for (const auto& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

void StatisticInfo::setIntegerParam(int32_t value, const std::string& key) {
  if (value == 0 || key.empty()) return;
  setValue(key, platform::Value(value));
}

void StatisticInfo::setStringParam(const std::optional<std::string>& text, const std::string& key) {
  if (!text || key.empty()) return;
  setValue(key, platform::Value(*text));
}

platform::Value StatisticInfo::paramForKey(const std::string& key) const {
  const platform::Value* v = find(key);
  return v ? *v : platform::Value();
}

bool StatisticInfo::containsKey(const std::string& key) const { return find(key) != nullptr; }

std::string StatisticInfo::decimalText(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string StatisticInfo::stringValueForKey(const std::string& key) const {
  const platform::Value* v = find(key);
  if (!v) return std::string();
  if (v->isString()) return v->asString();
  if (v->isBool() || v->isInt()) return std::to_string(v->asInt());
  if (v->isDouble()) return decimalText(v->asDouble());
  return std::string();
}

int64_t StatisticInfo::numberValueForKey(const std::string& key) const {
  const platform::Value* v = find(key);
  if (!v || !v->isNumber()) return 0;
  return v->asInt();
}

std::string StatisticInfo::urlEscape(const std::string& text) {
  static const char* kKept = "-._~!$&'()*+,;=:@/?";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || (c < 0x80 && c != 0 && std::strchr(kKept, c) != nullptr)) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string StatisticInfo::urlEncodeValueForKey(const std::string& key) const {
  return urlEscape(stringValueForKey(key));
}

std::string StatisticInfo::signingKey(const std::string& act, int32_t time, const std::string& salt) {
  return HashUtils::md5HexString(act + std::to_string(time) + salt);
}

std::string StatisticInfo::getUrlCommonParams() const {
  std::string text = "sys=0&ver=" + CoreUtils::getAppVersion();
  if (containsKey("act")) {
    const auto time = static_cast<int32_t>(platform::Clock::current().nowSeconds());
    const std::string act = stringValueForKey("act");
    text += "&key=" + signingKey(act, time, StatisticConfig::current().signingSalt);
    text += "&time=" + std::to_string(time);
  }
  return text;
}

std::string StatisticInfo::getUrlGetParams() const {
  std::string text;
  if (containsKey("act")) text = "act=" + urlEncodeValueForKey("act");
  for (const auto& e : entries_) {
    if (strcasecmp(e.first.c_str(), "act") == 0) continue;
    if (!text.empty()) text += "&";
    text += e.first + "=" + urlEncodeValueForKey(e.first);
  }
  if (!text.empty()) text += "&";
  return text + getUrlCommonParams();
}

std::string StatisticInfo::toStatisticUrl() const {
  return StatisticConfig::current().reportBaseUrl() + "/p.php?" + getUrlGetParams();
}
