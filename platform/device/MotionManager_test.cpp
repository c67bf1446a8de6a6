#include "platform/device/MotionManager.h"

#include <vector>

#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

class MotionManagerTest : public kivotest::KivoTest {
 protected:
  // Starts `m` on the main queue, recording what its handler receives.
  void start(MotionManager& m) {
    m.startAccelerometerUpdatesToQueue(DispatchQueue::main(),
                                       [this](const std::shared_ptr<AccelerometerData>& data, const Error&) {
                                         ASSERT_TRUE(data);
                                         ASSERT_TRUE(RunLoop::isMainThread());
                                         seen.push_back(data->acceleration);
                                       });
  }
  std::vector<Acceleration> seen;
};

TEST_F(MotionManagerTest, ReadingsFollowTheHeldPhoneAtEveryIntervalOnTheMainQueue) {
  MotionManager m;
  EXPECT_TRUE(m.isAccelerometerAvailable());
  EXPECT_FALSE(m.isAccelerometerActive());
  m.setAccelerometerUpdateInterval(0.5);
  start(m);
  EXPECT_TRUE(m.isAccelerometerActive());
  runFor(0.49);
  EXPECT_TRUE(seen.empty());
  runFor(0.02);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (Acceleration{0, 0, -1}));  // lying face up until told otherwise

  MotionManager::setAcceleration({0.9, 0.3, 0.1});
  runFor(1.0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], (Acceleration{0.9, 0.3, 0.1}));
  ASSERT_TRUE(m.accelerometerData());
  EXPECT_EQ(m.accelerometerData()->acceleration, (Acceleration{0.9, 0.3, 0.1}));
}

TEST_F(MotionManagerTest, StoppingEndsTheReadingsAndDestroyingStops) {
  MotionManager m;
  m.setAccelerometerUpdateInterval(0.5);
  start(m);
  runFor(0.5);
  const size_t before = seen.size();
  m.stopAccelerometerUpdates();
  runFor(5);
  EXPECT_EQ(seen.size(), before);
  EXPECT_FALSE(m.isAccelerometerActive());

  // A new start delivers again; a manager destroyed while running stops for good.
  start(m);
  runFor(1.0);
  EXPECT_EQ(seen.size(), before + 2);
  {
    MotionManager other;
    other.setAccelerometerUpdateInterval(0.1);
    start(other);
  }
  runFor(1.0);
  EXPECT_EQ(seen.size(), before + 4);
}

TEST_F(MotionManagerTest, WithoutAnAccelerometerNothingStarts) {
  MotionManager::setAccelerometerAvailable(false);
  MotionManager m;
  EXPECT_FALSE(m.isAccelerometerAvailable());
  start(m);
  EXPECT_FALSE(m.isAccelerometerActive());
  runFor(5);
  EXPECT_TRUE(seen.empty());
}

TEST_F(MotionManagerTest, TheIntervalHasAFloor) {
  MotionManager m;
  EXPECT_DOUBLE_EQ(m.accelerometerUpdateInterval(), MotionManager::kDefaultUpdateInterval);
  m.setAccelerometerUpdateInterval(0);
  EXPECT_DOUBLE_EQ(m.accelerometerUpdateInterval(), MotionManager::kMinimumUpdateInterval);
  m.setAccelerometerUpdateInterval(2);
  EXPECT_DOUBLE_EQ(m.accelerometerUpdateInterval(), 2);
}

TEST_F(MotionManagerTest, TheConfigurationSaysHowThePhoneIsHeld) {
  struct Case {
    const char* device;
    bool available;
    Acceleration held;
  } cases[] = {
      {R"({"accelerometer": {"acceleration": [0.1, -0.9, 0.2]}})", true, {0.1, -0.9, 0.2}},
      {R"({"accelerometer": {"available": false}})", false, {0, 0, -1}},
      {R"({"accelerometer": {"acceleration": [1, "x", 0], "available": 3}})", true, {0, 0, -1}},
      {R"({"accelerometer": [1, 2, 3]})", true, {0, 0, -1}},
      {R"({})", true, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    Singletons::resetAll();
    Configuration::sharedObject().setRoot(*Value::fromJson(std::string(R"({"device": )") + c.device + "}"));
    MotionManager m;
    EXPECT_EQ(m.isAccelerometerAvailable(), c.available) << c.device;
    EXPECT_EQ(MotionManager::acceleration(), c.held) << c.device;
  }
}

}  // namespace
}  // namespace platform
