#include "service/channel/ChannelDirectorySettings.h"

#include "platform/foundation/Configuration.h"

namespace {

constexpr const char* kDefaultBase = "http://127.0.0.1:18080";

std::string textSetting(const char* key, const char* defaultPath) {
  const platform::Value v = platform::Configuration::sharedObject().section("channel")[key];
  return v.isString() && !v.asString().empty() ? v.asString() : std::string(kDefaultBase) + defaultPath;
}

}  // namespace

std::string ChannelDirectorySettings::onlineCountURL() {
  return textSetting("onlineCountURL", "/channel/online_count");
}

std::string ChannelDirectorySettings::vipFaceCatalogueURL() {
  return textSetting("vipFaceCatalogueURL", "/vipface/catalogue.json");
}

std::string ChannelDirectorySettings::vipFacePictureURL() {
  return textSetting("vipFacePictureURL", "/vipface/png/");
}

std::string ChannelDirectorySettings::vipFaceFileURL() {
  return textSetting("vipFaceFileURL", "/vipface/face/");
}
