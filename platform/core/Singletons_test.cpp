// The process's shared objects: resetAll() releases them in the reverse order of their making, and a
// process that ends without it (std::exit, a return from main before the release) destroys them in that
// order too, so that an object made over another never outlives it.
#include "platform/core/Singletons.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& released() {
  static auto* list = new std::vector<std::string>;
  return *list;
}

// The lower object of a pair: what the upper one was made over (a link manager under a call manager).
template <int N>
struct Lower {
  static inline bool alive = false;
  Lower() { alive = true; }
  ~Lower() {
    alive = false;
    released().push_back("lower");
  }
  static Lower& sharedObject() { return platform::SharedObject<Lower>::get("Lower"); }
};

// Made over the lower object, and tells it goodbye when it goes: a lower object already gone is a crash.
template <int N>
struct Upper {
  Upper() : lower(&Lower<N>::sharedObject()) {}
  ~Upper() {
    if (!Lower<N>::alive) {
      std::fputs("the upper object outlived the lower one\n", stderr);
      std::abort();
    }
    released().push_back("upper");
  }
  Lower<N>* lower;
  static Upper& sharedObject() { return platform::SharedObject<Upper>::get("Upper"); }
};

TEST(SingletonsTest, ResetAllReleasesAnObjectBeforeTheOnesItWasMadeOver) {
  platform::Singletons::resetAll();
  released().clear();
  Upper<0>::sharedObject();
  EXPECT_TRUE(platform::SharedObject<Lower<0>>::exists());
  platform::Singletons::resetAll();
  EXPECT_EQ(released(), (std::vector<std::string>{"upper", "lower"}));
  EXPECT_FALSE(platform::SharedObject<Upper<0>>::exists());
  EXPECT_EQ(platform::Singletons::count(), 0u);
  // Made again after a release, and released again.
  Upper<0>::sharedObject();
  EXPECT_TRUE(platform::SharedObject<Upper<0>>::exists());
  platform::Singletons::resetAll();
  EXPECT_FALSE(platform::SharedObject<Lower<0>>::exists());
}

TEST(SingletonsTest, AProcessEndingWithoutTheReleaseDestroysAnObjectBeforeTheOnesItWasMadeOver) {
  // A fresh process: the objects' storage is made by this test alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Upper<1>::sharedObject();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
