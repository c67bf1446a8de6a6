#include "service/http/HTTPCoreSettings.h"

#include "platform/foundation/Configuration.h"
#include "utils/files/FileUtils.h"

namespace {

constexpr const char* kDefaultHost = "127.0.0.1";
constexpr unsigned kDefaultPort = 18080;

platform::Value setting(const char* key) {
  return platform::Configuration::sharedObject().section("http")[key];
}

std::string textSetting(const char* key, const std::string& fallback) {
  platform::Value v = setting(key);
  return v.isString() && !v.asString().empty() ? v.asString() : fallback;
}

unsigned portSetting(const char* key) {
  platform::Value v = setting(key);
  const int64_t port = v.isNumber() ? v.asInt() : 0;
  return port > 0 && port < 65536 ? static_cast<unsigned>(port) : kDefaultPort;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::string HTTPCoreSettings::portraitUploadHost(unsigned server) {
  std::string host = textSetting("portraitUploadHost", kDefaultHost);
  replaceAll(host, "{n}", std::to_string(server));
  return host;
}

unsigned HTTPCoreSettings::portraitUploadPort() { return portSetting("portraitUploadPort"); }

std::string HTTPCoreSettings::attachmentServerURL(char digestCharacter, unsigned server) {
  return FileUtils::attachmentServerURL(digestCharacter, static_cast<int>(server));
}

std::string HTTPCoreSettings::channelDirectoryURL() {
  return textSetting("channelDirectoryURL",
                     "http://" + std::string(kDefaultHost) + ":" + std::to_string(kDefaultPort));
}

double HTTPCoreSettings::timeoutSeconds() {
  platform::Value v = setting("timeoutSeconds");
  const double seconds = v.isNumber() ? v.asDouble() : 0;
  return seconds > 0 ? seconds : 60;
}
