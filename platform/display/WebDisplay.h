#pragma once
// The phone's screen on a web page of the local machine, which the application starts beside its window: the
// token-guarded HTTP server of frames, input, sound, microphone and camera, and its watch on the screen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/PageLimits.h"

namespace platform {

// The phone's screen on a web page of the local machine: an HTTP server on 127.0.0.1 that serves one
// compiled-in page showing the screen as it changes and takes back what the person does there.
//
// Every request must carry the start's random token (`?token=`); any other gets 403. The page waits on an
// event stream (/events) for new generations of the screen and then fetches the frame (/frame.png, its ETag
// the generation, "X-Screen-Size" its size in points and "X-Screen-Orientation" the way the phone is held:
// "portrait", "landscapeRight" or "landscapeLeft", where the picture is turned so that a screen the
// application turned to that landscape reads upright); it posts its input events to /input, points in the
// picture as shown (bodies up to 64 KiB; a malformed event gets 400).
// A page names its stream (`page=`, up to 32 letters and digits); a page past kMaxPages ends the oldest
// page's stream, which is told so by a last "replaced" event, and a page of that name that comes back is told
// the same at once and takes no place: it stays ended until the person takes the screen back there (the page
// then follows the stream under a new name).
// The same stream tells the page, as "devices" events, the speaker's route and whether the microphone and
// the camera are open. After a write that its socket did not take whole, the stream says nothing until the
// page has read it, and then tells the newest. The page that asked for /sound last plays it, what the audio
// units play, as frames that say when they played; the page posts what it has played to /sound, and late
// sound is dropped on either side, never the stream: the display sends no more than the page's word leaves
// room for (what the page has not said it played within DisplaySpeaker::kMaxQueuedSeconds counts as dropped
// there), and the page drops what would play more than that after it played, however its connection
// buffers it. A HEAD of a stream's route answers its head and opens nothing. A newer sound
// stream ends the one before with its last chunk (that page leaves the sound to the newer one), and so does
// the replacement of the page it plays on: the speaker goes with the screen, and comes back with it when the
// person takes the screen back there. A page that shows the screen opens a new one after any other end of
// its own. While the application has them open, the page's microphone posts its samples to /microphone
// and its camera its pictures to /camera, which feed the capture units and the cameras (a malformed upload
// gets 400, one for a closed device 409).
// The generation grows when a view marks what it draws as changed (ScreenDamage): the display is told, and
// looks once on the main loop; the first change after a quiet spell goes at once, and while an animation runs
// generations follow at most every sixtieth of a second. Nothing marked, nothing is done. While a page follows the event stream, each generation's screen is drawn on the
// main loop as soon as it begins (only where what changed can reach, over the drawing before, unless that is
// nearly all of the screen) and encoded on a thread of its own as the region that changed since the frame before; the stream then says "event: frame" with the generation ready. A frame request naming the
// generation the page shows (`since=`) gets what changed since then ("X-Frame-Base" that generation,
// "X-Frame-Region" the region's "x,y,width,height" in pixels, an empty body when nothing drawn changed),
// else the whole frame (base 0). A request naming the generation the stream said was ready (`ready=`) gets
// the newest frame made from that one on, without waiting for one still being drawn. An update of video pictures alone is JPEG (its Content-Type says so), and
// the screen sends what went so again as PNG once it stands still (kExactPictureDelay); every other frame
// is PNG. Without a page on the stream a frame is made only when asked for, whole.
// Input is delivered on the main loop, and the screen looked at right after. The HTTP threads never touch
// the view tree.
//
// start(), stop(), check() and the destructor run on the main thread.
class WebDisplay {
 public:
  static constexpr int kDefaultPort = 18091;
  // Pages following the event stream at once: one more ends the oldest's stream and takes its place, and the
  // page so ended is told so.
  static constexpr size_t kMaxPages = pagelimits::kPages;
  static constexpr size_t kMaxBodyBytes = pagelimits::kInputBytes;
  // The shortest time between generations while an animation runs.
  static constexpr double kAnimationFrameInterval = 1.0 / 60;
  // How often the speaker's route and the microphone and camera are looked at while a page follows the
  // stream or feeds a device.
  static constexpr double kDeviceLookInterval = 0.25;
  // A change of video pictures alone reaches a page as JPEG; once the screen has not changed for this long,
  // what went so is sent again as PNG.
  static constexpr double kExactPictureDelay = 0.25;

  // The configuration's "display" section's "port", else kDefaultPort.
  static int configuredPort();

  // `limits`: what its server enforces (a test may make them small).
  explicit WebDisplay(PageServerLimits limits = {});
  ~WebDisplay();
  WebDisplay(const WebDisplay&) = delete;
  WebDisplay& operator=(const WebDisplay&) = delete;

  // Listens on 127.0.0.1:port (0: a free port) with a new token and starts looking at the screen; false when
  // the port cannot be bound.
  bool start(int port);
  void stop();
  bool isRunning() const { return running_; }

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // The page's address, token included ("http://127.0.0.1:18091/?token=...").
  std::string address() const;

  uint64_t generation() const;
  // Takes what the views marked (and the status bar's minute, the way the phone is held) and begins a
  // generation when anything was; true when one began.
  bool check();
  // Frames encoded so far.
  uint64_t framesEncoded() const;
  // Whether a page was sent video pictures as JPEG that no exact frame has covered yet: the cover begins
  // once the screen has stood still for kExactPictureDelay.
  bool coverOwed() const;
  // Looks at the speaker's route and at the microphone and camera once, telling the page of a change.
  void lookAtDevices();

  struct Shared;

 private:
  // A look on the main loop soon (coalesced), or at a time of the platform clock (a held change, the exact
  // cover of video pictures); the earlier one stays.
  void queueLook();
  void scheduleLookAt(int64_t micros);
  // Device looks every kDeviceLookInterval while a page or a feed needs them.
  void wakeDeviceLooks();
  void scheduleMinute();
  // A new generation, its frame made at once while a page follows the stream.
  void beginGeneration();

  const PageServerLimits limits_;
  std::shared_ptr<Shared> shared_;
  std::thread listener_;
  std::thread encoder_;
  std::string token_;
  int port_ = 0;
  bool running_ = false;
  bool lookQueued_ = false;
  uint64_t lookTimer_ = 0;
  int64_t lookTimerAt_ = 0;
  uint64_t deviceTimer_ = 0;
  uint64_t minuteTimer_ = 0;
  int64_t lastMinute_ = -1;  // the status bar's minute as last drawn (-1: no bar)
  int lastOrientation_ = -1;
  bool looked_ = false;
  bool picturesShown_ = false;  // the newest generation's change was video pictures alone
  int64_t lastGenerationMicros_ = 0;
};

}  // namespace platform
