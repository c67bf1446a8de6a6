/*
 * Plays a decoded file by the clock: a repeating timer calls tick(), which works out how many
 * frames are due since the start, hands the new ones to the hardware and ends the play once the
 * last loop is through. Progress follows the monotonic clock, while the log uses wall time. The
 * play log is shared by all players and guarded by its own mutex; a player reaches its entry
 * through the index taken in play().
 */
#include "platform/audio/AudioFilePlayer.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform::audio {
namespace {

// The play log; tests read it from their own thread too.
struct PlayLog {
  Mutex mutex;
  std::vector<AudioFilePlayer::Record> records GUARDED_BY(mutex);
};

PlayLog& playLogState() { return SharedObject<PlayLog>::get("AudioFilePlayerLog"); }

template <class F>
void editRecord(size_t index, F edit) {
  auto& log = playLogState();
  MutexLock lock(log.mutex);
  // clearLog() may have emptied the list during a play, so an index out of range is skipped.
  if (index < log.records.size()) edit(log.records[index]);
}

}  // namespace

std::shared_ptr<AudioFilePlayer> AudioFilePlayer::createWithContentsOfFile(const std::string& path) {
  auto audio = decodeAudioFile(path);
  if (!audio) return nullptr;
  return std::make_shared<AudioFilePlayer>(path, std::move(*audio));
}

AudioFilePlayer::AudioFilePlayer(std::string path, DecodedAudio audio)
    : path_(std::move(path)), audio_(std::move(audio)) {}

AudioFilePlayer::~AudioFilePlayer() {
  if (playing_) end(false);
}

bool AudioFilePlayer::play() {
  thread_.check();
  if (playing_) return true;
  playing_ = true;
  played_ = 0;
  startMono_ = Clock::current().monotonicMicros();
  startWall_ = Clock::current().wallMicros();
  Record record;
  record.path = path_;
  record.category = AudioSessionService::sharedObject().category();
  record.startMicros = startWall_;
  record.playThroughs = 1;
  {
    auto& log = playLogState();
    MutexLock lock(log.mutex);
    record_ = log.records.size();
    log.records.push_back(std::move(record));
  }
  const double period = AudioHardware::sharedObject().periodMs() / 1000.0;
  // The timer holds the player weakly. A strong reference would form a cycle with timer_ and keep
  // a dropped player alive and playing.
  std::weak_ptr<AudioFilePlayer> weak = weak_from_this();
  timer_ = Timer::scheduled(period, true, [weak] {
    if (auto self = weak.lock()) self->tick();
  });
  return true;
}

void AudioFilePlayer::stop() {
  thread_.check();
  if (!playing_) return;
  // This last tick may itself reach the end, in which case the play counts as finished and its
  // completion is queued. The second check keeps end(false) from overwriting that.
  tick();  // what was due until now has played
  if (playing_) end(false);
}

void AudioFilePlayer::tick() {
  if (!playing_) return;
  const int64_t length = int64_t(audio_.frames());
  const int64_t total = loops_ < 0 ? std::numeric_limits<int64_t>::max() : length * (int64_t(loops_) + 1);
  const int64_t elapsed = Clock::current().monotonicMicros() - startMono_;
  // Counting from the start rather than from the previous tick keeps late timers and rounding from
  // adding up: 50000 microseconds at 44100 Hz are 2205 frames.
  const int64_t due = std::min<int64_t>(total, elapsed * int64_t(audio_.sampleRate) / 1000000);
  if (due > played_) deliver(played_, due);
  // loops_ is read afresh at each tick, so lowering it mid-play can put due below what has been
  // played; the count never goes back.
  played_ = std::max(played_, due);
  // Play-throughs with at least one frame played (the first counts from the start).
  const int64_t throughs = std::max<int64_t>(1, (played_ + length - 1) / length);
  editRecord(record_, [&](Record& r) { r.playThroughs = throughs; });
  if (played_ >= total) end(true);
}

void AudioFilePlayer::deliver(int64_t fromFrame, int64_t toFrame) {
  auto& hardware = AudioHardware::sharedObject();
  // The frames are dropped, not postponed: tick() still advances played_, so the sound goes on
  // silently and keeps its end time.
  if (hardware.runningUnits() != 0) return;  // a call owns the speaker
  const int64_t length = int64_t(audio_.frames());
  const StreamDescription format = audio_.format();
  while (fromFrame < toFrame) {
    const int64_t offset = fromFrame % length;
    // A run is split where the file wraps. With 1000 frames, 900 to 1150 becomes 100 frames from
    // offset 900 and 150 from offset 0.
    const int64_t count = std::min(toFrame - fromFrame, length - offset);
    hardware.deliverPlayout(format, audio_.samples.data() + offset * audio_.channels,
                            size_t(count) * audio_.channels * sizeof(int16_t));
    fromFrame += count;
  }
}

void AudioFilePlayer::end(bool finished) {
  playing_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  const int64_t endWall =
      finished ? startWall_ + played_ * 1000000 / int64_t(audio_.sampleRate) : Clock::current().wallMicros();
  editRecord(record_, [&](Record& r) {
    r.endMicros = endWall;
    r.finished = finished;
  });
  if (finished && completion_) dispatchAsyncMain(completion_);
}

std::vector<AudioFilePlayer::Record> AudioFilePlayer::playLog() {
  auto& log = playLogState();
  MutexLock lock(log.mutex);
  return log.records;
}

void AudioFilePlayer::clearLog() {
  auto& log = playLogState();
  MutexLock lock(log.mutex);
  log.records.clear();
}

}  // namespace platform::audio
