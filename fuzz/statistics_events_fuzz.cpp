// Statistics events read back from the uploader's cache files: a keyed archive (input without its CRC-32
// trailer, which the target appends) whose root is one event or a mutable array of them. Every event read
// is turned into its form text, copied, and archived again.
#include <zlib.h>

#include <cstdint>
#include <memory>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"
#include "service/statistics/PembaStatEvent.h"

namespace {

void useEvent(const platform::Value& item) {
  auto event = std::dynamic_pointer_cast<PembaStatEvent>(item.asObject());
  if (!event) return;
  (void)event->httpPostForm();
  (void)event->act();
  const auto copy = event->copy();
  if (copy) (void)copy->httpPostForm();
  (void)platform::KeyedArchiver::archivedDataWithRootObject(item);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PembaStatEvent::registerArchiveClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Bytes archive(data, data + size);
  const uint32_t crc = uint32_t(crc32(0L, data, uInt(size)));
  for (int i = 0; i < 4; ++i) archive.push_back(uint8_t(crc >> (8 * i)));
  const platform::Value root = platform::KeyedUnarchiver::unarchiveObjectWithData(archive);
  if (auto items = platform::asMutableArray(root)) {
    for (const platform::Value& item : items->items) useEvent(item);
  } else {
    useEvent(root);
  }
  return 0;
}
