#include "utils/device/CoreUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/core/Log.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/InterfaceAddresses.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "utils/device/DeviceUtils.h"
#include "testing/fixture/LogCapture.h"

namespace {

using platform::InterfaceAddress;

InterfaceAddress link(const std::string& name, platform::Bytes mac,
                      int linkType = InterfaceAddress::kLinkTypeEthernet) {
  InterfaceAddress e;
  e.name = name;
  e.family = InterfaceAddress::Family::Link;
  e.address = std::move(mac);
  e.linkType = linkType;
  return e;
}

class CoreUtilsTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    platform::InterfaceAddresses::reset();
    KivoTest::TearDown();
  }
  void setCarrier(const std::string& name, const std::string& mcc, const std::string& mnc) {
    platform::Carrier c;
    c.carrierName = name;
    c.mobileCountryCode = mcc;
    c.mobileNetworkCode = mnc;
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(c);
  }
  kivotest::LogCapture log_;
};

TEST_F(CoreUtilsTest, MacAddressIsTheEthernetAddressOfEn0) {
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{
      link("lo0", {}, 0),
      link("en1", {1, 2, 3, 4, 5, 6}),
      link("en0", {0x00, 0x1a, 0x2B, 0xc0, 0xff, 0x09}),
  });
  EXPECT_EQ(CoreUtils::getMacAddress(), "001a2bc0ff09");
  EXPECT_EQ(DeviceUtils::getUniqueDeviceId(), "001a2bc0ff09");
  // Held for the process: a later change of interfaces does not show.
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{});
  EXPECT_EQ(CoreUtils::getMacAddress(), "001a2bc0ff09");
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(CoreUtilsTest, NoMatchingInterfaceHoldsTheEmptyText) {
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{
      link("en0", {1, 2, 3, 4, 5, 6}, 0),  // not Ethernet
      link("en0", {}),                     // no address
  });
  EXPECT_EQ(CoreUtils::getMacAddress(), "");
  platform::InterfaceAddresses::setOverride(std::vector<InterfaceAddress>{link("en0", {1, 2, 3, 4, 5, 6})});
  EXPECT_EQ(CoreUtils::getMacAddress(), "") << "the interfaces are not listed again";
  EXPECT_EQ(DeviceUtils::getUniqueDeviceId(), "");
  const auto lines = log_->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("+[DeviceUtils getUniqueDeviceId] Failed to retrieve unique device Id!"),
            std::string::npos);
}

TEST_F(CoreUtilsTest, WithoutANetworkCardTheDeviceIdIsDerivedFromTheMachine) {
  // This machine's interfaces, none of them playing the Wi-Fi, as in a container with only loopback.
  const std::string machineId = home() + "/machine-id";
  ASSERT_TRUE(platform::writeFileAtomically(machineId, "0123456789abcdef0123456789abcdef\n"));
  platform::Configuration::sharedObject().setRoot(
      *platform::Value::fromJson(R"({"device": {"interfaces": {"en0": null}}})"));
  platform::InterfaceAddresses::reset();
  platform::InterfaceAddresses::setMachineIdentifierFile(machineId);
  EXPECT_EQ(DeviceUtils::getUniqueDeviceId(), "52277a6d5d40");
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(CoreUtilsTest, FailedListingIsTriedAgain) {
  platform::InterfaceAddresses::setOverride(
      std::vector<InterfaceAddress>{link("en0", {0xaa, 0xbb, 0, 0, 0, 1})});
  platform::InterfaceAddresses::setListingFails(true);
  EXPECT_EQ(CoreUtils::getMacAddress(), std::nullopt);
  EXPECT_EQ(DeviceUtils::getUniqueDeviceId(), "");
  platform::InterfaceAddresses::setListingFails(false);
  EXPECT_EQ(CoreUtils::getMacAddress(), "aabb00000001");
}

TEST_F(CoreUtilsTest, PropertyListsAndTheApplicationVersion) {
  const std::string dir = home() + "/bundle";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(platform::writeFileAtomically(dir + "/Info.json", R"({"CFBundleVersion": "3.2.1", "n": 5})"));
  ASSERT_TRUE(platform::writeFileAtomically(dir + "/Broken.json", "{not json"));
  platform::Bundle::setMainBundlePath(dir);
  EXPECT_EQ(CoreUtils::getAppVersion(), "3.2.1");
  EXPECT_EQ(CoreUtils::readPList("Info", "n").asInt(), 5);
  EXPECT_TRUE(CoreUtils::readPList("Info", "missing").isNone());
  EXPECT_TRUE(CoreUtils::readPList("Absent", "CFBundleVersion").isNone());
  EXPECT_TRUE(CoreUtils::readPList("Broken", "x").isNone());
  EXPECT_TRUE(CoreUtils::readPList("../Info", "CFBundleVersion").isNone());
  // Held once found.
  ASSERT_TRUE(platform::writeFileAtomically(dir + "/Info.json", R"({"CFBundleVersion": "9.9.9"})"));
  platform::Bundle::setMainBundlePath(dir);
  EXPECT_EQ(CoreUtils::getAppVersion(), "3.2.1");
}

TEST_F(CoreUtilsTest, MissingVersionIsAskedAgain) {
  const std::string dir = home() + "/bundle";
  std::filesystem::create_directories(dir);
  platform::Bundle::setMainBundlePath(dir);
  EXPECT_EQ(CoreUtils::getAppVersion(), "");
  ASSERT_TRUE(platform::writeFileAtomically(dir + "/Info.json", R"({"CFBundleVersion": "2.0.0"})"));
  platform::Bundle::setMainBundlePath(dir);
  EXPECT_EQ(CoreUtils::getAppVersion(), "2.0.0");
}

TEST_F(CoreUtilsTest, CarrierClassRules) {
  const struct {
    const char* name;
    const char* mcc;
    const char* mnc;
    int type;
  } rows[] = {
      {"\xE4\xB8\xAD\xE5\x9B\xBD\xE8\x81\x94\xE9\x80\x9A", "999", "99", 1},  // 中国联通 whatever the codes
      {"\xE4\xB8\xAD\xE5\x9B\xBD\xE7\xA7\xBB\xE5\x8A\xA8", "", "", 0},       // 中国移动
      {"\xE4\xB8\xAD\xE5\x9B\xBD\xE7\x94\xB5\xE4\xBF\xA1", "460", "01", 2},  // 中国电信: the name wins
      {"", "460", "01", 3},                                                  // no name
      {"Carrier", "460", "11", 3},
      {"Carrier", "460", "01", 1},
      {"Carrier", "460", "06", 1},
      {"Carrier", "460", "00", 0},
      {"Carrier", "460", "02", 0},
      {"Carrier", "460", "07", 0},
      {"Carrier", "460", "03", 2},
      {"Carrier", "460", "05", 2},
      {"Carrier", "310", "01", 3},
      {"Carrier", "", "01", 3},
      {"Carrier", "460", "", 3},
      {"Carrier", "04601", "1030", 2},  // "contains", not equality
      {"Carrier", "460", "1003", 0},    // 00 is tested before 03
  };
  for (const auto& r : rows) {
    setCarrier(r.name, r.mcc, r.mnc);
    EXPECT_EQ(CoreUtils::getCarrierType(), r.type) << r.name << " " << r.mcc << " " << r.mnc;
  }
  setCarrier("Carrier", "460", "01");
  EXPECT_EQ(CoreUtils::getCarrierName(), "Carrier");
  EXPECT_EQ(CoreUtils::CountryCode(), "460");
  EXPECT_EQ(CoreUtils::SPCode(), "01");
  platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(std::nullopt);
  EXPECT_EQ(CoreUtils::getCarrierType(), 3);
  EXPECT_EQ(CoreUtils::getCarrierName(), std::nullopt);
  EXPECT_EQ(CoreUtils::CountryCode(), std::nullopt);
  EXPECT_EQ(CoreUtils::SPCode(), std::nullopt);
}

TEST_F(CoreUtilsTest, DeviceModelAndSystemVersion) {
  platform::DeviceInfo::currentDevice().setMachine("iPhone5,2");
  platform::DeviceInfo::currentDevice().setSystemVersion("6.1.4");
  EXPECT_EQ(CoreUtils::getDeviceModel(), "iPhone5.2");
  EXPECT_EQ(CoreUtils::getOSVersion(), "6.1.4");
  platform::DeviceInfo::currentDevice().setMachine("a,b,,c");
  EXPECT_EQ(CoreUtils::getDeviceModel(), "a.b..c");
}

TEST(CoreUtilsVersion, ThreePartVersionsBecomeNumbers) {
  const std::pair<const char*, int64_t> rows[] = {
      {"3.2.1", 3000002000001LL},
      {"10.0.12", 10000000000012LL},
      {"0.0.0", 0},
      {"1.999999.999999", 1999999999999LL},
      {"3.2", 0},
      {"3.2.1.4", 0},
      {"", 0},
      {"...", 0},
      {"3.2.x", 3000002000000LL},
      {"3.2.0", 3000002000000LL},
      {" 4.5b.6rc", 4000005000006LL},
      {"1.2.-3", 1000002},             // "1000002-00003" read up to the minus sign
      {"99999999999.0.0", INT64_MAX},  // a part beyond int saturates, then the number
      {"99999999999.99999999999.99999999999", INT64_MAX},
      {"-1.0.0", -1000000000000LL},
  };
  for (const auto& [text, number] : rows) EXPECT_EQ(CoreUtils::convertVersionToInt(text), number) << text;
}

TEST(CoreUtilsVersion, GeneratedTextsNeverBreak) {
  std::mt19937 rng(17);
  const char alphabet[] = "0123456789..-+ x\xFF";
  for (int i = 0; i < 100000; ++i) {
    std::string text(rng() % 14, '0');
    for (auto& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
    const int64_t n = CoreUtils::convertVersionToInt(text);
    if (std::count(text.begin(), text.end(), '.') != 2) {
      ASSERT_EQ(n, 0) << text;
    }
  }
}

std::vector<std::pair<std::string, TagRange>> pieces(const std::string& text, const std::string& open = "[x]",
                                                     const std::string& close = "[/x]") {
  std::vector<std::pair<std::string, TagRange>> out;
  const auto found = CoreUtils::extractContentsBetweenTags(text, open, close);
  if (!found) return out;
  EXPECT_FALSE(found->empty());
  for (const auto& p : *found) out.emplace_back(p->content(), p->range());
  return out;
}

using Pieces = std::vector<std::pair<std::string, TagRange>>;

TEST(CoreUtilsTags, BalancedPairsInTextOrder) {
  EXPECT_EQ(pieces("a[x]1[/x]b[x]2[/x]"), (Pieces{{"1", {1, 8}}, {"2", {10, 8}}}));
  EXPECT_EQ(pieces("[x]1[x]2[/x]3[/x]"), (Pieces{{"1[x]2[/x]3", {0, 17}}}));
  EXPECT_EQ(pieces("[x]1[x]2[/x]"), Pieces{});
  EXPECT_EQ(pieces("[x]1[/x][x]2"), (Pieces{{"1", {0, 8}}}));
  EXPECT_EQ(pieces("[/x]a[x]b[/x]"), (Pieces{{"b", {5, 8}}}));
  EXPECT_EQ(pieces("[x][/x]"), (Pieces{{"", {0, 7}}}));
  EXPECT_EQ(pieces("no tags"), Pieces{});
  EXPECT_FALSE(CoreUtils::extractContentsBetweenTags("", "[x]", "[/x]"));
  EXPECT_FALSE(CoreUtils::extractContentsBetweenTags("[x]1[/x]", "", "[/x]"));
  EXPECT_FALSE(CoreUtils::extractContentsBetweenTags("[x]1[/x]", "[x]", ""));
}

TEST(CoreUtilsTags, RangesCountUtf16Units) {
  // 图 is one unit, the emoji two.
  EXPECT_EQ(pieces("\xE5\x9B\xBE\xF0\x9F\x98\x80[zqimg]http://h/a.jpg[/zqimg]", "[zqimg]", "[/zqimg]"),
            (Pieces{{"http://h/a.jpg", {3, 29}}}));
}

TEST(CoreUtilsTags, PrefixesOfAGoldenTextNeverBreak) {
  const std::string golden = "x[x]\xE4\xB8\xAD[x]2[/x]3[/x]y[x]4[/x][/x][x]";
  for (size_t n = 0; n <= golden.size(); ++n) {
    const auto found = CoreUtils::extractContentsBetweenTags(golden.substr(0, n), "[x]", "[/x]");
    if (!found) continue;
    for (const auto& p : *found) {
      const TagRange r = p->range();
      EXPECT_GE(r.length, 7u);
    }
  }
  std::mt19937 rng(3);
  const char* atoms[] = {"[x]", "[/x]", "a", "\xE4\xB8\xAD", "[", "]", "\xFF"};
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int k = rng() % 10; k > 0; --k) text += atoms[rng() % std::size(atoms)];
    const auto found = CoreUtils::extractContentsBetweenTags(text, "[x]", "[/x]");
    if (found) {
      ASSERT_FALSE(found->empty());
    }
  }
}

TEST(CoreUtilsTags, LongMessagesAreCutWhole) {
  // Message texts come from other users: ten thousand nested openings before their closings are cut in one
  // pass, not by searching the rest of the text again at every step.
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "[img]";
  for (int i = 0; i < 10000; ++i) text += "[/img]";
  text += "[img]a[/img]";
  const auto found = pieces(text, "[img]", "[/img]");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].second.location, 0u);
  EXPECT_EQ(found[0].second.length, 110000u);
  EXPECT_EQ(found[1], (std::pair<std::string, TagRange>{"a", {110000, 12}}));
}

TEST(CoreUtilsTags, AgreesWithTheStepByStepScan) {
  // The scan as the steps describe it, searching afresh at every step (ASCII texts: bytes are units).
  const auto reference = [](const std::string& s, const std::string& open, const std::string& close) {
    Pieces out;
    size_t o = s.find(open);
    while (o != std::string::npos) {
      size_t depth = 1, from = o + open.size(), c;
      while (true) {
        c = s.find(close, from);
        if (c == std::string::npos) return out;
        const size_t nested = s.find(open, from);
        if (nested != std::string::npos && nested < c) {
          ++depth;
          from = nested + open.size();
        } else if (--depth == 0) {
          break;
        } else {
          from = c + close.size();
        }
      }
      const size_t begin = o + open.size();
      out.emplace_back(s.substr(begin, c - begin),
                       TagRange{static_cast<uint32_t>(o), static_cast<uint32_t>(c + close.size() - o)});
      o = s.find(open, c + close.size());
    }
    return out;
  };
  std::mt19937 rng(5);
  const char* atoms[] = {"[x]", "[/x]", "a", "[", "x", "]", "/", "[x", "x]"};
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (int k = rng() % 16; k > 0; --k) text += atoms[rng() % std::size(atoms)];
    ASSERT_EQ(pieces(text), reference(text, "[x]", "[/x]")) << text;
    // Tags that overlap themselves.
    ASSERT_EQ(pieces(text, "xx", "x]"), reference(text, "xx", "x]")) << text;
  }
}

TEST(CoreUtilsXml, FirstElement) {
  const struct {
    const char* text;
    std::optional<std::string> found;
  } rows[] = {
      {"<a><t>hello</t></a>", "hello"},
      {"<t>1</t><t>2</t>", "1"},
      {"<t></t>", std::nullopt},       // nothing between them
      {"</t><t>x</t>", std::nullopt},  // the first end tag comes first
      {"<t>open", std::nullopt},
      {"close</t>", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(CoreUtils::findXmlTag(r.text, "<t>", "</t>"), r.found) << r.text;
  EXPECT_EQ(CoreUtils::findXmlTag("<t>x</t>", "", "</t>"), std::nullopt);
}

TEST(CoreUtilsSensitive, NoTextIsSensitive) {
  for (const char* text : {"", "anything", "\xE6\x95\x8F\xE6\x84\x9F"})
    EXPECT_FALSE(CoreUtils::hasSensitiveText(text));
}

}  // namespace
