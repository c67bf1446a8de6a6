#include "ui/shell/ShareUtils.h"

#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace {

class ShareUtilsTest : public kivotest::KivoTest {};

TEST_F(ShareUtilsTest, TheChannelAddressNamesTheTopChannelThenTheSubChannelOnTheConfiguredSite) {
  EXPECT_EQ(ShareUtils::generateChannelShareUrl(1001, 1002), "http://127.0.0.1:18080/go.html#1001/1002");
  platform::Value shell;
  shell.set("webSiteDomain", "www.kivo.example");
  platform::Value root = platform::Configuration::sharedObject().root();
  root.set("shell", shell);
  platform::Configuration::sharedObject().setRoot(root);
  EXPECT_EQ(ShareUtils::generateChannelShareUrl(4000000000u, 0), "http://www.kivo.example/go.html#4000000000/0");
}

}  // namespace
