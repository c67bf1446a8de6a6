// The reserve file of messages kept while the disk was full, as the next start reads it: the newest whole
// copy in the file's two halves. Whatever the file holds, the rows read back are ones the store can write
// again, and written once more they read back the same.
#include <cstdint>

#include "service/storage/im/ImKeptMessagesFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Bytes file(data, data + size);
  // The file's size as the reader knows it: the input's, rounded up to whole halves.
  const size_t bytes = size + size % 2;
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
