#pragma once
// The speaker on the display's page: the one sound stream that plays there, the window of what may wait
// unplayed on the page, and the page's word of what it has played.
#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/display/DisplayMedia.h"

namespace platform {

class PageServer;

// The one stream of the speaker's sound to the page that plays it, each frame saying when it played, and
// the window of what may wait unplayed there, which follows the page's word of what it played.
//
// serve() and takePlayed() run on the server's handler threads; endPage() and stop() on any.
class SoundStream : public std::enable_shared_from_this<SoundStream> {
 public:
  // `server` serves the stream's connections and watches them; `refused` is told of a malformed report.
  SoundStream(PageServer& server, std::function<void(const char* what)> refused);
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  // What the audio units play, for the page.
  const std::shared_ptr<DisplaySpeaker>& speaker() const { return speaker_; }

  // GET (or HEAD) /sound for the page named `page` (empty: a stream that names none), one not ended.
  void serve(const std::string& page, const httplib::Request& request, httplib::Response& response);
  // POST /sound: what the page has played of its stream.
  void takePlayed(const httplib::Request& request, httplib::Response& response);
  // The page named `page` was replaced by a newer one: its stream ends with its last chunk.
  void endPage(const std::string& page);
  // Every stream ends, and none begins.
  void stop();

 private:
  // The one sound stream that plays: the newest, unless the page it plays on was replaced (then none). It
  // keeps what it sent and what its page says it has played or dropped, when each frame the page has not
  // played all of played here, and how much may wait unplayed.
  struct Playing {
    uint64_t id = 0;   // 0: none plays
    std::string page;  // the page's name (empty: a stream that names none)
    int64_t beganMicros = 0;
    uint64_t sent = 0, played = 0;  // samples
    double window = 0;              // samples
    struct Frame {
      uint64_t begin = 0, end = 0;  // its samples' places in the stream
      int64_t playedMicros = 0;     // when its first sample played
    };
    std::deque<Frame> unplayed;  // the oldest first
  };
  static void soundTaken(Playing& sound, uint64_t played, double delayMicros);
  static void dropUnheard(Playing& sound, int64_t nowMicros);
  // Wakes the streams' waits when the server sees a page's connection go.
  std::function<void()> waker();

  PageServer& server_;
  const std::function<void(const char*)> refused_;
  // The sound plays, and its page hears it, in real time, whatever clock the process runs on.
  const std::shared_ptr<const Clock> realClock_ = std::make_shared<RealClock>();
  const std::shared_ptr<DisplaySpeaker> speaker_ = std::make_shared<DisplaySpeaker>(realClock_);
  Mutex mutex_;
  std::condition_variable_any changed_;  // the stream that plays, or stopping
  uint64_t streams_ GUARDED_BY(mutex_) = 0;  // ids given so far
  Playing sound_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
};

}  // namespace platform
