#include "testing/peers/http/ShellHttp.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace kivotest {

struct ShellHttp::State {
  std::mutex mutex;
  std::string versionFile;
  std::vector<PeerFeedbackPost> posts;
  bool refuseFeedback = false;
};

ShellHttp::ShellHttp(HttpPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  std::weak_ptr<State> weak = state_;
  loadVersionFile(defaultVersionFile());
  peer_.route("GET", "/m/iphone_update", [weak](const HttpRequest&) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(404, "");
    std::lock_guard<std::mutex> lock(state->mutex);
    return HttpResponse::json(state->versionFile);
  });
  peer_.route("POST", "/post.action", [weak](const HttpRequest& request) {
    auto state = weak.lock();
    if (!state) return HttpResponse::text(503, "");
    PeerFeedbackPost post;
    for (const auto& part : request.parts) {
      if (part.filename.empty())
        post.fields[part.name] = part.body;
      else
        post.files[part.name] = part;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->refuseFeedback) return HttpResponse::text(500, "refused");
    state->posts.push_back(std::move(post));
    return HttpResponse::text(200, "ok");
  });
  addPage("/m/notice");
}

ShellHttp::~ShellHttp() = default;

std::string ShellHttp::defaultVersionFile() { return KIVO_SHELL_VERSION_FILE; }

bool ShellHttp::loadVersionFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  setVersionFile(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  return true;
}

void ShellHttp::setVersionFile(std::string body) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->versionFile = std::move(body);
}

void ShellHttp::addPage(const std::string& path) {
  peer_.route("GET", path, [](const HttpRequest&) { return HttpResponse::text(200, "<html></html>", "text/html"); });
}

void ShellHttp::setRefuseFeedback(bool refuse) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->refuseFeedback = refuse;
}

std::vector<PeerFeedbackPost> ShellHttp::feedbackPosts() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->posts;
}

}  // namespace kivotest
