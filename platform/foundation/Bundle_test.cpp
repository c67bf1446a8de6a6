#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"

using platform::Bundle;
using platform::Locale;
using platform::Paths;

namespace {

class BundleTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    root_ = Paths::join(home(), "app/resources");
    write("Info.json", R"({"CFBundleVersion": "2.3.4", "CFBundleIdentifier": "com.example.app",
                          "CFBundleDevelopmentRegion": "zh-Hans", "Features": {"im": true}})");
    write("strings/zh-Hans/Localizable.json", R"({"today": "今天", "minute": "分钟", "count": 3})");
    write("strings/en/Localizable.json", R"({"today": "Today"})");
    write("strings/zh-Hans/text.json", R"({"subscribe_start": "%s开播了"})");
    write("sounds/message.wav", "RIFF");
    write("message.wav", "RIFF");
    write("Config.json", R"({"hosts": ["127.0.0.1"]})");
    write("Broken.json", R"({"unterminated": )");
    Paths::ensureDirectory(Paths::join(home(), "app"));
    platform::writeFileAtomically(Paths::join(home(), "app/secret.txt"), "outside");
  }

  void write(const std::string& rel, const std::string& text) {
    const std::string path = Paths::join(root_, rel);
    Paths::ensureDirectory(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(platform::writeFileAtomically(path, text));
  }

  std::string root_;
};

TEST_F(BundleTest, InfoListGivesVersionIdentifierAndAnyKey) {
  Bundle bundle(root_);
  EXPECT_EQ(bundle.bundleVersion(), "2.3.4");
  EXPECT_EQ(bundle.bundleIdentifier(), "com.example.app");
  EXPECT_TRUE(bundle.objectForInfoDictionaryKey("Features")["im"].asBool());
  EXPECT_TRUE(bundle.objectForInfoDictionaryKey("Missing").isNone());
  EXPECT_EQ(bundle.propertyListForResource("Config")->operator[]("hosts").at(0).asString(), "127.0.0.1");
  EXPECT_FALSE(bundle.propertyListForResource("Broken").has_value());
  EXPECT_FALSE(bundle.propertyListForResource("Absent").has_value());

  Bundle empty(Paths::join(home(), "nowhere"));
  EXPECT_TRUE(empty.infoDictionary().isDictionary());
  EXPECT_EQ(empty.bundleVersion(), "");
}

TEST_F(BundleTest, LocalizedStringsFollowTheCurrentLocale) {
  Bundle bundle(root_);
  EXPECT_EQ(bundle.localizations(), (std::vector<std::string>{"en", "zh-Hans"}));
  struct Case {
    const char* locale;
    const char* localization;
    const char* today;
  };
  const Case cases[] = {
      {"zh_CN", "zh-Hans", "今天"},
      {"zh-Hans", "zh-Hans", "今天"},
      {"en_US", "en", "Today"},
      {"fr_FR", "zh-Hans", "今天"},  // no French: the development region
      {"C", "zh-Hans", "今天"},      // "C" and "POSIX" choose no language: the development region
      {"POSIX", "zh-Hans", "今天"},
      {"en_US_POSIX", "zh-Hans", "今天"},
  };
  for (const Case& c : cases) {
    Locale::setCurrentLocale(Locale(c.locale));
    EXPECT_EQ(bundle.preferredLocalization(), c.localization) << c.locale;
    EXPECT_EQ(bundle.localizedStringForKey("today", ""), c.today) << c.locale;
  }
  Locale::setCurrentLocale(Locale("zh_CN"));
  EXPECT_EQ(bundle.localizedStringForKey("subscribe_start", "", "text"), "%s开播了");
  // A missing key, or one whose entry is not text, gives the default, else the key.
  EXPECT_EQ(bundle.localizedStringForKey("yesterday", "昨天"), "昨天");
  EXPECT_EQ(bundle.localizedStringForKey("yesterday", ""), "yesterday");
  EXPECT_EQ(bundle.localizedStringForKey("count", ""), "count");
  EXPECT_EQ(bundle.localizedStringForKey("today", "", "NoSuchTable"), "today");
  EXPECT_EQ(bundle.localizedStringForKey("today", "", "../../Info"), "today");
}

// The phone's language: its device setting, else the environment's choice; "C", "POSIX" or nothing at all
// choose none, and the development region holds.
TEST_F(BundleTest, TheLanguageComesFromTheDeviceSettingElseTheEnvironmentElseTheDevelopmentRegion) {
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? v : "", v != nullptr});
  }
  struct Case {
    const char* lcAll;
    const char* lang;
    const char* setting;  // the configuration's device.language, or none
    const char* localization;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "zh-Hans"},          // nothing chosen
      {nullptr, "C.UTF-8", nullptr, "zh-Hans"},        // the environment of a machine without a language
      {"POSIX", "en_US.UTF-8", nullptr, "zh-Hans"},    // LC_ALL decides before LANG
      {nullptr, "en_US.UTF-8", nullptr, "en"},
      {nullptr, "C.UTF-8", "en", "en"},                // the person asks for English
      {nullptr, "en_US.UTF-8", "zh-Hans", "zh-Hans"},  // the setting decides before the environment
      {nullptr, "en_US.UTF-8", "C", "en"},             // a setting naming no language leaves the choice
  };
  Bundle bundle(root_);
  for (const Case& c : cases) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    if (c.lcAll) ::setenv("LC_ALL", c.lcAll, 1);
    if (c.lang) ::setenv("LANG", c.lang, 1);
    platform::Configuration::sharedObject().setRoot(
        c.setting ? platform::Value(platform::Value::Dictionary{
                        {"device", platform::Value(platform::Value::Dictionary{{"language", platform::Value(c.setting)}})}})
                  : platform::Value(platform::Value::Dictionary{}));
    EXPECT_EQ(bundle.preferredLocalization(), c.localization)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-") << " " << (c.setting ? c.setting : "-");
  }
  for (const Saved& s : saved) {
    if (s.set) ::setenv(s.name, s.value.c_str(), 1);
    else ::unsetenv(s.name);
  }
}

TEST_F(BundleTest, ResourcesAreFoundByNameAndTypeInsideTheFolderOnly) {
  Bundle bundle(root_);
  EXPECT_EQ(bundle.pathForResource("message", "wav"), Paths::join(root_, "message.wav"));
  EXPECT_EQ(bundle.pathForResource("message", ".wav"), Paths::join(root_, "message.wav"));
  EXPECT_EQ(bundle.pathForResource("message.wav", ""), Paths::join(root_, "message.wav"));
  EXPECT_EQ(bundle.pathForResource("message", "wav", "sounds"), Paths::join(root_, "sounds/message.wav"));
  EXPECT_EQ(bundle.pathForResource("message", "mp3"), "");
  EXPECT_EQ(bundle.pathForResource("", "wav"), "");
  EXPECT_EQ(bundle.pathForResource("sounds", ""), "");  // a folder is no resource
  EXPECT_EQ(bundle.pathForResource("../secret", "txt"), "");
  EXPECT_EQ(bundle.pathForResource("secret", "txt", ".."), "");
}

TEST_F(BundleTest, MainBundleIsSettableAndDefaultsToTheApplicationsResources) {
  Bundle::setMainBundlePath(root_);
  EXPECT_EQ(Bundle::mainBundle().bundleVersion(), "2.3.4");
  platform::Singletons::resetAll();
  // The application's own resources carry its version and identifier.
  const char* env = std::getenv("KIVO_RESOURCES");
  if (!env || !*env) {
    EXPECT_NE(Bundle::mainBundle().resourcePath(), root_);
    EXPECT_FALSE(Bundle::mainBundle().bundleVersion().empty());
    EXPECT_FALSE(Bundle::mainBundle().bundleIdentifier().empty());
  }
}

}  // namespace
