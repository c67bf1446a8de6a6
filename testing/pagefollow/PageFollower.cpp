/*
 * Follows a server's frame stream as the page does and keeps the picture the page would show. The
 * constructor sends the request on a plain socket and starts a thread in run(), which undoes the
 * chunking, splits the messages and hands frame messages to onFrame(). That draws the update a
 * message carries through apply(), or falls back to fetch() for the frame over HTTP. The accessors
 * read the result under the state's mutex, and differingPixels() compares two pictures.
 */
#include "testing/pagefollow/PageFollower.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace kivotest {

// The port, token and socket are set before the thread starts and are read without the lock; the
// guarded fields are shared between the thread and the accessors. A shown of 0 means that no
// generation is held to build on, so the next fetch asks for everything since 0.
struct PageFollower::State {
  int port = 0;
  std::string token;
  int fd = -1;
  std::atomic<bool> stopping{false};
  mutable platform::Mutex mutex;
  uint64_t shown GUARDED_BY(mutex) = 0;
  std::shared_ptr<platform::Image> composed GUARDED_BY(mutex);
  int outOfStep GUARDED_BY(mutex) = 0;
};

namespace {

struct Region {
  int x = 0, y = 0, width = 0, height = 0;
};

bool parseRegion(const std::string& text, Region& r) {
  return std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height) == 4;
}

// `part` drawn over `whole` at the region's corner, as the page's canvas draws it (the screen is opaque).
std::shared_ptr<platform::Image> drawnOver(const platform::Image& whole, const platform::Image& part, int x, int y) {
  const int w = whole.pixelWidth(), h = whole.pixelHeight();
  platform::Bytes pixels;
  platform::Image::Format format = whole.format();
  // A grey picture is widened to four bytes a pixel first, so that a coloured part can be drawn
  // into it. Either way the pixels are a copy: a caller still holding the earlier composed picture
  // sees no change.
  if (format == platform::Image::Format::Gray8) {
    format = platform::Image::Format::Argb32;
    pixels.resize(size_t(w) * h * 4);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const uint32_t px = whole.pixelAt(c, r);
        std::memcpy(&pixels[(size_t(r) * w + c) * 4], &px, 4);
      }
  } else {
    pixels = whole.pixels();
  }
  // The part is clipped to the whole. With a width of 640, a part 20 wide at x 630 fills columns
  // 630 to 639 and loses its last 10; at x -2 drawing starts with the part's column 2.
  for (int r = std::max(0, y); r < std::min(h, y + part.pixelHeight()); ++r)
    for (int c = std::max(0, x); c < std::min(w, x + part.pixelWidth()); ++c) {
      const uint32_t px = part.pixelAt(c - x, r - y) | 0xFF000000u;
      std::memcpy(&pixels[(size_t(r) * w + c) * 4], &px, 4);
    }
  return platform::Image::imageWithPixels(format, w, h, std::move(pixels));
}

// Draws an update of `generation` over generation `base` (0: whole); false when it is out of step.
bool apply(PageFollower::State& s, uint64_t generation, uint64_t base, const Region& region,
           const platform::Bytes* bytes) {
  std::shared_ptr<platform::Image> picture;
  // Without bytes or with an empty region there is no picture to draw, and only the generation
  // moves on. Decoding is done before the lock is taken, so the accessors do not wait for it, and
  // a picture that fails to decode leaves the state untouched.
  if (bytes && !bytes->empty() && region.width > 0 && region.height > 0) {
    picture = platform::Image::imageWithData(*bytes);
    if (!picture) return false;
  }
  platform::MutexLock lock(s.mutex);
  // A partial update fits only the exact generation it was made from. With 7 shown, one based on 6
  // is counted, resets shown to 0 and returns false, after which onFrame() fetches with since=0.
  if (base != 0 && (base != s.shown || !s.composed)) {
    ++s.outOfStep;
    s.shown = 0;
    return false;
  }
  if (picture) s.composed = base == 0 ? picture : drawnOver(*s.composed, *picture, region.x, region.y);
  s.shown = std::max(s.shown, generation);
  return true;
}

// What the page does without a carried update: fetches the frame since the generation it shows.
void fetch(PageFollower::State& s, uint64_t ready) {
  uint64_t shown = 0;
  {
    // The lock is held for the copy only, not during the request, which may wait 10 seconds for
    // data.
    platform::MutexLock lock(s.mutex);
    shown = s.shown;
  }
  httplib::Client client("127.0.0.1", s.port);
  client.set_read_timeout(10);
  auto r = client.Get("/frame.png?token=" + s.token + "&since=" + std::to_string(shown) + "&ready=" +
                      std::to_string(ready));
  if (!r || r->status != 200) return;
  std::string etag = r->get_header_value("ETag");
  // The tag's quotes must go before the conversion: "12" with its quotes would be read as 0. A
  // generation of 0 is replaced by ready below.
  std::erase(etag, '"');
  const uint64_t generation = std::strtoull(etag.c_str(), nullptr, 10);
  // A missing header converts to 0, which apply() takes as a whole picture.
  const uint64_t base = std::strtoull(r->get_header_value("X-Frame-Base").c_str(), nullptr, 10);
  Region region;
  if (!parseRegion(r->get_header_value("X-Frame-Region"), region)) return;
  const platform::Bytes bytes(r->body.begin(), r->body.end());
  apply(s, generation ? generation : ready, base, region, &bytes);
}

// One "event: frame" message: its lines after "data: ".
void onFrame(PageFollower::State& s, const std::vector<std::string>& data) {
  if (data.empty()) return;
  const uint64_t generation = std::strtoull(data[0].c_str(), nullptr, 10);
  {
    // A frame fetched while the stream was still telling of older ones is newer than they are: the page
    // leaves those as it does, and draws the updates after it over it.
    platform::MutexLock lock(s.mutex);
    if (s.composed && generation <= s.shown) return;
  }
  // The three lines are the generation, then base, region and type, then the picture in Base64.
  // "41 10,20,64,48 none" is an update over generation 41 that carries no picture. Anything that
  // does not parse, decode or fit ends in the fetch below.
  if (data.size() == 3) {
    unsigned long long base = 0;
    Region region;
    char type[8] = {0};
    if (std::sscanf(data[1].c_str(), "%llu %d,%d,%d,%d %7s", &base, &region.x, &region.y, &region.width,
                    &region.height, type) == 6) {
      // Four characters decode to three bytes. EVP_DecodeBlock counts padding as data: "QUI="
      // returns 3, and taking off its one padding byte leaves 2.
      platform::Bytes bytes(data[2].size() * 3 / 4 + 3);
      const int n = data[2].empty() ? 0
                                    : EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(data[2].data()),
                                                      static_cast<int>(data[2].size()));
      if (n >= 0) {
        // Base64's padding decodes to zero bytes at the end: they are not the picture's.
        size_t padding = 0;
        for (auto it = data[2].rbegin(); it != data[2].rend() && *it == '=' && padding < 2; ++it) ++padding;
        bytes.resize(size_t(n) - std::min(size_t(n), padding));
        if (apply(s, generation, base, region, std::string(type) == "none" ? nullptr : &bytes)) return;
      }
    }
  }
  fetch(s, generation);
}

}  // namespace

PageFollower::PageFollower(int port, std::string token) : state_(std::make_shared<State>()) {
  state_->port = port;
  state_->token = std::move(token);
  state_->fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  // On a failed connection no thread is started, so shown() stays 0 and composed() stays null.
  if (connect(state_->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  const std::string request = "GET /events?token=" + state_->token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  (void)!write(state_->fd, request.data(), request.size());
  thread_ = std::thread([this] { run(); });
}

PageFollower::~PageFollower() {
  state_->stopping = true;
  // Shutting the socket down wakes a read() that is blocked in the thread. The descriptor is
  // closed only after the join, as its number could otherwise be reused while the thread still
  // reads from it.
  shutdown(state_->fd, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  close(state_->fd);
}

uint64_t PageFollower::shown() const {
  platform::MutexLock lock(state_->mutex);
  return state_->shown;
}

std::shared_ptr<platform::Image> PageFollower::composed() const {
  platform::MutexLock lock(state_->mutex);
  return state_->composed;
}

int PageFollower::outOfStep() const {
  platform::MutexLock lock(state_->mutex);
  return state_->outOfStep;
}

// Reads the stream's chunks (each holds whole messages) and handles every frame message in turn.
void PageFollower::run() {
  State& s = *state_;
  std::string raw;
  bool headed = false;
  std::string body;
  char buffer[65536];
  while (!s.stopping) {
    const ssize_t n = read(s.fd, buffer, sizeof buffer);
    if (n <= 0) return;
    raw.append(buffer, size_t(n));
    if (!headed) {
      const size_t end = raw.find("\r\n\r\n");
      // The headers may arrive over several reads; nothing is taken as body until their blank line
      // is there.
      if (end == std::string::npos) continue;
      raw.erase(0, end + 4);
      headed = true;
    }
    // Chunked: "<hex size>\r\n<bytes>\r\n".
    for (;;) {
      const size_t line = raw.find("\r\n");
      if (line == std::string::npos) break;
      const size_t size = std::strtoull(raw.substr(0, line).c_str(), nullptr, 16);
      // An incomplete chunk stays in raw until more arrives. "5\r\nhello\r\n" needs 1 + 2 + 5 + 2
      // = 10 bytes, and the same 10 are erased.
      if (raw.size() < line + 2 + size + 2) break;
      body.append(raw, line + 2, size);
      raw.erase(0, line + 2 + size + 2);
      if (size == 0) return;
    }
    for (size_t end; (end = body.find("\n\n")) != std::string::npos;) {
      const std::string message = body.substr(0, end);
      body.erase(0, end + 2);
      if (message.rfind("event: frame\n", 0) != 0) continue;
      std::vector<std::string> data;
      size_t at = 0;
      // The last line has no newline, so next becomes the message's size and at goes one past it,
      // which ends the loop.
      while (at <= message.size()) {
        size_t next = message.find('\n', at);
        if (next == std::string::npos) next = message.size();
        const std::string l = message.substr(at, next - at);
        // An empty data line is kept as an empty string, because onFrame() tells the lines by
        // their count and position.
        if (l.rfind("data: ", 0) == 0) data.push_back(l.substr(6));
        else if (l == "data:") data.push_back("");
        at = next + 1;
      }
      onFrame(s, data);
    }
  }
}

int64_t differingPixels(const platform::Image& a, const platform::Image& b) {
  // Pictures of different sizes count as differing everywhere, over the larger width and height:
  // 320x240 against 300x260 gives 83200.
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
    return int64_t(std::max(a.pixelWidth(), b.pixelWidth())) * std::max(a.pixelHeight(), b.pixelHeight());
  // A pixel differs when one of its three colour channels is more than 1 apart; alpha in the top
  // byte is not compared.
  auto far = [](uint32_t p, uint32_t q) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 1) return true;
    return false;
  };
  // Opaque pixels of four bytes are read as they are stored (blue, green, red); others as colours.
  const bool stored = a.format() != platform::Image::Format::Gray8 && b.format() != platform::Image::Format::Gray8;
  const uint8_t* pa = a.pixels().data();
  const uint8_t* pb = b.pixels().data();
  const bool alphaA = a.format() == platform::Image::Format::Argb32, alphaB = b.format() == platform::Image::Format::Argb32;
  int64_t differ = 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x) {
      const size_t at = (size_t(y) * a.pixelWidth() + x) * 4;
      // The stored bytes are compared directly only where both pixels are opaque. The alpha byte
      // is read for Argb32 alone, and a translucent pixel goes through pixelAt().
      if (stored && (!alphaA || pa[at + 3] == 255) && (!alphaB || pb[at + 3] == 255)) {
        if (pa[at] == pb[at] && pa[at + 1] == pb[at + 1] && pa[at + 2] == pb[at + 2]) continue;
        const uint32_t p = uint32_t(pa[at]) | uint32_t(pa[at + 1]) << 8 | uint32_t(pa[at + 2]) << 16;
        const uint32_t q = uint32_t(pb[at]) | uint32_t(pb[at + 1]) << 8 | uint32_t(pb[at + 2]) << 16;
        differ += far(p, q);
      } else {
        differ += far(a.pixelAt(x, y), b.pixelAt(x, y));
      }
    }
  return differ;
}

}  // namespace kivotest
