#include "utils/device/DeviceUtils.h"

#include "platform/core/Log.h"
#include "utils/device/CoreUtils.h"

std::string DeviceUtils::getUniqueDeviceId() {
  const std::string mac = CoreUtils::getMacAddress().value_or(std::string());
  if (!mac.empty()) return mac;
  logError("+[DeviceUtils getUniqueDeviceId]", "Failed to retrieve unique device Id!");
  return std::string();
}
