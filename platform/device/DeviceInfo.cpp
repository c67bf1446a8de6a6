/*
 * Keeps the descriptive values of the device in memory and hands out copies of them. The host name
 * and the configuration's device section supply values at construction; applying a section again
 * or calling a setter replaces them. One mutex guards these fields, so several threads may call
 * in. Only the vendor identifier reaches the disk, created on first demand and stored for later
 * runs.
 */
#include "platform/device/DeviceInfo.h"

#include <unistd.h>

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Uuid.h"

namespace platform {
namespace {

constexpr const char* kVendorIdentifierKey = "vendorIdentifier";
constexpr const char* kMacAddressKey = "macAddress";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hostName() {
  // One byte is held back and the buffer starts zeroed, so the name ends in a null even if
  // gethostname cuts it.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "iPhone";
  return buf;
}

std::string storedIdentifierPath() { return Paths::join(Paths::preferencesDirectory(), "device.json"); }

}  // namespace

DeviceInfo& DeviceInfo::currentDevice() { return SharedObject<DeviceInfo>::get("DeviceInfo"); }
void DeviceInfo::resetSharedObject() { SharedObject<DeviceInfo>::reset(); }

DeviceInfo::DeviceInfo() : name_(hostName()) {
  applyConfiguration(Configuration::sharedObject().section("device"));
}

std::optional<Bytes> DeviceInfo::parseMacAddress(const std::string& text) {
  constexpr size_t kBytes = 6;
  // Six pairs and five separators make 17 characters. The separator at index 2 must recur in each
  // gap, so mixing ':' and '-' is refused. For i = 1, at is 3, and "1f" there gives 1 * 16 + 15 =
  // 31.
  if (text.size() != kBytes * 3 - 1) return std::nullopt;
  const char separator = text[2];
  if (separator != ':' && separator != '-') return std::nullopt;
  Bytes address;
  for (size_t i = 0; i < kBytes; ++i) {
    const size_t at = i * 3;
    if (i > 0 && text[at - 1] != separator) return std::nullopt;
    const int high = hexDigit(text[at]), low = hexDigit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    address.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  // A group address or the all-zero one is no device's own.
  const bool zero = std::all_of(address.begin(), address.end(), [](uint8_t b) { return b == 0; });
  // The lowest bit of the first byte marks a group address: 01 and ff are refused, 02 passes.
  if ((address[0] & 0x01) != 0 || zero) return std::nullopt;
  return address;
}

void DeviceInfo::applyConfiguration(const Value& device) {
  const Value& mac = device[kMacAddressKey];
  std::optional<Bytes> macAddress;
  if (!mac.isNoneOrNull()) {
    macAddress = mac.isString() ? parseMacAddress(mac.asString()) : std::nullopt;
    if (!macAddress)
      logError(__func__, "The configured device.macAddress %s is no unicast hardware address; it is ignored",
               mac.toJson(false).c_str());
  }
  platform::MutexLock lock(mutex_);
  // A valid address replaces the old one and an explicit null clears it. A missing key or a
  // rejected value leaves the current address alone.
  if (macAddress || mac.isNull()) macAddress_ = std::move(macAddress);
  auto text = [&](const char* key, std::string& field) {
    if (device[key].isString()) field = device[key].asString();
  };
  text("name", name_);
  text("systemName", systemName_);
  text("systemVersion", systemVersion_);
  text("model", model_);
  text("machine", machine_);
  text(kVendorIdentifierKey, vendorIdentifier_);
  const Value& c = device["carrier"];
  if (c.isNull()) {
    carrier_.reset();
  } else if (c.isDictionary()) {
    // Starts from a fresh Carrier, so nothing of the earlier one survives. A carrier entry that is
    // absent or of another type changes nothing.
    Carrier carrier;
    carrier.carrierName = c["name"].asString();
    carrier.mobileCountryCode = c["mcc"].asString();
    carrier.mobileNetworkCode = c["mnc"].asString();
    carrier.isoCountryCode = c["iso"].asString();
    carrier.allowsVOIP = c["allowsVOIP"].asBool(true);
    carrier_ = std::move(carrier);
  }
}

std::string DeviceInfo::name() const {
  platform::MutexLock lock(mutex_);
  // The copy is made before the lock is released, so a later setter cannot change what the caller
  // holds.
  return name_;
}
std::string DeviceInfo::systemName() const {
  platform::MutexLock lock(mutex_);
  return systemName_;
}
std::string DeviceInfo::systemVersion() const {
  platform::MutexLock lock(mutex_);
  return systemVersion_;
}
std::string DeviceInfo::model() const {
  platform::MutexLock lock(mutex_);
  return model_;
}
std::string DeviceInfo::machine() const {
  platform::MutexLock lock(mutex_);
  return machine_;
}

// Tries memory, then the file, then creates a new identifier. The lock is held throughout, file
// access included, so two threads asking at once cannot create different ones.
std::string DeviceInfo::identifierForVendor() const {
  platform::MutexLock lock(mutex_);
  if (!vendorIdentifier_.empty()) return vendorIdentifier_;
  const std::string path = storedIdentifierPath();
  std::string text;
  if (readFile(path, &text)) {
    auto stored = Value::fromJson(text);
    if (stored && (*stored)[kVendorIdentifierKey].isString() && !(*stored)[kVendorIdentifierKey].asString().empty()) {
      vendorIdentifier_ = (*stored)[kVendorIdentifierKey].asString();
      return vendorIdentifier_;
    }
  }
  vendorIdentifier_ = Uuid().UUIDString();
  Value file;
  file.set(kVendorIdentifierKey, vendorIdentifier_);
  // A failed write is only logged: this object keeps returning the same identifier, but a later
  // run may create another.
  if (!writeFileAtomically(path, file.toJson(true)))
    logError(__func__, "Cannot keep the vendor identifier in %s", path.c_str());
  return vendorIdentifier_;
}

std::optional<Bytes> DeviceInfo::macAddress() const {
  platform::MutexLock lock(mutex_);
  return macAddress_;
}

void DeviceInfo::setMacAddress(std::optional<Bytes> address) {
  platform::MutexLock lock(mutex_);
  macAddress_ = std::move(address);
}

std::optional<Carrier> DeviceInfo::subscriberCellularProvider() const {
  platform::MutexLock lock(mutex_);
  return carrier_;
}

void DeviceInfo::setName(const std::string& v) {
  platform::MutexLock lock(mutex_);
  name_ = v;
}
void DeviceInfo::setSystemName(const std::string& v) {
  platform::MutexLock lock(mutex_);
  systemName_ = v;
}
void DeviceInfo::setSystemVersion(const std::string& v) {
  platform::MutexLock lock(mutex_);
  systemVersion_ = v;
}
void DeviceInfo::setModel(const std::string& v) {
  platform::MutexLock lock(mutex_);
  model_ = v;
}
void DeviceInfo::setMachine(const std::string& v) {
  platform::MutexLock lock(mutex_);
  machine_ = v;
}
// Held in memory only, not written to the file. An empty string makes the next identifierForVendor
// load or create one again.
void DeviceInfo::setIdentifierForVendor(const std::string& v) {
  platform::MutexLock lock(mutex_);
  vendorIdentifier_ = v;
}
void DeviceInfo::setSubscriberCellularProvider(std::optional<Carrier> carrier) {
  platform::MutexLock lock(mutex_);
  carrier_ = std::move(carrier);
}

bool DeviceInfo::isProximityMonitoringEnabled() const {
  platform::MutexLock lock(mutex_);
  return proximityMonitoringEnabled_;
}

// Only records the flag for isProximityMonitoringEnabled to return.
void DeviceInfo::setProximityMonitoringEnabled(bool enabled) {
  platform::MutexLock lock(mutex_);
  proximityMonitoringEnabled_ = enabled;
}

}  // namespace platform
