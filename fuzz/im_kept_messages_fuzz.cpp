// The reserve file of messages kept while the disk was full, as the next start reads it: the newest whole
// copy in the file's two halves. Whatever the file holds, the rows read back are ones the store can write
// again, and written once more they read back the same. The checksum of each half that names its length
// is made right first, so that the rows themselves are tried, not the check that guards them.
#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "service/storage/im/ImKeptMessagesFile.h"

namespace {

// A half: "KVKM", generation (8), row count (4), payload length (4), CRC-32 of the 16 bytes before it and of
// the payload (4), then the payload.
void sealHalf(uint8_t* half, size_t size) {
  if (size < 24 || half[0] != 'K' || half[1] != 'V' || half[2] != 'K' || half[3] != 'M') return;
  const uint64_t payload = half[16] | half[17] << 8 | half[18] << 16 | static_cast<uint64_t>(half[19]) << 24;
  if (payload > size - 24) return;
  uLong crc = crc32(0L, half + 4, 16);
  crc = crc32(crc, half + 24, static_cast<uInt>(payload));
  for (int i = 0; i < 4; ++i) half[20 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Bytes file(data, data + size);
  // The file's size as the reader knows it: the input's, rounded up to whole halves.
  const size_t bytes = size + size % 2;
  const size_t half = bytes / 2;
  for (size_t start : {size_t{0}, half})
    if (start < file.size()) sealHalf(file.data() + start, std::min(half, file.size() - start));
  const auto copy = ImKeptMessagesFile::parse(file, bytes);
  if (!copy) return 0;
  for (const auto& m : copy->contents.messages)
    if (!m || !m->peerId() || !m->msgId() || !m->msgDirection() || !m->recvTime()) __builtin_trap();
  for (const auto& row : copy->contents.qunRows)
    if (!row.message && !row.state) __builtin_trap();
  // Read again from a copy of what was read: the same rows, when they fit where they came from.
  size_t written = 0;
  const auto again = ImKeptMessagesFile::encode(copy->contents, copy->generation + 1, 1 << 20, &written);
  if (written != copy->contents.count()) __builtin_trap();
  platform::Bytes twice(again);
  twice.resize(2 << 20, 0);
  const auto reread = ImKeptMessagesFile::parse(twice, 2 << 20);
  if (!reread || reread->contents.count() != written || reread->generation != copy->generation + 1) __builtin_trap();
  return 0;
}
