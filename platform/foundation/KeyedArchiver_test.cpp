/*
 * Checks that what KeyedArchiver writes comes back through KeyedUnarchiver with the same kinds,
 * key order and object identity, and that input which cannot be read whole is refused. Small coded
 * classes write themselves in encodeWithCoder, and the fixture registers a decoder under the name
 * that className returns, which is how the reader gets back from bytes to a type. One class is
 * left without a decoder to reach the unknown-class failure. Tests of the byte layout build
 * archives by hand and append their own CRC-32, so that the damage gets past the checksum and
 * meets the structural checks.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

using platform::Bytes;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::MutableArray;
using platform::MutableDictionary;
using platform::Value;

namespace {

// A record that encodes itself by key, the way the phone-book contacts and call records do.
class Contact : public platform::Object, public platform::Coding {
 public:
  // This string must equal the one registered in SetUpTestSuite; without a match the whole archive
  // fails to read.
  std::string className() const override { return "TestContact"; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    // Each key must be spelled the same in decode below: an absent key reads as zero or nil
    // without a failure, so a mismatch would show up as a lost value, not as an error.
    coder.encodeObject(name, "name");
    coder.encodeInt(uid, "uid");
    coder.encodeBool(updated, "updatedToServer");
    coder.encodeInt64(stamp, "stamp");
    coder.encodeDouble(score, "score");
    coder.encodeBytes(photo, "photo");
  }
  // Builds the object from the keys of its own entry. Reads go by name, so their order need not
  // follow the writing order.
  static std::shared_ptr<platform::Object> decode(KeyedUnarchiver& coder) {
    auto c = std::make_shared<Contact>();
    c->name = coder.decodeObjectForKey("name");
    c->uid = coder.decodeIntForKey("uid");
    c->updated = coder.decodeBoolForKey("updatedToServer");
    c->stamp = coder.decodeInt64ForKey("stamp");
    c->score = coder.decodeDoubleForKey("score");
    c->photo = coder.decodeBytesForKey("photo");
    return c;
  }
  Value name;
  int32_t uid = 0;
  bool updated = false;
  int64_t stamp = 0;
  double score = 0;
  Bytes photo;
};

// A set written as a count and "user%d" entries.
class ContactList : public platform::Object, public platform::Coding {
 public:
  std::string className() const override { return "TestContactList"; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    // Written before the entries, which makes it the first key; the file round trip checks the
    // order userCount, user0, user1, user2.
    coder.encodeInt(static_cast<int32_t>(contacts.size()), "userCount");
    for (size_t i = 0; i < contacts.size(); ++i)
      coder.encodeObject(Value(contacts[i]), "user" + std::to_string(i));
  }
  static std::shared_ptr<platform::Object> decode(KeyedUnarchiver& coder) {
    auto list = std::make_shared<ContactList>();
    // The coder handed to a decoder sees the keys of this object, not those of the archive's top
    // level.
    list->keys = coder.allKeys();
    const int n = coder.decodeIntForKey("userCount");
    // Stops at the stored count or at the first missing entry, whichever comes first. With
    // userCount 3 but just user0 and user1 present, two entries are read; a huge count over no
    // entries costs one lookup.
    for (int i = 0; i < n && coder.containsValueForKey("user" + std::to_string(i)); ++i) {
      auto c =
          std::dynamic_pointer_cast<Contact>(coder.decodeObjectForKey("user" + std::to_string(i)).asObject());
      // A nil entry or one of another class casts to null and is skipped, so the list can end up
      // shorter than userCount.
      if (c) list->contacts.push_back(c);
    }
    return list;
  }
  std::vector<std::shared_ptr<Contact>> contacts;
  std::vector<std::string> keys;  // as read back
};

// Refuses to be decoded (answers nothing), as a record with a missing required entry does.
class Refused : public platform::Object, public platform::Coding {
 public:
  std::string className() const override { return "TestRefused"; }
  // Writes no keys. The refusal comes from the decoder registered in SetUpTestSuite, which returns
  // nullptr.
  void encodeWithCoder(KeyedArchiver&) const override {}
};

// Encodes normally but has no registered decoder, so its archive is written without trouble and
// fails when it is read.
class Unregistered : public platform::Object, public platform::Coding {
 public:
  std::string className() const override { return "TestUnregistered"; }
  void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeInt(1, "x"); }
};

// Encodes the object it points to, which may be itself.
class Node : public platform::Object, public platform::Coding {
 public:
  std::string className() const override { return "TestNode"; }
  void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeObject(next, "next"); }
  // Shares ownership of its target. A node that points to itself keeps itself alive until this is
  // reset.
  Value next;
};

// A record that lists its properties once; its archive is made from the list.
struct CallRecord : public platform::Object, public platform::Coding {
  int32_t uid = 0;
  int16_t mediaType = 0;
  bool isCaller = false;
  double rate = 0;
  std::string peer;
  Bytes info;
  // Built on the first call and shared by writer and reader. The strings are the archive's keys
  // and stand apart from the field names, as "infoMap" for info shows: renaming a field leaves old
  // archives readable, changing a string does not.
  static const platform::PropertyList& properties() {
    static const platform::PropertyList list = platform::PropertyList::of<CallRecord>()
                                                   .add("uid", &CallRecord::uid)
                                                   .add("mediaType", &CallRecord::mediaType)
                                                   .add("isCaller", &CallRecord::isCaller)
                                                   .add("rate", &CallRecord::rate)
                                                   .add("peer", &CallRecord::peer)
                                                   .add("infoMap", &CallRecord::info);
    return list;
  }
  std::string className() const override { return "TestCallRecord"; }
  // The list holds member pointers, so it needs an object to apply them to; the decoder registered
  // for this class passes the same list with the new record.
  void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeProperties(properties(), this); }
};

// Derives the fields from uid so that records differ from each other. For uid 2: updated is true,
// stamp 1371700000125, score 0.5 and photo {0, 0xFF, 2}. The last photo byte keeps the low eight
// bits, so uid 9999 gives 0x0F.
std::shared_ptr<Contact> makeContact(const std::string& name, int32_t uid) {
  auto c = std::make_shared<Contact>();
  c->name = Value(name);
  c->uid = uid;
  c->updated = uid % 2 == 0;
  c->stamp = 1371700000123LL + uid;
  c->score = 0.25 * uid;
  c->photo = Bytes{0, 0xFF, static_cast<uint8_t>(uid)};
  return c;
}

Bytes withCrc(Bytes body) {
  // The checksum covers everything before it, magic and version included, so body must already
  // start with the header.
  uint32_t crc = static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
  // Low byte first: 0xE498F855 is appended as 55 F8 98 E4.
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return body;
}

class KeyedArchiverTest : public kivotest::KivoTest {
 protected:
  static void SetUpTestSuite() {
    // Runs once before the tests of this suite. TestUnregistered must stay out of the registry, or
    // the unknown-class test would lose its case.
    KeyedUnarchiver::registerClass("TestContact", &Contact::decode);
    KeyedUnarchiver::registerClass("TestContactList", &ContactList::decode);
    KeyedUnarchiver::registerClass("TestCallRecord", [](KeyedUnarchiver& coder) {
      auto r = std::make_shared<CallRecord>();
      coder.decodeProperties(CallRecord::properties(), r.get());
      return r;
    });
    // Returning nullptr makes the object nil and lets the rest of the archive be read, unlike a
    // class name with no decoder.
    KeyedUnarchiver::registerClass("TestRefused", [](KeyedUnarchiver&) { return nullptr; });
    KeyedUnarchiver::registerClass("TestNode", [](KeyedUnarchiver& coder) {
      auto n = std::make_shared<Node>();
      n->next = coder.decodeObjectForKey("next");
      return n;
    });
  }

  // Archives contacts with uids 1 to count, the first with a multi-byte name. ASSERT macros need a
  // function returning void, so a failure is recorded with EXPECT and the caller gets empty bytes.
  Bytes goldenContacts(int count = 2) {
    auto list = std::make_shared<ContactList>();
    for (int i = 1; i <= count; ++i) list->contacts.push_back(makeContact(i == 1 ? "张三" : "Li", i));
    auto data = KeyedArchiver::archivedDataWithRootObject(Value(std::shared_ptr<platform::Object>(list)));
    EXPECT_TRUE(data.has_value());
    return data.value_or(Bytes{});
  }
};

TEST_F(KeyedArchiverTest, RootIntegerHasTheDocumentedBytes) {
  auto data = KeyedArchiver::archivedDataWithRootObject(Value(1));
  ASSERT_TRUE(data.has_value());
  // "KVAR", version 1, one entry "root" holding integer 1 (zigzag 2), CRC-32 little-endian.
  const Bytes expected{0x4b, 0x56, 0x41, 0x52, 0x01, 0x01, 0x04, 'r', 'o',
                       'o',  't',  0x04, 0x02, 0x55, 0xf8, 0x98, 0xe4};
  // Writer and reader are each held to the literal bytes, so a format change made in both alike
  // still fails here. The first 0x04 is the length of "root", the second the tag of an integer.
  EXPECT_EQ(*data, expected);
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(expected), Value(1));
}

TEST_F(KeyedArchiverTest, ValuesRoundTripWithTheirKinds) {
  // Holds each possible byte value once, including zero, so a byte string that was cut or escaped
  // on the way would not compare equal.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  Value::Dictionary d{
      {"int", Value(-42)},
      {"min", Value(std::numeric_limits<int64_t>::min())},
      {"max", Value(std::numeric_limits<int64_t>::max())},
      {"yes", Value(true)},
      {"no", Value(false)},
      {"half", Value(0.5)},
      {"whole", Value(3.0)},
      {"inf", Value(std::numeric_limits<double>::infinity())},
      {"text", Value(std::string("频道\0x", 8))},
      {"empty", Value("")},
      {"bytes", Value(all)},
      {"null", Value::null()},
      {"list", Value(Value::Array{Value(1), Value("a"), Value(Value::Array{}), Value(Value::Dictionary{})})},
  };
  auto data = KeyedArchiver::archivedDataWithRootObject(Value(d));
  ASSERT_TRUE(data.has_value());
  Value back = KeyedUnarchiver::unarchiveObjectWithData(*data);
  EXPECT_EQ(back, Value(d));
  EXPECT_TRUE(back["whole"].isDouble());  // 3.0 stays a double, 1 stays an integer
  EXPECT_TRUE(back["list"].at(0).isInt());
  EXPECT_TRUE(back["yes"].isBool());
  EXPECT_TRUE(back["null"].isNull());
  // Two characters of three bytes each, a NUL and "x" make 8. The length is passed explicitly
  // above because a plain literal would end at the NUL.
  EXPECT_EQ(back["text"].asString().size(), 8u);
}

TEST_F(KeyedArchiverTest, NilRootIsDistinctFromFailure) {
  // A nil root comes back as an optional that holds a none value, while unreadable data gives an
  // empty optional. unarchiveObjectWithData answers none in both cases, so it cannot tell them
  // apart.
  auto data = KeyedArchiver::archivedDataWithRootObject(Value());
  ASSERT_TRUE(data.has_value());
  auto root = KeyedUnarchiver::unarchiveTopLevelObjectWithData(*data);
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(root->isNone());
  EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObjectWithData(Bytes{'x'}).has_value());
}

TEST_F(KeyedArchiverTest, MutableAndImmutableContainersStayDistinctAtAnyDepth) {
  // Nests a mutable list in a mutable dictionary in a mutable list, with an immutable container
  // beside the mutable one at the two outer levels.
  auto inner = std::make_shared<MutableArray>(Value::Array{Value(1), Value(2)});
  auto dict = std::make_shared<MutableDictionary>();
  dict->entries["page"] = Value(std::shared_ptr<platform::Object>(inner));
  dict->entries["fixed"] = Value(Value::Array{Value("x")});
  auto root = std::make_shared<MutableArray>();
  root->items = {Value(std::shared_ptr<platform::Object>(dict)), Value(Value::Dictionary{{"k", Value(1)}})};

  auto data = KeyedArchiver::archivedDataWithRootObject(Value(std::shared_ptr<platform::Object>(root)));
  ASSERT_TRUE(data.has_value());
  Value back = KeyedUnarchiver::unarchiveObjectWithData(*data);
  auto backRoot = platform::asMutableArray(back);
  ASSERT_TRUE(backRoot);
  ASSERT_EQ(backRoot->items.size(), 2u);
  auto backDict = platform::asMutableDictionary(backRoot->items[0]);
  ASSERT_TRUE(backDict);
  EXPECT_TRUE(backRoot->items[1].isDictionary());  // immutable dictionary stays a plain value
  auto backInner = platform::asMutableArray(backDict->entries["page"]);
  ASSERT_TRUE(backInner);
  EXPECT_EQ(backInner->items, (Value::Array{Value(1), Value(2)}));
  EXPECT_TRUE(backDict->entries["fixed"].isArray());
  // asMutableArray does not convert: for an immutable list it answers null, which is how the two
  // kinds are told apart here.
  EXPECT_FALSE(platform::asMutableArray(backDict->entries["fixed"]));
}

TEST_F(KeyedArchiverTest, ObjectsRoundTripThroughAFileWithKeysInWrittenOrder) {
  auto list = std::make_shared<ContactList>();
  // The names cover multi-byte, plain and empty text.
  list->contacts = {makeContact("张三", 1), makeContact("Li", 2), makeContact("", 3)};
  const auto path = platform::Paths::join(home(), "contacts.plist");
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(Value(std::shared_ptr<platform::Object>(list)), path));

  Value root = KeyedUnarchiver::unarchiveObjectWithFile(path);
  auto back = std::dynamic_pointer_cast<ContactList>(root.asObject());
  // The assertion ends the test on a failed cast, before the null pointer would be used below.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->keys, (std::vector<std::string>{"userCount", "user0", "user1", "user2"}));
  ASSERT_EQ(back->contacts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Contact& a = *list->contacts[i];
    const Contact& b = *back->contacts[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.uid, a.uid);
    EXPECT_EQ(b.updated, a.updated);
    EXPECT_EQ(b.stamp, a.stamp);
    EXPECT_EQ(b.score, a.score);
    EXPECT_EQ(b.photo, a.photo);
  }
  // A root of another class is not taken for a list.
  EXPECT_FALSE(std::dynamic_pointer_cast<ContactList>(
      KeyedUnarchiver::unarchiveObjectWithData(*KeyedArchiver::archivedDataWithRootObject(Value(
                                                   std::shared_ptr<platform::Object>(makeContact("a", 1)))))
          .asObject()));
  // A missing file reads as none, the same answer as for a file that cannot be decoded.
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(platform::Paths::join(home(), "missing")).isNone());
}

TEST_F(KeyedArchiverTest, RecordsArchiveThroughTheirPropertyList) {
  auto r = std::make_shared<CallRecord>();
  // A negative number, a 16-bit field and a byte above 127 would each show a wrong width or sign
  // on the way through the property list.
  r->uid = -123456;
  r->mediaType = 3;
  r->isCaller = true;
  r->rate = 0.75;
  r->peer = "iPhone 4S";
  r->info = Bytes{200, 1};
  auto data = KeyedArchiver::archivedDataWithRootObject(Value(std::shared_ptr<platform::Object>(r)));
  ASSERT_TRUE(data.has_value());
  auto back =
      std::dynamic_pointer_cast<CallRecord>(KeyedUnarchiver::unarchiveObjectWithData(*data).asObject());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uid, r->uid);
  EXPECT_EQ(back->mediaType, 3);
  EXPECT_TRUE(back->isCaller);
  EXPECT_EQ(back->rate, 0.75);
  EXPECT_EQ(back->peer, "iPhone 4S");
  EXPECT_EQ(back->info, r->info);

  // An older archive without some keys leaves those fields at their defaults.
  KeyedArchiver older;
  // The key goes straight to the top level with no object around it, so the property list is read
  // by a plain reader and no registered class is involved.
  older.encodeInt(7, "uid");
  auto partial = older.finishEncoding();
  KeyedUnarchiver reader(*partial);
  CallRecord fresh;
  reader.decodeProperties(CallRecord::properties(), &fresh);
  EXPECT_EQ(fresh.uid, 7);
  EXPECT_FALSE(fresh.isCaller);
  EXPECT_EQ(fresh.peer, "");
  EXPECT_FALSE(reader.failed());
}

TEST_F(KeyedArchiverTest, AnObjectMetTwiceDecodesAsOneSharedObject) {
  auto c = makeContact("same", 7);
  auto list = std::make_shared<MutableArray>();
  Value object{std::shared_ptr<platform::Object>(c)};
  // The same object appears directly, inside an immutable list and directly again, so sharing has
  // to hold across nesting levels.
  list->items = {object, Value(Value::Array{object}), object};
  auto data = KeyedArchiver::archivedDataWithRootObject(Value(std::shared_ptr<platform::Object>(list)));
  ASSERT_TRUE(data.has_value());
  auto back = platform::asMutableArray(KeyedUnarchiver::unarchiveObjectWithData(*data));
  ASSERT_TRUE(back);
  auto first = back->items[0].asObject();
  ASSERT_TRUE(std::dynamic_pointer_cast<Contact>(first));
  // Compares pointers, not contents: an equal copy would fail.
  EXPECT_EQ(back->items[1].at(0).asObject(), first);
  EXPECT_EQ(back->items[2].asObject(), first);
}

TEST_F(KeyedArchiverTest, RewrittenKeyKeepsItsPlaceAndNeverYieldsAnUnreadableArchive) {
  const Value a{std::shared_ptr<platform::Object>(makeContact("a", 1))};
  const Value b{std::shared_ptr<platform::Object>(makeContact("b", 2))};

  // A scalar rewritten: first position, later value.
  KeyedArchiver plain;
  plain.encodeInt(1, "k");
  plain.encodeObject(a, "j");
  // The entry stays in front of "j" and takes the value 2, so the keys read back as k, j.
  plain.encodeInt(2, "k");
  auto data = plain.finishEncoding();
  ASSERT_TRUE(data.has_value());
  KeyedUnarchiver reader(*data);
  ASSERT_TRUE(reader.isValid());
  EXPECT_EQ(reader.allKeys(), (std::vector<std::string>{"k", "j"}));
  EXPECT_EQ(reader.decodeIntForKey("k"), 2);
  EXPECT_TRUE(std::dynamic_pointer_cast<Contact>(reader.decodeObjectForKey("j").asObject()));

  // An object's first appearance overwritten while a later key still refers to it.
  KeyedArchiver dropped;
  dropped.encodeObject(a, "k");
  // The body of the contact was written under "k", so "j" holds a reference to it. Replacing "k"
  // takes the body away and leaves the reference with no definition, which finishEncoding must
  // report.
  dropped.encodeObject(a, "j");
  dropped.encodeInt(0, "k");
  EXPECT_FALSE(dropped.finishEncoding().has_value());
  EXPECT_TRUE(dropped.failed());

  // A later object moved in front of an earlier one by the rewrite.
  KeyedArchiver reordered;
  reordered.encodeInt(0, "k");
  reordered.encodeObject(a, "j");
  // The first contact was numbered before the second, yet the second now stands in front of it,
  // and a reader refuses object ids that are out of order. The writer may fail or produce a valid
  // archive; both pass.
  reordered.encodeObject(b, "k");
  auto out = reordered.finishEncoding();
  if (out) {  // whatever is written must read back whole
    KeyedUnarchiver back(*out);
    EXPECT_TRUE(back.isValid());
  }
}

TEST_F(KeyedArchiverTest, UnknownClassFailsTheArchiveAndARefusedObjectIsNil) {
  auto unknown = KeyedArchiver::archivedDataWithRootObject(
      Value(std::shared_ptr<platform::Object>(std::make_shared<Unregistered>())));
  // Writing does not consult the registry, so the unknown class comes to light at reading.
  ASSERT_TRUE(unknown.has_value());
  EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObjectWithData(*unknown).has_value());
  // This call folds the failure into none; the top-level call above is the one that shows it.
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*unknown).isNone());

  KeyedArchiver archiver;
  archiver.encodeObject(Value(std::shared_ptr<platform::Object>(std::make_shared<Refused>())), "refused");
  archiver.encodeInt(5, "after");
  auto data = archiver.finishEncoding();
  ASSERT_TRUE(data.has_value());
  KeyedUnarchiver reader(*data);
  // The entry exists although its object is nil, so containsValueForKey separates a refused object
  // from an absent key.
  EXPECT_TRUE(reader.containsValueForKey("refused"));
  EXPECT_TRUE(reader.decodeObjectForKey("refused").isNone());
  EXPECT_EQ(reader.decodeIntForKey("after"), 5);
  EXPECT_FALSE(reader.failed());
}

TEST_F(KeyedArchiverTest, WhatCannotBeArchivedFailsWithoutTouchingTheFile) {
  const auto path = platform::Paths::join(home(), "cur_call");
  // Gives the file known contents, so the last check can tell whether a failed write replaced or
  // emptied it.
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(Value("previous"), path));

  // A plain object that cannot encode itself.
  Value plain(Value::Array{Value(1), Value(std::make_shared<platform::Object>())});
  EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(plain).has_value());
  EXPECT_FALSE(KeyedArchiver::archiveRootObject(plain, path));

  // A list that contains itself.
  auto loop = std::make_shared<MutableArray>();
  // The list now owns a reference to itself.
  loop->items.push_back(Value(std::shared_ptr<platform::Object>(loop)));
  EXPECT_FALSE(KeyedArchiver::archiveRootObject(Value(std::shared_ptr<platform::Object>(loop)), path));
  // Breaks the cycle; otherwise the list would never be freed.
  loop->items.clear();

  // An object that encodes itself.
  auto self = std::make_shared<Node>();
  self->next = Value(std::shared_ptr<platform::Object>(self));
  EXPECT_FALSE(KeyedArchiver::archiveRootObject(Value(std::shared_ptr<platform::Object>(self)), path));
  // Breaks the ownership cycle, as for the list above.
  self->next = Value();

  // Nesting deeper than any reader accepts.
  Value deep(1);
  // Wraps the integer in 300 lists, well past the nesting bound that the deep graph test below
  // probes at 255 and 256.
  for (int i = 0; i < 300; ++i) deep = Value(Value::Array{deep});
  EXPECT_FALSE(KeyedArchiver::archiveRootObject(deep, path));

  // The four failed writes above must leave the earlier file readable and unchanged.
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path), Value("previous"));
}

TEST_F(KeyedArchiverTest, ScalarReadsFollowTheStoredKind) {
  KeyedArchiver archiver;
  // Needs 41 bits, so a 64-bit read returns it whole and a 32-bit read further down cannot.
  archiver.encodeInt64(int64_t{1} << 40, "big");
  archiver.encodeInt(-7, "small");
  archiver.encodeBool(true, "flag");
  archiver.encodeFloat(1.5f, "float");
  archiver.encodeObject(Value("text"), "text");
  auto data = archiver.finishEncoding();
  ASSERT_TRUE(data.has_value());

  KeyedUnarchiver reader(*data);
  EXPECT_EQ(reader.decodeInt64ForKey("big"), int64_t{1} << 40);
  EXPECT_EQ(reader.decodeIntForKey("small"), -7);
  // Kinds that convert without loss are accepted: true reads as 1, -7 as true for a bool and as
  // -7.0 for a double.
  EXPECT_EQ(reader.decodeInt64ForKey("flag"), 1);
  EXPECT_TRUE(reader.decodeBoolForKey("small"));
  EXPECT_EQ(reader.decodeDoubleForKey("small"), -7.0);
  EXPECT_EQ(reader.decodeFloatForKey("float"), 1.5f);
  // Absent keys read as zero without any failure.
  EXPECT_EQ(reader.decodeIntForKey("absent"), 0);
  EXPECT_FALSE(reader.decodeBoolForKey("absent"));
  EXPECT_TRUE(reader.decodeBytesForKey("absent").empty());
  EXPECT_TRUE(reader.decodeObjectForKey("absent").isNone());
  // Checked before the bad reads below, because the flag stays set once a read has failed.
  EXPECT_FALSE(reader.failed());

  // A 32-bit read of a wider number, or a number read from a text, is a failure.
  EXPECT_EQ(reader.decodeInt32ForKey("big"), 0);
  EXPECT_TRUE(reader.failed());
  // The first reader has already failed, so a fresh one is needed to see this failure by itself.
  KeyedUnarchiver other(*data);
  EXPECT_EQ(other.decodeIntForKey("text"), 0);
  EXPECT_TRUE(other.failed());
}

TEST_F(KeyedArchiverTest, EveryTruncationAndEveryFlippedBitIsRefused) {
  const Bytes golden = goldenContacts();
  // The untouched archive must decode first, or the refusals below would prove nothing.
  ASSERT_TRUE(
      std::dynamic_pointer_cast<ContactList>(KeyedUnarchiver::unarchiveObjectWithData(golden).asObject()));
  // Starts at 0, so empty input is covered, and stops one byte short of the full archive.
  for (size_t n = 0; n < golden.size(); ++n) {
    Bytes prefix(golden.begin(), golden.begin() + static_cast<long>(n));
    EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObjectWithData(prefix).has_value()) << "prefix " << n;
    KeyedUnarchiver reader(prefix);
    EXPECT_FALSE(reader.isValid());
    // An invalid reader shows no keys at all, not those it could parse before the damage.
    EXPECT_TRUE(reader.allKeys().empty());
  }
  for (size_t i = 0; i < golden.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes flipped = golden;
      // CRC-32 detects any single flipped bit. In the last four bytes it is the stored checksum
      // that changes, which gives the same mismatch.
      flipped[i] ^= static_cast<uint8_t>(1 << bit);
      ASSERT_FALSE(KeyedUnarchiver::unarchiveTopLevelObjectWithData(flipped).has_value()) << i << "/" << bit;
    }
  }
}

TEST_F(KeyedArchiverTest, StructurallyBrokenArchivesWithAValidChecksumAreRefused) {
  const Bytes head{'K', 'V', 'A', 'R', 1};
  // Puts the header in front and a matching checksum behind, so a body is refused for its
  // structure alone.
  auto archive = [&](Bytes body) {
    Bytes all = head;
    all.insert(all.end(), body.begin(), body.end());
    return withCrc(all);
  };
  // Each body starts with the entry count, then key length, key and item. In the first case the
  // count says 5 but one entry follows. In the varint case nine bytes carry 63 bits, so the tenth
  // may add one bit, and 0x7F overflows 64. In the last case list 1 holds a reference to itself
  // while it is still being read.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"count beyond the data", {0x05, 0x04, 'r', 'o', 'o', 't', 0x00}},
      {"duplicate key", {0x02, 0x01, 'a', 0x00, 0x01, 'a', 0x00}},
      {"unknown tag", {0x01, 0x04, 'r', 'o', 'o', 't', 0x2A}},
      {"reference before definition", {0x01, 0x04, 'r', 'o', 'o', 't', 0x0D, 0x01}},
      {"object id out of order", {0x01, 0x04, 'r', 'o', 'o', 't', 0x0A, 0x02, 0x00}},
      {"object without class", {0x01, 0x04, 'r', 'o', 'o', 't', 0x0C, 0x01, 0x00, 0x00}},
      {"overlong varint",
       {0x01, 0x04, 'r', 'o', 'o', 't', 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"trailing bytes", {0x01, 0x04, 'r', 'o', 'o', 't', 0x00, 0x00}},
      {"list referring to itself", {0x01, 0x04, 'r', 'o', 'o', 't', 0x0A, 0x01, 0x01, 0x0D, 0x01}},
  };
  for (auto& [name, body] : cases)
    EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObjectWithData(archive(body)).has_value()) << name;

  // A count of zero makes a complete archive with no entries, so the version byte is the one thing
  // wrong with it.
  Bytes other = archive({0x00});
  other[4] = 2;  // a version this reader does not know
  EXPECT_FALSE(
      KeyedUnarchiver::unarchiveTopLevelObjectWithData(withCrc(Bytes(other.begin(), other.end() - 4))));

  Bytes deep{0x01, 0x04, 'r', 'o', 'o', 't'};
  // Each pair opens a list with one item, so 300 pairs nest 300 lists.
  for (int i = 0; i < 300; ++i) deep.insert(deep.end(), {0x08, 0x01});
  // The innermost item closes the structure, which leaves the depth as the reason for refusal.
  deep.push_back(0x00);
  EXPECT_FALSE(KeyedUnarchiver::unarchiveTopLevelObjectWithData(archive(deep)).has_value());
}

// An archive whose root is a list of n mutable lists, each holding the one before it: the writer's own
// layout of such a chain, which nests two levels deep in bytes but n levels deep as a decoded graph.
// With `keyed`, each list sits under its own top-level key and the root only refers to the last one.
Bytes chainArchive(int n, bool keyed) {
  Bytes b{'K', 'V', 'A', 'R', 1};
  const auto varint = [&](uint64_t v) {
    // Seven bits per byte, low bits first, with the high bit set while more follow: 300 becomes AC
    // 02.
    for (; v >= 0x80; v >>= 7) b.push_back(static_cast<uint8_t>((v & 0x7F) | 0x80));
    b.push_back(static_cast<uint8_t>(v));
  };
  const auto key = [&](const std::string& k) {
    // The length counts bytes and comes before the text, with no terminator.
    varint(k.size());
    b.insert(b.end(), k.begin(), k.end());
  };
  // The number of top-level entries: one for each list plus the root when keyed, otherwise just
  // the root.
  varint(keyed ? n + 1 : 1);
  if (!keyed) {
    key("root");
    b.push_back(0x08);  // array
    varint(n);
  }
  // Ids start at 1 and rise by one in written order, as the reader requires. For n = 3 without
  // keys the lists are 0A 01 00, then 0A 02 01 0D 01, then 0A 03 01 0D 02.
  for (int id = 1; id <= n; ++id) {
    if (keyed) key("k" + std::to_string(id));
    b.push_back(0x0A);  // mutable array
    varint(id);
    // The first list is empty and ends the chain; each later one has a single item, the reference
    // to its predecessor.
    varint(id == 1 ? 0 : 1);
    if (id > 1) {
      b.push_back(0x0D);  // reference
      varint(id - 1);
    }
  }
  if (keyed) {
    key("root");
    b.push_back(0x0D);
    varint(n);
  }
  return withCrc(b);
}

TEST_F(KeyedArchiverTest, AnObjectGraphDeeperThanTheNestingBoundIsRefused) {
  for (bool keyed : {false, true}) {
    // 255 linked lists under the root's list stay within the bound and decode as one chain.
    const auto shallow = KeyedUnarchiver::unarchiveTopLevelObjectWithData(chainArchive(255, keyed));
    ASSERT_TRUE(shallow.has_value()) << keyed;
    // With keys the root is the last list itself; without them it is an immutable list whose last
    // item is the end of the chain.
    auto last = asMutableArray(keyed ? *shallow : shallow->asArray().back());
    ASSERT_NE(last, nullptr);
    int length = 1;
    // Starts at 1 for the last list and adds one for each step down, so the empty first list
    // brings the total to 255.
    for (auto a = last; !a->items.empty(); a = asMutableArray(a->items[0])) ++length;
    EXPECT_EQ(length, 255);
    // Past the bound the archive is refused when it is opened, before anything is decoded, so neither
    // decoding nor releasing the chain can run out of stack.
    for (int n : {256 + (keyed ? 1 : 0), 50000, 150000}) {
      // Without keys the root's own list takes up a level, so the smallest chain tried there is
      // 256; with keys nothing encloses the chain and it is 257.
      KeyedUnarchiver reader(chainArchive(n, keyed));
      EXPECT_FALSE(reader.isValid()) << n << " " << keyed;
      // An invalid reader answers none for the root instead of a partly built chain.
      EXPECT_EQ(reader.decodeObjectForKey("root"), Value());
    }
  }
}

TEST_F(KeyedArchiverTest, ManyObjectsAndWideTablesDecodeByKey) {
  // 10,000 coded objects, each read key by key, and a top level of 5,000 keys read in reverse order.
  auto list = std::make_shared<ContactList>();
  for (int i = 0; i < 10000; ++i) list->contacts.push_back(makeContact("c" + std::to_string(i), i));
  KeyedArchiver writer;
  writer.encodeObject(Value(std::shared_ptr<platform::Object>(list)), "list");
  for (int i = 0; i < 5000; ++i) writer.encodeInt(i, "key" + std::to_string(i));
  const auto data = writer.finishEncoding();
  ASSERT_TRUE(data.has_value());
  KeyedUnarchiver reader(*data);
  // Reads against the written order, so a lookup that just moves forward through the entries would
  // not find them.
  for (int i = 4999; i >= 0; --i) ASSERT_EQ(reader.decodeIntForKey("key" + std::to_string(i)), i);
  // One past the last key written, "key4999".
  EXPECT_FALSE(reader.containsValueForKey("key5000"));
  auto decoded = std::dynamic_pointer_cast<ContactList>(reader.decodeObjectForKey("list").asObject());
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->contacts.size(), 10000u);
  EXPECT_EQ(decoded->contacts[9999]->name, Value("c9999"));
  EXPECT_EQ(decoded->contacts[9999]->uid, 9999);
  // The 5,000 numbered keys and "list", which was written first and therefore stands at index 0.
  EXPECT_EQ(reader.allKeys().size(), 5001u);
  EXPECT_EQ(reader.allKeys()[1], "key0");
  EXPECT_FALSE(reader.failed());
}

TEST_F(KeyedArchiverTest, GeneratedArchivesNeverCrashTheReader) {
  // Every kind of item, an object and a reference to it.
  auto node = std::make_shared<Node>();
  node->next = Value(Value::Dictionary{{"a", Value(1)}, {"b", Value("x")}, {"c", Value::null()}});
  Value object{std::shared_ptr<platform::Object>(node)};
  // The second appearance of the object is written as a reference, so the edits below can hit
  // reference bytes as well.
  auto list = std::make_shared<MutableArray>(Value::Array{
      object, Value(Bytes{1, 2}), Value(Value::Array{Value(-1), Value(2.5), Value(true), Value(false)}),
      object, Value(std::shared_ptr<platform::Object>(std::make_shared<MutableDictionary>()))});
  auto golden = KeyedArchiver::archivedDataWithRootObject(Value(std::shared_ptr<platform::Object>(list)));
  ASSERT_TRUE(golden.has_value());
  // Leaves out the checksum, which is computed anew after the edits.
  const Bytes body(golden->begin(), golden->end() - 4);
  // A fixed seed gives the same edits on each run, so a failing round can be repeated.
  std::mt19937 rng(20240611);
  int decoded = 0;
  Bytes b;
  // A round adds at most three inserted bytes and four of checksum, so the buffer is not
  // reallocated.
  b.reserve(body.size() + 16);
  for (int round = 0; round < 100000; ++round) {
    b.assign(body.begin(), body.end());
    const int edits = 1 + static_cast<int>(rng() % 3);
    // Erasing can shrink the buffer, so the size is tested before each edit; it also keeps the
    // modulus in the next line above zero.
    for (int e = 0; e < edits && b.size() > 6; ++e) {
      const size_t pos = 5 + rng() % (b.size() - 5);  // keep magic and version so the parser runs
      switch (rng() % 4) {
        case 0:
          // The random byte may equal the old one, in which case this edit changes nothing.
          b[pos] = static_cast<uint8_t>(rng());
          break;
        case 1:
          b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 2:
          b.erase(b.begin() + static_cast<long>(pos));
          break;
        case 3:
          b.insert(b.begin() + static_cast<long>(pos), static_cast<uint8_t>(rng()));
          break;
      }
    }
    // Without a matching checksum nearly all rounds would stop there and never reach the parser.
    // Same layout as withCrc, but done in place to keep the reserved buffer.
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size())));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    // Every case goes through the structural check; one in ten valid ones is also decoded in full, which
    // under the sanitizers costs ten times the check.
    KeyedUnarchiver reader(b);
    if (reader.isValid() && round % 10 == 0) {
      // The result is dropped: a decode may succeed or fail, but it must return.
      reader.decodeObjectForKey("root");
      if (!reader.failed()) ++decoded;
    }
  }
  EXPECT_GT(decoded, 0);  // some edits only change texts and numbers
  // One round in ten of 100,000 can be decoded, so a count of 10,000 would mean that no edit was
  // ever refused.
  EXPECT_LT(decoded, 10000);
}

}  // namespace
