#include "testing/peers/http/GalleryHttp.h"

#include <deque>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {
namespace {

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string rc4(const std::string& data, const std::string& key) {
  if (key.empty()) return data;
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xff;
    std::swap(s[i], s[j]);
  }
  std::string out = data;
  for (size_t n = 0, i = 0, j = 0; n < out.size(); ++n) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    std::swap(s[i], s[j]);
    out[n] = static_cast<char>(out[n] ^ s[(s[i] + s[j]) & 0xff]);
  }
  return out;
}

std::string base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0;
  uint32_t buffer = 0;
  for (char c : text) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) return {};
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

std::string field(const HttpRequest& request, const std::string& name) {
  for (const auto& part : request.parts)
    if (part.name == name) return part.body;
  return {};
}

const MultipartPart* filePart(const HttpRequest& request, const std::string& name) {
  for (const auto& part : request.parts)
    if (part.name == name && !part.filename.empty()) return &part;
  return nullptr;
}

HttpResponse answer(int code, const std::string& message, const std::string& data = "") {
  std::string body = "{\"code\":" + std::to_string(code) + ",\"message\":" + jsonText(message);
  if (!data.empty()) body += ",\"data\":" + data;
  return HttpResponse::json(body + "}");
}

}  // namespace

struct GalleryHttp::State {
  platform::Mutex mutex;
  std::string key GUARDED_BY(mutex) = defaultUidKey();
  std::string ticket GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<PeerGalleryPicture>> pictures GUARDED_BY(mutex);
  std::map<uint32_t, std::vector<PeerGalleryPicture>> uploads GUARDED_BY(mutex);
  std::vector<int64_t> removed GUARDED_BY(mutex);
  std::vector<std::string> listed GUARDED_BY(mutex);
  std::map<std::string, std::deque<HttpResponse>> queued GUARDED_BY(mutex);
  std::map<std::string, std::string> files GUARDED_BY(mutex);
  std::map<std::string, std::string> albums GUARDED_BY(mutex);  // "uid/picid/size"
  int64_t nextPicId GUARDED_BY(mutex) = 9001;
  std::string base;

  bool takeQueued(const std::string& endpoint, HttpResponse* out) REQUIRES(mutex) {
    auto it = queued.find(endpoint);
    if (it == queued.end() || it->second.empty()) return false;
    *out = it->second.front();
    it->second.pop_front();
    return true;
  }

  HttpResponse onList(const HttpRequest& request) {
    platform::MutexLock lock(mutex);
    const std::string uids = decipherUids(field(request, "uids"), key);
    listed.push_back(uids);
    HttpResponse queuedAnswer;
    if (takeQueued("list", &queuedAnswer)) return queuedAnswer;
    const uint32_t uid = static_cast<uint32_t>(std::strtoul(uids.c_str(), nullptr, 10));
    const int64_t type = std::strtoll(field(request, "types").c_str(), nullptr, 10);
    const bool thumb = field(request, "size") == "1";
    std::string list;
    int64_t listType = type;
    for (const auto& p : pictures[uid]) {
      if (p.picType != type) continue;
      if (!list.empty()) list += ",";
      list +=
          "{\"picid\":" + std::to_string(p.picId) + ",\"url\":" + jsonText(thumb ? p.thumbUrl : p.url) + "}";
    }
    if (list.empty()) return answer(200, "", "{\"picInfo\":[]}");
    return answer(200, "",
                  "{\"picInfo\":[{\"picList\":[{\"picType\":" + std::to_string(listType) + ",\"urlList\":[" +
                      list + "]}]}]}");
  }

  // `served`: the paths of the new picture's files, for the caller to route.
  HttpResponse onUpload(const HttpRequest& request, std::vector<std::string>& served) {
    platform::MutexLock lock(mutex);
    HttpResponse queuedAnswer;
    if (takeQueued("upload", &queuedAnswer)) return queuedAnswer;
    if (ticket.empty() || field(request, "ticket") != ticket) return answer(401, "ticket refused");
    const MultipartPart* pic = filePart(request, "pic");
    if (!pic || pic->body.empty()) return answer(400, "no picture");
    const uint32_t imid = static_cast<uint32_t>(std::strtoul(field(request, "id").c_str(), nullptr, 10));
    PeerGalleryPicture p;
    p.picId = nextPicId++;
    p.picType = std::strtoll(field(request, "type").c_str(), nullptr, 10);
    const std::string stem = "/gallery/pic/" + std::to_string(p.picId);
    p.url = base + stem + "_0.jpg";
    p.thumbUrl = base + stem + "_1.jpg";
    files[stem + "_0.jpg"] = pic->body;
    files[stem + "_1.jpg"] = pic->body;
    served = {stem + "_0.jpg", stem + "_1.jpg"};
    uploads[imid].push_back(p);
    return answer(200, "",
                  "{\"picType\":" + std::to_string(p.picType) + ",\"picid\":" + std::to_string(p.picId) +
                      ",\"urlList\":[{\"size\":0,\"url\":" + jsonText(p.url) +
                      "},{\"size\":1,\"url\":" + jsonText(p.thumbUrl) + "}]}");
  }

  HttpResponse onRemove(const HttpRequest& request) {
    platform::MutexLock lock(mutex);
    HttpResponse queuedAnswer;
    if (takeQueued("remove", &queuedAnswer)) return queuedAnswer;
    if (ticket.empty() || field(request, "ticket") != ticket) return answer(401, "ticket refused");
    removed.push_back(std::strtoll(field(request, "picid").c_str(), nullptr, 10));
    return answer(200, "");
  }

  HttpResponse onAlbum(const HttpRequest& request) {
    platform::MutexLock lock(mutex);
    auto param = [&](const char* name) {
      auto it = request.queryParams.find(name);
      return it == request.queryParams.end() ? std::string() : it->second;
    };
    auto it = albums.find(param("uid") + "/" + param("picid") + "/" + param("size"));
    if (it == albums.end()) return HttpResponse::text(404, "");
    return HttpResponse::text(200, it->second, "image/jpeg");
  }

  HttpResponse onFile(const HttpRequest& request, const HttpPeer::Handler& fallback) {
    {
      platform::MutexLock lock(mutex);
      auto it = files.find(request.path);
      if (it != files.end()) return HttpResponse::text(200, it->second, "image/jpeg");
    }
    return fallback ? fallback(request) : HttpResponse::text(404, "");
  }
};

GalleryHttp::GalleryHttp(HttpPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  auto s = state_;
  s->base = peer_.baseUrl();
  peer_.route("POST", "/gallery/list", [s](const HttpRequest& r) { return s->onList(r); });
  HttpPeer* peerPtr = &peer_;
  peer_.route("POST", "/gallery/upload", [s, peerPtr](const HttpRequest& r) {
    std::vector<std::string> served;
    HttpResponse response = s->onUpload(r, served);
    for (const auto& path : served)
      peerPtr->route("GET", path, [s](const HttpRequest& get) { return s->onFile(get, nullptr); });
    return response;
  });
  peer_.route("POST", "/gallery/remove", [s](const HttpRequest& r) { return s->onRemove(r); });
  peer_.route("GET", "/album/get.php", [s](const HttpRequest& r) { return s->onAlbum(r); });
}

GalleryHttp::~GalleryHttp() = default;

std::string GalleryHttp::defaultUidKey() {
  return std::string("\x9f\x1c\x7d\x04\xe8\xb3\xa5\xf6\xc0\xd9\xe7\xb1\x8a\x4f\x2c\x5d", 16);
}

void GalleryHttp::setUidKey(std::string key) {
  platform::MutexLock lock(state_->mutex);
  state_->key = std::move(key);
}

void GalleryHttp::acceptTicket(std::string ticket) {
  platform::MutexLock lock(state_->mutex);
  state_->ticket = std::move(ticket);
}

void GalleryHttp::addPicture(uint32_t uid, PeerGalleryPicture picture) {
  platform::MutexLock lock(state_->mutex);
  state_->pictures[uid].push_back(std::move(picture));
}

std::vector<PeerGalleryPicture> GalleryHttp::pictures(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->pictures.find(uid);
  return it == state_->pictures.end() ? std::vector<PeerGalleryPicture>{} : it->second;
}

std::vector<PeerGalleryPicture> GalleryHttp::uploads(uint32_t imid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->uploads.find(imid);
  return it == state_->uploads.end() ? std::vector<PeerGalleryPicture>{} : it->second;
}

std::vector<int64_t> GalleryHttp::removed() const {
  platform::MutexLock lock(state_->mutex);
  return state_->removed;
}

std::vector<std::string> GalleryHttp::listedUids() const {
  platform::MutexLock lock(state_->mutex);
  return state_->listed;
}

void GalleryHttp::queueAnswers(const std::string& endpoint, std::vector<HttpResponse> answers) {
  platform::MutexLock lock(state_->mutex);
  auto& queue = state_->queued[endpoint];
  for (auto& a : answers) queue.push_back(std::move(a));
}

void GalleryHttp::addFile(const std::string& path, std::string bytes) {
  {
    platform::MutexLock lock(state_->mutex);
    state_->files[path] = std::move(bytes);
  }
  auto s = state_;
  peer_.route("GET", path, [s](const HttpRequest& r) { return s->onFile(r, nullptr); });
}

void GalleryHttp::addAlbumPicture(uint32_t uid, int64_t picId, const std::string& size, std::string bytes) {
  platform::MutexLock lock(state_->mutex);
  state_->albums[std::to_string(uid) + "/" + std::to_string(picId) + "/" + size] = std::move(bytes);
}

std::string GalleryHttp::decipherUids(const std::string& field, const std::string& key) {
  return rc4(base64Decode(field), key);
}

}  // namespace kivotest
