// The archived contact set: its keyed layout, the round trip with the set's invariants, and damaged
// archives, which decode without failing into a set whose invariants hold.
#include "service/im/phonebook/PhoneBookContacts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "utils/codec/HashUtils.h"

namespace {

using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::Value;

std::shared_ptr<PhoneBookContact> contact(const std::string& name, const std::string& phone,
                                          int32_t uid = 0) {
  auto c = std::make_shared<PhoneBookContact>();
  c->setName(name);
  c->setPhone(phone);
  c->setTag(PhoneBookContact::contactTag(phone));
  c->setUid(uid);
  c->setPinyin(name);
  return c;
}

std::shared_ptr<PhoneBookContacts> set(const PhoneBookContactList& list) {
  auto contacts = std::make_shared<PhoneBookContacts>();
  contacts->setPhoneBookArray(list);
  return contacts;
}

// Every listed contact is in the dictionary under its tag, which is the digest of its number; the
// dictionary holds nothing else.
void expectInvariants(const PhoneBookContacts& contacts) {
  const auto list = contacts.phoneBookArray();
  const auto dictionary = contacts.phoneBookDictionaryTag();
  EXPECT_EQ(list.size(), dictionary.size());
  for (const auto& c : list) {
    ASSERT_TRUE(c->tag().has_value());
    ASSERT_TRUE(c->phone().has_value());
    EXPECT_EQ(*c->tag(), HashUtils::md5HexString(*c->phone()));
    auto it = dictionary.find(*c->tag());
    ASSERT_NE(it, dictionary.end());
    EXPECT_EQ(it->second, c);
  }
}

std::vector<std::string> phones(const PhoneBookContacts& contacts) {
  std::vector<std::string> out;
  for (const auto& c : contacts.phoneBookArray()) out.push_back(c->phone().value_or("nil"));
  return out;
}

// An archive object of either class name whose keys a test writes as it likes: damaged files.
class ScriptedObject : public platform::Object, public platform::Coding {
 public:
  ScriptedObject(std::string name, std::function<void(KeyedArchiver&)> write)
      : name_(std::move(name)), write_(std::move(write)) {}
  std::string className() const override { return name_; }
  void encodeWithCoder(KeyedArchiver& coder) const override { write_(coder); }

 private:
  std::string name_;
  std::function<void(KeyedArchiver&)> write_;
};

Value object(std::shared_ptr<platform::Object> o) { return Value(std::move(o)); }

Value scriptedContact(std::function<void(KeyedArchiver&)> write) {
  return object(std::make_shared<ScriptedObject>(PhoneBookContact::kClassName, std::move(write)));
}

Value plainContact(const std::string& phone) {
  return scriptedContact([phone](KeyedArchiver& c) {
    c.encodeObject(Value("n"), "name");
    c.encodeObject(Value(phone), "phone");
  });
}

std::shared_ptr<PhoneBookContacts> decodeScripted(std::function<void(KeyedArchiver&)> write) {
  const auto data = KeyedArchiver::archivedDataWithRootObject(
      object(std::make_shared<ScriptedObject>(PhoneBookContacts::kClassName, std::move(write))));
  EXPECT_TRUE(data.has_value());
  return data ? PhoneBookContacts::contactsWithData(*data) : nullptr;
}

TEST(PhoneBookContactsTest, TheArchiveKeepsItsKeysInOrder) {
  auto c = contact("Wang", "13800138000", 1002);
  c->setTag("stale");
  KeyedArchiver contactCoder;
  c->encodeWithCoder(contactCoder);
  const auto contactData = contactCoder.finishEncoding();
  ASSERT_TRUE(contactData);
  KeyedUnarchiver contactReader(*contactData);
  EXPECT_EQ(contactReader.allKeys(),
            (std::vector<std::string>{"name", "uid", "phone", "tag", "updatedToServer", "userStatus",
                                      "pinyin", "isNewKivoReaded", "recommendStatus", "recommendTimeStamp",
                                      "recommendReadStatus"}));
  // The tag written is the digest of the number, not the property.
  EXPECT_EQ(contactReader.decodeObjectForKey("tag").asString(), HashUtils::md5HexString("13800138000"));
  EXPECT_EQ(contactReader.decodeObjectForKey("tag").asString(), "7945bd83237335e5376ff44d62e4f0ae");

  for (size_t n : {0u, 3u}) {
    SCOPED_TRACE(n);
    PhoneBookContactList list;
    for (size_t i = 0; i < n; ++i) list.push_back(contact("c", "1380013800" + std::to_string(i)));
    KeyedArchiver setCoder;
    set(list)->encodeWithCoder(setCoder);
    const auto setData = setCoder.finishEncoding();
    ASSERT_TRUE(setData);
    KeyedUnarchiver setReader(*setData);
    std::vector<std::string> keys = {"userCount"};
    for (size_t i = 0; i < n; ++i) keys.push_back("user" + std::to_string(i));
    EXPECT_EQ(setReader.allKeys(), keys);
    EXPECT_EQ(setReader.decodeIntForKey("userCount"), static_cast<int32_t>(n));
  }
}

TEST(PhoneBookContactsTest, ARoundTripKeepsTheOrderEveryFieldAndTheInvariants) {
  auto a = contact("Li", "13900139000", 1003);
  a->setUpdatedToServer(true);
  a->setUserStatus(2);
  a->setIsNewKivoReaded(1);
  a->setRecommendStatus(1);
  a->setRecommendTimeStamp(1700000000);
  a->setRecommendReadStatus(1);
  auto b = contact("Wang", "13800138000");
  auto c = std::make_shared<PhoneBookContact>();  // no name or pinyin
  c->setPhone("13700137000");
  c->setTag(PhoneBookContact::contactTag("13700137000"));
  const auto data = PhoneBookContacts::archivedData(set({a, b, c}));
  ASSERT_TRUE(data);
  const auto decoded = PhoneBookContacts::contactsWithData(*data);
  ASSERT_TRUE(decoded);
  expectInvariants(*decoded);
  EXPECT_EQ(phones(*decoded), (std::vector<std::string>{"13900139000", "13800138000", "13700137000"}));
  const auto first = decoded->phoneBookArray()[0];
  EXPECT_EQ(first->name(), "Li");
  EXPECT_EQ(first->pinyin(), "Li");
  EXPECT_EQ(first->uid(), 1003);
  EXPECT_TRUE(first->updatedToServer());
  EXPECT_EQ(first->userStatus(), 2);
  EXPECT_EQ(first->isNewKivoReaded(), 1);
  EXPECT_EQ(first->recommendStatus(), 1);
  EXPECT_EQ(first->recommendTimeStamp(), 1700000000);
  EXPECT_EQ(first->recommendReadStatus(), 1);
  const auto third = decoded->phoneBookArray()[2];
  EXPECT_EQ(third->name(), std::nullopt);
  EXPECT_EQ(third->uid(), 0);
  EXPECT_FALSE(third->updatedToServer());

  const auto empty = PhoneBookContacts::contactsWithData(*PhoneBookContacts::archivedData(set({})));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->phoneBookArray().empty());
  EXPECT_TRUE(empty->phoneBookDictionaryTag().empty());
}

TEST(PhoneBookContactsTest, DamagedArchivesDecodeIntoASetWhoseInvariantsHold) {
  const struct {
    const char* name;
    std::function<void(KeyedArchiver&)> write;
    std::vector<std::string> phones;
  } cases[] = {
      {"a tag that is not the digest of the number",
       [](KeyedArchiver& c) {
         c.encodeInt(1, "userCount");
         c.encodeObject(scriptedContact([](KeyedArchiver& k) {
                          k.encodeObject(Value("13800138000"), "phone");
                          k.encodeObject(Value(std::string(32, '0')), "tag");
                        }),
                        "user0");
       },
       {"13800138000"}},
      {"two contacts of one number: the first stays",
       [](KeyedArchiver& c) {
         c.encodeInt(3, "userCount");
         c.encodeObject(plainContact("13800138000"), "user0");
         c.encodeObject(plainContact("13900139000"), "user1");
         c.encodeObject(plainContact("13800138000"), "user2");
       },
       {"13800138000", "13900139000"}},
      {"an entry below the count is missing",
       [](KeyedArchiver& c) {
         c.encodeInt(3, "userCount");
         c.encodeObject(plainContact("13800138000"), "user0");
         c.encodeObject(plainContact("13700137000"), "user2");
       },
       {"13800138000", "13700137000"}},
      {"a contact without a number",
       [](KeyedArchiver& c) {
         c.encodeInt(2, "userCount");
         c.encodeObject(scriptedContact([](KeyedArchiver& k) { k.encodeObject(Value("n"), "name"); }),
                        "user0");
         c.encodeObject(plainContact("13700137000"), "user1");
       },
       {"13700137000"}},
      {"a number that is not a text",
       [](KeyedArchiver& c) {
         c.encodeInt(1, "userCount");
         c.encodeObject(scriptedContact([](KeyedArchiver& k) { k.encodeInt(5, "phone"); }), "user0");
       },
       {}},
      {"entries that are not contacts",
       [](KeyedArchiver& c) {
         c.encodeInt(3, "userCount");
         c.encodeInt(7, "user0");
         c.encodeObject(Value("13800138000"), "user1");
         c.encodeObject(
             object(std::make_shared<ScriptedObject>(PhoneBookContacts::kClassName,
                                                     [](KeyedArchiver& k) { k.encodeInt(0, "userCount"); })),
             "user2");
       },
       {}},
      {"a count far beyond the entries",
       [](KeyedArchiver& c) {
         c.encodeInt(2147483647, "userCount");
         c.encodeObject(plainContact("13800138000"), "user0");
       },
       {"13800138000"}},
      {"a negative count",
       [](KeyedArchiver& c) {
         c.encodeInt(-4, "userCount");
         c.encodeObject(plainContact("13800138000"), "user0");
       },
       {}},
      {"no count", [](KeyedArchiver& c) { c.encodeObject(plainContact("13800138000"), "user0"); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decodeScripted(c.write);
    ASSERT_TRUE(decoded);
    expectInvariants(*decoded);
    EXPECT_EQ(phones(*decoded), c.phones);
  }
}

TEST(PhoneBookContactsTest, TruncatedAndForeignArchivesAreNoSet) {
  const auto data = PhoneBookContacts::archivedData(
      set({contact("Li", "13900139000", 1003), contact("Wang", "13800138000")}));
  ASSERT_TRUE(data);
  for (size_t n = 0; n < data->size(); ++n) {
    const auto decoded =
        PhoneBookContacts::contactsWithData(platform::Bytes(data->begin(), data->begin() + n));
    if (decoded) expectInvariants(*decoded);
  }
  const auto foreign = KeyedArchiver::archivedDataWithRootObject(Value("13800138000"));
  ASSERT_TRUE(foreign);
  EXPECT_EQ(PhoneBookContacts::contactsWithData(*foreign), nullptr);
  EXPECT_EQ(PhoneBookContacts::contactsWithData({}), nullptr);
}

// Random damage to a golden archive: decoded into a set whose invariants hold, or into no set.
TEST(PhoneBookContactsTest, DamagedArchivesNeverCrash) {
  const auto golden = PhoneBookContacts::archivedData(set(
      {contact("Li", "13900139000", 1003), contact("Wang", "13800138000"), contact("Zhao", "13700137000")}));
  ASSERT_TRUE(golden);
  std::mt19937 rng(17);
  int decoded = 0;
  for (int i = 0; i < 100000; ++i) {
    platform::Bytes damaged = *golden;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < edits; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    if (rng() % 8 == 0) damaged.resize(rng() % damaged.size());
    const auto contacts = PhoneBookContacts::contactsWithData(damaged);
    if (!contacts) continue;
    ++decoded;
    expectInvariants(*contacts);
  }
  EXPECT_GT(decoded, 0);
}

TEST(PhoneBookContactsTest, ASetReplacedWhileItIsArchivedWritesOneWholeList) {
  auto contacts = set({contact("a", "13800138000")});
  const PhoneBookContactList two = {contact("b", "13900139000"), contact("c", "13700137000")};
  const PhoneBookContactList one = {contact("a", "13800138000")};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; !done.load(); ++i) contacts->setPhoneBookArray(i % 2 ? two : one);
  });
  for (int i = 0; i < 200; ++i) {
    const auto data = PhoneBookContacts::archivedData(contacts);
    ASSERT_TRUE(data);
    const auto decoded = PhoneBookContacts::contactsWithData(*data);
    ASSERT_TRUE(decoded);
    expectInvariants(*decoded);
    const size_t n = decoded->phoneBookArray().size();
    EXPECT_TRUE(n == 1 || n == 2) << n;
  }
  done = true;
  writer.join();
}

TEST(PhoneBookContactsTest, SettingTheListKeepsTheDictionaryInStep) {
  auto noTag = std::make_shared<PhoneBookContact>();
  noTag->setPhone("13600136000");
  const auto contacts = set({contact("a", "13800138000"), noTag, contact("b", "13800138000"), nullptr,
                             contact("c", "13900139000")});
  expectInvariants(*contacts);
  EXPECT_EQ(phones(*contacts), (std::vector<std::string>{"13800138000", "13900139000"}));
  EXPECT_EQ(contacts->phoneBookArray()[0]->name(), "a");
}

}  // namespace
