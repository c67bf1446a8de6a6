#pragma once
// The system's photo picker, presented modally when a user chooses or shoots a picture (portrait, chat image),
// answered by a test or the "device" section; and saving a picture to the saved-photos album.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationController.h"

namespace platform {

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// Keys of the picked media's info.
inline constexpr const char* kImagePickerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* kImagePickerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* kImagePickerEditedImage = "UIImagePickerControllerEditedImage";
inline constexpr const char* kImagePickerCropRect = "UIImagePickerControllerCropRect";
inline constexpr const char* kMediaTypeImage = "public.image";

class ImagePickerController;

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  // info: the media type, the original image and, when editing is allowed, the edited image and its crop
  // rectangle (images are Image objects).
  virtual void didFinishPickingMediaWithInfo(ImagePickerController& /*picker*/, const Value& /*info*/) {}
  virtual void imagePickerControllerDidCancel(ImagePickerController& /*picker*/) {}
};

// The system's photo picker, presented modally. The user is a test (pickImage, pickImageAtPath, cancel)
// or the configuration's "device" section: "imagePickerFile" (an image file every presented picker answers
// with) or "imagePickerCancels": true; "cameraAvailable", "photoLibraryAvailable" and
// "savedPhotosAlbumAvailable" (default true) say which sources the device has.
class ImagePickerController : public NavigationController {
 public:
  ImagePickerController();
  ~ImagePickerController() override;
  std::string className() const override { return "ImagePickerController"; }

  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  static void setSourceTypeAvailable(ImagePickerSourceType type, bool available);
  // What every presented picker answers on its own, a turn after it appeared: an image file, or a cancel
  // (an empty path); nullopt waits for the test.
  static void setAutomaticAnswer(std::optional<std::string> imagePath);
  static void resetSharedObject();

  ImagePickerSourceType sourceType() const { return sourceType_; }
  // False (and unchanged) for a source the device lacks.
  bool setSourceType(ImagePickerSourceType type);
  bool allowsEditing = false;
  ImagePickerControllerDelegate* delegate() const { return pickerDelegate_; }
  void setDelegate(ImagePickerControllerDelegate* delegate) { pickerDelegate_ = delegate; }

  // What the user does.
  bool pickImage(const std::shared_ptr<Image>& image);
  bool pickImageAtPath(const std::string& path);
  void cancel();

  void viewDidAppear(bool animated) override;

  // The square the phone's editor crops by default: the middle of the image's shorter side.
  static Rect defaultCropRect(const std::shared_ptr<Image>& image);
  static std::shared_ptr<Image> crop(const std::shared_ptr<Image>& image, const Rect& rect);

 private:
  ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
  ImagePickerControllerDelegate* pickerDelegate_ = nullptr;
  bool answered_ = false;
};

// Saves a picture to the saved-photos album under the app home ("Media/DCIM/100APPLE/IMG_nnnn.JPG") and
// answers on the main loop with the file written (empty on failure).
void saveImageToSavedPhotosAlbum(const std::shared_ptr<Image>& image, std::function<void(const std::string& path)> done);
std::string savedPhotosAlbumDirectory();

}  // namespace platform
