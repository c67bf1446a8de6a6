#include "ui/shell/AppModel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/UserDefaults.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "ui/shell/ShellConfig.h"
#include "ui/shell/VersionFile.h"
#include "utils/device/CoreUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpTransfer.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The leading integer of a text after optional spaces and a sign, held to the 32-bit range; 0 without digits.
int32_t leadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) return value > static_cast<int64_t>(INT32_MAX) ? INT32_MIN : static_cast<int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

std::optional<std::string> storedText(const char* key) {
  const auto value = platform::UserDefaults::standard().objectForKey(key);
  if (!value || !value->isString()) return std::nullopt;
  return value->asString();
}

}  // namespace

AppModel& AppModel::sharedObject() { return platform::SharedObject<AppModel>::get("AppModel"); }
void AppModel::resetSharedObject() { platform::SharedObject<AppModel>::reset(); }

AppModel::AppModel() {
  platform::NotificationCenter::defaultCenter().addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(kCheckUpdateTaskName),
      [this](const platform::Notification& n) { handleVersionFileDownloadResult(n); });
}

AppModel::~AppModel() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

std::string AppModel::getAppVersion() { return CoreUtils::getAppVersion(); }

bool AppModel::needCheckUpdate() const {
  const int64_t last = platform::UserDefaults::standard().integerForKey(kUDKeyAppUpdateCheckTimestamp);
  if (last < 1) return true;
  return platform::Clock::current().nowSeconds() - last >= kAppUpdateCheckInterval;
}

void AppModel::checkAppUpdate(const std::string& url) {
  if (!needCheckUpdate()) return;
  // The request carries this model as its context, so only its own completion is taken.
  auto self = weak_from_this().lock();
  if (!self) return;
  updateUrl_ = url;
  HTTPCore::sharedObject().sendGetRequestWithURL(url, false, platform::Value(self),
                                                 std::string(kCheckUpdateTaskName), std::nullopt, false,
                                                 platform::Value(), false);
}

void AppModel::handleVersionFileDownloadResult(const platform::Notification& notification) {
  const platform::Value& info = notification.userInfo;
  const platform::Value& context = info[kHTTPCoreKeyContext];
  if (!context.isObject() || context.asObject().get() != this) return;
  const platform::Value& url = info[kHTTPCoreKeyDownloadURL];
  if (updateUrl_.empty() || !url.isString() || url.asString() != updateUrl_) return;
  const platform::Value& error = info[kHTTPCoreKeyError];
  if (!error.isNone()) {
    const auto described = HTTPCoreError::fromUserInfo(info);
    logError("-[AppModel handleVersionFileDownloadResult:]", "Fetch version update file failed, error: %s",
             described ? describeHttpError(described).c_str() : error.debugDescription().c_str());
    return;
  }
  const platform::Value& data = info[kHTTPCoreKeyReceivedData];
  if (!data.isBytes()) {
    logError("-[AppModel handleVersionFileDownloadResult:]", "No version update data found in download result!");
    return;
  }
  auto& defaults = platform::UserDefaults::standard();
  const VersionFile file = parseVersionFile(data.asBytes()).value_or(VersionFile{});
  if (!file.version || file.version->empty()) {
    logError("-[AppModel handleVersionFileDownloadResult:]", "Parse the wrong version from update file, version is %s",
             file.version ? file.version->c_str() : "(null)");
  } else {
    defaults.setString(kUDKeyAppITunesVersion, *file.version);
  }
  if (file.installUrl) defaults.setString(kUDKeyAppInstallUrl, *file.installUrl);
  if (file.updateText) defaults.setString(kUDKeyAppUpdateText, *file.updateText);
  defaults.setInteger(kUDKeyAppUpdateCheckTimestamp, platform::Clock::current().nowSeconds());
  defaults.synchronize();
  auto self = weak_from_this().lock();
  platform::DispatchQueue::main()->async(
      [self] { platform::NotificationCenter::defaultCenter().post(kAppVersionFileDownloadedNotification, self); });
}

bool AppModel::isLatestVersion(const std::string& version) const {
  const auto published = getAppITunesVersion();
  if (!published) return true;
  const std::vector<std::string> running = split(version, '.');
  const std::vector<std::string> latest = split(*published, '.');
  const size_t n = std::min(running.size(), latest.size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t r = leadingInt(running[i]);
    const int32_t p = leadingInt(latest[i]);
    if (r != p) return r > p;
  }
  return latest.size() <= running.size();
}

std::optional<std::string> AppModel::getAppITunesVersion() const { return storedText(kUDKeyAppITunesVersion); }
std::optional<std::string> AppModel::getAppUpdateText() const { return storedText(kUDKeyAppUpdateText); }
std::optional<std::string> AppModel::getAppInstallUrl() const { return storedText(kUDKeyAppInstallUrl); }

bool AppModel::urlExists(const std::string& url) const {
  HttpGet get;
  get.setTimeoutInterval(ShellConfig::current().urlExistsTimeoutSeconds);
  HttpResponseOpt response;
  HttpErrorOpt error;
  const HttpDataOpt data = get.getForUrl(url, &response, &error);
  return data && response && response->statusCode == 200;
}
