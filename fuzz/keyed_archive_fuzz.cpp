// The keyed unarchiver over archive files. The input is an archive without its CRC-32 trailer, which the
// target appends, so that mutations reach the structure behind the checksum. Objects of the class names the
// seeds use decode through one generic factory that reads every key with every reader; the decoded root is
// archived again and that archive must open.
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"

namespace {

using platform::Bytes;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Value;

class AnyObject : public platform::Object, public platform::Coding {
 public:
  explicit AnyObject(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    for (const auto& [key, value] : values_) coder.encodeObject(value, key);
  }

  static std::shared_ptr<platform::Object> decode(const std::string& name, KeyedUnarchiver& coder) {
    auto object = std::make_shared<AnyObject>(name);
    for (const std::string& key : coder.allKeys()) {
      (void)coder.containsValueForKey(key);
      (void)coder.decodeIntForKey(key);
      (void)coder.decodeInt32ForKey(key);
      (void)coder.decodeInt64ForKey(key);
      (void)coder.decodeBoolForKey(key);
      (void)coder.decodeDoubleForKey(key);
      (void)coder.decodeFloatForKey(key);
      (void)coder.decodeBytesForKey(key);
      object->values_.emplace_back(key, coder.decodeObjectForKey(key));
    }
    return object;
  }

 private:
  std::string name_;
  std::vector<std::pair<std::string, Value>> values_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : {"TestContact", "TestContactList", "TestCallRecord", "TestNode", "Fuzz"}) {
    const std::string className = name;
    KeyedUnarchiver::registerClass(
        className, [className](KeyedUnarchiver& coder) { return AnyObject::decode(className, coder); });
  }
  KeyedUnarchiver::registerClass("TestRefused", [](KeyedUnarchiver&) { return nullptr; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes archive(data, data + size);
  const uint32_t crc = uint32_t(crc32(0L, data, uInt(size)));
  for (int i = 0; i < 4; ++i) archive.push_back(uint8_t(crc >> (8 * i)));
  const std::optional<Value> root = KeyedUnarchiver::unarchiveTopLevelObjectWithData(archive);
  if (!root) return 0;
  const std::optional<Bytes> again = KeyedArchiver::archivedDataWithRootObject(*root);
  if (again && !KeyedUnarchiver::unarchiveTopLevelObjectWithData(*again)) __builtin_trap();
  return 0;
}
