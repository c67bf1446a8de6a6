#include "service/channel/ChannelPasswordModel.h"

#include <cstdio>

#include "platform/foundation/UserDefaults.h"

std::string ChannelPasswordModel::keyForSid(int32_t sid) {
  char key[32];
  snprintf(key, sizeof key, "CH_PASS_KEY_%d", sid);
  return key;
}

std::optional<std::string> ChannelPasswordModel::getChannelPassword(int32_t sid) const {
  auto value = platform::UserDefaults::standard().objectForKey(keyForSid(sid));
  if (!value || !value->isString()) return std::nullopt;
  return value->asString();
}

void ChannelPasswordModel::saveChannelPassword(int32_t sid, const std::string& password) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString(keyForSid(sid), password);
  defaults.synchronize();
}
