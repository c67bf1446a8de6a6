#include "platform/foundation/Configuration.h"

#include <cstdlib>
#include <optional>

#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

const char* kGolden = R"({"device": {"systemVersion": "6.1", "carrier": {"mcc": "460", "mnc": "00"}},
                          "frontend": {"host": "127.0.0.1", "ports": [800, 801]}})";

class ConfigurationTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    if (const char* env = std::getenv("KIVO_CONFIG")) saved_ = env;
    ::unsetenv("KIVO_CONFIG");
    kivotest::KivoTest::SetUp();
  }
  void TearDown() override {
    kivotest::KivoTest::TearDown();
    if (saved_)
      ::setenv("KIVO_CONFIG", saved_->c_str(), 1);
    else
      ::unsetenv("KIVO_CONFIG");
  }
  std::string homeFile() const { return Paths::join(home(), "config.json"); }

 private:
  std::optional<std::string> saved_;
};

TEST_F(ConfigurationTest, NoFileMeansEveryDefault) {
  Configuration& c = Configuration::sharedObject();
  EXPECT_TRUE(c.root().isDictionary());
  EXPECT_EQ(c.root().size(), 0u);
  EXPECT_TRUE(c.section("device").isNone());
  EXPECT_TRUE(c.reload());
}

TEST_F(ConfigurationTest, ReadsTheFileUnderTheAppHome) {
  ASSERT_TRUE(writeFileAtomically(homeFile(), kGolden));
  EXPECT_EQ(Configuration::path(), homeFile());
  Configuration& c = Configuration::sharedObject();
  EXPECT_EQ(c.section("device")["systemVersion"].asString(), "6.1");
  EXPECT_EQ(c.section("frontend")["ports"].at(1).asInt(), 801);
  EXPECT_TRUE(c.section("absent").isNone());
}

TEST_F(ConfigurationTest, EnvironmentNamesAnotherFile) {
  ASSERT_TRUE(writeFileAtomically(homeFile(), R"({"device": {"model": "home"}})"));
  const std::string other = Paths::join(home(), "other.json");
  ASSERT_TRUE(writeFileAtomically(other, R"({"device": {"model": "env"}})"));
  ::setenv("KIVO_CONFIG", other.c_str(), 1);
  EXPECT_EQ(Configuration::path(), other);
  EXPECT_EQ(Configuration::sharedObject().section("device")["model"].asString(), "env");
}

TEST_F(ConfigurationTest, ContentThatIsNoObjectIsIgnored) {
  for (const char* text : {"[1, 2]", "\"device\"", "{\"device\": ", "", "\xff\xfe", "null"}) {
    ASSERT_TRUE(writeFileAtomically(homeFile(), text));
    Configuration c;
    EXPECT_FALSE(c.reload()) << text;
    EXPECT_TRUE(c.root().isDictionary());
    EXPECT_EQ(c.root().size(), 0u) << text;
  }
  // A section that is not an object reads as absent.
  ASSERT_TRUE(writeFileAtomically(homeFile(), R"({"device": [1], "net": "x"})"));
  Configuration c;
  EXPECT_TRUE(c.section("device").isNone());
  EXPECT_TRUE(c.section("net").isNone());
}

TEST_F(ConfigurationTest, EveryPrefixOfAFileIsReadOrRefusedWhole) {
  const std::string golden = kGolden;
  for (size_t n = 0; n < golden.size(); ++n) {
    ASSERT_TRUE(writeFileAtomically(homeFile(), golden.substr(0, n)));
    Configuration c;
    // A cut file is never half-used.
    EXPECT_EQ(c.root().size(), 0u) << n;
  }
  ASSERT_TRUE(writeFileAtomically(homeFile(), golden));
  Configuration c;
  EXPECT_EQ(c.root().size(), 2u);
}

TEST_F(ConfigurationTest, SetRootReplacesTheContent) {
  Configuration& c = Configuration::sharedObject();
  c.setRoot(*Value::fromJson(kGolden));
  EXPECT_EQ(c.section("device")["carrier"]["mnc"].asString(), "00");
  c.setRoot(Value(3));
  EXPECT_EQ(c.root().size(), 0u);
}

}  // namespace
}  // namespace platform
