// The call model over a call front whose channel-protocol road reports what the test says and whose
// mobile-link road runs on fake calls: what it posts and when, the sounds, the crash marker, the call record,
// the channel's pause and resume, and the peer's cached status going offline.
#include "service/im/model/CallModel.h"

#include <gtest/gtest.h>

#include "media/device/AudioSession.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/foundation/UserDefaults.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/CoreStorage.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/service/im/call/CallFrontTestSupport.h"
#include "testing/support/service/im/model/CallModelTestSupport.h"

namespace {

using callmodeltest::soundsPlayed;
using callmodeltest::tonesPlayed;
using Lines = std::vector<std::string>;
namespace audio = platform::audio;

constexpr uint32_t kAlice = 20001;  // the signed-in user
constexpr uint32_t kBob = 20002;

// The fixture puts a real CallModel and CallCore over fake roads. A test plays the far side by
// calling sdk.front->on...() or firing events on a fake call. Tones, audio category and the pause
// and resume posts can be checked straight after; the other call notifications need runUntilIdle()
// first.
class CallModelTest : public callfronttest::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    // The audio session as the media library's start leaves it.
    mediatest::StartLibrary(DefaultMediaStartup());
    ASSERT_TRUE(RestartAudioSessionForTesting());
    // The signed-in uid is set before the model is made and before cacheBob() touches the
    // user-information model.
    CoreStorage::sharedObject().authStorage()->setUid(kAlice);
    // The model owns its front, over the test's roads.
    front.reset();
    // Roads takes plain pointers to objects the fixture owns, so the model has to be destroyed
    // before the base class tears them down.
    model = std::make_shared<CallModel>(
        std::make_unique<CallCore>(CallCore::Roads{&sdk, kivo.get(), hybrid.get(), client.get()}));
    // The fake road reports through this pointer. It must name the front inside the model, or the
    // reports a test makes would not reach the model under test.
    sdk.front = &model->callCore();
    // A known starting category: the tests that later expect kCategoryMediaPlayback check that the
    // model put back what it found here.
    audio::AudioSessionService::sharedObject().setProperty(audio::kSessionPropertyCategory,
                                                           audio::kCategoryMediaPlayback);
    notes = std::make_unique<callmodeltest::CallNotes>();
  }
  void TearDown() override {
    // Recorded notifications hold their sender, which can be the model, by smart pointer. Dropping
    // them first keeps them from prolonging its life beyond the next line.
    notes.reset();
    model.reset();
    FrontTest::TearDown();
  }

  // Bob in the user-information cache with this presence (none: no status at all).
  std::shared_ptr<UserInfo> cacheBob(std::optional<int32_t> state, int32_t platform = 1) {
    // The returned object is the cached one, not the profile built here, so a later change to its
    // status is what the model sees. Calling this again overwrites Bob's earlier presence, also
    // with none.
    auto info = std::make_shared<UserInfo>();
    info->setUid(kBob);
    auto cached = UserInfoModel::sharedObject()->updateUserInfo(info);
    std::shared_ptr<UserStatus> status;
    if (state) {
      status = std::make_shared<UserStatus>();
      status->setState(*state);
      status->setPlatform(platform);
      // This network value does not reach the call record: mRemoteNetType is still 0 in the
      // outgoing test, because it comes from the buddy list.
      status->setNetwork(3);
    }
    cached->setStatus(status);  // presence is the status answers' to set, not a profile's
    return cached;
  }
  // Needs Bob cached with a status. The cached status is changed in place and the notification
  // carries no sender, so the model has to look up the peer's state itself. Its reaction is
  // complete only after runUntilIdle().
  void bobGoesOffline() {
    UserInfoModel::sharedObject()->retrieveUserInfo(kBob)->status()->setState(2);
    platform::NotificationCenter::defaultCenter().post(kUserStatusChangedNotification, nullptr);
  }
  uint32_t category() { return audio::AudioSessionService::sharedObject().category(); }
  bool crashMarker() { return platform::UserDefaults::standard().boolForKey(kCallCrashKey); }

  std::shared_ptr<CallModel> model;
  std::unique_ptr<callmodeltest::CallNotes> notes;
};

TEST_F(CallModelTest, AnOutgoingCallPostsItsStepsOneTurnLaterAndResumesTheChannelBeforeTheEnd) {
  cacheBob(0);
  ASSERT_TRUE(model->call(kBob));
  EXPECT_EQ(sdk.asked, Lines{"call 20002 3"});  // a peer on platform 1: the session call
  EXPECT_EQ(notes->names(), Lines{kPauseChannelNotification});
  // The pause is posted without a sender, while the alerting notification below names the model.
  EXPECT_EQ(notes->all[0].sender, nullptr);

  sdk.front->onCallPrepared();
  EXPECT_EQ(notes->names().size(), 1u);  // not before the next turn
  // A trailing + marks a tone that is still playing; once stopped it is listed without it. The
  // tone starts inside the report, ahead of the notification.
  EXPECT_EQ(tonesPlayed(), Lines{"call_ringback+"});
  EXPECT_EQ(category(), audio::kCategoryPlayAndRecord);
  runUntilIdle();
  ASSERT_EQ(notes->count(kOutgoingCallAlertingNotification), 1u);
  EXPECT_EQ(notes->last(kOutgoingCallAlertingNotification)->sender.get(), model.get());

  // The test moves the fake road's state by hand, before the report, so that state and report
  // agree when the model handles it.
  sdk.stat = kCallStatTalking;
  sdk.front->onCallAccepted(kBob);  // the road's accept is also the establishment
  EXPECT_EQ(tonesPlayed(), Lines{"call_ringback"});
  // Answering ends the ringback and returns the category to the one in force before the call.
  EXPECT_EQ(category(), audio::kCategoryMediaPlayback);
  EXPECT_TRUE(model->hasTalked());
  runUntilIdle();

  sdk.calling = false;
  sdk.front->onCallTerminatedReason(CTRPeerHungUp);
  // Resume is posted within the report and the end one turn later, so whoever handles the end
  // finds the channel already resumed.
  EXPECT_EQ(notes->names().back(), kResumeChannelNotification);
  runUntilIdle();
  EXPECT_EQ(notes->names(), (Lines{kPauseChannelNotification, kOutgoingCallAlertingNotification,
                                   kOutgoingCallAcceptedNotification, kCallEstablishedNotification,
                                   kResumeChannelNotification, kCallEndNotification}));
  EXPECT_EQ(notes->lastEnd(), "CallEnd 10 1");  // the peer hung up, outgoing
  EXPECT_EQ(soundsPlayed(), Lines{"call_finished"});
  // The live flag is cleared by the end, whereas mHasEstablished in the record below stays true.
  EXPECT_FALSE(model->hasTalked());

  const auto stat = model->callStatistic();
  EXPECT_EQ(stat->mToUid, kBob);
  EXPECT_EQ(stat->mRemoteNetType, 0);  // bob is no buddy the IM model knows
  EXPECT_TRUE(stat->mOutgoing);
  EXPECT_TRUE(stat->mRecvAlerting);
  EXPECT_TRUE(stat->mHasEstablished);
  // True although the test reports no voice packet, so the flag alone does not show that voice
  // arrived.
  EXPECT_TRUE(stat->mRecvFirstVoicePacket);
  EXPECT_FALSE(stat->mIsNewKivoCall);
  EXPECT_EQ(model->peerInfo()->uid(), kBob);  // kept after the end
}

TEST_F(CallModelTest, CallsThatAreNotPlacedPostNothingAndLeaveTheChannelAlone) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"unknown peer", [] {}},
      {"no status", [this] { cacheBob(std::nullopt); }},
      {"offline, state 1", [this] { cacheBob(1); }},
      {"offline, state 2", [this] { cacheBob(2); }},
      {"the road ends it at once",
       [this] {
         cacheBob(0, 2);
         // Here the road reports the end from inside its own call request. call() must then return
         // false, and the channel must not have been paused for a call that was over before it
         // returned.
         sdk.direction = kCallDirectionNone;
         sdk.onCall = [this] { sdk.front->onCallTerminatedReason(CTRSelfNetworkBroken); };
       }},
  };
  for (const auto& c : cases) {
    // Empties the cache so that no presence from the round before leaks in, and "unknown peer"
    // really finds nobody.
    UserInfoModel::resetSharedObject();
    sdk.asked.clear();
    // Set again in each round, so the check after the loop tells only what the last round did to
    // it.
    platform::UserDefaults::standard().setBool(kCallCrashKey, true);
    c.prepare();
    EXPECT_FALSE(model->call(kBob)) << c.what;
    runUntilIdle();
    EXPECT_TRUE(notes->all.empty()) << c.what;
    EXPECT_FALSE(model->callCore().isTalking()) << c.what;
    EXPECT_TRUE(soundsPlayed().empty()) << c.what;
    // Without this the call placed after the loop would be ended at once as well.
    sdk.onCall = nullptr;
  }
  EXPECT_EQ(sdk.asked, Lines{"call 20002 2"});  // only the last reached the front; platform 2: VoIP
  EXPECT_FALSE(crashMarker());                  // cleared by the end handling of an offline peer

  // A call in progress: the front refuses the second.
  sdk.direction = kCallDirectionOutgoing;
  // Bob is still cached as online from the last round, so this call goes through and occupies the
  // front.
  ASSERT_TRUE(model->call(kBob));
  EXPECT_FALSE(model->call(kBob));
  EXPECT_EQ(notes->count(kPauseChannelNotification), 1u);
}

TEST_F(CallModelTest, TheEndSoundFollowsTheCallLogType) {
  cacheBob(0);
  struct Case {
    int32_t reason;  // of the road, for an outgoing call not yet alerted
    const char* end;
    Lines sounds;
  };
  for (const Case& c :
       {Case{CTRPeerBusy, "CallEnd 6 1", {"call_ringend"}}, Case{CTRSelfCanceled, "CallEnd 3 1", {}},
        Case{CTRUnknown, "CallEnd 4 1", {"call_finished"}}}) {
    // The sound log accumulates; clearing it lets each round compare against its own sounds only.
    platform::SystemSounds::clearLog();
    ASSERT_TRUE(model->call(kBob));
    // The road must no longer count as calling, or the next round's call() would find a call in
    // progress.
    sdk.calling = false;
    sdk.front->onCallTerminatedReason(c.reason);
    runUntilIdle();
    EXPECT_EQ(notes->lastEnd(), c.end);
    EXPECT_EQ(soundsPlayed(), c.sounds) << c.end;
  }
  EXPECT_EQ(notes->count(kPauseChannelNotification), 3u);
  EXPECT_EQ(notes->count(kResumeChannelNotification), 3u);
}

TEST_F(CallModelTest, AnIncomingMobileLinkCallRingsIsAnsweredAndIgnoresThePeerGoingOffline) {
  cacheBob(0);
  // The fake call keeps the address of this object, so it has to live until the test is done with
  // the call.
  callfronttest::FakeAudio audio;
  audio.rtt = 100;
  auto call = incomingKivoCall(std::to_string(kBob));
  call->setAudio(&audio);
  EXPECT_TRUE(crashMarker());
  EXPECT_EQ(tonesPlayed(), Lines{"call_ring+"});
  EXPECT_EQ(category(), audio::kCategorySoloAmbient);
  EXPECT_TRUE(model->isIncoming());
  EXPECT_TRUE(model->callStatistic()->mIsNewKivoCall);
  EXPECT_FALSE(model->callStatistic()->mOutgoing);
  EXPECT_EQ(model->getDirection(), kCallDirectionIncoming);
  EXPECT_EQ(notes->names(), Lines{kPauseChannelNotification});
  runUntilIdle();
  EXPECT_EQ(notes->names(), (Lines{kPauseChannelNotification, kIncomingCallNotification}));

  model->acceptCall(1);
  EXPECT_EQ(call->asked.back(), "answer voice");
  // Remembered so that the offline check below can show that the mobile-link call was asked for
  // nothing more, not even a hangup.
  const size_t asked = call->asked.size();
  EXPECT_EQ(tonesPlayed(), Lines{"call_ring"});
  EXPECT_EQ(category(), audio::kCategoryMediaPlayback);
  // Already true on accepting, before the link reports the call established.
  EXPECT_TRUE(model->hasTalked());
  call->setState(callstate::kEstablished);
  call->fire(&CallListener::onCallEstablished);
  runUntilIdle();
  EXPECT_EQ(notes->names().back(), kCallEstablishedNotification);

  // Two round-trip samples of 100 ms and 300 ms.
  model->getSignalStrength();
  audio.rtt = 300;
  model->getSignalStrength();
  // The record holds the mean, (100 + 300) / 2 = 200, not the latest sample.
  EXPECT_EQ(model->callStatistic()->mRTT, 200);
  model->resetRtt();
  EXPECT_EQ(model->mRTTNum(), 0);

  // The mobile link watches its own peer.
  bobGoesOffline();
  runUntilIdle();
  EXPECT_EQ(notes->count(kCallEndNotification), 0u);
  EXPECT_EQ(call->asked.size(), asked);

  call->end(stopreason::kRemoteHangup, true);
  runUntilIdle();
  EXPECT_EQ(notes->lastEnd(), "CallEnd 9 2");
  EXPECT_FALSE(crashMarker());
  EXPECT_FALSE(model->isIncoming());
}

// In "CallEnd 9 2" the first number is the log type and the second the direction, 1 outgoing and 2
// incoming. Going offline gives the same types as a peer hanging up once talking, 9 or 10, and 1
// or 4 before that.
TEST_F(CallModelTest, ThePeerGoingOfflineEndsTheCallByDirectionAndStatus) {
  struct Case {
    int32_t direction;
    int32_t stat;
    const char* end;
  };
  for (const Case& c : {Case{kCallDirectionIncoming, kCallStatSettingUp, "CallEnd 1 2"},
                        Case{kCallDirectionIncoming, kCallStatTalking, "CallEnd 9 2"},
                        Case{kCallDirectionOutgoing, kCallStatOutgoing, "CallEnd 4 1"},
                        Case{kCallDirectionOutgoing, kCallStatTalking, "CallEnd 10 1"}}) {
    // The round before left Bob offline, and call() refuses an offline peer.
    cacheBob(0);
    sdk.asked.clear();
    sdk.direction = c.direction;
    if (c.direction == kCallDirectionIncoming) {
      sdk.front->onCallRequest(kBob);
      // An incoming call was never requested from the fake road, so its calling flag is set by
      // hand.
      sdk.calling = true;
    } else {
      ASSERT_TRUE(model->call(kBob));
    }
    sdk.stat = c.stat;
    bobGoesOffline();
    runUntilIdle();
    EXPECT_EQ(notes->lastEnd(), c.end);
    // Unlike on the mobile link, the model itself ends the session call with the road.
    EXPECT_EQ(sdk.asked.back(), "terminate 20002") << c.end;
    EXPECT_FALSE(model->callCore().isTalking()) << c.end;
    EXPECT_EQ(notes->count(kPauseChannelNotification), notes->count(kResumeChannelNotification)) << c.end;
  }
  // No call: an offline peer changes nothing more.
  const size_t before = notes->all.size();
  bobGoesOffline();
  runUntilIdle();
  EXPECT_EQ(notes->all.size(), before);
}

TEST_F(CallModelTest, HangingUpWhileThePeersPresenceIsAwaitedResumesTheChannel) {
  cacheBob(0);
  clientRoad->started = true;  // the front asks the mobile link first and waits
  ASSERT_TRUE(model->call(kBob));
  EXPECT_EQ(model->getDirection(), kCallDirectionNone);
  // No road has the call yet, so there is nothing to hang up and the result is false. The channel
  // was paused when the call was placed, though, so it must still be resumed; no end is posted.
  EXPECT_FALSE(model->hungUpCall());
  runUntilIdle();
  EXPECT_EQ(notes->names(), (Lines{kPauseChannelNotification, kResumeChannelNotification}));
  EXPECT_FALSE(model->callCore().isTalking());
}

TEST_F(CallModelTest, HandsFreeIsRecordedOnlyWhenTheFrontSwitched) {
  EXPECT_FALSE(model->handsFree(true));  // no call
  EXPECT_FALSE(model->isHandsFree());
  cacheBob(0);
  ASSERT_TRUE(model->call(kBob));
  EXPECT_TRUE(model->handsFree(true));
  EXPECT_TRUE(model->isHandsFree());
  // Ends the call at the front, behind the model's back. The next switch is refused and the
  // recorded value stays true, while mute() below is recorded even without a call.
  model->callCore().terminateCall(kBob);
  EXPECT_FALSE(model->handsFree(false));
  EXPECT_TRUE(model->isHandsFree());
  model->mute(true);
  EXPECT_TRUE(model->isMute());
}

// Saved categories do not stack. The second pause replaces media playback with solo ambient, the
// first resume restores solo ambient and uses it up, and the second resume leaves play-and-record
// alone.
TEST_F(CallModelTest, PauseKeepsTheLastCategoryAndResumeWithNothingSavedOnlyPosts) {
  model->pauseChannel();
  audio::AudioSessionService::sharedObject().setProperty(audio::kSessionPropertyCategory,
                                                         audio::kCategorySoloAmbient);
  model->pauseChannel();
  audio::AudioSessionService::sharedObject().setProperty(audio::kSessionPropertyCategory,
                                                         audio::kCategoryPlayAndRecord);
  model->resumeChannel();
  EXPECT_EQ(category(), audio::kCategorySoloAmbient);
  audio::AudioSessionService::sharedObject().setProperty(audio::kSessionPropertyCategory,
                                                         audio::kCategoryPlayAndRecord);
  model->resumeChannel();
  EXPECT_EQ(category(), audio::kCategoryPlayAndRecord);
  EXPECT_EQ(notes->names(), (Lines{kPauseChannelNotification, kPauseChannelNotification,
                                   kResumeChannelNotification, kResumeChannelNotification}));
}

TEST_F(CallModelTest, ANewLoggedInUserLosesTheCellularCallPermission) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(kCallViaWwanAllowedKey, true);
  platform::NotificationCenter::defaultCenter().post(kLoggedInUserChangeNotification, nullptr);
  EXPECT_FALSE(defaults.boolForKey(kCallViaWwanAllowedKey));
  // A missing key could read as false too, so the test also requires that a boolean is really
  // stored.
  ASSERT_TRUE(defaults.hasKey(kCallViaWwanAllowedKey));
  EXPECT_TRUE(defaults.objectForKey(kCallViaWwanAllowedKey)->isBool());
}

}  // namespace
