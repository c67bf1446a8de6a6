#pragma once
// A player of one sound file (MP3 or WAV) into the play-out, as the phone's audio player object: it plays
// the file a number of times, stops, and says on the main queue when it has finished. The samples go to
// the play-out sink in real time (clock time, period by period) while no I/O unit owns the speaker; the
// stand-in has no mixer, so a call's own play-out is never interleaved with a ring. Every play is recorded
// (file, audio-session category, start and end, play-throughs) for tests. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioFileReader.h"
#include "platform/core/ThreadAnnotations.h"

namespace platform {
class Timer;
}

namespace platform::audio {

class AudioFilePlayer : public std::enable_shared_from_this<AudioFilePlayer> {
 public:
  // nullptr when the file cannot be read or decoded.
  static std::shared_ptr<AudioFilePlayer> createWithContentsOfFile(const std::string& path);
  ~AudioFilePlayer();

  // Repeats after the first play-through; a negative count repeats until stop.
  void setNumberOfLoops(int loops) { loops_ = loops; }
  int numberOfLoops() const { return loops_; }
  // Starts from the beginning; already playing, it goes on. Always true for a made player.
  bool play();
  // Ends at once, without the completion.
  void stop();
  bool isPlaying() const { return playing_; }
  double duration() const { return audio_.durationSeconds(); }
  const std::string& path() const { return path_; }
  // Runs on the main queue when the last play-through has ended.
  void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

  struct Record {
    std::string path;
    uint32_t category = 0;  // the audio session's when the play started
    int64_t startMicros = 0;
    int64_t endMicros = 0;     // wall clock; 0 while playing
    int64_t playThroughs = 0;  // begun, counting the current one
    bool finished = false;     // ended by itself rather than by stop
  };
  // Every play of every player since the last clear, oldest first.
  static std::vector<Record> playLog();
  static void clearLog();

  AudioFilePlayer(std::string path, DecodedAudio audio);  // use createWithContentsOfFile

 private:
  void tick();
  void deliver(int64_t fromFrame, int64_t toFrame);
  void end(bool finished);

  ThreadChecker thread_;
  std::string path_;
  DecodedAudio audio_;
  int loops_ = 0;
  bool playing_ = false;
  int64_t startMono_ = 0;
  int64_t startWall_ = 0;
  int64_t played_ = 0;  // frames since the start, across play-throughs
  size_t record_ = 0;   // index of this play's record
  std::shared_ptr<Timer> timer_;
  std::function<void()> completion_;
};

}  // namespace platform::audio
