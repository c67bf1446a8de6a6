#pragma once
// Our own self-describing binary archive of values and self-encoding objects, which keeps shared objects and
// mutable containers apart; the phone-book contacts, statistics events and call statistics are stored in it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that writes itself into a keyed archive, key by key. The archive records the object's
// className(); decoding builds it again through the factory registered for that name
// (KeyedUnarchiver::registerClass). The class must also derive from platform::Object.
class Coding {
 public:
  virtual ~Coding() = default;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// A list that is changed in place and shared by reference. A plain Value array is an immutable list;
// archives keep the two apart, at any depth, so a decoded list is mutable exactly when the encoded one was.
class MutableArray : public Object {
 public:
  MutableArray() = default;
  explicit MutableArray(Value::Array items) : items(std::move(items)) {}
  std::string className() const override { return "MutableArray"; }
  Value::Array items;
};

// The dictionary counterpart of MutableArray.
class MutableDictionary : public Object {
 public:
  MutableDictionary() = default;
  explicit MutableDictionary(Value::Dictionary entries) : entries(std::move(entries)) {}
  std::string className() const override { return "MutableDictionary"; }
  Value::Dictionary entries;
};

// The mutable container a value holds, or nullptr when it holds something else.
std::shared_ptr<MutableArray> asMutableArray(const Value& value);
std::shared_ptr<MutableDictionary> asMutableDictionary(const Value& value);

// Writes values and self-encoding objects into our own self-describing binary archive.
//
// What a value is stays known: integers, doubles, booleans, texts, bytes, the null marker, immutable arrays
// and dictionaries, mutable containers and objects with their class names. An object met twice is written
// once and decodes as one shared object. An object that is not Coding, or that contains itself, cannot be
// archived: the whole archive then fails.
class KeyedArchiver {
 public:
  KeyedArchiver();
  ~KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;

  // The archive of one root object; nullopt when some part of it cannot be archived.
  static std::optional<Bytes> archivedDataWithRootObject(const Value& root);
  // Writes the archive of the root object to a file atomically; false when nothing was written.
  static bool archiveRootObject(const Value& root, const std::string& path);

  // Encoding under a key of the object being written (or of the archive's top level). A key written twice
  // keeps its first position and the later value; when that leaves an object referred to before (or
  // without) its first appearance, the archive fails.
  void encodeObject(const Value& value, const std::string& key);
  void encodeInt(int32_t value, const std::string& key);
  void encodeInt32(int32_t value, const std::string& key);
  void encodeInt64(int64_t value, const std::string& key);
  void encodeBool(bool value, const std::string& key);
  void encodeDouble(double value, const std::string& key);
  void encodeFloat(float value, const std::string& key);
  void encodeBytes(const Bytes& value, const std::string& key);
  // Encodes every listed property of a record under its name, in the list's order.
  void encodeProperties(const PropertyList& list, const void* record);

  // Ends the archive: its bytes, or nullopt when something could not be archived.
  std::optional<Bytes> finishEncoding();
  bool failed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads an archive written by KeyedArchiver. The whole archive is checked when it is opened: a truncated,
// corrupt or foreign archive is invalid and every read answers nothing.
class KeyedUnarchiver {
 public:
  // Builds an object of a registered class from the unarchiver positioned on that object's keys;
  // nullptr when the object cannot be made (the key then decodes as nothing).
  using Factory = std::function<std::shared_ptr<Object>(KeyedUnarchiver& coder)>;

  explicit KeyedUnarchiver(const Bytes& data);
  ~KeyedUnarchiver();
  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

  // The root object of an archive; None for an invalid archive, an unknown class or a value that does not
  // fit what was asked for.
  static Value unarchiveObjectWithData(const Bytes& data);
  static Value unarchiveObjectWithFile(const std::string& path);
  // As unarchiveObjectWithData, but tells a failure (nullopt) from an archived nil root (None).
  static std::optional<Value> unarchiveTopLevelObjectWithData(const Bytes& data);

  // Makes a class decodable. Registering a name again replaces its factory. Safe from any thread.
  static void registerClass(const std::string& className, Factory factory);

  bool isValid() const;
  // True once anything went wrong: an invalid archive, an unknown class, an object that refers to itself,
  // a number read as a kind it is not or outside the range asked for.
  bool failed() const;

  // Reads under a key of the object being decoded (or of the archive's top level). A missing key answers
  // None, 0, false or empty bytes.
  bool containsValueForKey(const std::string& key) const;
  Value decodeObjectForKey(const std::string& key);
  int32_t decodeIntForKey(const std::string& key);
  int32_t decodeInt32ForKey(const std::string& key);
  int64_t decodeInt64ForKey(const std::string& key);
  bool decodeBoolForKey(const std::string& key);
  double decodeDoubleForKey(const std::string& key);
  float decodeFloatForKey(const std::string& key);
  Bytes decodeBytesForKey(const std::string& key);
  // Decodes the listed properties present in the object being decoded into a record; absent ones are left
  // as they are.
  void decodeProperties(const PropertyList& list, void* record);
  // The keys of the object being decoded, in the order they were written.
  std::vector<std::string> allKeys() const;

 private:
  // Reads the bytes in place when `borrow` is set (they must outlive the unarchiver), else copies them.
  KeyedUnarchiver(const uint8_t* data, size_t size, bool borrow);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
