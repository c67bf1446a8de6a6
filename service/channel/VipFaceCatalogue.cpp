/*
 * Parses the JSON face catalogue in one pass, with two levels of strictness. A broken file or
 * category shape rejects the whole catalogue, while a single unusable face is logged and left out.
 * The name check used on ids and store keys is also what the face model applies before it forms a
 * local path.
 */
#include "service/channel/VipFaceCatalogue.h"

#include "platform/core/Log.h"
#include "platform/foundation/Value.h"

namespace {

// A value of another type counts as absent, so an unquoted id such as 101 gives nullopt and the
// face is skipped.
std::optional<std::string> text(const platform::Value& object, const char* key) {
  const platform::Value& v = object[key];
  if (!v.isString()) return std::nullopt;
  return v.asString();
}

}  // namespace

bool VipFaceCatalogue::isSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length is given because the NUL would otherwise end the literal after two characters.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<std::vector<std::shared_ptr<VipFaceCategory>>> VipFaceCatalogue::parse(
    const std::string& body) {
  if (body.empty() || body.size() > kMaxFileBytes) return std::nullopt;
  const auto json = platform::Value::fromJson(body);
  if (!json || !json->isDictionary()) return std::nullopt;
  const auto version = text(*json, "version");
  const platform::Value& categories = (*json)["categories"];
  if (!categories.isArray()) return std::nullopt;
  std::vector<std::shared_ptr<VipFaceCategory>> out;
  for (const auto& c : categories.asArray()) {
    const auto name = c.isDictionary() ? text(c, "name") : std::nullopt;
    if (!name || !c["faces"].isArray()) return std::nullopt;
    std::vector<std::shared_ptr<VipFace>> faces;
    for (const auto& f : c["faces"].asArray()) {
      if (!f.isDictionary()) return std::nullopt;
      auto face = std::make_shared<VipFace>();
      face->setFaceId(text(f, "id"));
      face->setKey(text(f, "key"));
      // The store keeps every downloaded face with these texts.
      face->setPack(text(f, "pack").value_or(""));
      face->setDesc(text(f, "desc").value_or(""));
      face->setGroup(text(f, "group").value_or(*name));
      face->setLock(text(f, "lock"));
      // The catalogue's version stands in only when the face has no version at all; one that is
      // present but not a string leaves the face without a version.
      face->setVersion(f.has("version") ? text(f, "version") : version);
      if (!face->faceId() || !face->key() || !face->version()) {
        logError("VipFaceCatalogue::parse", "face without its id, key or version skipped");
        continue;
      }
      const std::string keyInDatabase = *face->faceId() + "_" + *face->version();
      // Both are needed: id ".." with version "1" gives ".._1", which passes as a file name, while
      // id "101" with version "1/2" fails only as a key.
      if (!isSafeFileName(*face->faceId()) || !isSafeFileName(keyInDatabase)) {
        logError("VipFaceCatalogue::parse", "face whose id names no plain file skipped");
        continue;
      }
      face->setKeyInDatabase(keyInDatabase);
      faces.push_back(std::move(face));
    }
    auto category = std::make_shared<VipFaceCategory>();
    category->setName(*name);
    category->setVipFaces(std::move(faces));
    out.push_back(std::move(category));
  }
  return out;
}
