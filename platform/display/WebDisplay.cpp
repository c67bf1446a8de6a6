#include "platform/display/WebDisplay.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioSessionService.h"
#include "platform/display/DisplayInput.h"
#include "platform/display/DisplayMedia.h"
#include "platform/display/DisplayPage.h"
#include "platform/display/PageServer.h"
#include "platform/display/ScreenFrame.h"
#include "platform/display/SoundStream.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ScreenOrientation.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/View.h"
#include "platform/video/Camera.h"

namespace platform {

namespace {

constexpr const char* kLoopbackHost = "127.0.0.1";
// A microphone or camera the page stopped feeding for this long gives way to the file or pattern source.
constexpr int64_t kFeedTimeoutMicros = 1000000;
// An event stream says something at least this often (the page's close is seen at once, by the server).
constexpr auto kHeartbeat = std::chrono::seconds(2);
// How long a frame request waits for the main loop to encode it.
constexpr auto kFrameWait = std::chrono::seconds(5);
// The event stream carries the updates it announces up to this size (a changed text, a video picture), so
// that the page draws them without asking; larger ones the page fetches.
constexpr size_t kCarriedBytes = 128 * 1024;

// 128 bits from OpenSSL's generator, as 32 hex digits; empty when the generator fails.
std::string newToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return "";
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

bool tokenMatches(const httplib::Request& request, const std::string& token) {
  if (token.empty() || !request.has_param("token")) return false;
  const std::string given = request.get_param_value("token");
  return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string etagOf(uint64_t generation) { return "\"" + std::to_string(generation) + "\""; }

const char* orientationName(InterfaceOrientation o) {
  switch (o) {
    case InterfaceOrientation::LandscapeRight: return "landscapeRight";
    case InterfaceOrientation::LandscapeLeft: return "landscapeLeft";
    default: return "portrait";
  }
}

}  // namespace

// What the HTTP threads and the main loop share. Main-loop blocks hold it weakly: a block queued before
// stop() finds it gone, or stopped.
struct WebDisplay::Shared : std::enable_shared_from_this<WebDisplay::Shared> {
  explicit Shared(const PageServerLimits& limits) : server(limits) {}

  Mutex mutex;
  std::condition_variable_any changed;  // generation, frame or stopping
  uint64_t generation GUARDED_BY(mutex) = 0;
  std::condition_variable_any work;  // a drawn screen for the encoder, or stopping
  // A screen drawn on the main loop for a generation, with how it is seen: its size in points ("480x320")
  // and the orientation the phone is held in; overLast when it is to be encoded as what changed.
  struct Drawn {
    uint64_t generation = 0;
    std::shared_ptr<const BandedPicture> image;
    std::string size, orientation;
    bool overLast = false;
    // All that changed since the drawing before is the picture of video views.
    bool pictures = false;
    // Where it can differ from the drawing before it (all of it when `anywhere`).
    FrameRegion changedIn;
    bool anywhere = true;
  };
  // An encoded update: `region` of generation's screen, to be drawn over generation `base`'s (0: whole).
  // An empty region (nothing drawn changed) has no bytes.
  struct Update {
    uint64_t generation = 0, base = 0;
    FrameRegion region;
    std::shared_ptr<const Bytes> bytes;
    bool jpeg = false;  // else PNG
  };
  static constexpr size_t kKeptUpdates = 16;
  bool makeQueued GUARDED_BY(mutex) = false;
  uint64_t drawnGeneration GUARDED_BY(mutex) = 0;
  Drawn pending GUARDED_BY(mutex);  // for the encoder
  Drawn ready GUARDED_BY(mutex);    // the newest frame made: what the page is sent
  std::deque<Update> updates GUARDED_BY(mutex);  // the newest last, each over the one before
  Update whole GUARDED_BY(mutex);                // the newest whole frame encoded
  uint64_t framesEncoded GUARDED_BY(mutex) = 0;
  // A page was sent video pictures as JPEG that no exact frame has covered since.
  bool lossySent GUARDED_BY(mutex) = false;
  size_t pages GUARDED_BY(mutex) = 0;
  // A page's event stream, named by the page (empty: unnamed); `replaced` once a newer page took its place.
  struct PageStream {
    std::shared_ptr<OngoingAnswer> answer;
    std::string page;
    std::atomic<bool> replaced{false};
  };
  // The pages' event streams, the oldest first: one more ends the oldest and takes its place.
  std::deque<std::shared_ptr<PageStream>> streams GUARDED_BY(mutex);
  // The names of the pages so ended, the newest last: one that comes back by itself is told again.
  std::deque<std::string> endedPages GUARDED_BY(mutex);
  bool ended(const std::string& page) const REQUIRES(mutex) {
    return !page.empty() && std::find(endedPages.begin(), endedPages.end(), page) != endedPages.end();
  }
  bool stopping GUARDED_BY(mutex) = false;
  std::atomic<bool> refusalLogged{false};
  void logRefusal(const char* what) {
    // Said once: a page sending rubbish would otherwise fill the log.
    if (!refusalLogged.exchange(true)) logError("WebDisplay", "refused a malformed %s", what);
  }
  // What the page's media controls follow: the speaker's route and whether the microphone and camera are
  // open (JSON), with a version that grows with every change.
  std::string devices GUARDED_BY(mutex) = "{}";
  uint64_t devicesVersion GUARDED_BY(mutex) = 0;
  // Steady-clock microseconds of the last accepted upload (0: none since the device opened).
  std::atomic<int64_t> lastMicrophoneMicros{0};
  std::atomic<int64_t> lastCameraMicros{0};
  // Whether the devices are open, as the main loop last saw them (read by the upload handlers).
  std::atomic<bool> microphoneOpen{false};
  std::atomic<bool> cameraOpen{false};
  platform::Mutex cameraDecoding;  // held while a camera upload is decoded

  std::string token;  // set before the server starts, then only read
  std::string page;
  PageServer server;
  // The speaker's sound, to the page that plays it.
  const std::shared_ptr<SoundStream> sound =
      std::make_shared<SoundStream>(server, [this](const char* what) { logRefusal(what); });
  // What helps the encoder write a large frame: up to seven threads beside it.
  FramePieceWorkers pieceWorkers{int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) - 1};

  // Main thread only.
  WebDisplay* owner = nullptr;
  DisplayInput input;
  // What was drawn last, and where the screen changed since (in points; whole: anywhere) and whether all
  // of that is video pictures. What changed is drawn over the last drawing, unless it is nearly all of the screen;
  // every so often all is drawn anew.
  static constexpr int kDrawsOverLast = 30;
  std::shared_ptr<const BandedPicture> lastDrawn;
  Rect damage{0, 0, 0, 0};
  bool damageWhole = true;
  bool damagePictures = true;
  int drawsOverLast = 0;
};

namespace {

// Whether a frame is to be made for the generation: true once, until the main loop has made it.
bool claimMakeFrame(WebDisplay::Shared& s) REQUIRES(s.mutex);
void postMakeFrame(const std::shared_ptr<WebDisplay::Shared>& s);

// On the main loop: brings the generation up to date, then draws the screen for it unless that is done and
// hands the picture to the encoder. Drawing needs the view tree; encoding does not.
void makeFrame(const std::shared_ptr<WebDisplay::Shared>& s) {
  if (s->owner) s->owner->check();
  uint64_t generation = 0;
  {
    MutexLock lock(s->mutex);
    s->makeQueued = false;
    if (s->stopping || s->drawnGeneration == s->generation) return;
    generation = s->generation;
  }
  // The picture is turned as the phone is held to read what the application shows.
  const InterfaceOrientation orientation = shownInterfaceOrientation();
  const Size points = shownScreenSize(orientation);
  std::shared_ptr<const BandedPicture> image;
  bool pictures = false;
  FrameRegion changedIn;
  if (orientation == InterfaceOrientation::Portrait && !s->damageWhole && s->lastDrawn &&
      s->drawsOverLast < WebDisplay::Shared::kDrawsOverLast) {
    const BandedPicture& last = *s->lastDrawn;
    const float scale = Screen::mainScreen().scale();
    // Whole points: a part drawn from a point's middle can round a text's place another way than the whole
    // drawing does. Video pictures alone are drawn inside their views' bounds as they are.
    const Rect& d = s->damage;
    const float x0 = std::floor(d.x()), y0 = std::floor(d.y());
    const Rect points = s->damagePictures
                            ? d
                            : Rect(x0, y0, std::ceil(d.x() + d.width()) - x0, std::ceil(d.y() + d.height()) - y0);
    const FrameRegion region = pixelRegionOf(points, scale, last.pixelWidth(), last.pixelHeight());
    const int64_t area = int64_t(region.width) * region.height;
    if (region.isEmpty()) {
      image = s->lastDrawn;
      pictures = s->damagePictures;
    } else if (const Rect clip(float(region.x) / scale, float(region.y) / scale, float(region.width) / scale,
                               float(region.height) / scale);
               (s->damagePictures || 8 * area <= 7 * int64_t(last.pixelWidth()) * last.pixelHeight()) &&
               partDrawsAsWhole(clip)) {
      if (auto part = renderShownScreen(orientation, clip)) image = last.drawnOver(part, region);
      pictures = image != nullptr && s->damagePictures;
      changedIn = region;
    }
    ++s->drawsOverLast;
  }
  const bool anywhere = !image;
  if (!image) {
    image = BandedPicture::of(renderShownScreen(orientation));
    s->drawsOverLast = 0;
  }
  s->lastDrawn = image;
  s->damage = Rect(0, 0, 0, 0);
  s->damageWhole = false;
  s->damagePictures = true;
  if (!image) {
    logError("WebDisplay", "cannot draw the screen");
    return;
  }
  {
    MutexLock lock(s->mutex);
    // A drawing the encoder has not taken yet is replaced: its changes are in this one too.
    if (s->pending.image && !s->pending.pictures) pictures = false;
    if (s->pending.image && !s->pending.anywhere && !anywhere) changedIn = unionOf(s->pending.changedIn, changedIn);
    s->pending.anywhere = anywhere || (s->pending.image && s->pending.anywhere);
    s->pending.changedIn = changedIn;
    s->drawnGeneration = generation;
    s->pending.generation = generation;
    s->pending.image = std::move(image);
    s->pending.size = std::to_string(std::lround(points.width)) + "x" + std::to_string(std::lround(points.height));
    s->pending.orientation = orientationName(orientation);
    // Only a page that follows the stream draws updates over what it shows; a lone request gets it whole.
    s->pending.overLast = s->pages > 0;
    s->pending.pictures = pictures;
  }
  s->work.notify_all();
}

bool claimMakeFrame(WebDisplay::Shared& s) {
  if (s.makeQueued || s.stopping) return false;
  s.makeQueued = true;
  return true;
}

void postMakeFrame(const std::shared_ptr<WebDisplay::Shared>& s) {
  std::weak_ptr<WebDisplay::Shared> weak = s;
  RunLoop::main().post([weak] {
    if (auto shared = weak.lock()) makeFrame(shared);
  });
}

// The encoder's thread: each drawn screen is encoded, as the region that changed since the last one made
// (or whole), published as the ready frame and announced on the event streams. A screen drawn while the one
// before is still encoding replaces it: the next update then holds both changes.
// A change of video pictures alone goes as JPEG, many times quicker to write than PNG for a picture from a
// camera; the exact frame the main loop asks for once the pictures stop covers what went as JPEG with PNG,
// so that the page shows exactly what the screen draws.
void encodeFrames(const std::shared_ptr<WebDisplay::Shared>& s) {
  keepFrameWriter();  // it writes its share of every large frame's pieces
  FrameRegion lossy;  // what the pages were sent as JPEG and not yet exactly
  bool lookEverywhere = false;  // a drawing was not published: the next is compared whole
  for (;;) {
    WebDisplay::Shared::Drawn job;
    std::shared_ptr<const BandedPicture> last;
    uint64_t lastGeneration = 0;
    {
      MutexLock lock(s->mutex);
      while (!s->pending.image && !s->stopping) s->work.wait(s->mutex);
      if (s->stopping) return;
      job = std::move(s->pending);
      s->pending = {};
      last = s->ready.image;
      lastGeneration = s->ready.generation;
    }
    const FrameRegion whole{0, 0, job.image->pixelWidth(), job.image->pixelHeight()};
    // A turned or resized screen is sent whole.
    const bool over = job.overLast && last && last->pixelWidth() == job.image->pixelWidth() &&
                      last->pixelHeight() == job.image->pixelHeight() && last->format() == job.image->format();
    // What the drawing changed lies where it was drawn anew.
    FrameRegion region = !over                               ? whole
                         : job.anywhere || lookEverywhere ? changedRegion(*last, *job.image)
                                                          : changedRegion(*last, *job.image, job.changedIn);
    lookEverywhere = false;
    // A change that lies inside what went as JPEG is of the pictures there, or over them: it goes so too.
    const bool jpeg = over && !region.isEmpty() && (job.pictures || holds(lossy, region));
    // Beside pictures sent as JPEG, another change goes exactly, alone: what changed in the pictures with it
    // comes with the next picture, or with the exact cover of them all once they stand still. Either may
    // carry video, so its PNG is compressed for a camera's picture.
    const bool nearLossy = !jpeg && over && !lossy.isEmpty();
    if (nearLossy) region = region.isEmpty() ? lossy : changedRegionAround(*last, *job.image, region, lossy);
    std::shared_ptr<const Bytes> bytes;
    if (!region.isEmpty()) {
      auto encoded = jpeg        ? encodeFrameRegionJpeg(*job.image, region)
                     : nearLossy ? encodeFrameRegionCover(*job.image, region, &s->pieceWorkers)
                                 : encodeFrameRegion(*job.image, region, &s->pieceWorkers);
      if (!encoded) {
        logError("WebDisplay", "cannot encode the screen");
        lookEverywhere = true;
        continue;
      }
      bytes = std::make_shared<const Bytes>(std::move(*encoded));
    }
    {
      MutexLock lock(s->mutex);
      if (s->stopping) return;
      WebDisplay::Shared::Update update{job.generation, over ? lastGeneration : 0, region, bytes, jpeg};
      if (jpeg) {
        lossy = unionOf(lossy, region);
      } else if (!nearLossy || holds(region, lossy)) {
        lossy = {};
      }
      s->lossySent = !lossy.isEmpty();
      s->updates.push_back(update);
      while (s->updates.size() > WebDisplay::Shared::kKeptUpdates) s->updates.pop_front();
      if (update.base == 0) s->whole = update;
      s->ready = std::move(job);
      if (bytes) ++s->framesEncoded;
    }
    s->changed.notify_all();
    // The exact cover of pictures sent as JPEG is looked after from here too: the main loop's look for it
    // may have come while they were still being written (a slow encode), and then found nothing to cover.
    if (jpeg) {
      std::weak_ptr<WebDisplay::Shared> weak = s;
      RunLoop::main().post([weak] {
        auto shared = weak.lock();
        if (shared && shared->owner) shared->owner->check();
      });
    }
  }
}

// A generation a frame request names (0: none, or not a number): "since", the one the page shows, or
// "ready", the one the stream said was ready.
uint64_t namedGeneration(const httplib::Request& request, const char* name) {
  return numberParam(request, name).value_or(0);
}

void serveFrame(const std::shared_ptr<WebDisplay::Shared>& s, const httplib::Request& request,
                httplib::Response& response) {
  const uint64_t since = namedGeneration(request, "since");
  const uint64_t told = namedGeneration(request, "ready");
  WebDisplay::Shared::Update update;
  std::shared_ptr<const BandedPicture> image;
  std::string size;
  std::string orientation;
  uint64_t wanted = 0;
  bool make = false;
  {
    MutexLock lock(s->mutex);
    wanted = s->generation;
    if (request.has_header("If-None-Match") && request.get_header_value("If-None-Match") == etagOf(wanted)) {
      response.status = 304;
      response.set_header("ETag", etagOf(wanted));
      return;
    }
    // A page told of a ready frame gets it, or a newer one, without waiting for the generation that began
    // since: the stream tells it of that one in turn.
    if (told != 0) wanted = std::min(wanted, told);
    make = !(s->ready.image && s->ready.generation >= wanted) && s->drawnGeneration < wanted && claimMakeFrame(*s);
  }
  if (make) postMakeFrame(s);
  {
    MutexLock lock(s->mutex);
    auto isReady = [&]() REQUIRES(s->mutex) { return s->ready.image && s->ready.generation >= wanted; };
    const auto deadline = std::chrono::steady_clock::now() + kFrameWait;
    while (!isReady() && !s->stopping) {
      if (s->changed.wait_until(s->mutex, deadline) == std::cv_status::timeout) break;
    }
    if (!isReady()) {
      response.status = 503;
      return;
    }
    image = s->ready.image;
    size = s->ready.size;
    orientation = s->ready.orientation;
    const uint64_t generation = s->ready.generation;
    // What changed since the page's generation: the updates after it, if they are all still kept.
    update = {generation, 0, {0, 0, image->pixelWidth(), image->pixelHeight()}, nullptr};
    if (since == generation) {
      update = {generation, since, {}, nullptr};
    } else if (since != 0 && !s->updates.empty() && s->updates.back().generation == generation) {
      FrameRegion region;
      for (auto it = s->updates.rbegin(); it != s->updates.rend() && it->base != 0; ++it) {
        region = unionOf(region, it->region);
        if (it->base == since) {
          update = it == s->updates.rbegin() ? *it : WebDisplay::Shared::Update{generation, since, region, nullptr};
          break;
        }
      }
    }
    if (update.base == 0 && s->whole.generation == generation) update = s->whole;
  }
  // Encoded here, on the request's thread, when no update made before fits.
  if (!update.region.isEmpty() && !update.bytes) {
    auto encoded = encodeFrameRegion(*image, update.region);
    if (!encoded) {
      response.status = 503;
      return;
    }
    update.bytes = std::make_shared<const Bytes>(std::move(*encoded));
    MutexLock lock(s->mutex);
    ++s->framesEncoded;
    if (update.base == 0 && s->ready.generation == update.generation) s->whole = update;
  }
  const FrameRegion& r = update.region;
  response.set_header("ETag", etagOf(update.generation));
  response.set_header("X-Screen-Size", size);
  response.set_header("X-Screen-Orientation", orientation);
  response.set_header("X-Frame-Base", std::to_string(update.base));
  response.set_header("X-Frame-Region", std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                            std::to_string(r.width) + "," + std::to_string(r.height));
  response.set_header("Cache-Control", "no-cache");
  if (update.bytes) {
    response.set_content(reinterpret_cast<const char*>(update.bytes->data()), update.bytes->size(),
                         update.jpeg ? "image/jpeg" : "image/png");
  } else {
    response.set_content("", "image/png");
  }
}

// The updates that take a page from the frame it was last told of to the ready one, if each is kept, small
// enough to carry and drawn over the one before; none otherwise.
std::vector<WebDisplay::Shared::Update> carriedUpdates(const WebDisplay::Shared& s, uint64_t told) REQUIRES(s.mutex) {
  std::vector<WebDisplay::Shared::Update> chain;
  if (told == 0) return chain;
  uint64_t base = told;
  for (const auto& update : s.updates) {
    if (update.generation <= told) continue;
    if (update.base != base || (update.bytes && update.bytes->size() > kCarriedBytes)) return {};
    chain.push_back(update);
    base = update.generation;
  }
  if (base != s.ready.generation) return {};
  return chain;
}

// "event: frame" for a ready generation; one that carries its update adds a line of what it is ("<base>
// <x>,<y>,<w>,<h> <png|jpeg|none>") and one of its bytes in Base64.
void appendFrameEvent(std::string& message, uint64_t generation, const WebDisplay::Shared::Update* update) {
  message += "event: frame\ndata: " + std::to_string(generation);
  if (update) {
    const FrameRegion& r = update->region;
    message += "\ndata: " + std::to_string(update->base) + " " + std::to_string(r.x) + "," + std::to_string(r.y) +
               "," + std::to_string(r.width) + "," + std::to_string(r.height) + " " +
               (!update->bytes ? "none" : update->jpeg ? "jpeg" : "png") + "\ndata: ";
    if (update->bytes && !update->bytes->empty()) {
      const size_t at = message.size();
      message.resize(at + 4 * ((update->bytes->size() + 2) / 3) + 1);
      const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&message[at]), update->bytes->data(),
                                          static_cast<int>(update->bytes->size()));
      message.resize(at + static_cast<size_t>(written));
    }
  }
  message += "\n\n";
}

// Wakes the streams' waits when the gate sees a page go.
std::function<void()> wakerOf(WebDisplay::Shared* s) {
  return [s] {
    { MutexLock lock(s->mutex); }
    s->changed.notify_all();
  };
}

// What a page ended to make room for a newer one is told, as the last of its stream.
constexpr const char* kReplacedEvent = "event: replaced\ndata: a newer page shows the screen\n\n";

// A page's name for its stream ("page"): up to 32 letters and digits, else none.
std::string pageNameOf(const httplib::Request& request) {
  if (!request.has_param("page")) return "";
  std::string name = request.get_param_value("page");
  if (name.size() > 32 || !std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return "";
  return name;
}

void serveEvents(const std::shared_ptr<WebDisplay::Shared>& s, const httplib::Request& request,
                 httplib::Response& response) {
  const std::string name = pageNameOf(request);
  {
    MutexLock lock(s->mutex);
    // A page ended to make room that comes back by itself (its notice was lost) takes no place again.
    if (s->ended(name)) {
      response.set_header("Cache-Control", "no-cache");
      response.set_content(kReplacedEvent, "text/event-stream");
      return;
    }
  }
  if (request.method == "HEAD") return answerHead(response, "text/event-stream");
  // The page's connection, watched for its close, so that a page that goes frees its place at once.
  std::shared_ptr<OngoingAnswer> answer = s->server.watchAnswer(wakerOf(s.get()));
  if (!answer) {
    response.status = 500;
    return;
  }
  auto stream = std::make_shared<WebDisplay::Shared::PageStream>();
  stream->answer = answer;
  stream->page = name;
  bool replaced = false;
  std::string replacedPage;
  bool make = false;
  {
    MutexLock lock(s->mutex);
    if (s->stopping) {
      response.status = 503;
      return;
    }
    std::erase_if(s->streams, [](const auto& other) { return other->answer->closed(); });
    // The oldest page gives way: it is told so, and its name is kept so that it stays ended.
    if (s->streams.size() >= WebDisplay::kMaxPages) {
      const std::shared_ptr<WebDisplay::Shared::PageStream> oldest = s->streams.front();
      s->streams.pop_front();
      oldest->replaced = true;
      replaced = true;
      if (!oldest->page.empty()) {
        std::erase(s->endedPages, oldest->page);
        s->endedPages.push_back(oldest->page);
        while (s->endedPages.size() > pagelimits::kEndedPages) s->endedPages.pop_front();
        replacedPage = oldest->page;
      }
    }
    s->streams.push_back(stream);
    ++s->pages;
    // A page that follows the stream gets its frames made before it asks.
    make = s->drawnGeneration < s->generation && claimMakeFrame(*s);
  }
  if (replaced) s->changed.notify_all();
  // The speaker goes with the screen: the page's sound stream ends with its last chunk.
  s->sound->endPage(replacedPage);
  if (make) postMakeFrame(s);
  auto sent = std::make_shared<uint64_t>(0);
  auto frameSent = std::make_shared<uint64_t>(0);
  auto devicesSent = std::make_shared<uint64_t>(0);
  response.set_header("Cache-Control", "no-cache");
  response.set_chunked_content_provider(
      "text/event-stream",
      [s, stream, sent, frameSent, devicesSent](size_t, httplib::DataSink& sink) {
        std::string message;
        std::vector<WebDisplay::Shared::Update> carried;
        uint64_t readyGeneration = 0;
        bool replaced = false;
        const OngoingAnswer& answer = *stream->answer;
        {
          MutexLock lock(s->mutex);
          // After a write the socket did not take whole, nothing more until the page has read it: then the
          // newest is told, not each that came meanwhile.
          while (answer.blocked() && !s->stopping && !answer.closed()) s->changed.wait(s->mutex);
          const auto deadline = std::chrono::steady_clock::now() + kHeartbeat;
          while (s->generation == *sent && s->ready.generation == *frameSent &&
                 s->devicesVersion == *devicesSent && !s->stopping && !answer.closed() && !stream->replaced) {
            if (s->changed.wait_until(s->mutex, deadline) == std::cv_status::timeout) break;
          }
          if (s->stopping || answer.closed()) return false;
          replaced = stream->replaced;
          if (replaced) {
            message = kReplacedEvent;
          } else {
            if (s->devicesVersion != *devicesSent) {
              *devicesSent = s->devicesVersion;
              message += "event: devices\ndata: " + s->devices + "\n\n";
            }
            if (s->generation != *sent) {
              *sent = s->generation;
              message += "data: " + std::to_string(*sent) + "\n\n";
            }
            if (s->ready.generation != *frameSent) {
              carried = carriedUpdates(*s, *frameSent);
              readyGeneration = *frameSent = s->ready.generation;
            }
            if (message.empty() && readyGeneration == 0) message = ":\n\n";
          }
        }
        if (replaced) {
          // The page's last word: it stays ended.
          if (sink.write(message.data(), message.size())) sink.done();
          return true;
        }
        // Encoded outside the lock: the updates' bytes are not changed once made.
        for (const auto& update : carried) appendFrameEvent(message, update.generation, &update);
        if (readyGeneration != 0 && carried.empty()) appendFrameEvent(message, readyGeneration, nullptr);
        return sink.write(message.data(), message.size());
      },
      [s, stream](bool) {
        {
          MutexLock lock(s->mutex);
          --s->pages;
          std::erase(s->streams, stream);
        }
        s->changed.notify_all();
      });
}

int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The page's microphone, only while the application has it open.
void takeMicrophone(const std::shared_ptr<WebDisplay::Shared>& s, const httplib::Request& request,
                    httplib::Response& response) {
  auto upload = parseMicrophoneUpload(request.get_param_value("rate"), request.body);
  if (!upload) {
    s->logRefusal("microphone upload");
    response.status = 400;
    return;
  }
  if (!s->microphoneOpen.load()) {
    response.status = 409;
    return;
  }
  auto& hardware = audio::AudioHardware::sharedObject();
  if (!hardware.captureFeed()) hardware.setCaptureFeed(true);
  hardware.pushCaptureFeed(upload->samples.data(), upload->samples.size(), upload->sampleRate);
  s->lastMicrophoneMicros = steadyMicros();
  response.status = 204;
}

// The page's camera, only while a capture session runs: a picture for a closed camera is not even decoded.
// One picture is decoded at a time; one that comes meanwhile gets 503 (the page sends its next one).
void takeCamera(const std::shared_ptr<WebDisplay::Shared>& s, const httplib::Request& request,
                httplib::Response& response) {
  if (!s->cameraOpen.load()) {
    response.status = 409;
    return;
  }
  std::unique_lock<std::mutex> decoding(s->cameraDecoding.native(), std::try_to_lock);
  if (!decoding.owns_lock()) {
    response.status = 503;
    return;
  }
  auto upload = parseCameraUpload(request.body);
  if (!upload) {
    s->logRefusal("camera upload");
    response.status = 400;
    return;
  }
  video::CameraHardware::sharedObject().setFeedPicture(std::move(upload->i420), upload->width, upload->height);
  s->lastCameraMicros = steadyMicros();
  response.status = 204;
}

// How the phone is held against the page's camera picture, in quarter turns (see CameraHardware::setFeedTurn):
// the application's landscape is the camera's own.
int feedTurnFor(InterfaceOrientation held) {
  switch (held) {
    case InterfaceOrientation::Portrait: return 1;
    case InterfaceOrientation::PortraitUpsideDown: return 3;
    case InterfaceOrientation::LandscapeLeft: return 2;
    case InterfaceOrientation::LandscapeRight: return 0;
  }
  return 0;
}

void takeInput(const std::shared_ptr<WebDisplay::Shared>& s, const httplib::Request& request,
               httplib::Response& response) {
  if (request.body.size() > WebDisplay::kMaxBodyBytes) {
    response.status = 413;
    return;
  }
  auto event = parseDisplayInputEvent(request.body);
  if (!event) {
    s->logRefusal("input event");
    response.status = 400;
    return;
  }
  std::weak_ptr<WebDisplay::Shared> weak = s;
  RunLoop::main().post([weak, event = std::move(*event)] {
    auto shared = weak.lock();
    if (!shared || !shared->owner) return;
    shared->input.deliver(event);
    // What the input changed is looked at once the blocks it queued have run, not at the next look.
    RunLoop::main().post([weak] {
      auto again = weak.lock();
      if (again && again->owner) again->owner->check();
    });
  });
  response.status = 204;
}

}  // namespace

int WebDisplay::configuredPort() {
  const Value port = Configuration::sharedObject().section("display")["port"];
  if (port.isInt() && port.asInt() >= 0 && port.asInt() <= 65535) return static_cast<int>(port.asInt());
  return kDefaultPort;
}

WebDisplay::WebDisplay(PageServerLimits limits) : limits_(limits) {}

WebDisplay::~WebDisplay() { stop(); }

bool WebDisplay::start(int port) {
  if (running_) return true;
  auto s = std::make_shared<Shared>(limits_);
  s->token = newToken();
  if (s->token.empty()) {
    logError("WebDisplay", "no random token: the display stays off");
    return false;
  }
  const Rect screen = Screen::mainScreen().bounds();
  s->page = displayPage(static_cast<int>(screen.width()), static_cast<int>(screen.height()));
  s->owner = this;

  PageServer& server = s->server;
  // The token first (the server's gate checks it too), for every route and every unknown path alike. The handlers run only while the
  // server runs, and stop() waits for the server before letting the shared state go.
  Shared* raw = s.get();
  server.set_pre_routing_handler([raw](const httplib::Request& request, httplib::Response& response) {
    if (tokenMatches(request, raw->token)) return httplib::Server::HandlerResponse::Unhandled;
    response.status = 403;
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/", [raw](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(raw->page, "text/html; charset=utf-8");
  });
  server.Get("/frame.png", [raw](const httplib::Request& request, httplib::Response& response) {
    serveFrame(raw->shared_from_this(), request, response);
  });
  server.Get("/events", [raw](const httplib::Request& request, httplib::Response& response) {
    // A page that follows the stream is told of the devices.
    std::weak_ptr<Shared> weak = raw->shared_from_this();
    if (request.method != "HEAD") {
      RunLoop::main().post([weak] {
        if (auto s = weak.lock(); s && s->owner) s->owner->wakeDeviceLooks();
      });
    }
    serveEvents(raw->shared_from_this(), request, response);
  });
  server.Post("/input", [raw](const httplib::Request& request, httplib::Response& response) {
    takeInput(raw->shared_from_this(), request, response);
  });
  server.Get("/sound", [raw](const httplib::Request& request, httplib::Response& response) {
    // A page already replaced gets 409: the sound went with its screen.
    const std::string name = pageNameOf(request);
    {
      MutexLock lock(raw->mutex);
      if (raw->ended(name)) {
        response.status = 409;
        return;
      }
    }
    raw->sound->serve(name, request, response);
  });
  server.Post("/sound", [raw](const httplib::Request& request, httplib::Response& response) {
    raw->sound->takePlayed(request, response);
  });
  server.Post("/microphone", [raw](const httplib::Request& request, httplib::Response& response) {
    takeMicrophone(raw->shared_from_this(), request, response);
  });
  server.Post("/camera", [raw](const httplib::Request& request, httplib::Response& response) {
    takeCamera(raw->shared_from_this(), request, response);
  });

  const int bound = server.listenLoopback(port, s->token);
  if (bound <= 0) {
    logError("WebDisplay", "cannot listen on %s:%d", kLoopbackHost, port);
    return false;
  }
  listener_ = std::thread([raw] { raw->server.serve(); });
  encoder_ = std::thread([s] { encodeFrames(s); });
  shared_ = std::move(s);
  token_ = shared_->token;
  port_ = bound;
  running_ = true;
  looked_ = false;
  audio::AudioHardware::sharedObject().setPlayoutListener(shared_->sound->speaker());
  check();
  ScreenDamage::setListener([this] { queueLook(); });
  wakeDeviceLooks();
  scheduleMinute();
  logInfo("WebDisplay", "the screen is shown on %s:%d", kLoopbackHost, port_);
  return true;
}

void WebDisplay::stop() {
  if (!running_) return;
  running_ = false;
  ScreenDamage::setListener(nullptr);
  for (uint64_t* timer : {&lookTimer_, &deviceTimer_, &minuteTimer_}) {
    if (*timer) RunLoop::main().cancel(*timer);
    *timer = 0;
  }
  lookQueued_ = false;
  shared_->owner = nullptr;
  {
    MutexLock lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  shared_->work.notify_all();
  shared_->sound->stop();
  shared_->server.shutdown();
  if (listener_.joinable()) listener_.join();
  if (encoder_.joinable()) encoder_.join();
  // The phone's own sources again.
  audio::AudioHardware::sharedObject().setPlayoutListener(nullptr);
  audio::AudioHardware::sharedObject().setCaptureFeed(false);
  video::CameraHardware::sharedObject().clearFeed();
  shared_.reset();
}

std::string WebDisplay::address() const {
  return "http://" + std::string(kLoopbackHost) + ":" + std::to_string(port_) + "/?token=" + token_;
}

uint64_t WebDisplay::generation() const {
  if (!shared_) return 0;
  MutexLock lock(shared_->mutex);
  return shared_->generation;
}

uint64_t WebDisplay::framesEncoded() const {
  if (!shared_) return 0;
  MutexLock lock(shared_->mutex);
  return shared_->framesEncoded;
}

bool WebDisplay::coverOwed() const {
  if (!shared_) return false;
  MutexLock lock(shared_->mutex);
  return shared_->lossySent && shared_->pages > 0;
}

void WebDisplay::queueLook() {
  if (lookQueued_ || !shared_) return;
  lookQueued_ = true;
  std::weak_ptr<Shared> weak = shared_;
  RunLoop::main().post([weak] {
    auto s = weak.lock();
    if (!s || !s->owner) return;
    s->owner->lookQueued_ = false;
    s->owner->check();
  });
}

void WebDisplay::scheduleLookAt(int64_t micros) {
  if (!shared_) return;
  if (lookTimer_ && lookTimerAt_ <= micros) return;
  if (lookTimer_) RunLoop::main().cancel(lookTimer_);
  const int64_t now = Clock::current().monotonicMicros();
  lookTimerAt_ = micros;
  std::weak_ptr<Shared> weak = shared_;
  lookTimer_ = RunLoop::main().postAfter(double(std::max<int64_t>(0, micros - now)) / 1e6, [weak] {
    auto s = weak.lock();
    if (!s || !s->owner) return;
    s->owner->lookTimer_ = 0;
    s->owner->check();
  });
}

void WebDisplay::wakeDeviceLooks() {
  if (!shared_ || deviceTimer_) return;
  lookAtDevices();
  std::weak_ptr<Shared> weak = shared_;
  deviceTimer_ = RunLoop::main().postRepeatingAfter(kDeviceLookInterval, [weak] {
    auto s = weak.lock();
    if (!s || !s->owner) return;
    WebDisplay& display = *s->owner;
    display.deviceTimer_ = 0;
    bool followed = false;
    {
      MutexLock lock(s->mutex);
      followed = s->pages > 0;
    }
    // A feed left by a page that went is still looked at until it times out.
    const bool fed = audio::AudioHardware::sharedObject().captureFeed() || video::CameraHardware::sharedObject().hasFeed();
    if (followed || fed) {
      display.wakeDeviceLooks();
    } else {
      display.lookAtDevices();
    }
  });
}

// The status bar shows the minute: it is drawn again when the next one begins.
void WebDisplay::scheduleMinute() {
  const int64_t now = Clock::current().wallMicros();
  const int64_t next = (now / 60000000 + 1) * 60000000;
  std::weak_ptr<Shared> weak = shared_;
  minuteTimer_ = RunLoop::main().postAfter(double(next - now) / 1e6, [weak] {
    auto s = weak.lock();
    if (!s || !s->owner) return;
    s->owner->minuteTimer_ = 0;
    s->owner->queueLook();
    s->owner->scheduleMinute();
  });
}

void WebDisplay::lookAtDevices() {
  if (!shared_) return;
  Shared& s = *shared_;
  auto& hardware = audio::AudioHardware::sharedObject();
  auto& cameras = video::CameraHardware::sharedObject();
  const bool microphone = hardware.isCaptureOpen();
  const video::DevicePosition position = cameras.runningPosition();
  const bool camera = position != video::DevicePosition::Unspecified;
  // A device that closed, or a page that stopped feeding it, leaves the phone's own source.
  const int64_t now = steadyMicros();
  if (!microphone) s.lastMicrophoneMicros = 0;
  if (hardware.captureFeed() && (!microphone || now - s.lastMicrophoneMicros.load() > kFeedTimeoutMicros))
    hardware.setCaptureFeed(false);
  if (!camera) s.lastCameraMicros = 0;
  if (cameras.hasFeed() && (!camera || now - s.lastCameraMicros.load() > kFeedTimeoutMicros)) cameras.clearFeed();
  s.microphoneOpen = microphone;
  s.cameraOpen = camera;
  // The page's camera looks at the person as the phone's camera would, held as the screen is shown.
  cameras.setFeedTurn(feedTurnFor(shownInterfaceOrientation()));

  Value state;
  state.set("route", audio::AudioSessionService::sharedObject().currentRoute());
  state.set("microphone", microphone);
  state.set("camera", std::string(position == video::DevicePosition::Front ? "front"
                                  : position == video::DevicePosition::Back ? "back"
                                                                              : ""));
  const std::string json = state.toJson();
  {
    MutexLock lock(s.mutex);
    if (json == s.devices) return;
    s.devices = json;
    ++s.devicesVersion;
  }
  s.changed.notify_all();
}

bool WebDisplay::check() {
  if (!shared_) return false;
  // What a layout pass moves is marked before the marks are taken.
  Window::layoutAll();
  const int64_t now = Clock::current().monotonicMicros();
  // A turn of the phone, and the status bar's minute, are news too.
  const int orientation = static_cast<int>(shownInterfaceOrientation());
  const Rect bar = Screen::mainScreen().statusBarFrame();
  const int64_t minute = bar.isEmpty() ? -1 : Clock::current().wallMicros() / 60000000;
  if (looked_ && orientation != lastOrientation_) ScreenDamage::addWhole();
  if (looked_ && minute != lastMinute_) ScreenDamage::add(bar);
  lastOrientation_ = orientation;
  lastMinute_ = minute;
  if (looked_ && ScreenDamage::isEmpty()) {
    // Video pictures that went as JPEG go again exactly once they have stood still for a moment.
    const int64_t exactAt = lastGenerationMicros_ + static_cast<int64_t>(kExactPictureDelay * 1e6);
    if (now < exactAt) {
      // Looked at again then while pictures may yet go as JPEG, or went so uncovered: also when the change
      // since them was another (beside them, or over them and so JPEG too).
      if (picturesShown_ || coverOwed()) scheduleLookAt(exactAt);
      return false;
    }
    {
      MutexLock lock(shared_->mutex);
      if (!shared_->lossySent || shared_->pages == 0) return false;
      shared_->lossySent = false;
    }
    lastGenerationMicros_ = now;
    beginGeneration();
    return true;
  }
  // While an animation runs, generations follow at most every animation frame; the first after a quiet
  // spell goes at once.
  const int64_t frameAt = lastGenerationMicros_ + static_cast<int64_t>(kAnimationFrameInterval * 1e6);
  if (looked_ && !ScreenRecorder::isSettled() && now < frameAt) {
    scheduleLookAt(frameAt);
    return false;
  }
  const ScreenDamage::Taken taken = ScreenDamage::take();
  if (!looked_ || taken.whole) {
    shared_->damageWhole = true;
  } else if (!shared_->damageWhole) {
    shared_->damage = unionOf(shared_->damage, taken.area);
    shared_->damagePictures = shared_->damagePictures && taken.pictures;
  }
  looked_ = true;
  lastGenerationMicros_ = now;
  beginGeneration();
  // Pictures that may go as JPEG are covered exactly once they stand still.
  picturesShown_ = taken.pictures && !taken.isEmpty();
  if (picturesShown_) scheduleLookAt(now + static_cast<int64_t>(kExactPictureDelay * 1e6));
  return true;
}

void WebDisplay::beginGeneration() {
  bool make = false;
  {
    MutexLock lock(shared_->mutex);
    ++shared_->generation;
    make = shared_->pages > 0 && claimMakeFrame(*shared_);
  }
  if (make) postMakeFrame(shared_);
  shared_->changed.notify_all();
}

}  // namespace platform
