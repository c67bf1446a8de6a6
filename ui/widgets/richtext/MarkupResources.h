#pragma once
// The files behind the elements of chat markup, shared by both text engines so that they answer alike:
// VIP emotions (found in the VIP face catalogue, downloaded enciphered, deciphered and kept decoded) and
// pictures (the attachment file of their address in a local directory). Every local name comes from
// FileUtils::getLocalFileName, which refuses names that would leave their directory; such an element is
// shown as not loaded.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Geometry.h"

enum class ElementState {
  Ready,    // the picture is at hand
  Loading,  // a download is under way
  Missing,  // not available (yet): no file, no catalogue entry
  Failed,   // the download failed or the file does not decode
  Refused,  // the address or key names no safe local file
};

struct ElementPicture {
  ElementState state = ElementState::Missing;
  std::shared_ptr<platform::Image> image;  // for Ready VIP emotions; pictures are decoded when drawn
  platform::Size size;                     // the real size in points when Ready
  std::string path;                        // the local file, when there is a safe one
  bool isGif = false;
};

class VipEmotionResolver : public platform::Object {
 public:
  static VipEmotionResolver& sharedObject();
  static void resetSharedObject();
  VipEmotionResolver();
  ~VipEmotionResolver() override;
  std::string className() const override { return "VipEmotionResolver"; }

  // The emotion of a key. When its file is missing and `download` is set, the download is started (once);
  // "kHTTPCoreNotificationDownloadVipEmotionCompleted" without an error and a file that deciphers make it
  // Ready, an error makes it Failed.
  ElementPicture resolve(const std::string& key, bool download = true);
  // The decoded emotions by key.
  const std::map<std::string, std::shared_ptr<platform::Image>>& decodedClubEmotionDict() const {
    return decoded_;
  }

 private:
  void onDownloadCompleted(const platform::Value& info);
  std::shared_ptr<platform::Image> decode(const std::string& path) const;

  std::map<std::string, std::shared_ptr<platform::Image>> decoded_;
  std::map<std::string, std::string> downloads_;  // local file -> key
  std::set<std::string> failed_;
};

class PictureResolver {
 public:
  // The local file of a picture's address in a local-directory kind; empty when the name is not safe.
  static std::string localPath(int kind, const std::string& address);
  static ElementPicture resolve(int kind, const std::string& address);
  // The size a picture is shown at: its size in points (pixels at scale 2), fitted into kMaxSide.
  static platform::Size displaySize(int pixelWidth, int pixelHeight);
  static constexpr float kMaxSide = 120;
  static constexpr float kPlaceholderSide = 60;
};

// Whether the file starts as a GIF picture does.
bool isGifFile(const std::string& path);
// A picture from data: PNG, JPEG, or the first frame of a GIF; nullptr otherwise.
std::shared_ptr<platform::Image> decodePicture(const platform::Bytes& data);
