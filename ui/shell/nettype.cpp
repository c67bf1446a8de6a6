/*
 * Reads the carrier facts afresh on each call and sorts the carrier into a type, first by its name
 * and then by its codes. Without facts the texts are empty, which ends in kMobileTypeOther.
 */
#include "ui/shell/nettype.h"

#include <cstdlib>
#include <optional>

#include "platform/device/DeviceInfo.h"

namespace {

std::optional<platform::Carrier> carrierFacts() {
  const auto& device = platform::DeviceInfo::currentDevice();
  // atof gives 0 for text that is not a number, so an unreadable version also counts as below 4.0.
  if (std::atof(device.systemVersion().c_str()) < 4.0) return std::nullopt;
  return device.subscriberCellularProvider();
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string nettype::SPName() {
  const auto c = carrierFacts();
  return c ? c->carrierName : std::string();
}

std::string nettype::SPCode() {
  const auto c = carrierFacts();
  return c ? c->mobileNetworkCode : std::string();
}

std::string nettype::CountryCode() {
  const auto c = carrierFacts();
  return c ? c->mobileCountryCode : std::string();
}

int nettype::GetCurrentMobileType() {
  const std::string name = SPName();
  if (contains(name, "\xE8\x81\x94\xE9\x80\x9A")) return kMobileTypeChinaUnicom;   // 联通
  if (contains(name, "\xE7\xA7\xBB\xE5\x8A\xA8")) return kMobileTypeChinaMobile;   // 移动
  if (contains(name, "\xE7\x94\xB5\xE4\xBF\xA1")) return kMobileTypeChinaTelecom;  // 电信
  const std::string country = CountryCode();
  const std::string network = SPCode();
  // Both codes are needed: a network code is read only under country 460. For example, "460" with
  // "01" gives China Unicom, and "460" with "07" gives China Mobile.
  if (country.empty() || network.empty()) return kMobileTypeOther;
  if (!contains(country, "460")) return kMobileTypeOther;
  for (const char* code : {"01", "06"})
    if (contains(network, code)) return kMobileTypeChinaUnicom;
  for (const char* code : {"00", "02", "07"})
    if (contains(network, code)) return kMobileTypeChinaMobile;
  for (const char* code : {"03", "05"})
    if (contains(network, code)) return kMobileTypeChinaTelecom;
  return kMobileTypeOther;
}
