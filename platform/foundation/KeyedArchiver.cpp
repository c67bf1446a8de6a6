/*
 * Writes keyed values and object graphs into a compact binary archive and reads them back. The
 * archiver collects a tree of Nodes, and finishEncoding turns it into bytes, runs the reader's own
 * validation over them and appends a checksum. The unarchiver checks header, checksum and
 * structure once at construction, then decodes items on demand straight from the bytes by
 * position. An object is written once and later referred to by id, so sharing survives the round
 * trip. Objects encode and decode their own fields through the same keyed calls, with a stack
 * telling which object's table is current.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Paths.h"

// Archive layout (all integers little-endian, counts and lengths as LEB128 varints):
//   "KVAR" version(1) table crc32(4)
//   table  := count (key item)*          the top level and every object's keys
//   key    := length bytes               UTF-8
//   item   := tag payload
// Objects and mutable containers carry an id, numbered 1, 2, ... in the order they first appear; a later
// appearance of the same object is a reference to its id. The CRC covers everything before it.

namespace platform {
namespace {

constexpr char kMagic[4] = {'K', 'V', 'A', 'R'};
// Compared for equality on reading, so an archive with another version byte is refused outright.
constexpr uint8_t kVersion = 1;
// Applies to the writer's encode() and the reader's checkItem() alike. If the two differed, the
// writer could accept nesting that validation then refuses.
constexpr int kMaxDepth = 256;
// Shared by archivedDataWithRootObject and unarchiveTopLevelObjectWithData; both must use the same
// key, or stored archives lose their root.
const char kRootKey[] = "root";

// These values are the bytes stored in archives. Renumbering one would make existing data decode
// as another kind, so new kinds need new numbers.
enum Tag : uint8_t {
  kNone = 0,
  kNull = 1,
  kFalse = 2,
  kTrue = 3,
  kInt = 4,
  kDouble = 5,
  kString = 6,
  kBytes = 7,
  kArray = 8,
  kDictionary = 9,
  kMutableArray = 10,
  kMutableDictionary = 11,
  kObject = 12,
  kReference = 13,
};

// One archived item. Keyed items (dictionaries, objects, tables) keep keys[i] beside children[i].
struct Node {
  uint8_t tag = kNone;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // string, bytes or class name
  // Used by mutable containers, objects and references; stays 0 for plain values, which carry no
  // identity.
  uint64_t id = 0;
  std::vector<std::string> keys;
  std::vector<Node> children;
};

// ---- writing ----

void putVarint(std::string& out, uint64_t v) {
  // Seven bits per byte, lowest first, with the top bit set while more follow. 300 (0x12C) becomes
  // 0xAC 0x02. A full 64-bit value takes ten bytes.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void putText(std::string& out, const std::string& s) {
  putVarint(out, s.size());
  out += s;
}

// Declared ahead because tables and items contain each other: putTable and putNode call one
// another.
void putNode(std::string& out, const Node& n);

// Needs keys and children of equal length; put() and the encode functions append to both together.
void putTable(std::string& out, const Node& n) {
  putVarint(out, n.children.size());
  for (size_t i = 0; i < n.children.size(); ++i) {
    putText(out, n.keys[i]);
    putNode(out, n.children[i]);
  }
}

void putNode(std::string& out, const Node& n) {
  out.push_back(static_cast<char>(n.tag));
  switch (n.tag) {
    case kInt:
      // Zigzag form puts the sign in the lowest bit, so small negative numbers stay short: 0, -1,
      // 1, -2 become 0, 1, 2, 3. Without it -1 would take ten bytes.
      putVarint(out, (static_cast<uint64_t>(n.integer) << 1) ^ static_cast<uint64_t>(n.integer >> 63));
      break;
    case kDouble: {
      // Copies the bit pattern, so infinities and the sign of zero survive, and writes it low byte
      // first whatever the machine's own order.
      uint64_t bits;
      std::memcpy(&bits, &n.real, 8);
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
      break;
    }
    case kString:
    case kBytes:
      putText(out, n.text);
      break;
    case kArray:
      putVarint(out, n.children.size());
      for (auto& c : n.children) putNode(out, c);
      break;
    case kDictionary:
      putTable(out, n);
      break;
    case kMutableArray:
      putVarint(out, n.id);
      putVarint(out, n.children.size());
      for (auto& c : n.children) putNode(out, c);
      break;
    case kMutableDictionary:
      putVarint(out, n.id);
      putTable(out, n);
      break;
    case kObject:
      putVarint(out, n.id);
      putText(out, n.text);
      putTable(out, n);
      break;
    case kReference:
      putVarint(out, n.id);
      break;
    // None, null, false and true are complete with their tag.
    default:
      break;
  }
}

// ---- reading ----

// Reads an archive body in place. validate() walks it once, checking every length, count, tag, key and id
// without allocating per item; after that the other readers trust the structure.
class Body {
 public:
  // Keeps the pointer without copying; the bytes must stay in place as long as this Body and the
  // text views it hands out are used.
  Body(const uint8_t* p, size_t n) : p_(p), n_(n) {}

  // Checks the whole body as one table; fills `definitions` (id -> position of the defining item).
  bool validate(std::vector<size_t>& definitions) {
    // open() appends to the caller's vector through this pointer while the walk runs.
    defs_ = &definitions;
    definitions.reserve(16);
    // Entry 0 is a placeholder, as ids start at 1 and index these vectors directly. definitions,
    // closed_ and heights_ grow together in open(), so they keep the same length.
    definitions.assign(1, 0);
    closed_.reserve(16);
    closed_.assign(1, 0);
    heights_.assign(1, 0);
    size_t pos = 0;
    int height;
    // The walk must end exactly at the last byte; leftover bytes after the table make the archive
    // invalid.
    return checkTable(pos, 0, height) && pos == n_;
  }

  uint8_t tag(size_t pos) const { return p_[pos]; }

  // Has no bounds check of its own and relies on validate() having succeeded over the same bytes.
  uint64_t varint(size_t& pos) const {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = p_[pos++];
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  }

  // The view points into the archive; callers that keep the text make a string or Bytes from it.
  std::string_view text(size_t& pos) const {
    const size_t len = static_cast<size_t>(varint(pos));
    std::string_view s(reinterpret_cast<const char*>(p_ + pos), len);
    pos += len;
    return s;
  }

  // Undoes the zigzag form: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1. The position is taken by
  // value, so the caller's own position doesn't move.
  int64_t integer(size_t pos) const {  // pos at the payload
    const uint64_t z = varint(pos);
    return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
  }

  double real(size_t pos) const {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p_[pos + i]) << (8 * i);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  // Position just past the item starting at pos.
  size_t skip(size_t pos) const {
    // Must consume exactly what checkItem accepts for each tag. A new tag has to be added in both,
    // and in putNode, or the positions of everything after it go wrong.
    const uint8_t t = p_[pos++];
    switch (t) {
      case kInt:
        varint(pos);
        return pos;
      case kDouble:
        return pos + 8;
      case kString:
      case kBytes:
        text(pos);
        return pos;
      case kArray:
        return skipItems(pos);
      case kDictionary:
        return skipTable(pos);
      case kMutableArray:
        varint(pos);
        return skipItems(pos);
      case kMutableDictionary:
        varint(pos);
        return skipTable(pos);
      case kObject:
        varint(pos);
        text(pos);
        return skipTable(pos);
      case kReference:
        varint(pos);
        return pos;
      default:
        return pos;
    }
  }

  // Items have no stored size, so getting past a container means walking through its contents.
  size_t skipItems(size_t pos) const {
    uint64_t count = varint(pos);
    while (count--) pos = skip(pos);
    return pos;
  }

  size_t skipTable(size_t pos) const {
    uint64_t count = varint(pos);
    while (count--) {
      text(pos);
      pos = skip(pos);
    }
    return pos;
  }

 private:
  size_t remaining(size_t pos) const { return n_ - pos; }

  bool checkVarint(size_t& pos, uint64_t& v) const {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos >= n_) return false;
      const uint8_t b = p_[pos++];
      // Nine bytes have supplied 63 bits, so the tenth may add just one. A larger value there
      // would overflow 64 bits or ask for an eleventh byte.
      if (shift == 63 && b > 1) return false;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }

  bool checkText(size_t& pos, std::string_view& s) const {
    uint64_t len;
    // Compares the length with what is left instead of adding it to the position, since a huge
    // length could wrap the sum round.
    if (!checkVarint(pos, len) || len > remaining(pos)) return false;
    s = std::string_view(reinterpret_cast<const char*>(p_ + pos), static_cast<size_t>(len));
    pos += static_cast<size_t>(len);
    return true;
  }

  // Each check also answers the height of what it checked: the number of containers on the longest path
  // down from it, following references into the objects they name. Nesting is bounded by the depth and the
  // whole decoded graph by the height, so neither decoding nor releasing it can recurse without bound.
  bool checkTable(size_t& pos, int depth, int& height) {
    uint64_t count;
    // An entry takes at least two bytes, a key length and a tag, so 10 remaining bytes can hold at
    // most 5 entries. A count beyond that is refused before any loop, which also bounds what the
    // decoder reserves later.
    if (!checkVarint(pos, count) || count > remaining(pos) / 2) return false;
    // Keys must be unique; small tables are compared pairwise, large ones sorted.
    std::string_view small[16];
    std::vector<std::string_view> large;
    height = 0;
    for (uint64_t i = 0; i < count; ++i) {
      std::string_view key;
      if (!checkText(pos, key)) return false;
      if (count <= 16) {
        for (uint64_t j = 0; j < i; ++j)
          if (small[j] == key) return false;
        small[i] = key;
      } else {
        large.push_back(key);
      }
      int h;
      if (!checkItem(pos, depth + 1, h)) return false;
      height = std::max(height, h);
    }
    if (!large.empty()) {
      // Sorting brings equal keys next to each other, so one pass finds a duplicate without
      // comparing every pair.
      std::sort(large.begin(), large.end());
      if (std::adjacent_find(large.begin(), large.end()) != large.end()) return false;
    }
    return true;
  }

  bool checkItems(size_t& pos, int depth, int& height) {
    uint64_t count;
    // The shortest item is a single tag byte, so a count larger than the remaining bytes can't be
    // true.
    if (!checkVarint(pos, count) || count > remaining(pos)) return false;
    height = 0;
    for (uint64_t i = 0; i < count; ++i) {
      int h;
      if (!checkItem(pos, depth + 1, h)) return false;
      height = std::max(height, h);
    }
    return true;
  }

  bool checkItem(size_t& pos, int depth, int& height) {
    height = 0;
    // Items of the top table are at depth 1, and each container adds one. This check comes before
    // the recursion, so nesting stops at the limit however long the input is.
    if (depth > kMaxDepth || pos >= n_) return false;
    const size_t start = pos;
    const uint8_t t = p_[pos++];
    uint64_t v;
    std::string_view s;
    int inner = 0;
    bool ok;
    switch (t) {
      case kNone:
      case kNull:
      case kFalse:
      case kTrue:
        return true;
      case kInt:
        return checkVarint(pos, v);
      case kDouble:
        if (remaining(pos) < 8) return false;
        pos += 8;
        return true;
      case kString:
      case kBytes:
        return checkText(pos, s);
      case kArray:
        ok = checkItems(pos, depth, inner);
        break;
      case kDictionary:
        ok = checkTable(pos, depth, inner);
        break;
      case kMutableArray:
        // The order matters: open() gives the id its place, the contents are checked, and close()
        // then allows references to it. A reference to the container from within its own contents
        // still finds it unclosed and is refused.
        ok = open(pos, start, v) && checkItems(pos, depth, inner) && close(v, inner + 1);
        break;
      case kMutableDictionary:
        ok = open(pos, start, v) && checkTable(pos, depth, inner) && close(v, inner + 1);
        break;
      case kObject:
        // An empty class name is refused here and marked as a failure in encodeObject, since a
        // factory is looked up by this name.
        ok = open(pos, start, v) && checkText(pos, s) && !s.empty() && checkTable(pos, depth, inner) &&
             close(v, inner + 1);
        break;
      case kReference:
        // Only an object whose definition is complete may be referred to: anything else is a cycle or a
        // forward reference, neither of which the writer produces.
        if (!checkVarint(pos, v) || v < 1 || v >= closed_.size() || !closed_[v]) return false;
        // A reference counts as tall as the object it names. An array holding a reference to an
        // object of height 5 has height 6, although the reference itself nests nothing.
        height = heights_[v];
        return true;
      default:
        return false;
    }
    // An empty container has height 1 and a plain value 0. For containers with an id, close() has
    // stored this same number for later references.
    height = inner + 1;
    return ok && height <= kMaxDepth;
  }

  // Ids are numbered 1, 2, ... in order of first appearance.
  bool open(size_t& pos, size_t start, uint64_t& id) {
    // With the placeholder in place the vector's size is the next free id, so the first object
    // must be 1. This refuses repeated, skipped and zero ids at once.
    if (!checkVarint(pos, id) || id != defs_->size()) return false;
    // Records the position of the tag byte, because object() reads the tag again to see what to
    // build.
    defs_->push_back(start);
    closed_.push_back(0);
    heights_.push_back(0);
    return true;
  }
  bool close(uint64_t id, int height) {
    closed_[id] = 1;
    heights_[id] = height;
    return height <= kMaxDepth;
  }

  const uint8_t* p_;
  size_t n_;
  std::vector<size_t>* defs_ = nullptr;
  std::vector<uint8_t> closed_;
  std::vector<int> heights_;  // by id: the height of the object's definition
};

// Made on first call, as is the map below, so a class can be registered from a static initializer
// in another file whatever the order of initialization.
platform::Mutex& registryMutex() {
  static platform::Mutex m;
  return m;
}
std::map<std::string, KeyedUnarchiver::Factory>& registry() REQUIRES(registryMutex()) {
  static std::map<std::string, KeyedUnarchiver::Factory> r;
  return r;
}

}  // namespace

// Gives null when the object is of another type; otherwise the result shares ownership with the
// value, and changes to it are seen by other holders.
std::shared_ptr<MutableArray> asMutableArray(const Value& value) {
  return std::dynamic_pointer_cast<MutableArray>(value.asObject());
}

std::shared_ptr<MutableDictionary> asMutableDictionary(const Value& value) {
  return std::dynamic_pointer_cast<MutableDictionary>(value.asObject());
}

// ---------------------------------------------------------------------------------------------------------
// KeyedArchiver

struct KeyedArchiver::Impl {
  // Handed to encodeWithCoder, so that an object writes its fields through the public encode
  // methods and they land in its own table.
  KeyedArchiver* owner = nullptr;
  Node top;
  struct Open {
    // Points at a local Node in encodeObject, which stays put until the entry is popped.
    Node* node;
    int depth;
    std::unordered_map<std::string, size_t> keys;  // key -> its position in the node
  };
  std::vector<Open> stack;  // objects being encoded; the last one receives keys
  std::unordered_map<std::string, size_t> topKeys;
  // Found by address, so two equal but separate objects are archived as two.
  std::unordered_map<const Object*, uint64_t> ids;
  std::set<const Object*> inProgress;
  // Keeps every archived object alive until the end, so no address is reused by another object.
  std::vector<std::shared_ptr<Object>> retained;
  uint64_t nextId = 1;
  // Once set it stays set; finishEncoding then gives no data, whatever was encoded correctly
  // before or after.
  bool failed = false;
  bool finished = false;

  Node& current() { return stack.empty() ? top : *stack.back().node; }
  // Depth of an item written under a key now; the reader counts the same way.
  int depthOfKey() const { return stack.empty() ? 1 : stack.back().depth + 1; }

  void put(const std::string& key, Node node) {
    // Writing after finishEncoding can't reach the bytes already returned, so it is marked as a
    // failure instead of being dropped silently.
    if (finished) {
      failed = true;
      return;
    }
    Node& target = current();
    auto& positions = stack.empty() ? topKeys : stack.back().keys;
    // The position is taken before the push below, so a new key gets the index it is about to
    // fill. An existing key keeps its place in the order and the new node replaces the old one.
    auto [at, added] = positions.try_emplace(key, target.keys.size());
    if (!added) {
      target.children[at->second] = std::move(node);
      return;
    }
    target.keys.push_back(key);
    target.children.push_back(std::move(node));
  }

  Node encode(const Value& v, int depth) {
    Node n;
    // Marks the failure and returns an empty node, which lets the recursion unwind normally.
    if (depth > kMaxDepth) {
      failed = true;
      return n;
    }
    switch (v.kind()) {
      case Value::Kind::None:
        n.tag = kNone;
        break;
      case Value::Kind::Null:
        n.tag = kNull;
        break;
      case Value::Kind::Bool:
        n.tag = v.asBool() ? kTrue : kFalse;
        break;
      case Value::Kind::Int:
        n.tag = kInt;
        n.integer = v.asInt();
        break;
      case Value::Kind::Double:
        n.tag = kDouble;
        n.real = v.asDouble();
        break;
      case Value::Kind::String:
        n.tag = kString;
        n.text = v.asString();
        break;
      case Value::Kind::Bytes:
        n.tag = kBytes;
        n.text.assign(v.asBytes().begin(), v.asBytes().end());
        break;
      case Value::Kind::Array:
        n.tag = kArray;
        // Plain arrays and dictionaries have no id, so one that appears twice is written out in
        // full twice.
        for (auto& e : v.asArray()) n.children.push_back(encode(e, depth + 1));
        break;
      case Value::Kind::Dictionary:
        n.tag = kDictionary;
        for (auto& [k, e] : v.asDictionary()) {
          n.keys.push_back(k);
          n.children.push_back(encode(e, depth + 1));
        }
        break;
      case Value::Kind::Object:
        return encodeObject(v.asObject(), depth);
    }
    return n;
  }

  Node encodeObject(const std::shared_ptr<Object>& object, int depth) {
    Node n;
    const Object* key = object.get();
    // A second appearance becomes a reference with the first one's id, and the object's
    // encodeWithCoder isn't run again.
    if (auto it = ids.find(key); it != ids.end()) {
      if (inProgress.count(key)) failed = true;  // an object inside itself
      n.tag = kReference;
      n.id = it->second;
      return n;
    }
    // The container types are tested before Coding, so an object that is both would be written as
    // a container. A null pointer matches none of the three and fails below.
    const auto* array = dynamic_cast<const MutableArray*>(key);
    const auto* dictionary = dynamic_cast<const MutableDictionary*>(key);
    const auto* coding = dynamic_cast<const Coding*>(key);
    if (!array && !dictionary && !coding) {
      failed = true;
      return n;
    }
    // Numbered and recorded before its contents are encoded. Contents then get higher ids, the
    // order open() expects, and an object that contains itself is recognised instead of recursing
    // forever.
    n.id = nextId++;
    ids[key] = n.id;
    retained.push_back(object);
    inProgress.insert(key);
    if (array) {
      n.tag = kMutableArray;
      for (auto& e : array->items) n.children.push_back(encode(e, depth + 1));
    } else if (dictionary) {
      n.tag = kMutableDictionary;
      for (auto& [k, e] : dictionary->entries) {
        n.keys.push_back(k);
        n.children.push_back(encode(e, depth + 1));
      }
    } else {
      n.tag = kObject;
      n.text = object->className();
      if (n.text.empty()) failed = true;
      // Makes this object's node the target of put() while it encodes itself. The depth goes along
      // so that its fields are counted one level further down.
      stack.push_back({&n, depth, {}});
      coding->encodeWithCoder(*owner);
      stack.pop_back();
    }
    // Leaves inProgress but stays in ids: from now on further appearances are ordinary sharing and
    // no longer a cycle.
    inProgress.erase(key);
    return n;
  }
};

KeyedArchiver::KeyedArchiver() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }
// Defined here, where Impl is complete, as the unique_ptr needs the full type to delete it.
KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const Value& value, const std::string& key) {
  // encode() finishes before put() runs, so any objects it pushed are popped again and the node
  // lands in the table that was current at the call.
  impl_->put(key, impl_->encode(value, impl_->depthOfKey()));
}

// The integer widths share one stored form, so a field written as 32 bits can be read back with
// decodeInt64ForKey. The range is checked on reading.
void KeyedArchiver::encodeInt(int32_t value, const std::string& key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInt32(int32_t value, const std::string& key) { encodeInt64(value, key); }

void KeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
  Node n;
  n.tag = kInt;
  n.integer = value;
  impl_->put(key, std::move(n));
}

void KeyedArchiver::encodeBool(bool value, const std::string& key) {
  Node n;
  n.tag = value ? kTrue : kFalse;
  impl_->put(key, std::move(n));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
  Node n;
  n.tag = kDouble;
  n.real = value;
  impl_->put(key, std::move(n));
}

// Every float value has an exact double, so decodeFloatForKey gets the same number back.
void KeyedArchiver::encodeFloat(float value, const std::string& key) { encodeDouble(value, key); }

void KeyedArchiver::encodeBytes(const Bytes& value, const std::string& key) {
  Node n;
  n.tag = kBytes;
  n.text.assign(value.begin(), value.end());
  impl_->put(key, std::move(n));
}

void KeyedArchiver::encodeProperties(const PropertyList& list, const void* record) {
  // Follows the declared kind of the property, not the kind the getter returned. The record
  // pointer is untyped and must point to the type the list describes.
  for (auto& p : list.properties()) {
    const Value v = p.get(record);
    switch (p.kind) {
      case Value::Kind::Bool:
        encodeBool(v.asBool(), p.name);
        break;
      case Value::Kind::Int:
        encodeInt64(v.asInt(), p.name);
        break;
      case Value::Kind::Double:
        encodeDouble(v.asDouble(), p.name);
        break;
      case Value::Kind::Bytes:
        encodeBytes(v.asBytes(), p.name);
        break;
      default:
        encodeObject(v, p.name);
        break;
    }
  }
}

bool KeyedArchiver::failed() const { return impl_->failed; }

std::optional<Bytes> KeyedArchiver::finishEncoding() {
  // Set before the failure check, so the archiver is closed to further writing even when no data
  // comes out.
  impl_->finished = true;
  if (impl_->failed) return std::nullopt;
  std::string out(kMagic, sizeof kMagic);
  out.push_back(static_cast<char>(kVersion));
  putTable(out, impl_->top);
  // Rewriting a key can drop an object's first appearance or put a later object before it; such an
  // archive could not be read back, so it fails here instead of being written.
  std::vector<size_t> definitions;
  const size_t head = sizeof kMagic + 1;
  // Starts behind the magic and version, five bytes in, just as the unarchiver does; definition
  // positions are relative to that point.
  if (!Body(reinterpret_cast<const uint8_t*>(out.data()) + head, out.size() - head).validate(definitions)) {
    impl_->failed = true;
    return std::nullopt;
  }
  uint32_t crc = static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
  // The checksum covers header and table and is added last, low byte first, to match how the
  // constructor below puts it together.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(crc >> (8 * i)));
  return Bytes(out.begin(), out.end());
}

std::optional<Bytes> KeyedArchiver::archivedDataWithRootObject(const Value& root) {
  KeyedArchiver archiver;
  archiver.encodeObject(root, kRootKey);
  return archiver.finishEncoding();
}

bool KeyedArchiver::archiveRootObject(const Value& root, const std::string& path) {
  auto data = archivedDataWithRootObject(root);
  // When encoding fails the function returns before touching the path, so a file already there
  // keeps its contents.
  if (!data) return false;
  return writeFileAtomically(path, std::string(data->begin(), data->end()));
}

// ---------------------------------------------------------------------------------------------------------
// KeyedUnarchiver

struct KeyedUnarchiver::Impl {
  KeyedUnarchiver* owner = nullptr;
  // A copy of the table bytes, empty when the caller's bytes are borrowed. It must not change
  // after construction, because body and the keys in indexes point into it.
  Bytes data;
  // Empty when the header, checksum or structure was refused; find() then reports every key as
  // missing.
  std::optional<Body> body;
  bool failed = false;
  std::vector<size_t> definitions;  // id -> position of the defining item
  struct Slot {
    Value object;
    uint8_t state = 0;  // 0 not decoded, 1 decoding, 2 done
  };
  std::vector<Slot> slots;    // by id
  // The decode calls look up keys in the last table here, which lets a factory read its own
  // object's fields without naming the object.
  std::vector<size_t> stack;  // tables of the objects being decoded; the top level is at 0
  struct Entry {
    std::string_view key;
    size_t item;
  };
  // The entries of one table in written order, and for a large table its keys hashed as well.
  struct Index {
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, size_t> byKey;
  };
  static constexpr size_t kHashedTableSize = 16;
  std::unordered_map<size_t, Index> indexes;  // table position -> its index, built on first use

  size_t currentTable() const { return stack.empty() ? 0 : stack.back(); }

  const Index& index(size_t table) {
    // Elements of an unordered_map stay in place when it grows, so a returned Index stays usable
    // while nested objects add theirs.
    auto [it, added] = indexes.try_emplace(table);
    Index& index = it->second;
    if (!added) return index;
    size_t pos = table;
    uint64_t count = body->varint(pos);
    index.entries.reserve(static_cast<size_t>(count));  // checked against the archive's size
    while (count--) {
      std::string_view key = body->text(pos);
      index.entries.push_back({key, pos});
      pos = body->skip(pos);
    }
    // Up to 16 entries a plain scan is used; the hash is filled from 17 on. find() tells the two
    // cases apart by whether byKey is empty.
    if (index.entries.size() > kHashedTableSize)
      for (const Entry& e : index.entries) index.byKey.emplace(e.key, e.item);
    return index;
  }

  std::optional<size_t> find(const std::string& key) {
    if (!body) return std::nullopt;
    const Index& table = index(currentTable());
    if (!table.byKey.empty()) {
      auto it = table.byKey.find(key);
      if (it == table.byKey.end()) return std::nullopt;
      return it->second;
    }
    for (auto& e : table.entries)
      if (e.key == key) return e.item;
    return std::nullopt;
  }

  Value decode(size_t pos) {
    const uint8_t t = body->tag(pos++);
    switch (t) {
      case kNone:
        return Value();
      case kNull:
        return Value::null();
      case kFalse:
        return Value(false);
      case kTrue:
        return Value(true);
      case kInt:
        return Value(body->integer(pos));
      case kDouble:
        return Value(body->real(pos));
      case kString: {
        auto s = body->text(pos);
        return Value(std::string(s));
      }
      case kBytes: {
        auto s = body->text(pos);
        return Value(Bytes(s.begin(), s.end()));
      }
      case kArray: {
        Value::Array a;
        uint64_t count = body->varint(pos);
        a.reserve(static_cast<size_t>(count));  // checked against the archive's size
        while (count--) {
          // decode() takes the position by value and doesn't report where it stopped, so skip()
          // moves on to the next item.
          a.push_back(decode(pos));
          pos = body->skip(pos);
        }
        return Value(std::move(a));
      }
      case kDictionary: {
        Value::Dictionary d;
        uint64_t count = body->varint(pos);
        while (count--) {
          std::string key(body->text(pos));
          d[key] = decode(pos);
          pos = body->skip(pos);
        }
        return Value(std::move(d));
      }
      default:
        // Mutable containers, objects and references all begin with an id. Going through the id
        // gives a definition and its references the same decoded object, whichever is asked for
        // first.
        return object(body->varint(pos));
    }
  }

  Value object(uint64_t id) {
    if (id == 0 || id >= definitions.size()) {
      failed = true;
      return Value();
    }
    Slot& slot = slots[id];
    // Returns the object built earlier, so two fields that shared one object when archived share
    // one again.
    if (slot.state == 2) return slot.object;
    if (slot.state == 1) {  // refused when the archive was opened; kept as a guard
      failed = true;
      return Value();
    }
    slot.state = 1;
    size_t pos = definitions[id];
    const uint8_t t = body->tag(pos++);
    body->varint(pos);  // the id
    Value result;
    if (t == kMutableArray) {
      auto a = std::make_shared<MutableArray>();
      uint64_t count = body->varint(pos);
      a->items.reserve(static_cast<size_t>(count));
      while (count--) {
        a->items.push_back(decode(pos));
        pos = body->skip(pos);
      }
      result = Value(std::shared_ptr<Object>(a));
    } else if (t == kMutableDictionary) {
      auto d = std::make_shared<MutableDictionary>();
      uint64_t count = body->varint(pos);
      while (count--) {
        std::string key(body->text(pos));
        d->entries[key] = decode(pos);
        pos = body->skip(pos);
      }
      result = Value(std::shared_ptr<Object>(d));
    } else {
      const std::string className(body->text(pos));
      Factory factory;
      {
        // The lock is held just for copying the factory. Running the factory under it would lock
        // again as soon as it decoded a nested object.
        platform::MutexLock lock(registryMutex());
        auto it = registry().find(className);
        if (it != registry().end()) factory = it->second;
      }
      if (!factory) {
        failed = true;
      } else {
        // At this point pos has passed the tag, id and class name and stands at the object's key
        // table, which is what the keyed calls of the factory need.
        stack.push_back(pos);
        auto made = factory(*owner);
        stack.pop_back();
        // A factory that returns null leaves an empty value and doesn't by itself mark the archive
        // as failed.
        if (made) result = Value(std::move(made));
      }
    }
    // The factory may have decoded other objects, so the slot is looked up again.
    slots[id].object = result;
    // Set after a failure too, so later references get the same empty value without another
    // attempt.
    slots[id].state = 2;
    return result;
  }

  // Reads an integer-like entry; flags the archive when the entry is of another kind or out of range.
  int64_t integer(const std::string& key, int64_t min, int64_t max) {
    auto at = find(key);
    // A missing key reads as 0 and isn't a failure; containsValueForKey tells it apart from a
    // stored 0.
    if (!at) return 0;
    int64_t v = 0;
    switch (body->tag(*at)) {
      case kInt:
        v = body->integer(*at + 1);
        break;
      case kTrue:
        v = 1;
        break;
      case kFalse:
      case kNone:
        v = 0;
        break;
      case kDouble: {
        const double d = body->real(*at + 1);
        // The upper bound is written as -min because 2^63 is exact as a double, while the int64
        // maximum would round up to it and let through a value the cast can't hold. For 32 bits,
        // 2147483647.5 passes and is cut to 2147483647. This needs min to be the lowest value of a
        // signed type.
        if (!std::isfinite(d) || d < static_cast<double>(min) || d >= -static_cast<double>(min)) {
          failed = true;
          return 0;
        }
        v = static_cast<int64_t>(d);
        break;
      }
      default:
        failed = true;
        return 0;
    }
    // Catches stored integers that don't fit the type asked for, such as 3000000000 read as 32
    // bits.
    if (v < min || v > max) {
      failed = true;
      return 0;
    }
    return v;
  }
};

KeyedUnarchiver::KeyedUnarchiver(const Bytes& data) : KeyedUnarchiver(data.data(), data.size(), false) {}

// With borrow set nothing is copied, and the caller's bytes must outlive the unarchiver.
KeyedUnarchiver::KeyedUnarchiver(const uint8_t* data, size_t size, bool borrow)
    : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  const size_t head = sizeof kMagic + 1;
  // The size is tested first, so the header and the four checksum bytes are known to exist before
  // they are read.
  if (size < head + 4 || std::memcmp(data, kMagic, sizeof kMagic) != 0 || data[sizeof kMagic] != kVersion) {
    impl_->failed = true;
    return;
  }
  const size_t bodyEnd = size - 4;
  uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= static_cast<uint32_t>(data[bodyEnd + i]) << (8 * i);
  // Damage is found here before the structure is walked. The checksum doesn't show that the
  // structure is well formed; validate() decides that.
  if (static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(bodyEnd))) != stored) {
    impl_->failed = true;
    return;
  }
  const uint8_t* body = data + head;
  if (!borrow) {
    impl_->data.assign(body, data + bodyEnd);
    body = impl_->data.data();
  }
  impl_->body.emplace(body, bodyEnd - head);
  if (!impl_->body->validate(impl_->definitions)) {
    impl_->body.reset();
    impl_->failed = true;
    impl_->definitions.clear();
    return;
  }
  // One slot per id, plus the unused slot 0. The vector isn't resized afterwards, so references to
  // slots hold during nested decoding.
  impl_->slots.resize(impl_->definitions.size());
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

Value KeyedUnarchiver::unarchiveObjectWithData(const Bytes& data) {
  // A refused archive and an archived empty value look the same here; the optional version below
  // tells them apart.
  return unarchiveTopLevelObjectWithData(data).value_or(Value());
}

std::optional<Value> KeyedUnarchiver::unarchiveTopLevelObjectWithData(const Bytes& data) {
  // Borrowing fits here because the unarchiver ends with this function, and decoded strings and
  // bytes are copies.
  KeyedUnarchiver unarchiver(data.data(), data.size(), true);
  if (!unarchiver.isValid() || !unarchiver.containsValueForKey(kRootKey)) return std::nullopt;
  Value root = unarchiver.decodeObjectForKey(kRootKey);
  // Checked after decoding, as an unknown class or a field of the wrong kind shows up only then.
  // The caller gets nothing instead of a partly filled graph.
  if (unarchiver.failed()) return std::nullopt;
  return root;
}

Value KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
  std::string contents;
  if (!readFile(path, &contents)) return Value();
  return unarchiveObjectWithData(Bytes(contents.begin(), contents.end()));
}

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
  platform::MutexLock lock(registryMutex());
  // Registering a name again replaces its factory. Objects are matched by the className() stored
  // when they were archived, so the two names must agree.
  registry()[className] = std::move(factory);
}

// Speaks of the header, checksum and structure alone. failed() also turns true later, when
// decoding meets an unknown class or an unexpected kind.
bool KeyedUnarchiver::isValid() const { return impl_->body.has_value(); }
bool KeyedUnarchiver::failed() const { return impl_->failed; }

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
  // Builds the current table's index on first use, so this const call can still change cached
  // state.
  return impl_->find(key).has_value();
}

Value KeyedUnarchiver::decodeObjectForKey(const std::string& key) {
  auto at = impl_->find(key);
  return at ? impl_->decode(*at) : Value();
}

int32_t KeyedUnarchiver::decodeIntForKey(const std::string& key) { return decodeInt32ForKey(key); }

int32_t KeyedUnarchiver::decodeInt32ForKey(const std::string& key) {
  return static_cast<int32_t>(
      impl_->integer(key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) {
  return impl_->integer(key, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) {
  auto at = impl_->find(key);
  if (!at) return false;
  switch (impl_->body->tag(*at)) {
    case kTrue:
      return true;
    case kFalse:
    case kNone:
      return false;
    case kInt:
      // Any nonzero number reads as true. Null, text, bytes and containers are taken as a wrong
      // kind and mark the archive as failed.
      return impl_->body->integer(*at + 1) != 0;
    case kDouble:
      return impl_->body->real(*at + 1) != 0;
    default:
      impl_->failed = true;
      return false;
  }
}

double KeyedUnarchiver::decodeDoubleForKey(const std::string& key) {
  auto at = impl_->find(key);
  if (!at) return 0;
  switch (impl_->body->tag(*at)) {
    case kDouble:
      return impl_->body->real(*at + 1);
    case kInt:
      // Integers beyond 2^53 in size may be rounded to the nearest double.
      return static_cast<double>(impl_->body->integer(*at + 1));
    case kTrue:
      return 1;
    case kFalse:
    case kNone:
      return 0;
    default:
      impl_->failed = true;
      return 0;
  }
}

float KeyedUnarchiver::decodeFloatForKey(const std::string& key) {
  return static_cast<float>(decodeDoubleForKey(key));
}

Bytes KeyedUnarchiver::decodeBytesForKey(const std::string& key) {
  auto at = impl_->find(key);
  // A missing key and a stored empty value both give empty bytes without a failure, while a stored
  // null or string marks one.
  if (!at || impl_->body->tag(*at) == kNone) return {};
  if (impl_->body->tag(*at) != kBytes) {
    impl_->failed = true;
    return {};
  }
  size_t pos = *at + 1;
  auto s = impl_->body->text(pos);
  return Bytes(s.begin(), s.end());
}

void KeyedUnarchiver::decodeProperties(const PropertyList& list, void* record) {
  for (auto& p : list.properties()) {
    // A key that isn't in the archive leaves the record's field as it was, so defaults set
    // beforehand survive when an archive lacks a newer property.
    if (!containsValueForKey(p.name)) continue;
    switch (p.kind) {
      case Value::Kind::Bool:
        p.set(record, Value(decodeBoolForKey(p.name)));
        break;
      case Value::Kind::Int:
        p.set(record, Value(decodeInt64ForKey(p.name)));
        break;
      case Value::Kind::Double:
        p.set(record, Value(decodeDoubleForKey(p.name)));
        break;
      case Value::Kind::Bytes:
        p.set(record, Value(decodeBytesForKey(p.name)));
        break;
      default: {
        Value v = decodeObjectForKey(p.name);
        // An empty or null value doesn't overwrite the field. The kinds handled above differ: a
        // stored empty value sets them to false, 0 or empty bytes.
        if (!v.isNoneOrNull()) p.set(record, v);
        break;
      }
    }
  }
}

std::vector<std::string> KeyedUnarchiver::allKeys() const {
  std::vector<std::string> keys;
  if (!impl_->body) return keys;
  // Called from within a factory this lists the keys of the object being decoded, otherwise those
  // of the top level, in written order.
  for (auto& e : impl_->index(impl_->currentTable()).entries) keys.emplace_back(e.key);
  return keys;
}

}  // namespace platform
