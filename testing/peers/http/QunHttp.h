#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One picture upload the group picture service took.
struct PeerQunUpload {
  std::string uid;       // the "uid" form field
  std::string fileName;  // the file part's name
  std::string path;      // where the picture is served now
  std::string body;
};

// The group pictures and logos on a loopback HTTP peer, written from the server's side:
//   POST /user_upl.php          multipart with the identity fields and the file part "screenshot"; the
//                               picture is then served at /upl_<b>/<a>/<c>/<file name>, where a, b and c
//                               are the digest characters 26-27, 28-29 and 24-25 of the picture's MD5,
//                               and the answer is that address
//   GET <picture or logo path>  a picture uploaded or added, or a logo
// Uploads may be refused (HTTP 500) while a test asks for it. Routes answer from state that tests may
// change at any time.
class QunHttp {
 public:
  explicit QunHttp(HttpPeer& peer);
  ~QunHttp();
  QunHttp(const QunHttp&) = delete;
  QunHttp& operator=(const QunHttp&) = delete;

  void addLogo(const std::string& path, std::string bytes);
  void addPicture(const std::string& path, std::string bytes);
  void setRefuseUploads(bool refuse);
  std::vector<PeerQunUpload> uploads() const;
  // The served path of a picture file as the client names its address.
  static std::string picturePath(const std::string& body, const std::string& fileName);

  struct State;

 private:
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
