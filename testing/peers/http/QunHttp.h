#pragma once
// The loopback attachment server of group and IM messages: picture and voice uploads served back at their
// digest paths, and group logos.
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
  std::string path;      // where the file is served now
  std::string body;
};

// The attachment server of group and IM messages (pictures, logos and voice messages) on a loopback HTTP
// peer, written from the server's side:
//   POST /user_upl.php          multipart with the identity fields and the file part "screenshot"; the
//                               picture is then served at /upl_<b>/<a>/<c>/<file name>, where a, b and c
//                               are the digest characters 26-27, 28-29 and 24-25 of the picture's MD5,
//                               and the answer is that address (http://host:port/upl_...)
//   POST /user_snd.php          the same for a voice message, served at /snd_<b>/<a>/<c>/<file name>
//   GET <file or logo path>     a picture or voice message uploaded or added, or a logo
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
  // The same for a voice message file.
  static std::string voicePath(const std::string& body, const std::string& fileName);
  // The voice upload address, also the voice upload proxy of the login answers (as /user_upl.php is the
  // image upload proxy): a request to it that names the address in its query is the same upload.
  std::string voiceUploadUrl() const { return peer_.baseUrl() + kVoiceUploadPath; }
  static constexpr const char* kVoiceUploadPath = "/user_snd.php";

  struct State;

 private:
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
