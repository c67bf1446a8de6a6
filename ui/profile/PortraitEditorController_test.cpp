// The portrait editor in the launched application with alice signed in: the picture fills the square
// frame, the frame sits in the middle of the area above the bar, the rendered portrait is exactly what the
// frame shows (also after a drag), and the upload through the IM model to the loopback HTTP peer pops the
// screen on success, keeps it with the failure toast on failure and after 15 s without any result.
#include "ui/profile/PortraitEditorController.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/ImageEditing.h"
#include "platform/ui/ScreenRenderer.h"
#include "testing/support/profile/PhotoScreenTestSupport.h"
#include "ui/widgets/SplashView.h"

namespace {

constexpr uint32_t kRed = 0xE02020;
constexpr uint32_t kBlue = 0x2040E0;

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Whether a pixel (0xAARRGGBB) is near an opaque colour (0xRRGGBB).
bool near(uint32_t pixel, uint32_t rgb, int tolerance = 24) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

class PortraitEditorTest : public profiletest::PhotoScreenTest {
 protected:
  // The editor on a 1000 x 500 picture, red on the left and blue on the right, pushed and shown.
  PortraitEditorController& open() {
    signInAlice();
    auto editor = std::make_shared<PortraitEditorController>();
    editor->setEditImage(halves(1000, 500, kRed, kBlue));
    delegate->pushViewController(editor, true);
    driver.settle();
    EXPECT_EQ(top(), editor.get());
    return *editor;
  }
  // The frame as the screen shows it, at one pixel a point.
  std::shared_ptr<platform::Image> frameOnScreen(PortraitEditorController& editor) {
    auto screen = platform::renderScreen(1);
    const platform::Rect r = editor.clipView->convertRectToView(editor.clipView->bounds(), nullptr);
    return platform::croppedImage(*screen, platform::PixelRect{static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                                                               static_cast<int>(r.size.width), static_cast<int>(r.size.height)});
  }
  void expectPortraitIsWhatTheFrameShows(PortraitEditorController& editor) {
    auto portrait = editor.framedPortrait();
    auto shown = frameOnScreen(editor);
    ASSERT_TRUE(portrait && shown);
    ASSERT_EQ(portrait->pixelWidth(), 320);
    ASSERT_EQ(portrait->pixelHeight(), 320);
    ASSERT_EQ(shown->pixelWidth(), 320);
    int differing = 0;
    for (int y = 0; y < 320; y += 4)
      for (int x = 0; x < 320; x += 4) differing += !near(portrait->pixelAt(x, y), shown->pixelAt(x, y) & 0xFFFFFF, 8);
    EXPECT_EQ(differing, 0);
  }
  bool waitingNoteShown() const { return !driver.findAll<SplashView>().empty(); }
};

TEST_F(PortraitEditorTest, ThePictureFillsTheFrameAndThePortraitIsExactlyWhatTheFrameShows) {
  auto& editor = open();
  // 1000 x 500 in a 320 x 320 frame: 640 x 320, centred.
  EXPECT_EQ(editor.sourceImageView->frame(), platform::Rect(-160, 0, 640, 320));
  EXPECT_EQ(editor.resizableImageView->imageDisplayAreaSize(), (platform::Size{320, 416 - 54}));
  // The frame in the middle of the 362 points above the bar, the shades above and below it.
  EXPECT_EQ(editor.clipView->frame(), platform::Rect(0, 21, 320, 320));
  EXPECT_FLOAT_EQ(editor.topAlphaImageView->frame().size.height, 21);
  EXPECT_FLOAT_EQ(editor.bottomAlphaImageView->frame().origin.y, 341);
  EXPECT_FLOAT_EQ(editor.bottomAlphaImageView->frame().maxY(), 362);
  EXPECT_FLOAT_EQ(editor.clipView->layer().borderWidth, 2);
  shot("portrait-editor");

  // The frame shows the picture's middle: red up to its centre line, blue after it.
  auto portrait = editor.framedPortrait();
  ASSERT_TRUE(portrait);
  EXPECT_TRUE(near(portrait->pixelAt(100, 160), kRed));
  EXPECT_TRUE(near(portrait->pixelAt(220, 160), kBlue));
  expectPortraitIsWhatTheFrameShows(editor);

  // Dragged 40 points to the left: the centre line moves with it, and the portrait follows the screen.
  ASSERT_TRUE(driver.drag(editor.resizableImageView.get(), -40, 0, 0.5, 8)) << driver.lastError();
  driver.settle();
  EXPECT_EQ(editor.sourceImageView->frame(), platform::Rect(-200, 0, 640, 320));
  portrait = editor.framedPortrait();
  EXPECT_TRUE(near(portrait->pixelAt(110, 160), kRed));
  EXPECT_TRUE(near(portrait->pixelAt(130, 160), kBlue));
  expectPortraitIsWhatTheFrameShows(editor);
}

TEST_F(PortraitEditorTest, ConfirmUploadsTheFramedSquareAndPopsOnSuccess) {
  open();
  const size_t stack = stackSize();
  // The service's answer waits until the note has been seen.
  profileHttp->setAnswerGate("held");
  ASSERT_TRUE(driver.tap(L("confirm"))) << driver.lastError();
  EXPECT_TRUE(waitingNoteShown());
  EXPECT_NE(driver.screenTextJoined().find(L("uploading")), std::string::npos);
  profileHttp->setAnswerGate("");
  http.openGate("held");
  ASSERT_TRUE(runUntil([&] { return stackSize() == stack - 1; }));
  EXPECT_TRUE(runUntil([&] { return toastPresented(L("portrait_upload_succeed")); }));
  EXPECT_FALSE(waitingNoteShown());
  ASSERT_EQ(profileHttp->portraitUploads().size(), 1u);
  const std::string body = profileHttp->portraitUploads()[0].body;
  auto uploaded = platform::Image::imageWithData(platform::Bytes(body.begin(), body.end()));
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->pixelWidth(), 320);
  EXPECT_TRUE(near(uploaded->pixelAt(100, 160), kRed, 40));
  EXPECT_TRUE(near(uploaded->pixelAt(220, 160), kBlue, 40));
}

TEST_F(PortraitEditorTest, AFailedUploadKeepsTheEditorWithTheFailureToastAndCancelPops) {
  auto& editor = open();
  profileHttp->queueAnswers("portrait", {kivotest::HttpResponse::text(500, "down"), kivotest::HttpResponse::text(500, "down")});
  // Confirming twice while the upload runs shows one waiting note.
  editor.onConfirmButtonClicked();
  editor.onConfirmButtonClicked();
  EXPECT_EQ(driver.findAll<SplashView>().size(), 1u);
  ASSERT_TRUE(runUntil([&] { return toastShown(L("portrait_upload_failed")); }));
  EXPECT_FALSE(waitingNoteShown());
  EXPECT_EQ(top(), &editor);
  driver.settle();
  const size_t stack = stackSize();
  ASSERT_TRUE(driver.tap(L("cancel")));
  driver.settle();
  EXPECT_EQ(stackSize(), stack - 1);
}

TEST_F(PortraitEditorTest, WithoutAResultTheNoteGoesAfterFifteenSecondsWithTheFailureToast) {
  auto& editor = open();
  profileHttp->setAnswerGate("held");
  ASSERT_TRUE(driver.tap(L("confirm")));
  runFor(PortraitEditorController::kUploadTimeout - 0.1);
  EXPECT_TRUE(waitingNoteShown());
  EXPECT_FALSE(toastShown(L("portrait_upload_failed")));
  runFor(0.2);
  EXPECT_FALSE(waitingNoteShown());
  EXPECT_TRUE(toastShown(L("portrait_upload_failed")));
  EXPECT_EQ(top(), &editor);
  profileHttp->setAnswerGate("");
  http.openGate("held");
}

}  // namespace
