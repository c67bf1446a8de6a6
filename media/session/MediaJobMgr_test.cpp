#include "media/session/MediaJobMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaPlatform.h"
#include "media/session/MediaJob.h"
#include "media/startup/MediaStartup.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

using MediaLibrary::MediaJobBase;

// A job that records what the manager tells it.
class RecordingJob : public MediaJobBase {
 public:
  explicit RecordingJob(std::vector<std::string>* journal, const char* name)
      : MediaJobBase(kMediaJobTypeAVRecorder, nullptr), journal_(journal), name_(name) {}
  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaJobBase* other) override {
    journal_->push_back(name_ + (toLost ? " lost to " : " owns after ") + nameOf(other));
    if (onOwnership) onOwnership();
    return 0;
  }
  int32_t OnAudioDeviceAvailableChanged(int32_t type) override {
    journal_->push_back(name_ + " available " + std::to_string(type));
    return 0;
  }
  int32_t OnApplicationEvent(int32_t event, void*) override {
    journal_->push_back(name_ + " event " + std::to_string(event));
    if (onEvent) onEvent();
    return 0;
  }
  static std::string nameOf(MediaJobBase* job) {
    return job ? static_cast<RecordingJob*>(job)->name_ : std::string("none");
  }
  std::function<void()> onOwnership, onEvent;

 private:
  std::vector<std::string>* journal_;
  std::string name_;
};

class MediaJobMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary(DefaultMediaStartup());
    MediaJobMgr::Initialize();
    mediatest::ClearLines();
  }
  void activate(RecordingJob& job) { job.SetState(kMediaJobStateActived); }
  MediaJobMgr& mgr() { return MediaJobMgr::Instance(); }
  std::vector<std::string> journal;
};

TEST_F(MediaJobMgrTest, OwnershipQueueHandsTheDeviceDown) {
  RecordingJob a(&journal, "A"), b(&journal, "B"), c(&journal, "C");
  for (RecordingJob* j : {&a, &b, &c}) {
    activate(*j);
    EXPECT_EQ(mgr().RequestAudioDeviceOwnership(j), 0);
  }
  EXPECT_EQ(c.GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(a.GetState(), kMediaJobStateActived);
  EXPECT_EQ(b.GetState(), kMediaJobStateActived);
  EXPECT_EQ(journal, (std::vector<std::string>{"A lost to B", "B lost to C"}));
  EXPECT_EQ(mgr().OwnershipQueue(), (std::vector<MediaJobBase*>{&a, &b, &c}));

  // The owner asking again is refused and changes nothing.
  EXPECT_EQ(mgr().RequestAudioDeviceOwnership(&c), kSessionRefused);

  journal.clear();
  mgr().ReleaseAudioDeviceOwnership(&c);
  EXPECT_EQ(c.GetState(), kMediaJobStateActived);
  EXPECT_EQ(b.GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_FALSE(c.IsInOwnershipQueue());
  // A leaves from below the top without anybody being told.
  mgr().ReleaseAudioDeviceOwnership(&a);
  EXPECT_EQ(journal, (std::vector<std::string>{"B owns after C"}));
  EXPECT_EQ(mgr().OwnershipQueue(), (std::vector<MediaJobBase*>{&b}));
  mgr().ReleaseAudioDeviceOwnership(&b);
  EXPECT_TRUE(mgr().OwnershipQueue().empty());
}

TEST_F(MediaJobMgrTest, RequestResults) {
  RecordingJob a(&journal, "A");
  EXPECT_EQ(mgr().RequestAudioDeviceOwnership(nullptr), kBaseBadArgument);
  EXPECT_EQ(mgr().RequestAudioDeviceOwnership(&a), kSessionRefused);  // not active
  activate(a);
  RecordingJob b(&journal, "B");
  activate(b);
  EXPECT_EQ(mgr().RequestAudioDeviceOwnership(&a), 0);
  EXPECT_EQ(mgr().RequestAudioDeviceOwnership(&b), 0);
  // A queued job below the top asks again: it moves to the top.
  EXPECT_EQ(mgr().RequestAudioDeviceOwnership(&a), 0);
  EXPECT_EQ(mgr().OwnershipQueue(), (std::vector<MediaJobBase*>{&b, &a}));
  EXPECT_EQ(b.GetState(), kMediaJobStateActived);
  mgr().ReleaseAudioDeviceOwnership(&a);
  mgr().ReleaseAudioDeviceOwnership(&b);
}

TEST_F(MediaJobMgrTest, JobDestroyedWhileWaitingLeavesTheQueue) {
  RecordingJob a(&journal, "A");
  activate(a);
  auto* b = new RecordingJob(&journal, "B");
  activate(*b);
  auto* c = new RecordingJob(&journal, "C");
  activate(*c);
  mgr().RequestAudioDeviceOwnership(b);
  mgr().RequestAudioDeviceOwnership(&a);
  mgr().RequestAudioDeviceOwnership(c);
  journal.clear();
  delete b;  // waiting below the top
  EXPECT_TRUE(mediatest::HasLine("owner"));
  EXPECT_EQ(mgr().OwnershipQueue(), (std::vector<MediaJobBase*>{&a, c}));
  delete c;  // the owner: the job below takes the device over
  EXPECT_EQ(mgr().OwnershipQueue(), (std::vector<MediaJobBase*>{&a}));
  EXPECT_EQ(a.GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(journal, (std::vector<std::string>{"A owns after none"}));
  // Releasing the last job leaves nothing behind that points at the destroyed ones.
  mgr().ReleaseAudioDeviceOwnership(&a);
  EXPECT_TRUE(mgr().OwnershipQueue().empty());
}

TEST_F(MediaJobMgrTest, AppEventsReachActiveJobsOnlyAndSkipJobsReleasedMeanwhile) {
  RecordingJob idle(&journal, "Idle");
  RecordingJob a(&journal, "A");
  activate(a);
  auto* b = new RecordingJob(&journal, "B");
  activate(*b);
  a.onEvent = [&] {
    delete b;
    b = nullptr;
  };
  mgr().HandleAppEvent(1, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"A event 1"}));
}

TEST_F(MediaJobMgrTest, AvailabilityGoesToTheOwnerOnly) {
  int32_t type = 3;
  mgr().OnAudioDeviceAvailableChanged(nullptr, &type);  // empty queue: only logged
  EXPECT_TRUE(mediatest::HasLine("jobmgr handledeviceavailable type 3\n"));
  RecordingJob a(&journal, "A"), b(&journal, "B");
  activate(a), activate(b);
  mgr().RequestAudioDeviceOwnership(&a);
  mgr().RequestAudioDeviceOwnership(&b);
  journal.clear();
  mgr().OnAudioDeviceAvailableChanged(nullptr, &type);
  mgr().OnAudioDeviceAvailableChanged(&a, &type);  // not from the platform: ignored
  EXPECT_EQ(journal, (std::vector<std::string>{"B available 3"}));
  mgr().ReleaseAudioDeviceOwnership(&b);
  mgr().ReleaseAudioDeviceOwnership(&a);
}

TEST_F(MediaJobMgrTest, LibraryEventsReachTheManagerOnceItsHooksAreInstalled) {
  InstallMediaJobMgrHooks();
  RecordingJob a(&journal, "A");
  activate(a);
  HandleAppEvent(kAppEventWillEnterForeground, 0);
  int32_t type = 2;
  LibDeviceEventCallback(nullptr, &type);  // nobody owns the device: only logged
  EXPECT_EQ(journal, (std::vector<std::string>{"A event 2"}));
  mediatest::SetBackground(true);
  EXPECT_TRUE(mgr().IsAppInBackground());
  EXPECT_FALSE(mgr().IsAudioDeviceAvailable(kAudioUseCapture));
  mediatest::SetBackground(false);
  EXPECT_FALSE(mgr().IsAppInBackground());
}

TEST_F(MediaJobMgrTest, CreateChecksRecordsAndTypes) {
  MediaJobBase* job = reinterpret_cast<MediaJobBase*>(0x1234);
  EXPECT_EQ(CreateMediaJob(7, nullptr, nullptr, &job), kBaseBadArgument);
  EXPECT_EQ(job, reinterpret_cast<MediaJobBase*>(0x1234));
  EXPECT_TRUE(mediatest::HasLine("jobbase create ret -999 type 7 job 1234\n"));
  mediatest::ClearLines();
  EXPECT_EQ(CreateMediaJob(kMediaJobTypeSession, nullptr, nullptr, &job), kBaseBadArgument);
  const uint8_t cookie[] = {1, 2};
  MediaJobSessionRecord session{1, 2, 3, 0, cookie};
  EXPECT_EQ(CreateMediaJob(kMediaJobTypeSession, nullptr, &session, &job), kSessionFieldEmpty);
  MediaJobCallRecord call;
  call.cookieLength = 2;
  EXPECT_EQ(CreateMediaJob(kMediaJobTypeCall, nullptr, &call, &job), kSessionFieldEmpty);
  EXPECT_TRUE(mediatest::Lines().empty());  // the record checks return before the log

  // A type whose maker is installed is built by it and released through the factory.
  // The recorder's own maker is put back at the end, for the tests after this one in the same process.
  MediaJobMaker own = SetMediaJobMaker(kMediaJobTypeAVRecorder, [this](MediaLibrary::ObserverAnchor*, const void*, MediaJobBase** out) {
    auto* made = new RecordingJob(&journal, "R");
    made->SetState(kMediaJobStateActived);
    *out = made;
    return 0;
  });
  ASSERT_EQ(CreateMediaJob(kMediaJobTypeAVRecorder, nullptr, nullptr, &job), 0);
  EXPECT_TRUE(mgr().IsJobAlive(job));
  ReleaseMediaJob(job);
  EXPECT_FALSE(mgr().IsJobAlive(job));
  SetMediaJobMaker(kMediaJobTypeAVRecorder, nullptr);
  EXPECT_EQ(CreateMediaJob(kMediaJobTypeAVRecorder, nullptr, nullptr, &job), kSessionUnsupported);
  SetMediaJobMaker(kMediaJobTypeAVRecorder, std::move(own));
}

}  // namespace
