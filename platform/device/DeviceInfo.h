#pragma once
// The phone's identity as the client reports it to servers and statistics: name, system and version, model and
// machine, vendor identifier, Wi-Fi hardware address and the SIM's carrier; set by the "device" section.
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"
#include "platform/foundation/Value.h"

namespace platform {

// The SIM's cellular provider.
struct Carrier {
  std::string carrierName;
  std::string mobileCountryCode;  // "460"
  std::string mobileNetworkCode;  // "00"
  std::string isoCountryCode;     // "cn"
  bool allowsVOIP = true;

  bool operator==(const Carrier&) const = default;
};

// Facts about the phone: its name, system, model, hardware machine identifier, the vendor identifier and
// the SIM's carrier. Defaults describe a phone without a SIM; the configuration's "device" section and tests
// set them:
//   "name", "systemName", "systemVersion", "model", "machine", "vendorIdentifier",
//   "macAddress": the Wi-Fi hardware address, six two-digit hex bytes joined by ':' or '-'
//   ("02:1a:2b:3c:4d:5e"), unicast and not all zero (another value is reported and ignored; null: none),
//   "carrier": {"name", "mcc", "mnc", "iso", "allowsVOIP"} or null (no SIM).
// Without a configured vendor identifier one is made on first use and kept under the app home, so it stays
// the same from one run to the next. Safe from any thread.
class DeviceInfo {
 public:
  static DeviceInfo& currentDevice();
  static void resetSharedObject();

  DeviceInfo();  // defaults, then the configuration

  std::string name() const;           // the user's name for the phone; defaults to this machine's host name
  std::string systemName() const;     // "iPhone OS"
  std::string systemVersion() const;  // "6.1.4"
  std::string model() const;          // "iPhone"
  std::string machine() const;        // hardware machine identifier, "iPhone5,2"
  std::string identifierForVendor() const;
  // The configured Wi-Fi hardware address (six bytes); nullopt when none is configured, and en0 then
  // answers that of the machine (InterfaceAddresses).
  std::optional<Bytes> macAddress() const;
  // The carrier of the SIM; nullopt without a SIM.
  std::optional<Carrier> subscriberCellularProvider() const;

  void setName(const std::string& v);
  void setSystemName(const std::string& v);
  void setSystemVersion(const std::string& v);
  void setModel(const std::string& v);
  void setMachine(const std::string& v);
  void setIdentifierForVendor(const std::string& v);
  void setMacAddress(std::optional<Bytes> address);
  void setSubscriberCellularProvider(std::optional<Carrier> carrier);

  // Proximity monitoring: while on, the screen blanks when the phone is held to the ear. Off by default.
  bool isProximityMonitoringEnabled() const;
  void setProximityMonitoringEnabled(bool enabled);

  // Applies a "device" section (keys above); absent keys leave values unchanged.
  void applyConfiguration(const Value& device);

  // The hardware address a "macAddress" text gives; nullopt when it is malformed.
  static std::optional<Bytes> parseMacAddress(const std::string& text);

 private:
  mutable platform::Mutex mutex_;
  std::string name_ GUARDED_BY(mutex_);
  std::string systemName_ GUARDED_BY(mutex_) = "iPhone OS";
  std::string systemVersion_ GUARDED_BY(mutex_) = "6.1.4";
  std::string model_ GUARDED_BY(mutex_) = "iPhone";
  std::string machine_ GUARDED_BY(mutex_) = "iPhone5,2";
  mutable std::string vendorIdentifier_ GUARDED_BY(mutex_);
  std::optional<Bytes> macAddress_ GUARDED_BY(mutex_);
  std::optional<Carrier> carrier_ GUARDED_BY(mutex_);
  bool proximityMonitoringEnabled_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform
