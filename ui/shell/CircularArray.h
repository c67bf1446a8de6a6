#pragma once
// A fixed-capacity ring that overwrites its oldest element, holding the last lines of the on-screen log panel.
#include <cstdint>
#include <vector>

#include "platform/foundation/Object.h"

// A ring of at most `capacity` elements: adding to a full ring overwrites the oldest, and once the backing
// array has grown to the capacity nothing more is allocated. Logical index 0 is the oldest element.
template <class T>
class CircularArray : public platform::Object {
 public:
  explicit CircularArray(int32_t capacity) : capacity_(capacity > 0 ? capacity : 1) { arr_.reserve(capacity_); }
  std::string className() const override { return "CircularArray"; }

  // Empties the ring; the backing array keeps its elements, to be overwritten later.
  void clear() {
    insertPos_ = 0;
    endElementPos_ = -1;
  }
  int32_t nextPos(int32_t pos) const { return pos + 1 == capacity_ ? 0 : pos + 1; }

  void addObject(T object) {
    if (insertPos_ == static_cast<int32_t>(arr_.size()))
      arr_.push_back(std::move(object));
    else
      arr_[static_cast<size_t>(insertPos_)] = std::move(object);
    const bool wasFull = endElementPos_ == insertPos_;
    const bool wasEmpty = endElementPos_ == -1;
    insertPos_ = nextPos(insertPos_);
    if (wasFull) endElementPos_ = insertPos_;  // the oldest was overwritten
    if (wasEmpty) endElementPos_ = 0;
  }
  // Removes the oldest element.
  void removeObject() {
    if (endElementPos_ == -1) return;
    endElementPos_ = nextPos(endElementPos_);
    if (endElementPos_ == insertPos_) clear();
  }
  int32_t count() const {
    if (endElementPos_ == -1) return 0;
    if (endElementPos_ == insertPos_) return capacity_;
    return (insertPos_ - endElementPos_ + capacity_) % capacity_;
  }
  int32_t capacity() const { return capacity_; }
  int32_t getRealIndexFromLogicalIndex(int32_t index) const { return (index + endElementPos_) % capacity_; }
  // The element at a logical index below count().
  const T& objectAtIndex(int32_t index) const {
    return arr_[static_cast<size_t>(getRealIndexFromLogicalIndex(index))];
  }
  // The elements from the oldest to the newest.
  std::vector<T> cloneArray() const {
    std::vector<T> out;
    const int32_t n = count();
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out.push_back(objectAtIndex(i));
    return out;
  }

 private:
  std::vector<T> arr_;
  int32_t insertPos_ = 0;
  int32_t endElementPos_ = -1;
  int32_t capacity_;
};
