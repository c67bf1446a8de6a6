/*
 * Drives the photo picker the way a person or the configured answer would, and checks what reaches
 * the delegate. Each picker that gets presented goes up from the fixture's host, and
 * driver.settle() runs before the outcome is read from a PickLog, which also dismisses the picker
 * when it is answered. The other tests cover which sources the device has and how pictures are
 * saved to the album. Album files and the written picture live under the test's app home, so the
 * expected file numbers count from an album that starts empty.
 */
#include "platform/device/picker/ImagePickerController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/video/Camera.h"
#include "testing/screen/ScreenTest.h"

namespace platform {
namespace {

// Records the picker's answers in order, so a test comparing the whole list also catches a second
// answer. Both callbacks dismiss the picker, which lets a test expect the host to be free again
// afterwards. The picker keeps only a raw pointer to its delegate, so each test declares the log
// before the picker and the log outlives that local reference.
struct PickLog : ImagePickerControllerDelegate {
  std::vector<std::string> calls;
  Value info;
  void didFinishPickingMediaWithInfo(ImagePickerController& picker, const Value& i) override {
    calls.push_back("picked");
    info = i;
    picker.dismissViewControllerAnimated(true);
  }
  void imagePickerControllerDidCancel(ImagePickerController& picker) override {
    calls.push_back("cancelled");
    picker.dismissViewControllerAnimated(true);
  }
};

class ImagePickerTest : public kivotest::ScreenTest {
 protected:
  // The base class is set up first, because show() puts the host on the screen it prepares.
  void SetUp() override {
    ScreenTest::SetUp();
    host = std::make_shared<ViewController>();
    show(host);
  }
  // A 6 x 4 picture saved as PNG under the app home.
  std::string writePicture() {
    // Four bytes for each pixel even though the format is Rgb24: 6 * 4 * 4 = 96. The smaller
    // pictures below follow the same rule, 2 x 2 taking 16 bytes and 3 x 2 taking 24.
    Bytes pixels(6 * 4 * 4, 0xFF);
    auto image = Image::imageWithPixels(Image::Format::Rgb24, 6, 4, pixels);
    auto png = image->pngRepresentation();
    std::string path = Paths::join(home(), "picture.png");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return path;
  }
  std::shared_ptr<ViewController> host;
};

TEST_F(ImagePickerTest, AnswersThePictureAsTakenAndAsEdited) {
  PickLog log;
  auto picker = std::make_shared<ImagePickerController>();
  // Editing has to be allowed for the info to carry the edited image and its crop rectangle beside
  // the original.
  picker->allowsEditing = true;
  picker->setDelegate(&log);
  ASSERT_TRUE(picker->setSourceType(ImagePickerSourceType::Camera));
  ImagePickerController::setAutomaticAnswer(writePicture());
  host->presentViewController(picker, true);
  driver.settle();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"picked"}));
  EXPECT_EQ(log.info[kImagePickerMediaType].asString(), kMediaTypeImage);
  auto original = std::dynamic_pointer_cast<Image>(log.info[kImagePickerOriginalImage].asObject());
  auto edited = std::dynamic_pointer_cast<Image>(log.info[kImagePickerEditedImage].asObject());
  ASSERT_TRUE(original && edited);
  EXPECT_EQ(original->pixelWidth(), 6);
  // The crop is a square on the shorter side: 6 x 4 gives 4 x 4, centred at x = (6 - 4) / 2 = 1
  // and y = 0. The original above keeps its full width.
  EXPECT_EQ(edited->pixelWidth(), 4);
  EXPECT_EQ(edited->pixelHeight(), 4);
  EXPECT_EQ(rectFromValue(log.info[kImagePickerCropRect]), Rect(1, 0, 4, 4));
  // Nothing is presented any more because the log dismissed the picker from its callback.
  EXPECT_EQ(host->presentedViewController(), nullptr);
}

// The picker's own words are in the language of the screens: the phone's setting, else the string tables'
// development region.
TEST_F(ImagePickerTest, ThePickersWordsAreInTheLanguageOfTheScreens) {
  const struct {
    const char* language;
    std::vector<std::string> texts;
  } cases[] = {{"", {"照片", "取消", "无照片"}}, {"en", {"Photos", "Cancel", "No Photos"}}};
  for (const auto& c : cases) {
    // The language is set before the picker is made, and each case makes a new picker, so no words
    // carry over from the case before.
    Configuration::sharedObject().setRoot(
        Value(Value::Dictionary{{"device", Value(Value::Dictionary{{"language", Value(c.language)}})}}));
    auto picker = std::make_shared<ImagePickerController>();
    host->presentViewController(picker, false);
    driver.settle();
    EXPECT_EQ(driver.screenText(), c.texts) << c.language;
    // Frees the host, so that the next case can present its own picker on it.
    host->dismissViewControllerAnimated(false);
    driver.settle();
  }
}

TEST_F(ImagePickerTest, TheUserCancelsWithTheCancelButton) {
  PickLog log;
  auto picker = std::make_shared<ImagePickerController>();
  picker->setDelegate(&log);
  host->presentViewController(picker, false);
  driver.settle();
  // No language is configured in this test, so the button carries the same word as in the
  // empty-language case above.
  ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
  driver.settle();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"cancelled"}));
  // The file exists and can be read, so the refusal comes from the earlier cancel and not from the
  // path.
  EXPECT_FALSE(picker->pickImageAtPath(writePicture()));  // answered once
}

TEST_F(ImagePickerTest, APersonPicksAPictureOfTheAlbumByTappingIt) {
  // The two pictures differ in width, 2 and 3, which is how the end of the test tells which one
  // was picked.
  auto first = Image::imageWithPixels(Image::Format::Rgb24, 2, 2, Bytes(16, 0x80));
  auto second = Image::imageWithPixels(Image::Format::Rgb24, 3, 2, Bytes(24, 0x40));
  saveImageToSavedPhotosAlbum(first, nullptr);
  saveImageToSavedPhotosAlbum(second, nullptr);
  // Lets both saves finish before the picker is presented and lists the album.
  runUntilIdle();
  PickLog log;
  auto picker = std::make_shared<ImagePickerController>();
  picker->setDelegate(&log);
  host->presentViewController(picker, false);
  driver.settle();
  // Only the top page's view is searched, and the count that follows makes sure that its buttons
  // are the two thumbnails and nothing else.
  auto thumbs = driver.findAll<Button>(picker->topViewController()->view().get());
  ASSERT_EQ(thumbs.size(), 2u);
  screenshot("album");
  ASSERT_TRUE(driver.tap(thumbs[1])) << driver.lastError();
  driver.settle();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"picked"}));
  auto original = std::dynamic_pointer_cast<Image>(log.info[kImagePickerOriginalImage].asObject());
  ASSERT_TRUE(original);
  // Width 3 belongs to the picture saved second, so the thumbnails stand in the order of saving.
  EXPECT_EQ(original->pixelWidth(), 3);
}

TEST_F(ImagePickerTest, TheCameraShowsItsPictureAndTheShutterTakesIt) {
  PickLog log;
  auto picker = std::make_shared<ImagePickerController>();
  picker->setDelegate(&log);
  ASSERT_TRUE(picker->setSourceType(ImagePickerSourceType::Camera));
  host->presentViewController(picker, false);
  driver.settle();
  // The camera runs while the picker shows, so a page lending its camera is asked for it.
  EXPECT_NE(video::CameraHardware::sharedObject().runningPosition(), video::DevicePosition::Unspecified);
  auto previews = driver.findAll<ImageView>(picker->topViewController()->view().get());
  ASSERT_EQ(previews.size(), 1u);
  // The preview must already hold a frame here, before the shutter is tapped.
  ASSERT_TRUE(previews[0]->image());
  screenshot("camera");
  ASSERT_TRUE(driver.tap("Take Photo")) << driver.lastError();
  driver.settle();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"picked"}));
  auto taken = std::dynamic_pointer_cast<Image>(log.info[kImagePickerOriginalImage].asObject());
  ASSERT_TRUE(taken);
  // The phone is held upright: the photo too.
  EXPECT_EQ(taken->pixelWidth(), 480);
  EXPECT_EQ(taken->pixelHeight(), 640);
  // Once the picture is taken and the picker dismissed, no camera may be left running.
  EXPECT_EQ(video::CameraHardware::sharedObject().runningPosition(), video::DevicePosition::Unspecified);
}

TEST_F(ImagePickerTest, SourcesFollowTheDevice) {
  ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::Camera, false);
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
  ImagePickerController picker;
  // A refused source leaves the earlier one in place, here the PhotoLibrary default.
  EXPECT_FALSE(picker.setSourceType(ImagePickerSourceType::Camera));
  EXPECT_EQ(picker.sourceType(), ImagePickerSourceType::PhotoLibrary);
  // With no file at the path the pick reports false.
  EXPECT_FALSE(picker.pickImageAtPath(Paths::join(home(), "missing.png")));
}

TEST_F(ImagePickerTest, SavingToTheAlbumWritesUnderTheAppHome) {
  auto image = Image::imageWithPixels(Image::Format::Rgb24, 2, 2, Bytes(16, 0x80));
  std::vector<std::string> saved;
  saveImageToSavedPhotosAlbum(image, [&](const std::string& p) { saved.push_back(p); });
  saveImageToSavedPhotosAlbum(image, [&](const std::string& p) { saved.push_back(p); });
  // A null image still gets its callback, with an empty path, so a caller waiting for the answer
  // is not left hanging.
  saveImageToSavedPhotosAlbum(nullptr, [&](const std::string& p) { saved.push_back(p); });
  runUntilIdle();
  // The callbacks append to a local vector by reference, so they have to run before the test
  // returns; the answers arrive in the order of the calls.
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], Paths::join(home(), "Media/DCIM/100APPLE/IMG_0001.JPG"));
  EXPECT_EQ(saved[1], Paths::join(home(), "Media/DCIM/100APPLE/IMG_0002.JPG"));
  EXPECT_EQ(saved[2], "");
  // Reads the file back to show that it holds a decodable picture and not just the right name.
  EXPECT_TRUE(Image::imageWithContentsOfFile(saved[0]));
}

}  // namespace
}  // namespace platform
