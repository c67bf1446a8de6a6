#pragma once
// The surface one video picture is drawn on: a view backed by a GL drawable with its own context. Pictures
// come as planar YV12 (Y, then V, then U), are converted to RGB by the GPU (GL ES 2) or in software (GL ES 1),
// kept in aspect inside the view, drawn turned by a quarter (the picture's width runs along the view's
// height), optionally with a weak or strong skin-tone correction.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/graphics/YuvCanvas.h"
#include "platform/video/GL.h"

// A rectangle in view points.
struct VideoRect {
  float x = 0, y = 0, width = 0, height = 0;
};

class GLView;

// The host's view as the drawing needs it: its bounds and the GL views placed in it (not owned), and the
// surface the phone's screen shows: what the GL views placed in it present.
class VideoHostView {
 public:
  explicit VideoHostView(VideoRect bounds) : bounds_(bounds) {}
  const VideoRect& bounds() const { return bounds_; }
  const std::shared_ptr<platform::PictureSurface>& surface() const { return surface_; }
  void addSubview(GLView* view);
  void sendSubviewToBack(GLView* view);
  void removeSubview(GLView* view);
  const std::vector<GLView*>& subviews() const { return subviews_; }

 private:
  VideoRect bounds_;
  std::vector<GLView*> subviews_;
  std::shared_ptr<platform::PictureSurface> surface_ = std::make_shared<platform::PictureSurface>();
};

class GLView {
 public:
  static constexpr int kPrograms = 3;

  // The view, or null when no context can be made current (apiVersion 2, or 1 for the software path).
  static std::unique_ptr<GLView> initWithFrame(const VideoRect& frame, int apiVersion = 2);
  ~GLView();
  GLView(const GLView&) = delete;
  GLView& operator=(const GLView&) = delete;

  void setAutoFleshMode(int mode) { fleshMode_ = mode; }
  void updateDisplay() { needUpdateDisplay_ = true; }
  // 10: program 2 (strong), 5: program 1 (weak), anything else program 0.
  static int getProgram(int mode);
  void layoutSubviews();
  void drawYV12(const uint8_t* data, int pictWidth, int pictHeight, int viewWidth, int viewHeight);
  void drawRGB(const uint8_t* rgb, int width, int height, int viewWidth, int viewHeight);
  // Software conversion to packed RGB (3 bytes a pixel); rgb holds width * height * 3 bytes.
  static void decodeYV12(uint8_t* rgb, const uint8_t* yv12, int width, int height);
  // The centred viewport (x, y, width, height) for a picture in a frame of frameWidth x frameHeight.
  static std::array<int, 4> viewportFor(int frameWidth, int frameHeight, int pictWidth, int pictHeight,
                                        int viewWidth, int viewHeight);
  void updateViewPort(int pictWidth, int pictHeight, int viewWidth, int viewHeight);
  void clearColor();

  const VideoRect& frame() const { return frame_; }
  VideoHostView* superview() const { return superview_; }
  void setSuperview(VideoHostView* view) { superview_ = view; }
  bool openGLES2Supported() const { return openGLES2Supported_; }
  int fleshMode() const { return fleshMode_; }
  int lastProgram() const { return lastProgram_; }
  platform::gl::GLuint program(int i) const { return programs_[size_t(i)]; }
  const std::array<platform::gl::GLuint, 3>& textures() const { return textures_; }
  int rgbBufferSize() const { return rgbBufferSize_; }

 private:
  GLView(const VideoRect& frame, int apiVersion);
  bool init();
  void makeCurrent();
  void createFramebuffer();
  // The screen's copy of a draw: the canvas presented to the host's surface.
  void present();
  void drawRGBLocked(const uint8_t* rgb, int width, int height, int viewWidth, int viewHeight) REQUIRES(mutex_);

  VideoRect frame_;
  VideoHostView* superview_ = nullptr;
  platform::gl::DrawableLayer layer_;
  std::unique_ptr<platform::gl::Context> eaglContext_;
  int apiVersion_;
  bool openGLES2Supported_ = false;
  platform::YuvCanvas canvas_;
  std::array<int, 4> viewport_{};  // x, y, width, height: GL's, on the screen's copy
  std::vector<uint8_t> rgbBuffer_;
  int rgbBufferSize_ = -1;
  platform::gl::GLuint framebuffer_ = 0, renderbuffer_ = 0;
  std::array<platform::gl::GLuint, kPrograms> programs_{};
  std::array<platform::gl::GLuint, 3> textures_{};
  std::array<platform::gl::GLint, kPrograms> positions_{};
  std::array<platform::gl::GLint, kPrograms> textureCoordinates_{};
  platform::gl::GLuint positionBuffer_ = 0, coordinateBuffer_ = 0;
  int fleshMode_ = 0;
  int lastProgram_ = -1;
  bool needUpdateDisplay_ = true;
  // Plain: a picture drawn as RGB on a device without OpenGL ES 2 goes through drawRGBLocked.
  platform::Mutex mutex_;
};
