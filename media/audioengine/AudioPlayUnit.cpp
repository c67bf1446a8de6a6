/*
 * Three threads meet here over locked state. The network thread brings frames to onVoiceFrame,
 * which finds or creates the speaker's player and queues the frame in it. The mix thread polls the
 * players through mixOnce and writes the blocks to the play ring, which the render callback drains
 * without waiting. Players are reference counted: a slot holds one reference, and code that uses a
 * player after leaving slotsMutex_ holds its own or has taken over the slot's. The last release
 * calls the player-change listener, so references are dropped with that lock free.
 */
#include "media/audioengine/AudioPlayUnit.h"

#include <cstring>

#include "media/audioengine/AudioCaptureUnit.h"
#include "media/audioengine/AudioChunk.h"
#include "media/audioengine/AudioUnitWrapper.h"
#include "media/audioengine/SdkConfig.h"
#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

namespace {
// The 32-bit tick wraps, so times are compared by their difference and not by their size.
uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }
// One limit for three decisions: dropping a player that receives nothing, giving away the slot of
// a speaker without voice, and counting a pause as broken voice.
constexpr uint32_t kStaleMs = 5000;
}  // namespace

AudioPlayUnit::AudioPlayUnit() = default;

AudioPlayUnit::~AudioPlayUnit() {
  // The owner stops the unit first; a thread left running would outlive it.
  if (mixThread_.joinable()) stop();
}

void AudioPlayUnit::init(IDataSource* sender, IConnectionStatusRender* render, AudioUnitWrapper* wrapper) {
  sender_ = sender;
  render_ = render;
  wrapper_ = wrapper;
  volume_ = 0;
}

// Sizes the slot table and the speaker list alike, with 5 places when there is no config. started_
// is set last, so code that sees it true finds a table of full size. A second call without a stop
// changes nothing.
void AudioPlayUnit::start() {
  if (started_) return;
  platform::MutexLock lock(slotsMutex_);
  SdkConfig* config = SdkConfig::getInstance();
  maxPlayers_ = config ? config->getPlayerMaxCount() : 5;
  players_.assign(size_t(maxPlayers_), nullptr);
  {
    kivomobile::MutexScoped s(speakersMutex_);
    speakerList_.assign(size_t(maxPlayers_), 0);
  }
  started_ = true;
}

void AudioPlayUnit::stop() {
  if (started_) {
    {
      platform::MutexLock lock(brokenMutex_);
      countBroken_ = false;
    }
    // The slots' references move into this list, so that the releases, which can call the
    // listener, run after the lock is gone.
    std::vector<AudioPlayer*> drop;
    {
      // Under the slots' lock: a frame of the network thread that passed the check before puts no new
      // player in a slot after this, nor starts the mix thread again.
      platform::MutexLock lock(slotsMutex_);
      started_ = false;
      for (auto& p : players_) {
        if (p) drop.push_back(p);
        p = nullptr;
      }
    }
    for (AudioPlayer* p : drop) p->release();
  }
  // The flag has to fall before the wake-up: the mix thread may be waiting for room in the ring,
  // and it leaves its loop only if it finds the flag false when it wakes.
  mixPlaying_ = false;
  if (mixThread_.joinable()) {
    playBuffer_.wakeAll();
    mixThread_.join();
  }
  {
    platform::MutexLock lock(slotsMutex_);
    players_.clear();
  }
  {
    kivomobile::MutexScoped s(speakersMutex_);
    speakerList_.clear();
    speaking_.clear();
  }
  volume_ = 0;
  lastCodecType_ = 0;
}

void AudioPlayUnit::setVolume(int level) {
  // Kept even while stopped, so that players created later get it. The range check is in the
  // player, and stop puts the level back to 0.
  volume_ = level;
  if (!started_) return;
  platform::MutexLock lock(slotsMutex_);
  for (AudioPlayer* p : players_)
    if (p) p->setVolume(level);
}

void AudioPlayUnit::onVoiceFrame(VoiceFrame& frame, bool isEx) {
  if (!started_ || paused_) return;
  const uint32_t now = nowMs();
  {
    platform::MutexLock lock(brokenMutex_);
    // Must run before lastFrameTime_ is overwritten, as the gap is measured from the previous
    // frame.
    if (countBroken_) noteVoiceGap(now);
    lastFrameTime_ = now;
  }

  AudioPlayer* player = nullptr;
  AudioPlayer* replaced = nullptr;
  {
    platform::MutexLock lock(slotsMutex_);
    for (auto& p : players_) {
      if (!p || p->uid() != frame.fromUid) continue;
      if (p->codecType() == frame.codecType) {
        // Taken under the lock, because the mix thread may drop the slot's reference as soon as
        // the lock is free.
        p->addRef();
        player = p;
      } else {
        KIVO_RT_LOG('I', "codec changed from %d to %d of uid %u", p->codecType(), frame.codecType, frame.fromUid);
        // A player is set up for one codec. The old one leaves its slot, player stays null, and
        // the code below builds a new one for the same uid.
        replaced = p;
        p = nullptr;
      }
      break;
    }
  }
  if (replaced) replaced->release();

  if (!player) {
    AudioPlayer* pushedOut = nullptr;
    {
      platform::MutexLock lock(slotsMutex_);
      bool hasEmpty = false;
      for (auto* p : players_) hasEmpty = hasEmpty || p == nullptr;
      if (!hasEmpty) {
        // Looks for the speaker whose last voiced frame is furthest back. The signed difference
        // survives a wrap of the clock: 0x10 minus 0xFFFFFFF0 is 32, so 0x10 counts as the later
        // time.
        int oldest = -1;
        for (size_t i = 0; i < players_.size(); ++i)
          if (oldest < 0 || int32_t(players_[i]->lastVoiceTime() - players_[size_t(oldest)]->lastVoiceTime()) < 0)
            oldest = int(i);
        // With all slots taken, a newcomer gets in only if the oldest voice is at least 5000 ms
        // back. At 4999 ms its frame is dropped. An empty table leaves oldest at -1 and also ends
        // here.
        if (oldest < 0 || now - players_[size_t(oldest)]->lastVoiceTime() < kStaleMs) return;
        pushedOut = players_[size_t(oldest)];
        players_[size_t(oldest)] = nullptr;
      }
    }
    if (pushedOut) pushedOut->release();
    player = new AudioPlayer(frame.fromUid);
    player->setup(frame.codecType, initDelay_, capacity_, speakingStop_, speakingStart_, frame.fnum);
    lastCodecType_ = frame.codecType;
    // The kind of the first frame picks the kind of resend request for as long as this player
    // lives.
    player->setRequestHandler(isEx ? static_cast<IReqMissingPacket*>(&packetExMiss_) : &packetMiss_);
    player->setStateListener(&speakerChange_);
    player->setConnectionStatusRender(render_);
    if (volume_ != 0) player->setVolume(volume_);
    player->addRef();  // the temporary reference of this call
    bool inserted = false;
    bool stopped = false;
    {
      // The lock was free while the player was being set up, so the search for an empty slot
      // starts afresh.
      platform::MutexLock lock(slotsMutex_);
      // The unit may have stopped since the frame came: the player would outlive it in no slot.
      stopped = !started_;
      int occupied = 0;
      for (auto& p : players_) {
        if (!p && !inserted && !stopped) {
          p = player;
          inserted = true;
        }
        if (p) ++occupied;
      }
      // The mix thread keeps running when the table empties, so a new first player must not start
      // a second one.
      if (inserted && occupied == 1 && !mixThread_.joinable()) startMixThread();
    }
    if (!inserted) {
      if (!stopped) KIVO_RT_LOG('W', "[play-unit] there is no slot to insert the player");
      // Gives back the reference meant for the slot. The one taken for this call still keeps the
      // player alive through putFrame, and the release at the end destroys it.
      player->release();
    }
  }
  player->putFrame(frame);
  player->release();
}

void AudioPlayUnit::startMixThread() {
  if (mixThread_.joinable()) {
    KIVO_RT_LOG('W', "[play-unit] mix thread is already running");
    return;
  }
  // Set before the thread exists, otherwise runLoop could find it false and end at once.
  mixPlaying_ = true;
  mixThread_ = std::thread([this] {
    KIVO_RT_LOG('I', "[play-unit]decode/mix thread start");
    requestRealtimePriority("play-unit", 1);
    runLoop();
  });
}

// Fills out with exactly kChunk bytes in each case, with silence when no player has a block.
void AudioPlayUnit::mixOnce(char* out) {
  const uint32_t now = nowMs();
  std::vector<AudioPlayer*> ready, stale;
  {
    platform::MutexLock lock(slotsMutex_);
    for (auto& p : players_) {
      if (!p) continue;
      // Signed, because the network thread may stamp a player after now was read. With now 1000
      // and a stamp of 1003 the age is -3 and the player stays, where an unsigned age would look
      // enormous.
      const int32_t age = int32_t(now - p->lastReceiveTime());
      if (age <= 0 || uint32_t(age) < kStaleMs) {
        p->addRef();
        ready.push_back(p);
      } else {
        stale.push_back(p);
        p = nullptr;
      }
    }
  }
  for (AudioPlayer* p : stale) p->release();
  const bool several = ready.size() > 1;
  std::vector<std::vector<char>> blocks;
  for (AudioPlayer* p : ready) {
    const char* block = nullptr;
    if (p->poll(&block, several) == kChunk) {
      // The block points into the player's own buffer, so it is copied before consume lets that
      // space be reused.
      blocks.emplace_back(block, block + kChunk);
      p->consume(kChunk);
    }
  }
  if (blocks.size() >= 2) {
    // Grown before the addresses are taken below, since a resize would move the chunks.
    if (chunks_.size() < blocks.size()) chunks_.resize(blocks.size());
    std::vector<IAudioChunk*> inputs;
    for (size_t i = 0; i < blocks.size(); ++i) {
      chunks_[i].SetData(blocks[i].data(), kChunk, 16000, 1, 16, false, kPcmFlagSigned | 1);
      inputs.push_back(&chunks_[i]);
    }
    // The mixer delivers floats: 320 samples take 1280 bytes, and turning them into 16-bit samples
    // in place leaves 640.
    if (mixer_.Process(inputs, mixOut_) && FloatToShortInPlace(mixOut_.GetData(), kChunk * 2) == kChunk)
      std::memcpy(out, mixOut_.GetData(), kChunk);
    else
      std::memset(out, 0, kChunk);  // refused by the mixer: silence keeps the stream whole
  } else if (blocks.size() == 1) {
    std::memcpy(out, blocks[0].data(), kChunk);
  } else {
    std::memset(out, 0, kChunk);
  }
  for (AudioPlayer* p : ready) p->release();
}

// The loop has no timer. Write waits while the ring is full, so the render callback sets the pace
// by emptying it. The wrapper reference is taken and given back on this same thread.
void AudioPlayUnit::runLoop() {
  KIVO_RT_LOG('I', "### incre audio unit reference when play starts.");
  if (wrapper_) wrapper_->addReference();
  char block[kChunk];
  while (mixPlaying_) {
    mixOnce(block);
    int written = 0;
    playBuffer_.Write(block, kChunk, &written, true);
    engineAssert(written == kChunk || !mixPlaying_, "size == BYTES_PER_FRAME || mixPlaying == false");
  }
  KIVO_RT_LOG('I', "### release audio unit reference when play stops.");
  if (wrapper_) wrapper_->releaseReference();
}

platform::audio::OSStatus AudioPlayUnit::sAuPlayCallback(void* context, uint32_t* flags,
                                                         const platform::audio::AudioTimeStamp* /*ts*/,
                                                         uint32_t /*bus*/, uint32_t /*frames*/,
                                                         platform::audio::AudioBufferList* data) {
  auto* unit = static_cast<AudioPlayUnit*>(context);
  engineAssert(data && data->numberBuffers == 1, "ioData && ioData->mNumberBuffers == 1");
  auto& buf = data->buffers[0];
  const int want = int(buf.dataByteSize);
  int got = 0;
  // A request larger than the ring could never be met, so it is not tried and turns into silence.
  // Read must not wait here, as the audio unit needs its buffer in time.
  if (want <= unit->playBuffer_.capacity()) unit->playBuffer_.Read(buf.data, want, &got, false);
  if (got == 0) {
    ++unit->noDataCount_;
    if (flags) *flags |= platform::audio::kRenderOutputIsSilence;
    std::memset(buf.data, 0, size_t(want));
  } else if (got < want) {
    std::memset(static_cast<char*>(buf.data) + got, 0, size_t(want - got));
  } else if (unit->noDataCount_ > 0) {
    // Reported once, when a full block is there again, and not on each empty callback.
    KIVO_RT_LOG('W', "AudioPlayUnit::sAuPlayCallback (%u): no data %d times", nowMs(), unit->noDataCount_.load());
    unit->noDataCount_ = 0;
  }
  SdkConfig* config = SdkConfig::getInstance();
  // Muting comes after the read, so the ring keeps draining and no old audio is played when the
  // sound returns.
  if (config && config->isPlayerMuted()) {
    if (flags) *flags |= platform::audio::kRenderOutputIsSilence;
    std::memset(buf.data, 0, size_t(want));
  }
  return 0;
}

// States 0 (player released) and 1 (fell silent) remove the uid, 2 adds it. The listener gets the
// whole list each time, even if it did not change, cut to the size of speakerList_. The array is
// overwritten by the next change, so the pointer is good only during the call.
void AudioPlayUnit::SpeakerChangeHandler::onStateChange(uint32_t uid, int state) {
  kivomobile::MutexScoped lock(unit->speakersMutex_);
  if (state == 0 || state == 1)
    unit->speaking_.erase(int32_t(uid));
  else if (state == 2)
    unit->speaking_.insert(int32_t(uid));
  else
    return;
  if (!unit->listener_ || unit->speakerList_.empty()) return;  // stopped: the list is gone
  int n = 0;
  for (int32_t u : unit->speaking_) {
    if (n >= int(unit->speakerList_.size())) break;
    unit->speakerList_[size_t(n++)] = uint32_t(u);
  }
  unit->listener_->onPlayerChange(unit->speakerList_.data(), n);
}

void AudioPlayUnit::PacketMissHandler::reqMissingPacket(int seq, uint32_t uid) {
  PResendVoice r;
  r.uid = uid;
  r.seq = uint32_t(seq);
  std::string bytes;
  r.marshal(bytes);
  if (unit->sender_) unit->sender_->sendVoice(bytes.data(), int(bytes.size()));
}

// Unlike the plain request, this one also carries our own uid beside that of the speaker whose
// packet is missing.
void AudioPlayUnit::PacketExMissHandler::reqMissingPacket(int seq, uint32_t uid) {
  PResendVoiceEx r;
  r.ownUid = unit->uid_;
  r.uid = uid;
  r.one = 1;
  r.seq = uint32_t(seq);
  std::string bytes;
  r.marshal(bytes);
  if (unit->sender_) unit->sender_->sendVoice(bytes.data(), int(bytes.size()));
}

void AudioPlayUnit::noteVoiceGap(uint32_t now) {
  // Zero means that no frame has come yet. A gap of 7000 ms adds 1 to the count and 7000 to the
  // time, while one of exactly 5000 adds nothing.
  if (lastFrameTime_ != 0 && now - lastFrameTime_ > kStaleMs) {
    ++voiceBrokenCount_;
    voiceBrokenTime_ += int(now - lastFrameTime_);
  }
}

// Adds the gap that is still open since the last frame, then keeps later frames from counting.
// Call it once at the end, since each call adds the open gap.
void AudioPlayUnit::finishVoiceBrokenStat() {
  const uint32_t now = nowMs();
  platform::MutexLock lock(brokenMutex_);
  countBroken_ = false;
  noteVoiceGap(now);
}

int AudioPlayUnit::getVoiceBrokenCount() const {
  platform::MutexLock lock(brokenMutex_);
  return voiceBrokenCount_;
}

int AudioPlayUnit::getVoiceBrokenTime() const {
  platform::MutexLock lock(brokenMutex_);
  return voiceBrokenTime_;
}

void AudioPlayUnit::getSpeakerStats(AudioPlayerStatsItem* entries, int max, int* count) {
  *count = 0;
  if (!started_) return;
  platform::MutexLock lock(slotsMutex_);
  int players = 0;
  for (AudioPlayer* p : players_) {
    if (!p) continue;
    // Reading resets a player's figures. Players beyond max are counted in players but not read,
    // so theirs are kept.
    if (players < max) entries[players] = {int32_t(p->uid()), p->takeLostCount(), p->takePlayedCount()};
    ++players;
  }
  *count = std::min(max, players);
}

int AudioPlayUnit::getActivePlayerCount() {
  if (!started_) return 0;
  platform::MutexLock lock(slotsMutex_);
  int n = 0;
  for (AudioPlayer* p : players_) n += p ? 1 : 0;
  return n;
}

void AudioPlayUnit::getVoiceStat(VoiceStat& stat) {
  stat.reset();
  if (!started_) return;
  platform::MutexLock lock(slotsMutex_);
  // Only the first slot is reported. If it is empty, stat stays in its reset state even when other
  // slots are in use.
  if (!players_.empty() && players_[0]) players_[0]->fillVoiceStat(stat);
}

}  // namespace audiosdk
