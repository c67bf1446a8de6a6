#pragma once
// Small helpers shared by the fuzz targets: a reader that splits one fuzz input into the parts a target
// needs (a few control bytes, then the rest as the outside input), and a scratch folder.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kivofuzz {

class InputSplitter {
 public:
  InputSplitter(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next control byte, 0 once the input is used up.
  uint8_t byte() {
    if (pos_ >= size_) return 0;
    return data_[pos_++];
  }
  // The next n bytes or fewer.
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min(n, size_ - pos_);
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  // Everything that is left.
  std::vector<uint8_t> rest() { return bytes(size_ - pos_); }
  const uint8_t* here() const { return data_ + pos_; }
  size_t left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A folder of the target's own under TMPDIR (its app home, its scratch files), made once per process and
// removed with what it holds when the process exits; "" when none can be made.
inline const std::string& scratchFolder() {
  // Never destroyed, so that it is still there when the removal at exit reads it.
  static const std::string* folder = [] {
    std::error_code ec;
    std::string path = (std::filesystem::temp_directory_path(ec) / "kivo-fuzz-XXXXXX").string();
    if (ec || !mkdtemp(path.data())) return new std::string();
    auto* made = new std::string(path);
    std::atexit([] {
      std::error_code ignored;
      if (!scratchFolder().empty()) std::filesystem::remove_all(scratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

}  // namespace kivofuzz
