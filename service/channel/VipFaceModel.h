#pragma once
// The VIP face model: the downloaded or cached catalogue, the built-in faces and the faces the user
// downloaded (pictures and enciphered face files), for the VIP face screens and the chat markup.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "service/channel/VipFaceCatalogue.h"
#include "service/storage/channel/VipFace.h"

class HTTPCore;
class PrivateStorage;

// The VIP faces: the catalogue (downloaded once, then read from its cached file), the built-in faces of
// the application's resources, and the faces the user downloaded (recorded in the private store). A face
// download fetches its picture, then its enciphered face file, each as an HTTP task named after the face.
// Main thread only.
class VipFaceModel : public platform::Object {
 public:
  using FaceList = std::vector<std::shared_ptr<VipFace>>;
  // The HTTP task of the catalogue file.
  static constexpr const char* kCatalogueTaskName = "VipFaceModelDownloadFile";
  // The built-in faces: a resource in the catalogue's format.
  static constexpr const char* kBuildInResource = "VipFaceBuildIn";

  // Keeps both, observes the catalogue task and reads the built-in and the downloaded faces.
  VipFaceModel(HTTPCore& core, std::shared_ptr<PrivateStorage> storage);
  ~VipFaceModel() override;
  VipFaceModel(const VipFaceModel&) = delete;
  VipFaceModel& operator=(const VipFaceModel&) = delete;
  std::string className() const override { return "VipFaceModel"; }

  // Loads the catalogue from its cached file, else downloads it; posts "kQueryVipFaceCategoryNotification"
  // once it is parsed.
  void queryVipFaceCategory();
  const std::optional<std::vector<std::shared_ptr<VipFaceCategory>>>& vipFaceCategories() const {
    return categories_;
  }
  const FaceList& vipFacesBuildIn() const { return buildIn_; }
  const FaceList& vipFacesDownloaded() const { return downloaded_; }

  bool isFaceDownloaded(const VipFace& face) const;
  bool isFaceBuildIn(const VipFace& face) const;
  bool isFaceDownloading(const VipFace& face) const;
  // A built-in face's image name "vipface_<id>.png", else the local path of its downloaded picture.
  std::string getVipFacePng(const VipFace& face) const;
  // The picture's address on the face service.
  std::string getFacePngUrl(const VipFace& face) const;
  void downloadFace(const std::shared_ptr<VipFace>& face);
  // Forgets a downloaded face and removes its files.
  void deleteVipFace(const std::shared_ptr<VipFace>& face);

  // The cached catalogue, the picture and the face file of a store key (empty for an unsafe key).
  static std::string cachedCatalogueFile();
  static std::string pictureFile(const std::string& keyInDatabase);
  static std::string faceFile(const std::string& keyInDatabase);
  // The task names of a face's two downloads.
  static std::string pictureTaskName(const std::string& keyInDatabase) { return "png_" + keyInDatabase; }
  static std::string faceTaskName(const std::string& keyInDatabase) { return keyInDatabase; }

 private:
  std::weak_ptr<VipFaceModel> weakSelf();
  bool loadCatalogue(const std::string& path);
  void onCatalogueDownloaded(const platform::Value& userInfo);
  void onPictureDownloaded(const std::shared_ptr<VipFace>& face);
  void onFaceDownloaded(const std::shared_ptr<VipFace>& face);
  void endDownload(const VipFace& face);
  void reloadDownloaded();
  void readBuildIn();

  std::weak_ptr<HTTPCore> core_;
  std::shared_ptr<PrivateStorage> storage_;
  std::optional<std::vector<std::shared_ptr<VipFaceCategory>>> categories_;
  FaceList buildIn_;
  FaceList downloaded_;
  FaceList downloading_;
  std::string catalogueDownload_;  // the temporary file of the catalogue download under way
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // expires with the model
};
