/*
 * Takes multipart uploads of album pictures and portraits, keeps their bytes in memory and serves
 * them back at the addresses it answers with. Each upload route validates the form, then under the
 * mutex either returns a queued answer or stores and records the picture. After unlocking, it adds
 * a GET route for each new path. The current gate is put on both kinds of answer, so an upload is
 * already recorded while its answer is held.
 */
#include "testing/peers/http/ProfileHttp.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace kivotest {

struct ProfileHttp::State {
  std::mutex mutex;
  std::map<std::string, std::string> files;  // path -> bytes
  std::map<std::string, std::deque<HttpResponse>> queued;
  std::vector<PeerProfileUpload> albums;
  std::vector<PeerProfileUpload> portraits;
  std::function<void(uint32_t, int32_t)> albumListener;
  std::string gate;
  std::optional<std::string> nextPortraitAddress;
  int portraitSerial = 0;

  // The caller must hold the mutex, as this changes the queue.
  std::optional<HttpResponse> queuedAnswer(const std::string& endpoint) {
    auto& queue = queued[endpoint];
    if (queue.empty()) return std::nullopt;
    HttpResponse answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

namespace {

// The pointer refers into the request's own parts, so it is valid only as long as the request. The
// first part of that name wins.
const MultipartPart* part(const HttpRequest& request, const std::string& name) {
  for (const auto& p : request.parts)
    if (p.name == name) return &p;
  return nullptr;
}

std::string field(const HttpRequest& request, const std::string& name) {
  const auto* p = part(request, name);
  return p ? p->body : std::string();
}

// Rejects empty text too, which is how a missing form field arrives from field().
bool isDecimal(const std::string& text) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The handler looks the bytes up by path on each request, so a later upload to the same path
// changes what is served.
void serve(HttpPeer& peer, const std::weak_ptr<ProfileHttp::State>& weak, const std::string& path) {
  peer.route("GET", path, [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(404, "");
    std::lock_guard<std::mutex> lock(state->mutex);
    auto it = state->files.find(request.path);
    if (it == state->files.end()) return HttpResponse::text(404, "");
    return HttpResponse::text(200, it->second, "image/jpeg");
  });
}

}  // namespace

ProfileHttp::ProfileHttp(HttpPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  std::weak_ptr<State> weak = state_;
  // Handlers capture this pointer instead of the ProfileHttp object, which may be gone when they
  // run; the peer itself must still exist.
  HttpPeer* server = &peer_;
  peer_.route("POST", "/album/upload_album.php", [weak, server](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    PeerProfileUpload upload{field(request, "uid"), field(request, "picid"), "", ""};
    const auto* file = part(request, "full");
    if (!file || file->body.empty() || !isDecimal(upload.uid) || !isDecimal(upload.pictureId))
      return HttpResponse::text(400, "bad album upload");
    upload.body = file->body;
    const std::string path = "/album/pic/" + upload.uid + "_" + upload.pictureId + ".jpg";
    upload.url = server->baseUrl() + path;
    HttpResponse answer;
    std::function<void(uint32_t, int32_t)> listener;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // Reached only by well-formed uploads, so a request answered with 400 uses up no queued
      // answer. A queued answer also means that the picture is neither stored nor recorded.
      if (auto queued = state->queuedAnswer("album")) {
        // Overwrites any gate the queued answer carried, even when the current gate is empty.
        queued->gate = state->gate;
        return *queued;
      }
      state->files[path] = upload.body;
      state->albums.push_back(upload);
      answer = HttpResponse::text(200, upload.url);
      answer.gate = state->gate;
      // Copied under the lock but called after it is released, so the listener can call
      // albumUploads() without deadlocking on this non-recursive mutex.
      listener = state->albumListener;
    }
    serve(*server, weak, path);
    // Picture ids are the client's 32-bit numbers.
    if (listener)
      listener(static_cast<uint32_t>(std::stoul(upload.uid)), static_cast<int32_t>(std::stoul(upload.pictureId)));
    return answer;
  });
  peer_.route("POST", "/upload_portrait.php", [weak, server](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    PeerProfileUpload upload{field(request, "uid"), "", "", ""};
    const auto* file = part(request, "image");
    if (!file || file->body.empty() || !isDecimal(upload.uid))
      return HttpResponse::text(400, "bad portrait upload");
    upload.body = file->body;
    std::string path;
    std::string thumbPath;
    HttpResponse answer;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (auto queued = state->queuedAnswer("portrait")) {
        queued->gate = state->gate;
        return *queued;
      }
      // The serial is shared by all users and rises with each stored portrait. If user 7 uploads
      // first, the paths are /portrait/7_1.jpg and /portrait/7_1_s.jpg.
      const std::string name = "/portrait/" + upload.uid + "_" + std::to_string(++state->portraitSerial);
      path = name + ".jpg";
      thumbPath = name + "_s.jpg";
      upload.url = server->baseUrl() + path;
      // Changes only the address that is answered and recorded; the bytes are still stored under
      // the service's own path. The reset makes it apply once.
      if (state->nextPortraitAddress) {
        upload.url = *state->nextPortraitAddress;
        state->nextPortraitAddress.reset();
      }
      state->files[path] = upload.body;
      // The thumbnail is the same picture, not a scaled one.
      state->files[thumbPath] = upload.body;
      state->portraits.push_back(upload);
      answer = HttpResponse::json(R"({"original":")" + upload.url + R"(","thumbnail":")" + server->baseUrl() +
                                  thumbPath + R"("})");
      answer.gate = state->gate;
    }
    serve(*server, weak, path);
    serve(*server, weak, thumbPath);
    return answer;
  });
}

ProfileHttp::~ProfileHttp() = default;

void ProfileHttp::queueAnswers(const std::string& endpoint, std::vector<HttpResponse> answers) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (auto& a : answers) state_->queued[endpoint].push_back(std::move(a));
}

void ProfileHttp::setAnswerGate(std::string gate) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->gate = std::move(gate);
}

void ProfileHttp::setNextPortraitAddress(std::string url) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->nextPortraitAddress = std::move(url);
}

std::vector<PeerProfileUpload> ProfileHttp::albumUploads() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Returns a copy made under the lock, so the caller can read it while further uploads arrive.
  return state_->albums;
}

void ProfileHttp::setAlbumListener(std::function<void(uint32_t uid, int32_t picture)> listener) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->albumListener = std::move(listener);
}

std::vector<PeerProfileUpload> ProfileHttp::portraitUploads() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->portraits;
}

}  // namespace kivotest
