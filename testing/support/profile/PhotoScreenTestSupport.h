#pragma once
// Test support of the photo viewer and the portrait editor: the launched application with alice signed
// in, her album pictures served by the loopback HTTP peer's photo gallery and her album and portrait
// uploads taken by its profile endpoints. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodecs.h"
#include "testing/peers/http/ProfileHttp.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"

namespace profiletest {

class PhotoScreenTest : public ProfileScreenTest {
 protected:
  void SetUp() override {
    ProfileScreenTest::SetUp();
    profileHttp = std::make_unique<kivotest::ProfileHttp>(http);
    kivotest::PeerProxyLists lists;
    lists.pictureDownload = {gallery->albumProxyUrl()};
    lists.pictureUpload = {profileHttp->albumUploadUrl()};
    lists.imageUpload = {profileHttp->imageUploadProxyUrl()};
    frontend->setProxyLists(lists);
  }
  void TearDown() override {
    ProfileScreenTest::TearDown();
    profileHttp.reset();
  }

  // The application launched and alice signed in, her own information loaded.
  void signInAlice() {
    launch();
    AppModel::sharedObject().authModel()->login("alice", "password");
    ASSERT_TRUE(waitIm(kImLoggedinNotification));
    ASSERT_TRUE(runUntil([] { return ImModel::sharedObject() && ImModel::sharedObject()->myInfo(); }));
    driver.settle();
  }
  // A toast with the text in any window, also while a screen transition passes over it.
  static bool toastPresented(const std::string& text) {
    for (auto* w : platform::Window::windows())
      if (toastIn(w, text)) return true;
    return false;
  }
  static bool toastIn(platform::View* view, const std::string& text) {
    if (auto* toast = dynamic_cast<ToastView*>(view); toast && toast->text() == text) return true;
    for (const auto& sub : view->subviews())
      if (toastIn(sub.get(), text)) return true;
    return false;
  }
  std::shared_ptr<UserInfo> myInfo() const { return ImModel::sharedObject()->myInfo(); }

  // A picture whose left half is one colour and right half another (0xRRGGBB).
  static std::shared_ptr<platform::Image> halves(int width, int height, uint32_t left, uint32_t right) {
    platform::Bytes pixels(static_cast<size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Opaque pixels of the native 32-bit layout.
        const uint32_t c = 0xFF000000u | (x < width / 2 ? left : right);
        std::memcpy(&pixels[static_cast<size_t>((y * width + x) * 4)], &c, 4);
      }
    return platform::Image::imageWithPixels(platform::Image::Format::Argb32, width, height, std::move(pixels));
  }
  static std::string jpegOf(const std::shared_ptr<platform::Image>& image) {
    auto bytes = platform::imagecodecs::encodeJpeg(image->format(), image->pixelWidth(), image->pixelHeight(), image->pixels(), 90);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  std::unique_ptr<kivotest::ProfileHttp> profileHttp;
};

}  // namespace profiletest
