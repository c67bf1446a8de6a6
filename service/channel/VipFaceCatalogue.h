#pragma once
// The VIP face catalogue file (JSON categories of faces) read into categories and faces, for the VIP face
// model and the catalogue screens the smiley panel opens.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/storage/channel/VipFace.h"

// One category of the VIP face catalogue: its name and its faces in keyboard order.
class VipFaceCategory : public platform::Object {
 public:
  std::string className() const override { return "VipFaceCategory"; }

  const std::string& name() const { return name_; }
  void setName(std::string v) { name_ = std::move(v); }
  const std::vector<std::shared_ptr<VipFace>>& vipFaces() const { return vipFaces_; }
  void setVipFaces(std::vector<std::shared_ptr<VipFace>> v) { vipFaces_ = std::move(v); }

 private:
  std::string name_;
  std::vector<std::shared_ptr<VipFace>> vipFaces_;
};

// The VIP face catalogue file, a JSON object:
//   {"version": "3",
//    "categories": [{"name": "Cute",
//                    "faces": [{"id": "101", "key": "[vf101]", "pack": "cute", "desc": "Smile",
//                               "group": "Cute", "lock": "0", "version": "3"}, ...]}, ...]}
// A face needs "id" and "key"; its "version" defaults to the catalogue's, "group" to its category's name,
// "pack" and "desc" to empty texts. Its store key (keyInDatabase) is "<id>_<version>". Faces
// name local files, so a face whose id or store key is not a plain file name is skipped (and logged).
class VipFaceCatalogue {
 public:
  static constexpr size_t kMaxFileBytes = 1024 * 1024;

  // The categories, or nullopt for a file that is empty, too large, not JSON or not of this shape.
  static std::optional<std::vector<std::shared_ptr<VipFaceCategory>>> parse(const std::string& text);
  // A name that stays inside its folder: not empty, ".", "..", and without "/", "\" or NUL.
  static bool isSafeFileName(const std::string& name);
};
