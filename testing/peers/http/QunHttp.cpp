#include "testing/peers/http/QunHttp.h"

#include <openssl/evp.h>

#include "platform/core/ThreadAnnotations.h"

namespace kivotest {

struct QunHttp::State {
  platform::Mutex mutex;
  struct File {
    std::string bytes;
    std::string contentType;
  };
  std::map<std::string, File> files GUARDED_BY(mutex);  // path -> file
  std::vector<PeerQunUpload> uploads GUARDED_BY(mutex);
  bool refuseUploads GUARDED_BY(mutex) = false;
};

namespace {

std::string md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace

namespace {

std::string servedPath(const char* prefix, const std::string& body, const std::string& fileName) {
  const std::string m = md5Hex(body);
  return prefix + m.substr(28, 2) + "/" + m.substr(26, 2) + "/" + m.substr(24, 2) + "/" + fileName;
}

}  // namespace

std::string QunHttp::picturePath(const std::string& body, const std::string& fileName) {
  return servedPath("/upl_", body, fileName);
}

std::string QunHttp::voicePath(const std::string& body, const std::string& fileName) {
  return servedPath("/snd_", body, fileName);
}

namespace {

// Serves the stored file of `path` from now on.
void servePath(HttpPeer& peer, const std::weak_ptr<QunHttp::State>& weak, const std::string& path) {
  peer.route("GET", path, [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(404, "");
    platform::MutexLock lock(state->mutex);
    auto it = state->files.find(request.path);
    if (it == state->files.end()) return HttpResponse::text(404, "");
    return HttpResponse::text(200, it->second.bytes, it->second.contentType);
  });
}

// Takes the file part "screenshot" of an upload and serves it at the path `pathOf` names for it.
HttpResponse takeUpload(HttpPeer& peer, const std::weak_ptr<QunHttp::State>& weak, const HttpRequest& request,
                        std::string (*pathOf)(const std::string&, const std::string&), const char* contentType) {
  auto state = weak.lock();
  if (!state) return HttpResponse::text(503, "");
  PeerQunUpload upload;
  bool hasFile = false;
  for (const auto& part : request.parts) {
    if (part.name == "uid") upload.uid = part.body;
    if (part.name == "screenshot") {
      upload.fileName = part.filename;
      upload.body = part.body;
      hasFile = true;
    }
  }
  if (!hasFile || upload.fileName.empty() || upload.fileName.find('/') != std::string::npos)
    return HttpResponse::text(400, "no file");
  upload.path = pathOf(upload.body, upload.fileName);
  {
    platform::MutexLock lock(state->mutex);
    if (state->refuseUploads) return HttpResponse::text(500, "refused");
    state->files[upload.path] = {upload.body, contentType};
    state->uploads.push_back(upload);
  }
  servePath(peer, weak, upload.path);
  // The answer is the whole address, which an IM message then carries.
  return HttpResponse::text(200, peer.baseUrl() + upload.path);
}

}  // namespace

QunHttp::QunHttp(HttpPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  std::weak_ptr<State> weak = state_;
  HttpPeer* server = &peer_;
  peer_.route("POST", "/user_upl.php", [weak, server](const HttpRequest& request) {
    return takeUpload(*server, weak, request, &QunHttp::picturePath, "image/jpeg");
  });
  // Voice messages are the recorder's ".aud" files, of no registered media type.
  peer_.route("POST", kVoiceUploadPath, [weak, server](const HttpRequest& request) {
    return takeUpload(*server, weak, request, &QunHttp::voicePath, "application/octet-stream");
  });
}

QunHttp::~QunHttp() = default;

void QunHttp::addLogo(const std::string& path, std::string bytes) { addPicture(path, std::move(bytes)); }

void QunHttp::addPicture(const std::string& path, std::string bytes) {
  {
    platform::MutexLock lock(state_->mutex);
    state_->files[path] = {std::move(bytes), "image/jpeg"};
  }
  servePath(peer_, state_, path);
}

void QunHttp::setRefuseUploads(bool refuse) {
  platform::MutexLock lock(state_->mutex);
  state_->refuseUploads = refuse;
}

std::vector<PeerQunUpload> QunHttp::uploads() const {
  platform::MutexLock lock(state_->mutex);
  return state_->uploads;
}

}  // namespace kivotest
