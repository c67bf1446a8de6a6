#pragma once
// The application shell's loopback web services: the version file of the update check, the feedback post
// and the notice pages.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One feedback post the feedback service took: its text fields and its file parts by field name.
struct PeerFeedbackPost {
  std::map<std::string, std::string> fields;
  std::map<std::string, MultipartPart> files;
};

// The application shell's web services on a loopback HTTP peer, written from the server's side:
//   GET  /m/iphone_update  the version file, a JSON object (by default the data file shipped beside this
//                          peer, which publishes the application's own version)
//   POST /post.action      a multipart feedback post: recorded, answered 200 "ok" (500 while refused)
//   GET  <page>            200 for a page added with addPage ("/m/notice" by default), 404 for any other
// Routes answer from state that tests may change at any time.
class ShellHttp {
 public:
  explicit ShellHttp(HttpPeer& peer);
  ~ShellHttp();
  ShellHttp(const ShellHttp&) = delete;
  ShellHttp& operator=(const ShellHttp&) = delete;

  static std::string defaultVersionFile();
  // Serves the file's content as the version file; false when it cannot be read.
  bool loadVersionFile(const std::string& path);
  void setVersionFile(std::string body);
  void addPage(const std::string& path);

  void setRefuseFeedback(bool refuse);
  std::vector<PeerFeedbackPost> feedbackPosts() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
