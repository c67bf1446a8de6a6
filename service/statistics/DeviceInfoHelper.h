#pragma once
// The device facts (machine, system, vendor or hardware id, mobile country and network codes) that the
// statistics uploader's events carry, read once per process.
#include <optional>
#include <string>

// The device facts the uploader's events carry, read once when the shared instance is made.
class DeviceInfoHelper {
 public:
  static DeviceInfoHelper& sharedObject();
  static void resetSharedObject();

  DeviceInfoHelper();

  const std::string& machine() const { return machine_; }
  const std::string& machineName() const { return machineName_; }
  // The system's name, a space and its version.
  const std::string& system() const { return system_; }
  // The vendor identifier on systems above 5, else the hardware address of "en0" (12 hex digits; empty
  // without such an interface); none when the interfaces cannot be listed.
  const std::optional<std::string>& MAC() const { return mac_; }
  const std::optional<std::string>& IMEI() const { return mac_; }
  bool isJailBroken() const { return jailBroken_; }
  const std::optional<std::string>& mobileCountryCode() const { return mobileCountryCode_; }
  const std::optional<std::string>& mobileNetworkCode() const { return mobileNetworkCode_; }

  // The model name of a hardware identifier; the identifier itself when unknown.
  static std::string machineNameFor(const std::string& machine);

 private:
  void initMachineInfo();
  void initSystemInfo();
  void initJailBroken();
  void initCarrierInfo();

  std::string machine_;
  std::string machineName_;
  std::string system_;
  std::optional<std::string> mac_;
  bool jailBroken_ = false;
  std::optional<std::string> mobileCountryCode_;
  std::optional<std::string> mobileNetworkCode_;
};
