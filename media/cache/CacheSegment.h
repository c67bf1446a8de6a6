#pragma once
// An ordered stage of cached frames: nodes kept in ascending order of a 32-bit key (plain unsigned order),
// with a running node count and a running sum of the nodes' durations. A pointer to a stored value is a
// cursor: it stays valid until its node is erased or the segment cleared, and leads to its neighbours in
// constant time.
#include <cstdint>
#include <iterator>
#include <list>
#include <type_traits>

#include "media/base/MediaLog.h"

template <typename T>
class CacheSegment {
 public:
  struct SubCacheNode;
  using SubNodeList = std::list<SubCacheNode>;

  struct SubCacheNode {
    T value{};  // first member: the value's address is the node's address
    uint32_t duration = 0;
    uint32_t key = 0;
    typename SubNodeList::iterator position{};
  };

  CacheSegment() = default;
  ~CacheSegment() { Clear(); }
  CacheSegment(const CacheSegment&) = delete;
  CacheSegment& operator=(const CacheSegment&) = delete;

  // Inserts a copy in key order and returns it; null (with *existing set to the stored value) when the key is
  // already present.
  T* InsertNode(const T& value, uint32_t key, uint32_t duration, T** existing) {
    if (existing != nullptr) *existing = nullptr;
    auto it = iList.end();
    while (it != iList.begin()) {
      auto prev = std::prev(it);
      if (prev->key <= key) {
        if (prev->key == key) {
          if (existing != nullptr) *existing = &prev->value;
          return nullptr;
        }
        break;
      }
      it = prev;
    }
    auto inserted = iList.emplace(it);
    inserted->value = value;
    inserted->duration = duration;
    inserted->key = key;
    inserted->position = inserted;
    ++iCount;
    iDuration += duration;
    LibAssert(inserted->key == key, __FILE__, "InsertNode", "iter");
    return &inserted->value;
  }

  // Removes the node at that position from the head and returns its value; an index at or past the end is
  // refused (asserted) and answers a default value with the segment unchanged.
  T EraseNode(uint32_t index) {
    LibAssert(index < iCount, __FILE__, "EraseNode", "idx");
    if (index >= iCount) return T{};
    auto it = std::next(iList.begin(), index);
    T value = it->value;
    iDuration -= it->duration;
    --iCount;
    iList.erase(it);
    return value;
  }

  // The value at that position; any index at or past the end yields the tail; null when empty.
  T* PeekNode(uint32_t index) {
    if (iCount == 0) return nullptr;
    if (index >= iCount) return &iList.back().value;
    return &std::next(iList.begin(), index)->value;
  }
  T* PeekNodeNext(const T* value) {
    auto it = std::next(NodeOf(value)->position);
    return it == iList.end() ? nullptr : &it->value;
  }
  T* PeekNodePrev(const T* value) {
    auto it = NodeOf(value)->position;
    if (it == iList.begin()) return nullptr;
    return &std::prev(it)->value;
  }
  T* FindNodeByKey(uint32_t key) {
    for (auto it = iList.rbegin(); it != iList.rend(); ++it) {
      if (it->key == key) return &it->value;
    }
    return nullptr;
  }
  // The key and duration a stored value carries in the segment.
  uint32_t KeyOf(const T* value) const { return NodeOf(value)->key; }
  uint32_t DurationOf(const T* value) const { return NodeOf(value)->duration; }

  void UpdateNodeDuration(const T* value, uint32_t duration) {
    SubCacheNode* node = NodeOf(value);
    iDuration = iDuration - node->duration + duration;
    node->duration = duration;
  }
  uint32_t GetDuration() const { return iDuration; }
  uint32_t GetNodeCnt() const { return iCount; }
  void Clear() {
    iList.clear();
    iDuration = 0;
    iCount = 0;
  }

 private:
  static SubCacheNode* NodeOf(const T* value) {
    return reinterpret_cast<SubCacheNode*>(const_cast<T*>(value));
  }

  SubNodeList iList;
  uint32_t iDuration = 0;
  uint32_t iCount = 0;
};
