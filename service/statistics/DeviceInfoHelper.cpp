/*
 * Collects the device facts in the constructor and keeps them, so the getters return stored values
 * without asking the platform again. The four init steps do not depend on each other; each fills
 * its own fields from the current device or leaves their defaults.
 */
#include "service/statistics/DeviceInfoHelper.h"

#include <cstdlib>
#include <map>

#include "platform/core/Singletons.h"
#include "platform/device/DeviceInfo.h"
#include "utils/device/CoreUtils.h"

namespace {

// Built on the first call and shared afterwards; C++ makes that first initialization thread-safe.
// Keys must match the hardware identifier exactly, including case and comma.
const std::map<std::string, std::string>& machineNames() {
  static const std::map<std::string, std::string> names = {
      {"iPhone1,1", "iPhone 1G"},
      {"iPhone1,2", "iPhone 3G"},
      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},
      {"iPhone3,3", "Verizon iPhone 4"},
      {"iPhone4,1", "iPhone 4S"},
      {"iPhone5,1", "iPhone 5 (GSM)"},
      {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
      {"iPod1,1", "iPod Touch 1G"},
      {"iPod2,1", "iPod Touch 2G"},
      {"iPod3,1", "iPod Touch 3G"},
      {"iPod4,1", "iPod Touch 4G"},
      {"iPod5,1", "iPod Touch 5G"},
      {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2 (WiFi)"},
      {"iPad2,2", "iPad 2 (GSM)"},
      {"iPad2,3", "iPad 2 (CDMA)"},
      {"iPad2,4", "iPad 2 (WiFi)"},
      {"iPad2,5", "iPad Mini (WiFi)"},
      {"iPad2,6", "iPad Mini (GSM)"},
      {"iPad2,7", "iPad Mini (GSM+CDMA)"},
      {"iPad3,1", "iPad 3 (WiFi)"},
      {"iPad3,2", "iPad 3 (GSM+CDMA)"},
      {"iPad3,3", "iPad 3 (GSM)"},
      {"iPad3,4", "iPad 4 (WiFi)"},
      {"iPad3,5", "iPad 4 (GSM)"},
      {"iPad3,6", "iPad 4 (GSM+CDMA)"},
      {"i386", "Simulator"},
      {"x86_64", "Simulator"},
  };
  return names;
}

}  // namespace

DeviceInfoHelper& DeviceInfoHelper::sharedObject() {
  return platform::SharedObject<DeviceInfoHelper>::get("DeviceInfoHelper");
}

void DeviceInfoHelper::resetSharedObject() { platform::SharedObject<DeviceInfoHelper>::reset(); }

DeviceInfoHelper::DeviceInfoHelper() {
  initMachineInfo();
  initSystemInfo();
  initJailBroken();
  initCarrierInfo();
}

std::string DeviceInfoHelper::machineNameFor(const std::string& machine) {
  const auto it = machineNames().find(machine);
  // "iPhone4,1" gives "iPhone 4S", while "iPhone6,1" has no entry and comes back unchanged, so a
  // new model still yields a usable name.
  return it == machineNames().end() ? machine : it->second;
}

void DeviceInfoHelper::initMachineInfo() {
  // The identifier must be stored first, since the name is looked up from it.
  machine_ = platform::DeviceInfo::currentDevice().machine();
  machineName_ = machineNameFor(machine_);
}

void DeviceInfoHelper::initSystemInfo() {
  const auto& device = platform::DeviceInfo::currentDevice();
  const std::string version = device.systemVersion();
  system_ = device.systemName() + " " + version;
  // std::atoi stops at the first dot, so only the major version counts: "5.1.1" gives 5 and takes
  // the hardware address, "6.0" gives 6 and takes the vendor identifier.
  if (std::atoi(version.c_str()) > 5) {
    mac_ = device.identifierForVendor();
    return;
  }
  mac_ = CoreUtils::getMacAddress().value_or("");
}

void DeviceInfoHelper::initJailBroken() { jailBroken_ = false; }

void DeviceInfoHelper::initCarrierInfo() {
  const auto carrier = platform::DeviceInfo::currentDevice().subscriberCellularProvider();
  // Without a provider, or with an empty code, the field stays nullopt, so readers never see an
  // empty string as a code.
  if (!carrier) return;
  if (!carrier->mobileCountryCode.empty()) mobileCountryCode_ = carrier->mobileCountryCode;
  if (!carrier->mobileNetworkCode.empty()) mobileNetworkCode_ = carrier->mobileNetworkCode;
}
