/*
 * Sets the switches through SdkConfig and reads them back from the shared CoreStorage, which must
 * still hold its starting values when the test begins.
 */
#include "service/link/SdkConfig.h"

#include <gtest/gtest.h>

#include "service/types/account/CoreStorage.h"
#include "testing/fixture/KivoTest.h"

namespace {

class SdkConfigTest : public kivotest::KivoTest {};

TEST_F(SdkConfigTest, SwitchesStartOffAndEachSetsItsOwn) {
  CoreStorage& storage = CoreStorage::sharedObject();
  EXPECT_FALSE(storage.supportQun());
  EXPECT_FALSE(storage.supportIm());
  EXPECT_FALSE(storage.supportSocialNotice());
  EXPECT_FALSE(storage.supportVideo());

  // One switch goes on alone first, so a setter that wrote to its neighbour's flag would show up
  // in the supportQun check.
  SdkConfig::setSupportIm(true);
  EXPECT_TRUE(storage.supportIm());
  EXPECT_FALSE(storage.supportQun());
  SdkConfig::setSupportQun(true);
  SdkConfig::setSupportSocialNotice(true);
  SdkConfig::setSupportVideo(true);
  EXPECT_TRUE(storage.supportQun());
  EXPECT_TRUE(storage.supportSocialNotice());
  EXPECT_TRUE(storage.supportVideo());
  SdkConfig::setSupportIm(false);
  EXPECT_FALSE(storage.supportIm());
}

}  // namespace
