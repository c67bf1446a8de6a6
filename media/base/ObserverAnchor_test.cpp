/*
 * Tests the observer anchors first and the anchor registry after them, in both cases for the
 * promise that an owner is not ended while a report to it is running. Callbacks store what they
 * receive in globals, which the tests that read them reset first. The slow variants announce that
 * they are inside and then block until the test releases them, so overlaps between threads are
 * arranged and not left to chance. Tests that depend on an empty parked table, the first ids or a
 * moved clock run in a fresh process.
 */
#include "media/base/ObserverAnchor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaPlatform.h"
#include "testing/fixture/HeapUsage.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"

using MediaLibrary::ObserverAnchor;

namespace {

class ObserverAnchorTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    // Lines logged by the start or by an earlier test must not satisfy this test's HasLine checks.
    mediatest::ClearLines();
  }
};

struct Report {
  ObserverAnchor* anchor;
  void* sender;
  int32_t code;
  void* payload;
};
// Filled by recordReport on the thread that delivers the report, which in these tests is the
// test's own, so no lock guards it. It outlives a test and has to be cleared before use.
std::vector<Report> g_reports;
// The answer recordReport gives. True leaves the pin with the callback, and the test must then
// call Unpin itself.
bool g_keepPin = false;

bool recordReport(ObserverAnchor* anchor, void* sender, int32_t code, void* payload) {
  g_reports.push_back({anchor, sender, code, payload});
  return g_keepPin;
}

// A callback that holds the report until released.
std::atomic<bool> g_inCallback{false};
std::atomic<bool> g_release{false};
std::atomic<bool> g_callbackDone{false};
// g_callbackDone is set before the return, and so before pinAndNotify drops the pin. A deletion
// that waits for the pin can therefore return only after it is true.
bool slowReport(ObserverAnchor*, void*, int32_t, void*) {
  g_inCallback = true;
  while (!g_release) std::this_thread::sleep_for(std::chrono::microseconds(200));
  g_callbackDone = true;
  return false;
}

}  // namespace

TEST_F(ObserverAnchorTest, ReportReachesTheCallbackWithItsContext) {
  g_reports.clear();
  g_keepPin = false;
  ObserverAnchor* anchor = NewObserverAnchor(recordReport);
  int owner = 0;
  anchor->SetContext(&owner);
  int sender = 0, payload = 0;
  EXPECT_TRUE(PinAndNotifyObserver(anchor, &sender, 3, &payload));
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].anchor, anchor);
  EXPECT_EQ(g_reports[0].sender, &sender);
  EXPECT_EQ(g_reports[0].code, 3);
  EXPECT_EQ(g_reports[0].payload, &payload);
  EXPECT_EQ(anchor->GetContext(), &owner);
  // A leaked pin would make this 2.
  EXPECT_EQ(PinObserverAnchor(anchor), 1);  // the report released its pin
  Unpin(anchor, 0);
  DeleteObserverAnchor(&anchor);
  EXPECT_EQ(anchor, nullptr);
  EXPECT_FALSE(PinAndNotifyObserver(nullptr, nullptr, 0, nullptr));
}

TEST_F(ObserverAnchorTest, CallbackKeepingThePinHoldsOffDeletion) {
  g_reports.clear();
  // The callback answers true, so the count stays at 1 after the report and holds off the deletion
  // below.
  g_keepPin = true;
  ObserverAnchor* anchor = NewObserverAnchor(recordReport);
  ASSERT_TRUE(PinAndNotifyObserver(anchor, nullptr, 1, nullptr));
  g_keepPin = false;
  ObserverAnchor* variable = anchor;
  std::atomic<bool> deleted{false};
  mediatest::SleepWatch watch;
  std::thread deleter([&] {
    watch.watchThisThread();
    DeleteObserverAnchor(&variable);
    deleted = true;
  });
  // The deleter has found the pin and waits for it: twice, so it has looked again after its first wait.
  EXPECT_TRUE(watch.waitForSleeps(2));
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(IsObserverAnchorAlive(anchor));
  Unpin(anchor, 0);  // the callback's later release
  deleter.join();
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsObserverAnchorAlive(anchor));
  EXPECT_TRUE(IsObserverAnchorParked(anchor));
}

TEST_F(ObserverAnchorTest, DeletionWaitsForAReportThatPinnedFirst) {
  g_inCallback = false;
  g_release = false;
  g_callbackDone = false;
  ObserverAnchor* anchor = NewObserverAnchor(slowReport);
  std::thread reporter([anchor] { PinAndNotifyObserver(anchor, nullptr, 2, nullptr); });
  while (!g_inCallback) std::this_thread::yield();
  std::atomic<bool> deleted{false};
  std::atomic<bool> doneBeforeDeleted{false};
  mediatest::SleepWatch watch;
  std::thread deleter([&] {
    watch.watchThisThread();
    ObserverAnchor* variable = anchor;
    DeleteObserverAnchor(&variable);
    // Read straight after the deletion returns: a false here would mean it did not wait for the
    // callback.
    doneBeforeDeleted = g_callbackDone.load();
    deleted = true;
  });
  EXPECT_TRUE(watch.waitForSleeps(2));
  EXPECT_FALSE(deleted);
  g_release = true;
  reporter.join();
  deleter.join();
  EXPECT_TRUE(doneBeforeDeleted);
}

TEST_F(ObserverAnchorTest, ReportAfterDeletionFindsTheAnchorDead) {
  g_reports.clear();
  ObserverAnchor* anchor = NewObserverAnchor(recordReport);
  // The copy plays a reporter that missed the deletion. The lookup by address finds no live entry,
  // so the callback is not run.
  ObserverAnchor* stale = anchor;
  DeleteObserverAnchor(&anchor);
  EXPECT_FALSE(PinAndNotifyObserver(stale, nullptr, 1, nullptr));
  EXPECT_EQ(PinObserverAnchor(stale), 0);
  EXPECT_FALSE(IsObserverAnchorAlive(stale));
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ObserverAnchorTest, MisuseIsReportedAndHarmless) {
  ObserverAnchor* anchor = NewObserverAnchor(nullptr);
  // The count goes from 0 to -1, which trips both checks: it was not above 0 before, and it is
  // below 0 after.
  Unpin(anchor, 0);  // never pinned
  EXPECT_TRUE(mediatest::HasLine("pincount"));
  EXPECT_TRUE(mediatest::HasLine("finalcnt"));

  ObserverAnchor* copy = anchor;
  DeleteObserverAnchor(&anchor);
  mediatest::ClearLines();
  Unpin(copy, 0);
  EXPECT_TRUE(mediatest::HasLine("no living"));

  char expected[80];
  snprintf(expected, sizeof expected, "observeranchor %X is being double deleted\n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(copy)));
  DeleteObserverAnchor(&copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_TRUE(mediatest::HasLine(expected));
  ObserverAnchor* none = nullptr;
  DeleteObserverAnchor(&none);
  DeleteObserverAnchor(nullptr);
}

// The parked table is process-wide, so the parking tests run in a fresh process where it starts empty.
TEST_F(ObserverAnchorTest, DeletedAnchorIsFreedOnlyAMinuteLater) {
  // The first anchor is parked at time 0. The deletion at 59999 ms finds it one short of 60000 and
  // leaves 2 parked. At 60000 ms the third deletion frees it and parks its own anchor, while the
  // second is just 1 ms old: 2 + 1 - 1 = 2.
  EXPECT_IN_FRESH_PROCESS("", {
    ObserverAnchor* anchor = NewObserverAnchor(nullptr);
    ObserverAnchor* parked = anchor;
    DeleteObserverAnchor(&anchor);
    EXPECT_TRUE(IsObserverAnchorParked(parked));

    clock().advance(std::chrono::milliseconds(59999));
    ObserverAnchor* other = NewObserverAnchor(nullptr);
    DeleteObserverAnchor(&other);
    EXPECT_TRUE(IsObserverAnchorParked(parked));
    EXPECT_EQ(ParkedObserverAnchorCount(), 2u);

    clock().advance(std::chrono::milliseconds(1));
    other = NewObserverAnchor(nullptr);
    DeleteObserverAnchor(&other);
    EXPECT_FALSE(IsObserverAnchorParked(parked));
    EXPECT_EQ(ParkedObserverAnchorCount(), 2u);
  });
}

TEST_F(ObserverAnchorTest, OneDeletionFreesAtMostFifty) {
  // The first 120 deletions happen without a clock step, so nothing is old enough to free. After
  // 61 s the counts are 120 + 1 - 50 = 71, then 71 + 1 - 50 = 22. Of those 22 only 20 are old, the
  // other 2 being parked since the step, so the last gives 22 + 1 - 20 = 3.
  EXPECT_IN_FRESH_PROCESS("", {
    for (int i = 0; i < 120; ++i) {
      ObserverAnchor* a = NewObserverAnchor(nullptr);
      DeleteObserverAnchor(&a);
    }
    EXPECT_EQ(ParkedObserverAnchorCount(), 120u);
    clock().advanceSeconds(61);
    // Each deletion parks one more and frees at most 50 of those that have waited a minute.
    const uint32_t expected[] = {71, 22, 3};
    for (uint32_t count : expected) {
      ObserverAnchor* a = NewObserverAnchor(nullptr);
      DeleteObserverAnchor(&a);
      EXPECT_EQ(ParkedObserverAnchorCount(), count);
    }
  });
}

TEST_F(ObserverAnchorTest, HandleNamesItsLiveAnchorUntilItsDeletion) {
  g_reports.clear();
  g_keepPin = false;
  ObserverAnchor* anchor = NewObserverAnchor(recordReport);
  ObserverAnchor* other = NewObserverAnchor(recordReport);
  const ObserverAnchorRef ref = ObserverAnchorRefOf(anchor);
  EXPECT_EQ(ref.anchor, anchor);
  EXPECT_NE(ref.serial, 0u);
  EXPECT_NE(ObserverAnchorRefOf(other).serial, ref.serial);
  EXPECT_TRUE(IsObserverAnchorAlive(ref));
  EXPECT_TRUE(PinAndNotifyObserver(ref, nullptr, 4, nullptr));
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].anchor, anchor);
  EXPECT_EQ(PinObserverAnchor(ref), 1);
  Unpin(anchor, 0);
  const ObserverAnchorRef fromTask = ObserverAnchorOfTaskContext(ObserverAnchorTaskContext(anchor));
  EXPECT_EQ(fromTask.anchor, anchor);
  EXPECT_EQ(fromTask.serial, ref.serial);
  // Another anchor's serial does not pass for this one.
  EXPECT_FALSE(IsObserverAnchorAlive(ObserverAnchorRef{anchor, ObserverAnchorRefOf(other).serial}));

  void* context = ObserverAnchorTaskContext(anchor);
  DeleteObserverAnchor(&anchor);
  EXPECT_FALSE(IsObserverAnchorAlive(ref));
  EXPECT_FALSE(PinAndNotifyObserver(ref, nullptr, 5, nullptr));
  EXPECT_EQ(PinObserverAnchor(ref), 0);
  EXPECT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(ObserverAnchorRefOf(ref.anchor).serial, 0u);
  EXPECT_EQ(ObserverAnchorOfTaskContext(context).anchor, nullptr);
  EXPECT_EQ(ObserverAnchorTaskContext(ref.anchor), nullptr);
  EXPECT_EQ(ObserverAnchorRefOf(nullptr).anchor, nullptr);
  EXPECT_EQ(ObserverAnchorOfTaskContext(nullptr).anchor, nullptr);
  EXPECT_FALSE(IsObserverAnchorAlive(ObserverAnchorRef{}));
  DeleteObserverAnchor(&other);
}

// A deleted anchor's memory, freed after its parking, comes back from the allocator for the next anchor of
// that size: the address then names a live anchor again, the old anchor's handle does not.
TEST_F(ObserverAnchorTest, FreedAndReusedAddressIsNotTakenForTheOldAnchor) {
  if (!kivotest::heapHandsBackFreedChunks()) GTEST_SKIP() << "this build's allocator holds freed memory back";
  // Exactly 60000 ms pass, which is just enough for the purger's deletion to free the first
  // anchor. The purger stays parked at age 0, so its own memory is not handed out. New anchors are
  // then kept alive, up to 16, until one lands on the old address; its serial differs, and that is
  // what makes the old handle fail.
  EXPECT_IN_FRESH_PROCESS("", {
    g_reports.clear();
    g_keepPin = false;
    ObserverAnchor* anchor = NewObserverAnchor(recordReport);
    ObserverAnchor* const address = anchor;
    const ObserverAnchorRef ref = ObserverAnchorRefOf(anchor);
    void* context = ObserverAnchorTaskContext(anchor);
    DeleteObserverAnchor(&anchor);
    clock().advance(std::chrono::milliseconds(kObserverAnchorParkMs));
    ObserverAnchor* purger = NewObserverAnchor(nullptr);
    DeleteObserverAnchor(&purger);  // frees the parked one
    ASSERT_FALSE(IsObserverAnchorParked(address));

    // glibc hands a just-freed chunk back within a few allocations of its size on the same thread.
    std::vector<ObserverAnchor*> fresh;
    while (fresh.size() < 16 && (fresh.empty() || fresh.back() != address))
      fresh.push_back(NewObserverAnchor(recordReport));
    ASSERT_EQ(fresh.back(), address) << "the allocator did not hand the address back";

    EXPECT_TRUE(IsObserverAnchorAlive(address));  // by address alone the new anchor passes for the old
    EXPECT_FALSE(IsObserverAnchorAlive(ref));
    EXPECT_EQ(PinObserverAnchor(ref), 0);
    EXPECT_FALSE(PinAndNotifyObserver(ref, nullptr, 1, nullptr));
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(ObserverAnchorOfTaskContext(context).anchor, nullptr);
    const ObserverAnchorRef now = ObserverAnchorRefOf(address);
    EXPECT_NE(now.serial, ref.serial);
    EXPECT_TRUE(PinAndNotifyObserver(now, nullptr, 2, nullptr));
    EXPECT_EQ(g_reports.size(), 1u);
  });
}

// ---- The anchor registry ----

namespace {

struct Call {
  int32_t id;
  void* owner;
  void* data;
  int32_t value;
  void* buffer;
  bool final;
};
std::mutex g_callsMutex;
std::vector<Call> g_calls;

int32_t recordCall(int32_t id, void* owner, void* data, int32_t value, void* buffer, bool final) {
  std::lock_guard<std::mutex> lock(g_callsMutex);
  g_calls.push_back({id, owner, data, value, buffer, final});
  // A recognisable answer that shows whether AnchorRegistryPost passes the callback's result
  // through.
  return 42;
}

std::vector<Call> calls() {
  // The result is a copy, so a caller can examine it while a post adds to the original.
  std::lock_guard<std::mutex> lock(g_callsMutex);
  return g_calls;
}

void clearCalls() {
  std::lock_guard<std::mutex> lock(g_callsMutex);
  g_calls.clear();
}

std::atomic<bool> g_postInside{false};
std::atomic<bool> g_postRelease{false};
// Blocks on ordinary calls alone. The final call goes straight to recordCall, and the blocked one
// is recorded only after its release, so an empty list during the post proves that neither has
// finished.
int32_t slowCall(int32_t id, void* owner, void* data, int32_t value, void* buffer, bool final) {
  if (!final) {
    g_postInside = true;
    while (!g_postRelease) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return recordCall(id, owner, data, value, buffer, final);
}

}  // namespace

TEST_F(ObserverAnchorTest, RegistryPostsToTheOwnerUntilRemoved) {
  clearCalls();
  int owner = 0, data = 0, buffer = 0;
  const int32_t id = AnchorRegistryAdd(recordCall, &owner);
  EXPECT_EQ(AnchorRegistryAdd(recordCall, &owner), id + 1);  // ids are handed out in order
  AnchorRegistryRemove(id + 1, &owner);
  // Removing the second entry made a final call of its own, which must not count below.
  clearCalls();

  EXPECT_EQ(AnchorRegistryPost(id, &data, 2, &buffer), 42);
  ASSERT_EQ(calls().size(), 1u);
  const Call c = calls()[0];
  EXPECT_EQ(c.id, id);
  EXPECT_EQ(c.owner, &owner);
  EXPECT_EQ(c.data, &data);
  EXPECT_EQ(c.value, 2);
  EXPECT_EQ(c.buffer, &buffer);
  EXPECT_FALSE(c.final);

  // The entry holds one reference from its registration, so a pin makes 2 and the unpin goes back
  // to 1.
  EXPECT_EQ(AnchorRegistryPin(id), 2);
  EXPECT_EQ(AnchorRegistryUnpin(id), 1);

  int stranger = 0;
  // The owner pointer does not match, so the count stays at 1 and posting still works.
  EXPECT_EQ(AnchorRegistryRemove(id, &stranger), 1);  // someone else's id is left alone
  EXPECT_EQ(AnchorRegistryPost(id, nullptr, 0, nullptr), 42);

  clearCalls();
  // The count reaches 0 with no post running, so the final call is made before the removal
  // returns.
  EXPECT_EQ(AnchorRegistryRemove(id, &owner), 0);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].id, id);
  EXPECT_EQ(calls()[0].value, kAnchorFinalValue);
  EXPECT_TRUE(calls()[0].final);
  EXPECT_EQ(calls()[0].data, nullptr);

  // After the end a post answers differently from the other three calls, and none of the four
  // reaches the callback again.
  EXPECT_EQ(AnchorRegistryPost(id, nullptr, 0, nullptr), kAnchorRemoved);
  EXPECT_EQ(AnchorRegistryPin(id), kAnchorNotRegistered);
  EXPECT_EQ(AnchorRegistryUnpin(id), kAnchorNotRegistered);
  EXPECT_EQ(AnchorRegistryRemove(id, &owner), kAnchorNotRegistered);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ObserverAnchorTest, RemovalDuringAPostEndsAfterThePost) {
  clearCalls();
  g_postInside = false;
  g_postRelease = false;
  int owner = 0;
  const int32_t id = AnchorRegistryAdd(slowCall, &owner);
  std::thread poster([id] { AnchorRegistryPost(id, nullptr, 2, nullptr); });
  while (!g_postInside) std::this_thread::yield();
  // Removal drops the registration's reference and leaves the post's, hence 1. The final call has
  // to wait until the post lets go.
  EXPECT_EQ(AnchorRegistryRemove(id, &owner), 1);  // the post still holds the entry
  EXPECT_TRUE(calls().empty());
  g_postRelease = true;
  poster.join();
  auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FALSE(c[0].final);
  EXPECT_TRUE(c[1].final);
  EXPECT_EQ(c[1].id, id);
}

TEST_F(ObserverAnchorTest, ClearEndsIdleEntriesWithIdMinusOneAndBusyOnesAfterTheirPost) {
  clearCalls();
  g_postInside = false;
  g_postRelease = false;
  int idleOwner = 0, busyOwner = 0;
  const int32_t idle = AnchorRegistryAdd(recordCall, &idleOwner);
  const int32_t busy = AnchorRegistryAdd(slowCall, &busyOwner);
  std::thread poster([busy] { AnchorRegistryPost(busy, nullptr, 2, nullptr); });
  while (!g_postInside) std::this_thread::yield();

  // Clear ends the idle entry at once and passes -1 in place of its id. The busy entry is still
  // held by the post, so one call is recorded so far.
  AnchorRegistryClear();
  auto c = calls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].id, -1);
  EXPECT_EQ(c[0].owner, &idleOwner);
  EXPECT_TRUE(c[0].final);
  EXPECT_EQ(AnchorRegistryPost(idle, nullptr, 0, nullptr), kAnchorRemoved);

  // The busy owner withdrawing now must not end its entry while the post is still calling it.
  EXPECT_EQ(AnchorRegistryRemove(busy, &busyOwner), 1);
  EXPECT_EQ(calls().size(), 1u);

  g_postRelease = true;
  poster.join();
  c = calls();
  // The idle entry's final call, the post's record and the busy entry's final call, which carries
  // its real id and not -1.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_FALSE(c[1].final);
  EXPECT_TRUE(c[2].final);
  EXPECT_EQ(c[2].id, busy);
}

// Here the owner has withdrawn before the clear comes, so the registration's reference is already
// gone and only the post's is left. Dropping one more would bring the count to 0 and end the owner
// during its call.
TEST_F(ObserverAnchorTest, ClearAfterTheOwnerWithdrewDuringAPostEndsTheEntryOnlyAfterThePost) {
  clearCalls();
  g_postInside = false;
  g_postRelease = false;
  int owner = 0;
  const int32_t id = AnchorRegistryAdd(slowCall, &owner);
  std::thread poster([id] { AnchorRegistryPost(id, nullptr, 2, nullptr); });
  while (!g_postInside) std::this_thread::yield();

  EXPECT_EQ(AnchorRegistryRemove(id, &owner), 1);  // the post still holds the entry
  // The library stopping now drops no reference the post holds: the owner is not ended under the post.
  AnchorRegistryClear();
  EXPECT_TRUE(calls().empty());

  g_postRelease = true;
  poster.join();
  const auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FALSE(c[0].final);
  EXPECT_TRUE(c[1].final);
  EXPECT_EQ(c[1].id, id);
  EXPECT_EQ(AnchorRegistryPost(id, nullptr, 0, nullptr), kAnchorRemoved);
}

TEST_F(ObserverAnchorTest, FirstRegistryIdsOfAProcessAre128And129) {
  // Other tests may already have drawn ids in this process, so the first ones can only be seen in
  // a new process.
  EXPECT_IN_FRESH_PROCESS("", {
    EXPECT_EQ(AnchorRegistryAdd(recordCall, nullptr), 128);
    EXPECT_EQ(AnchorRegistryAdd(recordCall, nullptr), 129);
  });
}
