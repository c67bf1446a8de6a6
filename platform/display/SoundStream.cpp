#include "platform/display/SoundStream.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/display/PageServer.h"

namespace platform {

namespace {

// How often a sound stream sends what the speaker played.
constexpr auto kSoundInterval = std::chrono::milliseconds(20);
// Of the sound sent, what its connection may hold unread (what the stream wrote that waits, and what the
// socket holds): past it, what plays is dropped, whatever the page says it has played.
constexpr size_t kUnreadSoundBytes = size_t(DisplaySpeaker::kMaxQueuedSeconds * DisplaySpeaker::kRate) * 2;
// How much sound may wait unplayed (sent, and not played or dropped by the page yet) is a window that follows
// how late the page plays, as LEDBAT's does: for each sample the page says it took, the window grows by
// (target - delay) / target samples, the delay being how long after it played here the newest of them was
// taken there. It grows while the page plays within the target and shrinks once it plays later, so that a
// page that keeps up keeps the widest window, and one that reads slowly is sent about what it can play
// within the target, the newest of what plays, the rest being dropped here.
constexpr double kSoundDelayTargetMicros = DisplaySpeaker::kMaxQueuedSeconds * 0.6 * 1e6;
constexpr double kWidestSoundWindow = DisplaySpeaker::kMaxQueuedSeconds * 0.75 * DisplaySpeaker::kRate;
constexpr double kNarrowestSoundWindow = 0.01 * DisplaySpeaker::kRate;
// Frames sent that the page has not played: one more waits for its word.
constexpr size_t kUnplayedFrames = 64;
// The page plays nothing later than this after it played here: of what it has not said it played, what is
// older has been played or dropped there.
constexpr int64_t kUnheardMicros = int64_t(DisplaySpeaker::kMaxQueuedSeconds * 1e6);
// The header of a sound frame: its samples, and when the first of them played.
constexpr size_t kSoundFrameHeader = 12;

void putLittleEndian(char* at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = char(uint8_t(value >> (8 * i)));
}

// A frame of the sound stream: the count of its samples (32 bits), when its first sample played in
// milliseconds since the stream began (a 64-bit float), then the samples, all little-endian.
std::string soundFrame(const uint8_t* samples, size_t count, double playedMs) {
  std::string frame(kSoundFrameHeader + 2 * count, '\0');
  putLittleEndian(frame.data(), count, 4);
  putLittleEndian(frame.data() + 4, std::bit_cast<uint64_t>(playedMs), 8);
  std::memcpy(frame.data() + kSoundFrameHeader, samples, 2 * count);
  return frame;
}

}  // namespace

SoundStream::SoundStream(PageServer& server, std::function<void(const char* what)> refused)
    : server_(server), refused_(std::move(refused)) {}

// The page took the sound up to `played`, the newest of it `delayMicros` after it played here: the window
// follows (see above), and what it took no longer waits for its word.
void SoundStream::soundTaken(Playing& sound, uint64_t played, double delayMicros) {
  if (played <= sound.played) return;
  sound.window = std::clamp(sound.window + (kSoundDelayTargetMicros - delayMicros) / kSoundDelayTargetMicros *
                                               double(played - sound.played),
                            kNarrowestSoundWindow, kWidestSoundWindow);
  sound.played = played;
  while (!sound.unplayed.empty() && sound.unplayed.front().end <= sound.played) sound.unplayed.pop_front();
}

// What the page has not said it played for longer than it may wait there counts as dropped there, as late as
// it is: a page whose word was lost, or never comes, is sent the newest again instead of nothing for ever,
// within the narrow window of a page that plays late.
void SoundStream::dropUnheard(Playing& sound, int64_t nowMicros) {
  while (!sound.unplayed.empty()) {
    const auto& frame = sound.unplayed.front();
    const double newestAge = double(nowMicros - frame.playedMicros) -
                             double(frame.end - 1 - frame.begin) / DisplaySpeaker::kRate * 1e6;
    if (newestAge <= double(kUnheardMicros)) return;
    soundTaken(sound, frame.end, newestAge);
  }
}

std::function<void()> SoundStream::waker() {
  return [this] {
    { MutexLock lock(mutex_); }
    changed_.notify_all();
  };
}

// The speaker's sound as it plays, as frames of 48 kHz mono 16-bit samples, sent every few milliseconds,
// each saying when it played (see soundFrame), so that the page can drop what comes too late; the page says
// what it has played ("X-Sound-Stream" names the stream it says it of). One page plays it: a newer sound
// stream (a page opened again, or taking the screen back) ends the one before with its last chunk, and so
// does the replacement of the page it plays on (`page=`, the name of the page's event stream). What plays is
// sent as far as the stream's window leaves room, the newest of it; the rest is dropped here, and all of it
// while the connection holds too much unread, so that the page hears what plays now.
void SoundStream::serve(const std::string& page, const httplib::Request& request, httplib::Response& response) {
  if (request.method == "HEAD") {
    response.set_header("X-Sample-Rate", std::to_string(int(DisplaySpeaker::kRate)));
    return answerHead(response, "application/octet-stream");
  }
  // Watched for its close: a closed page's stream ends at once, also while the speaker is silent.
  std::shared_ptr<OngoingAnswer> stream = server_.watchAnswer(waker());
  if (!stream) {
    response.status = 500;
    return;
  }
  uint64_t id = 0;
  {
    MutexLock lock(mutex_);
    if (stopping_) {
      response.status = 503;
      return;
    }
    id = ++streams_;
    sound_ = {};
    sound_.id = id;
    sound_.page = page;
    sound_.beganMicros = realClock_->monotonicMicros();
    sound_.window = kWidestSoundWindow;
  }
  changed_.notify_all();
  speaker_->take();  // what played before the page listened is not news
  response.set_header("Cache-Control", "no-cache");
  response.set_header("X-Sample-Rate", std::to_string(int(DisplaySpeaker::kRate)));
  response.set_header("X-Sound-Stream", std::to_string(id));
  response.set_chunked_content_provider(
      "application/octet-stream",
      [s = shared_from_this(), stream, id](size_t, httplib::DataSink& sink) {
        bool takenOver = false;
        {
          MutexLock lock(s->mutex_);
          const auto deadline = std::chrono::steady_clock::now() + kSoundInterval;
          while (!s->stopping_ && s->sound_.id == id && !stream->closed())
            if (s->changed_.wait_until(s->mutex_, deadline) == std::cv_status::timeout) break;
          if (s->stopping_ || stream->closed()) return false;
          takenOver = s->sound_.id != id;
        }
        if (takenOver) {
          sink.done();
          return true;
        }
        int64_t playedMicros = 0;
        const Bytes sound = s->speaker_->take(&playedMicros);
        if (sound.empty()) return sink.is_writable();
        const bool backedUp = stream->unreadBytes() > kUnreadSoundBytes;
        const size_t samples = sound.size() / 2;
        size_t sent = 0;
        double playedMs = 0;
        {
          MutexLock lock(s->mutex_);
          Playing& playing = s->sound_;
          if (playing.id == id) dropUnheard(playing, s->realClock_->monotonicMicros());
          // What the window has room for, the newest; the rest (all, while the connection holds too much, or
          // the stream is being ended) is dropped.
          const double room = playing.window - double(playing.sent - playing.played);
          if (playing.id != id || backedUp || playing.unplayed.size() >= kUnplayedFrames || room < 1)
            return sink.is_writable();
          sent = std::min(samples, size_t(room));
          playedMicros += std::llround(double(samples - sent) / DisplaySpeaker::kRate * 1e6);
          playing.unplayed.push_back({playing.sent, playing.sent + sent, playedMicros});
          playing.sent += sent;
          playedMs = double(playedMicros - playing.beganMicros) / 1000;
        }
        const std::string frame = soundFrame(sound.data() + 2 * (samples - sent), sent, playedMs);
        return sink.write(frame.data(), frame.size());
      });
}

// What the page has played of its sound stream (`stream`, its X-Sound-Stream; `played`, the samples it
// played or dropped since it began): 204, or 409 for a stream that no longer plays.
void SoundStream::takePlayed(const httplib::Request& request, httplib::Response& response) {
  const std::optional<uint64_t> id = numberParam(request, "stream");
  const std::optional<uint64_t> said = numberParam(request, "played");
  if (!id || !said) {
    refused_("sound report");
    response.status = 400;
    return;
  }
  const int64_t now = realClock_->monotonicMicros();
  MutexLock lock(mutex_);
  Playing& sound = sound_;
  if (*id == 0 || sound.id != *id) {
    response.status = 409;
    return;
  }
  // Never more than was sent, and never back.
  const uint64_t played = std::clamp(*said, sound.played, sound.sent);
  if (played > sound.played) {
    // How late the newest sample it played came to be played.
    const uint64_t newest = played - 1;
    double delay = 0;
    for (const auto& frame : sound.unplayed) {
      if (newest < frame.begin || newest >= frame.end) continue;
      delay = double(now - frame.playedMicros) - double(newest - frame.begin) / DisplaySpeaker::kRate * 1e6;
      break;
    }
    soundTaken(sound, played, delay);
  }
  response.status = 204;
}

void SoundStream::endPage(const std::string& page) {
  if (page.empty()) return;
  {
    MutexLock lock(mutex_);
    if (sound_.page == page) sound_ = {};
  }
  changed_.notify_all();
}

void SoundStream::stop() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

}  // namespace platform
