#include "testing/peers/http/ChannelDirectoryHttp.h"

#include <sstream>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {
namespace {

uint32_t le(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

struct ChannelDirectoryHttp::State {
  platform::Mutex mutex;
  std::map<uint32_t, uint32_t> counts GUARDED_BY(mutex);
  std::string catalogue GUARDED_BY(mutex);
  std::map<std::string, std::string> files GUARDED_BY(mutex);  // enciphered face files by path
  std::string proxyGate GUARDED_BY(mutex);
  std::string catalogueGate GUARDED_BY(mutex);

  HttpResponse onCounts(const HttpRequest& request) {
    platform::MutexLock lock(mutex);
    std::string body = "{";
    std::stringstream sids(request.queryParams.count("sids") ? request.queryParams.at("sids") : "");
    std::string item;
    while (std::getline(sids, item, ',')) {
      char* end = nullptr;
      const unsigned long sid = std::strtoul(item.c_str(), &end, 10);
      auto it = counts.find(static_cast<uint32_t>(sid));
      if (item.empty() || *end || it == counts.end()) continue;
      if (body.size() > 1) body += ",";
      body += "\"" + std::to_string(sid) + "\":" + std::to_string(it->second);
    }
    return HttpResponse::json(body + "}");
  }

  HttpResponse onProxy(const HttpRequest& request) {
    platform::MutexLock lock(mutex);
    auto address = request.queryParams.find("vfc");
    if (address == request.queryParams.end()) return HttpResponse::text(400, "");
    // The path of the address: after "scheme://host".
    const std::string& url = address->second;
    const size_t scheme = url.find("://");
    const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    auto file = files.find(path == std::string::npos ? "" : url.substr(path));
    if (file == files.end()) return HttpResponse::text(404, "");
    auto answer = HttpResponse::text(200, file->second, "application/octet-stream");
    answer.gate = proxyGate;
    return answer;
  }
};

ChannelDirectoryHttp::ChannelDirectoryHttp(HttpPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  auto s = state_;
  peer_.route("GET", "/channel/online_count", [s](const HttpRequest& r) { return s->onCounts(r); });
  peer_.route("GET", "/vipface/proxy", [s](const HttpRequest& r) { return s->onProxy(r); });
}

ChannelDirectoryHttp::~ChannelDirectoryHttp() = default;

void ChannelDirectoryHttp::setOnlineCounts(std::map<uint32_t, uint32_t> counts) {
  platform::MutexLock lock(state_->mutex);
  state_->counts = std::move(counts);
}

void ChannelDirectoryHttp::setVipCatalogue(std::string version, std::vector<PeerVipCategory> categories,
                                           std::string key) {
  std::string json = "{\"version\":" + jsonText(version) + ",\"categories\":[";
  for (size_t c = 0; c < categories.size(); ++c) {
    if (c) json += ",";
    json += "{\"name\":" + jsonText(categories[c].name) + ",\"faces\":[";
    for (size_t f = 0; f < categories[c].faces.size(); ++f) {
      const auto& face = categories[c].faces[f];
      if (f) json += ",";
      json += "{\"id\":" + jsonText(face.id) + ",\"key\":" + jsonText(face.key) +
              ",\"desc\":" + jsonText(face.desc) +
              ",\"pack\":\"loopback\",\"group\":" + jsonText(categories[c].name) + ",\"lock\":\"0\"}";
      peer_.respond("/vipface/png/" + face.id, HttpResponse::text(200, face.picture, "image/png"));
      const std::string path = "/vipface/face/" + face.id + "_" + version;
      const std::string enciphered = teaEncipher(face.face, key);
      peer_.respond(path, HttpResponse::text(200, enciphered, "application/octet-stream"));
      platform::MutexLock lock(state_->mutex);
      state_->files[path] = enciphered;
    }
    json += "]}";
  }
  json += "]}";
  auto response = HttpResponse::json(json);
  {
    platform::MutexLock lock(state_->mutex);
    state_->catalogue = json;
    response.gate = state_->catalogueGate;
  }
  peer_.respond("/vipface/catalogue.json", std::move(response));
}

void ChannelDirectoryHttp::holdCatalogue(std::string gate) {
  std::string json;
  {
    platform::MutexLock lock(state_->mutex);
    state_->catalogueGate = gate;
    json = state_->catalogue;
  }
  if (json.empty()) return;
  auto response = HttpResponse::json(std::move(json));
  response.gate = std::move(gate);
  peer_.respond("/vipface/catalogue.json", std::move(response));
}

void ChannelDirectoryHttp::holdProxiedFaces(std::string gate) {
  platform::MutexLock lock(state_->mutex);
  state_->proxyGate = std::move(gate);
}

void ChannelDirectoryHttp::addLogo(const std::string& path, std::string bytes) {
  peer_.respond(path, HttpResponse::text(200, std::move(bytes), "image/png"));
}

std::string ChannelDirectoryHttp::teaEncipher(const std::string& plain, const std::string& key) {
  unsigned char k[16] = {};
  for (size_t i = 0; i < 16 && i < key.size(); ++i) k[i] = static_cast<unsigned char>(key[i]);
  const uint32_t k0 = le(k), k1 = le(k + 4), k2 = le(k + 8), k3 = le(k + 12);
  std::string out = plain;
  for (size_t at = 0; at + 8 <= out.size(); at += 8) {
    auto* block = reinterpret_cast<unsigned char*>(&out[at]);
    uint32_t y = le(block), z = le(block + 4), sum = 0;
    for (int i = 0; i < 64; ++i) {
      sum += 0x9E3779B9u;
      y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
      z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    for (int i = 0; i < 4; ++i) {
      block[i] = static_cast<unsigned char>(y >> (8 * i));
      block[4 + i] = static_cast<unsigned char>(z >> (8 * i));
    }
  }
  return out;
}

}  // namespace kivotest
