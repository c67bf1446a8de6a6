#pragma once
// The loopback photo gallery service and user picture files: listing, uploading and removing a user's
// pictures, portraits and album pictures, for the profile and album screens.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One picture of a user's gallery: its id, list type and the addresses of its two sizes.
struct PeerGalleryPicture {
  int64_t picId = 0;
  int64_t picType = 1;
  std::string url;       // size 0, the full picture
  std::string thumbUrl;  // size 1, the thumbnail
};

// The photo gallery web service and the user picture files on a loopback HTTP peer, written from the
// server's side:
//   POST /gallery/list     multipart "uids" (RC4 under the gallery key, then Base64; uids joined by ",="),
//                          "types", "size": the pictures of the first uid of that type in that size
//   POST /gallery/upload   multipart "id", "ticket", "o", "type" and the file "pic": a new picture of the
//                          user with that IM id, served at /gallery/pic/<picid>_<size>.jpg
//   POST /gallery/remove   multipart "ticket", "id", "picid"
//   GET  <file path>       portraits and other files added with addFile
//   GET  /album/get.php?uid=&picid=&size=   album pictures added with addAlbumPicture
// Uploads and removals need the accepted ticket, else they are answered with code 401. Every answer is
// JSON {"code", "message", "data"}; queued answers replace the next answers of an endpoint (failures,
// refusals, malformed bodies). Routes answer from state that tests may change at any time.
class GalleryHttp {
 public:
  explicit GalleryHttp(HttpPeer& peer);
  ~GalleryHttp();

  std::string listUrl() const { return peer_.baseUrl() + "/gallery/list"; }
  std::string uploadUrl() const { return peer_.baseUrl() + "/gallery/upload"; }
  std::string removeUrl() const { return peer_.baseUrl() + "/gallery/remove"; }
  // The picture download proxy of the login results; album downloads add their query to it.
  std::string albumProxyUrl() const { return peer_.baseUrl() + "/album/get.php"; }

  // The key the "uids" field is enciphered under (the gallery's own key by default).
  void setUidKey(std::string key);
  static std::string defaultUidKey();
  void acceptTicket(std::string ticket);
  void addPicture(uint32_t uid, PeerGalleryPicture picture);
  std::vector<PeerGalleryPicture> pictures(uint32_t uid) const;
  // Pictures uploaded under an IM id.
  std::vector<PeerGalleryPicture> uploads(uint32_t imid) const;
  std::vector<int64_t> removed() const;
  // The uids of every list request, deciphered, in arrival order (empty text: could not be read).
  std::vector<std::string> listedUids() const;
  // "list", "upload" or "remove": the next answers of that endpoint, in turn.
  void queueAnswers(const std::string& endpoint, std::vector<HttpResponse> answers);
  void addFile(const std::string& path, std::string bytes);
  void addAlbumPicture(uint32_t uid, int64_t picId, const std::string& size, std::string bytes);

  // Base64 text, then RC4 under the key: the uid list as sent.
  static std::string decipherUids(const std::string& field, const std::string& key);

 private:
  struct State;
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
