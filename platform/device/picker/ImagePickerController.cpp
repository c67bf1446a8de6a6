/*
 * Shows a picture picker as a navigation controller with one screen, and gives its delegate at
 * most one answer: a picture with its info, or a cancel. Album taps, the shutter, the Cancel
 * button and the automatic answer end in pickImage() or cancel(), which share the answered_ flag,
 * so the first answer wins. The screen fills itself with the album or the camera when it first
 * appears, so the source type has to be set before that. A separate function writes pictures as
 * JPEG files into the folder that the album lists.
 */
#include "platform/device/picker/ImagePickerController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Language.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/YuvCanvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScreenOrientation.h"
#include "platform/ui/ScrollView.h"
#include "platform/video/Camera.h"
#include "platform/video/SampleBuffer.h"

namespace platform {

namespace {

// The picker's own words, in the language of the phone's screens.
std::string photosTitle() { return systemTextsAreChinese() ? "照片" : "Photos"; }
std::string cameraTitle() { return systemTextsAreChinese() ? "相机" : "Camera"; }


struct PickerSettings {
  std::map<ImagePickerSourceType, bool> available;
  // Has three cases: no value waits for a person, an empty string cancels, and other text is the
  // path of the picture to pick.
  std::optional<std::string> automatic;
  PickerSettings() {
    Value device = Configuration::sharedObject().section("device");
    auto flag = [&](const char* key, ImagePickerSourceType type) {
      // A missing flag, or one that is not a boolean, counts as available.
      available[type] = device[key].isBool() ? device[key].asBool() : true;
    };
    flag("photoLibraryAvailable", ImagePickerSourceType::PhotoLibrary);
    flag("cameraAvailable", ImagePickerSourceType::Camera);
    flag("savedPhotosAlbumAvailable", ImagePickerSourceType::SavedPhotosAlbum);
    if (device["imagePickerFile"].isString()) automatic = device["imagePickerFile"].asString();
    // Read after the file setting, so a true value here overrides a configured picture.
    if (device["imagePickerCancels"].asBool()) automatic = std::string();
  }
};

PickerSettings& settings() { return SharedObject<PickerSettings>::get("platform.ImagePicker"); }

// The pictures of the saved-photos album, in name order.
std::vector<std::string> albumPictures() {
  std::vector<std::string> paths;
  std::error_code ec;
  // With the error code, a missing folder gives an empty range instead of an exception, and the
  // screen then shows its text for no pictures.
  for (const auto& entry : std::filesystem::directory_iterator(savedPhotosAlbumDirectory(), ec)) {
    std::string ext = entry.path().extension().string();
    // Lowercasing lets the .JPG names written by saveImageToSavedPhotosAlbum() match. The unsigned
    // char parameter matters because std::tolower is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry.is_regular_file(ec) && (ext == ".jpg" || ext == ".jpeg" || ext == ".png")) paths.push_back(entry.path().string());
  }
  // Directory order is unspecified. The saved names pad their number to four digits, so sorting by
  // text also sorts them by number.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// What a person sees in the picker: the album's pictures to tap, or the camera's picture with a shutter.
class PickerScreen : public ViewController {
 public:
  explicit PickerScreen(ImagePickerController& picker) : picker_(picker) {}
  ~PickerScreen() override { stopCamera(); }
  std::string className() const override { return "ImagePickerScreen"; }
  void viewDidLoad() override { view()->setBackgroundColor(Color::whiteColor()); }
  void viewWillAppear(bool animated) override {
    ViewController::viewWillAppear(animated);
    // Building waits for the first appearance because the picker's constructor creates this screen
    // before a caller can set the source type. Later appearances keep what was built.
    if (!built_) {
      built_ = true;
      if (picker_.sourceType() == ImagePickerSourceType::Camera) buildCamera();
      else buildAlbum();
    }
    // Only the camera layout has a preview. Starting here, outside the build step, lets the camera
    // run again after viewDidDisappear() stopped it.
    if (preview_) startCamera();
  }
  void viewDidDisappear(bool animated) override {
    ViewController::viewDidDisappear(animated);
    stopCamera();
  }

 private:
  static constexpr float kThumb = 75, kGap = 4, kShutterBar = 60;

  void buildAlbum() {
    const Rect bounds = view()->bounds();
    const std::vector<std::string> paths = albumPictures();
    if (paths.empty()) {
      auto label = std::make_shared<Label>(Rect(0, bounds.height() / 2 - 20, bounds.width(), 40));
      label->setText(systemTextsAreChinese() ? "无照片" : "No Photos");
      label->setTextAlignment(TextAlignment::Center);
      label->setTextColor(Color::gray());
      view()->addSubview(label);
      return;
    }
    auto scroll = std::make_shared<ScrollView>(bounds);
    // The first gap is taken off, then each column needs 79 points: a width of 320 gives 316 / 79
    // = 4 columns. Picture 5, counted from 0, then falls in column 1 of row 1, at x = 83 and y =
    // 83. A very narrow view still gets one column, which keeps the divisions below valid.
    const int columns = std::max(1, static_cast<int>((bounds.width() - kGap) / (kThumb + kGap)));
    for (size_t i = 0; i < paths.size(); ++i) {
      const float x = kGap + static_cast<float>(i % size_t(columns)) * (kThumb + kGap);
      const float y = kGap + static_cast<float>(i / size_t(columns)) * (kThumb + kGap);
      auto thumb = std::make_shared<Button>(Rect(x, y, kThumb, kThumb));
      thumb->setBackgroundImage(Image::imageWithContentsOfFile(paths[i]), ControlStateNormal);
      // The path is copied into the action, because the list of paths is gone by the time of a
      // tap.
      thumb->addTarget(this, Selector("pickPicture", [this, path = paths[i]] { picker_.pickImageAtPath(path); }),
                       ControlEventTouchUpInside);
      scroll->addSubview(thumb);
    }
    // Rounds up so that a part-filled last row can be scrolled to: 9 pictures in 4 columns make 3
    // rows, and the content is 4 + 3 * 79 = 241 points high.
    const size_t rows = (paths.size() + size_t(columns) - 1) / size_t(columns);
    scroll->setContentSize(Size{bounds.width(), kGap + static_cast<float>(rows) * (kThumb + kGap)});
    view()->addSubview(scroll);
  }

  void buildCamera() {
    const Rect bounds = view()->bounds();
    // The picture on black above a light bar that carries the shutter.
    view()->setBackgroundColor(Color::lightGray());
    preview_ = std::make_shared<ImageView>(Rect(0, 0, bounds.width(), bounds.height() - kShutterBar));
    preview_->setBackgroundColor(Color::black());
    preview_->setContentMode(ContentMode::ScaleAspectFit);
    view()->addSubview(preview_);
    // The button's 44 points with 8 above and 8 below fill the 60-point bar.
    auto shutter = std::make_shared<Button>(Rect(bounds.width() / 2 - 60, bounds.height() - kShutterBar + 8, 120, 44),
                                            ButtonType::RoundedRect);
    shutter->setTitle("Take Photo", ControlStateNormal);
    shutter->setBackgroundColor(Color::whiteColor());
    shutter->addTarget(this, Selector("takePhoto", [this] { picker_.pickImage(cameraPicture()); }),
                       ControlEventTouchUpInside);
    view()->addSubview(shutter);
  }

  // The camera runs while the screen shows (so the display page lends its camera), its picture refreshed.
  void startCamera() {
    if (session_) return;
    auto devices = video::CaptureDevice::videoDevices();
    auto back = std::find_if(devices.begin(), devices.end(),
                             [](const auto& d) { return d->position() == video::DevicePosition::Back; });
    // Without a back camera the first device serves. With no device at all no session starts, and
    // the preview still asks the camera hardware for frames.
    if (back == devices.end()) back = devices.begin();
    if (back != devices.end()) {
      if (auto input = video::CaptureDeviceInput::create(*back)) {
        session_ = std::make_shared<video::CaptureSession>();
        session_->addInput(input);
        session_->startRunning();
      }
    }
    // Sets a first picture now, since the timer's first tick comes only after 0.2 s.
    preview_->setImage(cameraPicture());
    preview_->setNeedsDisplay();
    refresh_ = Timer::scheduled(0.2, true, [this] {
      preview_->setImage(cameraPicture());
      preview_->setNeedsDisplay();
    });
  }

  void stopCamera() {
    // The timer's action uses this screen, so it has to end before the screen does; the destructor
    // calls this too. The null checks make a second call harmless.
    if (refresh_) refresh_->invalidate();
    refresh_.reset();
    if (session_) session_->stopRunning();
    session_.reset();
  }

  // The camera's newest picture (the page's camera, else its file or pattern) as an image, upright: the
  // camera sees the scene turned a quarter while the phone is held upright, so the photo is turned back.
  std::shared_ptr<Image> cameraPicture() {
    const bool upright = !isLandscape(shownInterfaceOrientation());
    // The counter moves on with each call, so the preview's refreshes and the shutter ask for
    // successive frames.
    video::PixelBuffer* frame = video::CameraHardware::sharedObject().makeFrame(frames_++, 640, 480);
    if (!frame) return nullptr;
    frame->lock(true);
    YuvPicture picture;
    picture.width = frame->width();
    picture.height = frame->height();
    picture.y = frame->baseAddressOfPlane(0);
    picture.yPitch = static_cast<int>(frame->bytesPerRowOfPlane(0));
    picture.u = frame->baseAddressOfPlane(1);
    // The second plane holds U and V bytes in turn: V starts one byte after U, and each is read in
    // steps of 2.
    picture.v = picture.u + 1;
    picture.uvPitch = static_cast<int>(frame->bytesPerRowOfPlane(1));
    picture.uvStep = 2;
    // A quarter turn swaps the sides, so a 640 by 480 frame is drawn on a 480 by 640 canvas when
    // the phone is upright.
    YuvCanvas canvas(upright ? picture.height : picture.width, upright ? picture.width : picture.height);
    canvas.drawPicture(picture, 0, 0, canvas.width(), canvas.height(),
                       upright ? PictureMapping::turnedAsDrawn(3) : PictureMapping());
    // The picture only points into the frame's memory, so the drawing has to be finished before
    // the unlock and release. The snapshot is taken from the canvas and no longer needs the frame.
    frame->unlock(true);
    frame->release();
    return canvas.snapshot();
  }

  ImagePickerController& picker_;
  bool built_ = false;
  std::shared_ptr<ImageView> preview_;
  std::shared_ptr<video::CaptureSession> session_;
  std::shared_ptr<Timer> refresh_;
  uint64_t frames_ = 0;
};

}  // namespace

ImagePickerController::ImagePickerController() : NavigationController(nullptr) {
  auto screen = std::make_shared<PickerScreen>(*this);
  screen->setTitle(photosTitle());
  screen->navigationItem().rightBarButtonItem = std::make_shared<BarButtonItem>(
      systemTextsAreChinese() ? "取消" : "Cancel", BarButtonItemStyle::Bordered, this, Selector("cancel", [this] { cancel(); }));
  setViewControllers({screen}, false);
}

ImagePickerController::~ImagePickerController() = default;

// The settings' constructor fills in three types; for a type without an entry, the map's
// operator[] adds false.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) { return settings().available[type]; }

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType type, bool available) {
  settings().available[type] = available;
}

void ImagePickerController::setAutomaticAnswer(std::optional<std::string> imagePath) {
  settings().automatic = std::move(imagePath);
}

void ImagePickerController::resetSharedObject() { SharedObject<PickerSettings>::reset(); }

bool ImagePickerController::setSourceType(ImagePickerSourceType type) {
  // A refused type leaves the earlier source and title in place.
  if (!isSourceTypeAvailable(type)) {
    logError("ImagePickerController::setSourceType", "source %d is not available", static_cast<int>(type));
    return false;
  }
  sourceType_ = type;
  if (auto* top = topViewController()) top->setTitle(type == ImagePickerSourceType::Camera ? cameraTitle() : photosTitle());
  return true;
}

void ImagePickerController::viewDidAppear(bool animated) {
  NavigationController::viewDidAppear(animated);
  auto automatic = settings().automatic;
  if (!automatic || answered_) return;
  std::weak_ptr<ViewController> weak = sharedController();
  // Posting the answer keeps the delegate from being called inside viewDidAppear(). The weak
  // pointer lets the picker go in the meantime, and answered_ is tested again because someone may
  // have answered before this turn.
  RunLoop::main().post([weak, path = *automatic] {
    auto self = std::static_pointer_cast<ImagePickerController>(weak.lock());
    if (!self || self->answered_) return;
    // A path that gives no image ends as a cancel, so the delegate still gets an answer.
    if (path.empty() || !self->pickImageAtPath(path)) self->cancel();
  });
}

// The largest centred square, in pixels: 640 by 480 gives side 480 at x = 80, y = 0. Rounding down
// keeps the origin on a whole pixel when the difference is odd, so a width of 641 also gives x =
// 80.
Rect ImagePickerController::defaultCropRect(const std::shared_ptr<Image>& image) {
  if (!image) return Rect();
  float w = static_cast<float>(image->pixelWidth()), h = static_cast<float>(image->pixelHeight());
  float side = std::min(w, h);
  return Rect(std::floor((w - side) / 2), std::floor((h - side) / 2), side, side);
}

std::shared_ptr<Image> ImagePickerController::crop(const std::shared_ptr<Image>& image, const Rect& rect) {
  if (!image) return nullptr;
  // The rectangle is cut to the image's edges, and fractions are dropped toward zero. What lies
  // outside is left out, not padded.
  int x0 = std::max(0, static_cast<int>(rect.x())), y0 = std::max(0, static_cast<int>(rect.y()));
  int x1 = std::min(image->pixelWidth(), static_cast<int>(rect.maxX()));
  int y1 = std::min(image->pixelHeight(), static_cast<int>(rect.maxY()));
  // A rectangle that misses the image, or has no area, gives null; pickImage() then omits the
  // edited picture but still reports the crop rectangle.
  if (x1 <= x0 || y1 <= y0) return nullptr;
  int bpp = image->format() == Image::Format::Gray8 ? 1 : 4;
  Bytes out;
  out.reserve(static_cast<size_t>((x1 - x0) * (y1 - y0) * bpp));
  const Bytes& px = image->pixels();
  for (int y = y0; y < y1; ++y) {
    // Source rows are found by the image's own row length, which may exceed its width in pixels,
    // while the output is packed tightly. For x from 80 to 560 at 4 bytes a pixel, each row copies
    // bytes 320 up to 2240.
    size_t row = static_cast<size_t>(y) * static_cast<size_t>(image->bytesPerRow());
    out.insert(out.end(), px.begin() + static_cast<long>(row + static_cast<size_t>(x0 * bpp)),
               px.begin() + static_cast<long>(row + static_cast<size_t>(x1 * bpp)));
  }
  return Image::imageWithPixels(image->format(), x1 - x0, y1 - y0, std::move(out), image->scale(),
                                image->imageOrientation());
}

bool ImagePickerController::pickImage(const std::shared_ptr<Image>& image) {
  if (!image || answered_) return false;
  // Set before the delegate is called, so a pick or cancel made from inside that call does
  // nothing.
  answered_ = true;
  Value info;
  info.set(kImagePickerMediaType, kMediaTypeImage);
  info.set(kImagePickerOriginalImage, Value(std::static_pointer_cast<Object>(image)));
  if (allowsEditing) {
    Rect r = defaultCropRect(image);
    if (auto edited = crop(image, r)) info.set(kImagePickerEditedImage, Value(std::static_pointer_cast<Object>(edited)));
    info.set(kImagePickerCropRect, valueWithRect(r));
  }
  // The delegate may drop the last other reference to the picker, so this one keeps it alive until
  // the call returns.
  auto keep = sharedController();
  if (pickerDelegate_) pickerDelegate_->didFinishPickingMediaWithInfo(*this, info);
  return true;
}

bool ImagePickerController::pickImageAtPath(const std::string& path) {
  auto image = Image::imageWithContentsOfFile(path);
  // A failed load leaves answered_ unset, so another pick or a cancel can still follow.
  if (!image) {
    logError("ImagePickerController::pickImageAtPath", "no image in %s", path.c_str());
    return false;
  }
  return pickImage(image);
}

void ImagePickerController::cancel() {
  if (answered_) return;
  answered_ = true;
  auto keep = sharedController();
  if (pickerDelegate_) pickerDelegate_->imagePickerControllerDidCancel(*this);
}

std::string savedPhotosAlbumDirectory() { return Paths::join(Paths::home(), "Media/DCIM/100APPLE"); }

// The callback runs on a later main-loop turn in success and failure alike, with the written path
// or an empty string. A null image counts as a failure.
void saveImageToSavedPhotosAlbum(const std::shared_ptr<Image>& image, std::function<void(const std::string&)> done) {
  std::string written;
  std::optional<Bytes> jpeg = image ? image->jpegRepresentation(0.9) : std::nullopt;
  std::string dir = savedPhotosAlbumDirectory();
  if (jpeg && Paths::ensureDirectory(dir)) {
    // The next free number; names stay inside the album folder.
    for (int n = 1; n < 10000; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%04d.JPG", n);
      std::string path = Paths::join(dir, name);
      std::error_code ec;
      // Numbers in use are passed over, so a gap left by a deleted picture is filled first. When
      // all 9999 are taken, the loop ends with nothing written.
      if (std::filesystem::exists(path, ec)) continue;
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
      // A file that cannot be opened leaves the path empty, and the loop ends without trying
      // another number.
      if (out) written = path;
      break;
    }
  }
  if (written.empty()) logError("saveImageToSavedPhotosAlbum", "the picture was not saved");
  RunLoop::main().post([done = std::move(done), written] {
    if (done) done(written);
  });
}

}  // namespace platform
