// The uploader's events: values and their text forms, signing, the query text, archives, copies and the
// user-behaviour batch.
#include "service/statistics/PembaStatEvent.h"

#include <gtest/gtest.h>

#include "platform/device/DeviceInfo.h"
#include "service/statistics/PembaStatUserBehaviorEvent.h"
#include "testing/support/service/statistics/StatisticTestSupport.h"
#include "testing/fixture/KivoTest.h"

namespace {

using platform::Value;

Value arrayValue(Value::Array fields, std::optional<Value::Array> params = std::nullopt) {
  auto v = PembaStatEventArrayValue::initWithArray(std::move(fields), std::move(params));
  return v ? Value(std::static_pointer_cast<platform::Object>(v)) : Value();
}

class PembaStatEventTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    clock().setNow(1767225600);
    platform::DeviceInfo::currentDevice().setIdentifierForVendor("VENDOR-1");
  }
};

TEST_F(PembaStatEventTest, NewEventCarriesMacAndTimeAndActSignsIt) {
  PembaStatEvent event;
  EXPECT_EQ(event.objectForKey("mac").asString(), "VENDOR-1");
  EXPECT_EQ(event.objectForKey("time").asInt(), 1767225600);
  event.setObject(Value(5), "act");
  EXPECT_TRUE(event.objectForKey("act").isNone());
  EXPECT_TRUE(event.objectForKey("key").isNone());
  event.setAct("sjkivochannelin");
  EXPECT_EQ(event.objectForKey("key").asString(), "326773c87839a674401db621e414e8db");
  event.setObject(Value(1), "time");  // a later time does not re-sign
  EXPECT_EQ(event.objectForKey("key").asString(), "326773c87839a674401db621e414e8db");
}

TEST_F(PembaStatEventTest, ArrayValueTexts) {
  EXPECT_EQ(asArrayValue(arrayValue({"a", 2, "b"}, Value::Array{"x", "y"}))->textValue(), "a:2:b:x;y");
  EXPECT_EQ(asArrayValue(arrayValue({"460", "01"}))->textValue(), "460:01");
  EXPECT_EQ(asArrayValue(arrayValue({}, Value::Array{"x", "y"}))->textValue(), "x;y");
  EXPECT_TRUE(arrayValue({}, Value::Array{}).isNone());   // neither fields nor parameters
  EXPECT_TRUE(arrayValue({"a,b"}).isNone());              // forbidden character
  EXPECT_TRUE(arrayValue({arrayValue({"x"})}).isNone());  // no nesting
  EXPECT_TRUE(arrayValue({Value(platform::Bytes{1})}).isNone());
}

TEST_F(PembaStatEventTest, ValueRules) {
  PembaStatEvent event;
  for (const char* bad : {"a,b", "a;b", "a|b"}) {
    event.setObject(Value(bad), "k");
    EXPECT_TRUE(event.objectForKey("k").isNone()) << bad;
  }
  event.setObject(Value(Value::Array{}), "list");
  EXPECT_TRUE(event.objectForKey("list").isNone());
  event.setObject(Value(Value::Array{1, "b", arrayValue({"x"})}), "list");
  EXPECT_EQ(PembaStatEventValueValidator::stringFromValue(event.objectForKey("list")), "1|b|x");
  event.setObject(Value("v"), "");
  EXPECT_EQ(event.properties().count(""), 0u);
  event.setObject(Value(), "none");
  EXPECT_EQ(event.properties().count("none"), 0u);
  EXPECT_FALSE(
      PembaStatEventValueValidator::stringFromValue(Value(Value::Array{1, Value(platform::Bytes{})})));
}

TEST_F(PembaStatEventTest, AddObjectBuildsAMutableList) {
  PembaStatEvent event;
  event.addObject(Value("a"), "l");
  event.addObject(Value("b|c"), "l");  // refused
  event.addObjects({Value(2), Value("c")}, "l");
  EXPECT_TRUE(platform::asMutableArray(event.objectForKey("l")));
  EXPECT_EQ(PembaStatEventValueValidator::stringFromValue(event.objectForKey("l")), "a|2|c");
  event.setObject(Value("x"), "s");
  event.addObject(Value("y"), "s");  // a single value becomes the list's head
  EXPECT_EQ(PembaStatEventValueValidator::stringFromValue(event.objectForKey("s")), "x|y");
}

TEST_F(PembaStatEventTest, QueryTextEscapesAndNeverEndsWithAmpersand) {
  PembaStatEvent event;
  event.setProperties({{"a b", Value("1+2 3:/?")}, {"n", Value(7)}, {"skip", Value(Value::Array{})}});
  EXPECT_EQ(event.httpPostForm(), "a%20b=1+2%203%3A%2F%3F&n=7");
  event.setProperties({{"skip", Value(Value::Array{})}});
  EXPECT_EQ(event.httpPostForm(), "");
  event.setProperties({});
  EXPECT_FALSE(event.httpPostForm());
  EXPECT_EQ(PembaStatEvent::stringByFormURLEncoding("\xE4\xB8\xAD#[]@!$&'()*,;=\r\n~"),
            "%E4%B8%AD%23%5B%5D%40%21%24%26%27%28%29%2A%2C%3B%3D%0D%0A~");
}

TEST_F(PembaStatEventTest, RemoveAndReadRules) {
  PembaStatEvent event;
  event.removeObjectForKey("");
  EXPECT_TRUE(event.objectForKey("time").isNumber());
  event.removeObjectForKey("time");
  EXPECT_TRUE(event.objectForKey("time").isNone());
  EXPECT_TRUE(event.objectForKey("").isNone());  // a precondition failure, answered with nothing
}

TEST_F(PembaStatEventTest, ArchiveKeepsPropertiesAndClasses) {
  auto event = std::make_shared<PembaStatEvent>();
  event->setAct("sjkivochannelin");
  event->setObject(arrayValue({"460", "01"}), "ntm");
  event->addObject(Value("a"), "l");
  const std::string path = home() + "/event";
  ASSERT_TRUE(event->writeToFile(path));
  clock().advanceSeconds(100);
  auto read = PembaStatEvent::eventWithContentsOfFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->httpPostForm(), event->httpPostForm());
  EXPECT_EQ(read->objectForKey("time").asInt(), 1767225600);  // no fresh time
  EXPECT_TRUE(platform::asMutableArray(read->objectForKey("l")));

  EXPECT_FALSE(PembaStatEvent::eventWithContentsOfFile(home() + "/missing"));
  platform::KeyedArchiver::archiveRootObject(Value("text"), home() + "/foreign");
  EXPECT_FALSE(PembaStatEvent::eventWithContentsOfFile(home() + "/foreign"));
  platform::writeFileAtomically(home() + "/garbage", "garbage");
  EXPECT_FALSE(PembaStatEvent::eventWithContentsOfFile(home() + "/garbage"));

  auto behaviour = std::make_shared<PembaStatUserBehaviorEvent>();
  behaviour->commitUserBehaviorWithId("tap", 1, Value(1), std::nullopt);
  ASSERT_TRUE(behaviour->writeToFile(path));
  auto readBehaviour =
      std::dynamic_pointer_cast<PembaStatUserBehaviorEvent>(PembaStatEvent::eventWithContentsOfFile(path));
  ASSERT_TRUE(readBehaviour);
  EXPECT_EQ(readBehaviour->maxCountLimitOfBehavior(), 0u);
  EXPECT_EQ(readBehaviour->countOfAppBehaviors(), 1u);
}

TEST_F(PembaStatEventTest, CopyFreezesListsAndDropsTransientState) {
  PembaStatUserBehaviorEvent event;
  event.setMaxCountLimitOfBehavior(3);
  event.commitUserBehaviorWithId("tap", 1, Value(1), Value::Array{"p"});
  event.internalUserInfo()[PembaStatEvent::kBeginCommitEventTimestampKey] = platform::Date::now();
  auto copy = std::dynamic_pointer_cast<PembaStatUserBehaviorEvent>(event.copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->httpPostForm(), event.httpPostForm());
  EXPECT_TRUE(copy->internalUserInfo().empty());
  EXPECT_EQ(copy->maxCountLimitOfBehavior(), 10u);
  EXPECT_TRUE(copy->objectForKey("even").isArray());    // immutable in the copy
  EXPECT_EQ(copy->eventBehaviors()->items.size(), 0u);  // the accessor replaces it with an empty list
}

class RecordingDelegate : public PembaStatUserBehaviorEventDelegate {
 public:
  void userBehaviorEventWasFull(PembaStatUserBehaviorEvent&) override { ++full; }
  int full = 0;
};

TEST_F(PembaStatEventTest, UserActionsAndTheFullnessLimit) {
  RecordingDelegate delegate;
  PembaStatUserBehaviorEvent event(&delegate);
  event.commitUserBehaviorWithId("tap", 0, Value(1), std::nullopt);
  event.commitUserBehaviorWithId(std::nullopt, 1, Value(1), std::nullopt);
  event.commitUserBehaviorWithId("tap", 1, Value(), std::nullopt);
  event.commitUserBehaviorWithId("t|p", 1, Value(1), std::nullopt);
  EXPECT_EQ(event.countOfAppBehaviors(), 0u);
  event.commitUserBehaviorWithId("gift", 1, Value(30), Value::Array{Value(true)});
  EXPECT_EQ(asArrayValue(event.eventBehaviors()->items[0])->textValue(), "gift:1:30:1");
  for (int i = 0; i < 8; ++i) event.commitUserBehaviorWithId("tap", 2, Value("v"), std::nullopt);
  EXPECT_EQ(delegate.full, 0);
  event.commitUserBehaviorWithId("tap", 2, Value("v"), std::nullopt);  // the tenth
  EXPECT_EQ(delegate.full, 1);
  event.commitUserBehaviorWithId("tap", 2, Value("v"), std::nullopt);
  EXPECT_EQ(delegate.full, 2);
}

TEST_F(PembaStatEventTest, ViewVisitsNeedStrictlyOrderedTimes) {
  PembaStatUserBehaviorEvent event;
  event.willSwitchToView("Home");
  clock().advanceSeconds(0.25);
  event.didSwitchViewTo("Home");
  clock().advanceSeconds(12.7);
  event.willSwitchToView("Chat");
  ASSERT_EQ(event.viewBehaviors()->items.size(), 1u);
  EXPECT_EQ(asArrayValue(event.viewBehaviors()->items[0])->textValue(), "Home:Chat:12:250");

  event.didSwitchViewTo("Other");  // another name discards the visit
  clock().advanceSeconds(5);
  event.willSwitchToView(std::nullopt);
  EXPECT_EQ(event.viewBehaviors()->items.size(), 1u);

  event.willSwitchToView("Same");
  event.didSwitchViewTo("Same");  // appeared at the instant it was announced
  clock().advanceSeconds(5);
  event.willSwitchToView("Next");
  EXPECT_EQ(event.viewBehaviors()->items.size(), 1u);

  clock().advanceSeconds(1);
  event.didSwitchViewTo("Next");
  event.willSwitchToView("");  // ends at the instant it appeared
  EXPECT_EQ(event.viewBehaviors()->items.size(), 1u);
  EXPECT_FALSE(event.currentViewName());
}

}  // namespace

namespace {

// Writes itself the way an archived array value is read, with whatever lists it is given, so that an
// archive can share one mutable list among many values.
class ArchivedArrayValue : public platform::Object, public platform::Coding {
 public:
  ArchivedArrayValue(Value fields, Value parameters) : fields_(std::move(fields)), parameters_(std::move(parameters)) {}
  std::string className() const override { return "PembaStatEventArrayValue"; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override {
    coder.encodeObject(fields_, "fields");
    coder.encodeObject(parameters_, "parameters");
  }

 private:
  Value fields_, parameters_;
};

Value archivedValue(Value fields, Value parameters = Value()) {
  return Value(std::make_shared<ArchivedArrayValue>(std::move(fields), std::move(parameters)));
}

TEST_F(PembaStatEventTest, ArrayValuesSharingOneArchivedListShareOneCopy) {
  // One mutable list of 20,000 numbers under 5,000 values: decoded, it is copied once, not 5,000 times.
  auto numbers = std::make_shared<platform::MutableArray>();
  for (int i = 0; i < 20000; ++i) numbers->items.emplace_back(i);
  auto root = std::make_shared<platform::MutableArray>();
  for (int i = 0; i < 5000; ++i) root->items.push_back(archivedValue(Value(numbers), Value(Value::Array{"p"})));
  const auto data = platform::KeyedArchiver::archivedDataWithRootObject(Value(root));
  ASSERT_TRUE(data.has_value());
  PembaStatEvent::registerArchiveClasses();
  const Value decoded = platform::KeyedUnarchiver::unarchiveObjectWithData(*data);
  auto list = platform::asMutableArray(decoded);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->items.size(), 5000u);
  auto first = asArrayValue(list->items.front());
  ASSERT_TRUE(first);
  ASSERT_EQ(first->fields().size(), 20000u);
  EXPECT_EQ(first->fields()[19999], Value(19999));
  EXPECT_EQ(first->parameters(), Value::Array{"p"});
  for (const auto& item : list->items) {
    auto value = asArrayValue(item);
    ASSERT_TRUE(value);
    ASSERT_EQ(&value->fields(), &first->fields());
  }
}

TEST_F(PembaStatEventTest, DecodedArrayValuesFollowTheValueRules) {
  PembaStatEvent::registerArchiveClasses();
  auto shared = std::make_shared<platform::MutableArray>(Value::Array{"a", 2});
  auto bad = std::make_shared<platform::MutableArray>(Value::Array{"a|b"});
  struct Case {
    const char* name;
    Value fields, parameters;
    std::optional<std::string> text;  // nothing when the value is refused
  };
  const Case cases[] = {
      {"shared mutable list", Value(shared), Value(), "a:2"},
      {"immutable lists", Value(Value::Array{"x"}), Value(Value::Array{1, 2}), "x:1;2"},
      {"entries that are no lists count as none", Value("x"), Value(Value::Array{"y"}), "y"},
      {"no elements at all", Value(Value::Array{}), Value(), std::nullopt},
      {"a forbidden character in a shared list", Value(bad), Value(), std::nullopt},
      {"a forbidden character after a valid shared list", Value(shared), Value(bad), std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case twice in one archive, so that the second decoding meets lists already copied.
    auto root = std::make_shared<platform::MutableArray>(
        Value::Array{archivedValue(c.fields, c.parameters), archivedValue(c.fields, c.parameters)});
    const auto data = platform::KeyedArchiver::archivedDataWithRootObject(Value(root));
    ASSERT_TRUE(data.has_value()) << c.name;
    auto list = platform::asMutableArray(platform::KeyedUnarchiver::unarchiveObjectWithData(*data));
    ASSERT_TRUE(list) << c.name;
    ASSERT_EQ(list->items.size(), 2u) << c.name;
    for (const auto& item : list->items) {
      auto value = asArrayValue(item);
      if (!c.text) {
        EXPECT_TRUE(item.isNone()) << c.name;  // a refused value decodes as nothing
        continue;
      }
      ASSERT_TRUE(value) << c.name;
      EXPECT_EQ(value->textValue(), c.text) << c.name;
    }
  }
}

TEST_F(PembaStatEventTest, DamagedArchivesYieldNoEventOrAWholeOne) {
  auto event = std::make_shared<PembaStatUserBehaviorEvent>();
  event->setAct("sjkivochannelin");
  event->setObject(arrayValue({"460", "01"}, Value::Array{"x"}), "ntm");
  event->commitUserBehaviorWithId("tap", 1, Value(1), Value::Array{"p"});
  const std::string path = home() + "/event";
  ASSERT_TRUE(event->writeToFile(path));
  std::string golden;
  ASSERT_TRUE(platform::readFile(path, &golden));
  PembaStatEvent::registerArchiveClasses();

  auto check = [](const platform::Bytes& bytes) {
    const Value root = platform::KeyedUnarchiver::unarchiveObjectWithData(bytes);
    if (auto e = std::dynamic_pointer_cast<PembaStatEvent>(root.asObject())) {
      (void)e->httpPostForm();
      for (const auto& [k, v] : e->properties()) (void)PembaStatEventValueValidator::stringFromValue(v);
    }
  };
  const platform::Bytes bytes(golden.begin(), golden.end());
  for (size_t n = 0; n < bytes.size(); ++n) check(platform::Bytes(bytes.begin(), bytes.begin() + n));
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 100000; ++i) {
    platform::Bytes damaged = bytes;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int k = 0; k < edits; ++k) damaged[next() % damaged.size()] = static_cast<uint8_t>(next() >> 24);
    check(damaged);
  }
  check(platform::Bytes(bytes.size() * 2, 0xFF));  // oversized garbage
}

}  // namespace
