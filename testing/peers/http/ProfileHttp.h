#pragma once
// The loopback upload services of a user's own album pictures and portrait, and the pictures they took.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// One own-picture upload the service took.
struct PeerProfileUpload {
  std::string uid;        // the "uid" form field
  std::string pictureId;  // the "picid" form field (album pictures only)
  std::string body;       // the JPEG sent
  std::string url;        // where the picture is served now
};

// The own album and portrait uploads on a loopback HTTP peer, written from the server's side:
//   POST /album/upload_album.php   multipart with the identity fields, "picid" and the file part "full";
//                                  answers the picture's address, /album/pic/<uid>_<picid>.jpg
//   POST /upload_portrait.php      multipart with the identity fields and the file part "image"; answers
//                                  JSON {"original": address, "thumbnail": address} of
//                                  /portrait/<uid>_<n>.jpg
//   GET  <picture address>         a picture uploaded here
// The portrait address is the one the client derives from its image-upload proxy (imageUploadProxyUrl).
// Queued answers replace the next answers of an endpoint; a gate holds every answer until it is opened
// (HttpPeer::openGate). Routes answer from state that tests may change at any time.
class ProfileHttp {
 public:
  explicit ProfileHttp(HttpPeer& peer);
  ~ProfileHttp();
  ProfileHttp(const ProfileHttp&) = delete;
  ProfileHttp& operator=(const ProfileHttp&) = delete;

  // The picture-upload proxy of the login results (the whole album upload address).
  std::string albumUploadUrl() const { return peer_.baseUrl() + "/album/upload_album.php"; }
  // An image-upload proxy of the login results whose directory holds the portrait upload.
  std::string imageUploadProxyUrl() const { return peer_.baseUrl() + "/user_upl.php"; }

  // "album" or "portrait": the next answers of that endpoint, in turn.
  void queueAnswers(const std::string& endpoint, std::vector<HttpResponse> answers);
  // Every later answer waits for this gate ("" answers at once again).
  void setAnswerGate(std::string gate);
  // A portrait answer naming this address instead of one of the service's own (once).
  void setNextPortraitAddress(std::string url);
  std::vector<PeerProfileUpload> albumUploads() const;
  // Told of every album picture taken (uid, picture id), on the peer's thread, so that the service's album
  // lists hold it.
  void setAlbumListener(std::function<void(uint32_t uid, int32_t picture)> listener);
  std::vector<PeerProfileUpload> portraitUploads() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  HttpPeer& peer_;
};

}  // namespace kivotest
