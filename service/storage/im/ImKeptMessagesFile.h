#pragma once
// The reserve file beside the IM database that holds the messages kept while the store refuses them (a full
// disk above all), so that a quit or a kill before it takes them again does not lose them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "service/types/im/ImMessage.h"
#include "service/types/im/QunMessage.h"

// A group message waiting for room, or only the state of a stored one (no message). Group states are
// written by group and message id and are not set on the records, so the last one is kept beside.
struct ImKeptQunRow {
  std::shared_ptr<QunMessage> message;
  uint32_t qunId = 0;
  uint64_t msgId = 0;
  std::optional<int32_t> state;
  bool operator==(const ImKeptQunRow&) const = default;
};

// Room set aside on the disk, while there is some, for the rows the IM database cannot take once the disk
// is full. The file is made at its whole size at once, and kept rows are written over it in place, so
// writing them needs no more room. It has two halves: each write goes to the half that does not hold the
// newest copy, so a write cut short by a kill leaves the copy before it. A copy that does not fit holds the
// oldest rows that do. Not thread-safe: the owner writes it from the database's queue.
class ImKeptMessagesFile {
 public:
  struct Contents {
    std::vector<std::shared_ptr<ImMessage>> messages;
    std::vector<ImKeptQunRow> qunRows;
    size_t count() const { return messages.size() + qunRows.size(); }
  };

  static constexpr size_t kDefaultBytes = 128 * 1024;

  ImKeptMessagesFile(std::string path, size_t bytes = kDefaultBytes);
  ~ImKeptMessagesFile();
  ImKeptMessagesFile(const ImKeptMessagesFile&) = delete;
  ImKeptMessagesFile& operator=(const ImKeptMessagesFile&) = delete;

  const std::string& path() const { return path_; }
  // Gives the file its whole size when it is shorter (it could not be made while the disk was full); true
  // when it has it.
  bool reserve();
  // The rows of the newest whole copy (none when there is none); the next write goes over the other half.
  // When the newest holds no rows, an older copy that still holds some (as earlier versions left them once
  // the rows were stored) is erased.
  Contents read();
  // Writes the rows (oldest first) over the half without the newest copy, unless the newest copy holds the
  // same; the number of rows it holds, all when they fit. When the write fails no copy is left, so an older
  // one is never read back in its place.
  size_t write(const Contents& contents);
  // The same after rows were stored or removed: the rows go over the newest copy's half too, once the other
  // holds them, so that no copy holding the rows gone is left to be read back when the newest is damaged.
  size_t writeOverBoth(const Contents& contents);

  // The newest whole copy in a file's bytes of that size (its two halves), with its number; for the reader
  // and for the checks of what a damaged file gives.
  struct Copy {
    uint64_t generation = 0;
    Contents contents;
  };
  static std::optional<Copy> parse(const platform::Bytes& file, size_t bytes);
  // One half's bytes holding the rows that fit in `half` bytes, and how many did.
  static platform::Bytes encode(const Contents& contents, uint64_t generation, size_t half, size_t* written);

 private:
  bool open();
  void erase();
  size_t write(const Contents& contents, bool overBoth);
  // Writes a copy's bytes over the half of that generation and makes it the newest; false when the
  // write or its sync fails.
  bool writeCopy(const platform::Bytes& bytes, uint64_t generation);

  std::string path_;
  size_t bytes_;
  int fd_ = -1;
  uint64_t generation_ = 0;
  // The newest copy this object wrote or read, without its number and checksum.
  platform::Bytes last_;
  // Whether the other half holds the same rows too.
  bool bothHold_ = false;
};
