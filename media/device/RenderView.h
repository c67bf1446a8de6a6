#pragma once
// GL drawing of pictures: a view whose layer is a GL ES 2 drawable with its own context and framebuffer,
// and the render view that owns one such window and a list of layers, each with its GL program, textures,
// vertex data, picture queue, geometry, scaling mode and rotation. Pictures are uploaded as luma and
// chroma textures, converted to RGB in the fragment shader, placed by rotation and fitted by scaling mode.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "media/device/PictureData.h"
#include "platform/video/GL.h"

struct render_fbo {
  platform::gl::GLuint framebuffer = 0;
  platform::gl::GLuint colour = 0;
  platform::gl::GLuint depth = 0;
};

class GL2View {
 public:
  // The view, or null when its GL surface could not be set up.
  static GL2View* initWithFrame(float x, float y, float width, float height);
  ~GL2View();

  int32_t ui_init();
  void setCurrentContext();
  void releaseCurrentContext();
  void draw();

  float x() const { return x_; }
  float y() const { return y_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float contentScaleFactor() const { return scale_; }
  // The view the owner inserted this one into (not owned); null while outside any hierarchy.
  void* superview() const { return superview_; }
  void setSuperview(void* parent) { superview_ = parent; }

  // The main screen's scale, given to new views (1 by default).
  static void SetMainScreenScale(float scale);
  // Tests: new views' layers refuse to back a renderbuffer.
  static void SetDrawableRefused(bool refused);

  // What the view shows on the phone's screen: its layer's surface, which each present hands what was drawn.
  const std::shared_ptr<platform::PictureSurface>& surface() const { return pLayer.surface; }

  std::unique_ptr<platform::gl::Context> eaglContext;
  platform::gl::DrawableLayer pLayer;
  render_fbo* fbo = nullptr;
  int32_t nUI = -1;

 private:
  GL2View(float x, float y, float w, float h);
  float x_, y_, width_, height_;
  float scale_ = 1;
  void* superview_ = nullptr;
};

struct RenderProgram {
  platform::gl::GLuint vertexShader = 0, fragmentShader = 0, program = 0;
  platform::gl::GLint vertex = -1, texture = -1, matrix = -1, texY = -1, texU = -1, texV = -1, panels = -1;
  float lastPanels = 0;
};

struct ViewDes {
  RenderProgram* program = nullptr;
  std::array<platform::gl::GLuint, 3> textures{};
  platform::gl::GLuint vertexArray = 0;
  platform::gl::GLuint positionBuffer = 0;
  platform::gl::GLuint texCoordBuffer = 0;
  int32_t quadIndex = 0;
  int32_t textureWidth = 0, textureHeight = 0;
  bool cleared = false;
  std::array<int8_t, 3> background{};
  int32_t layerId = 0;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int32_t scalingMode = 0, rotation = 0;
  std::array<int32_t, 4> viewport{};  // left, bottom, right, top
  bool geometryChanged = false;
  std::list<MediaLibrary::PictureData>* queue = nullptr;
  MediaLibrary::PictureData current{};
  bool newFrame = false;
  bool glReady = false;
};

class RenderView {
 public:
  RenderView() = default;
  virtual ~RenderView();

  virtual GL2View* CreateWindow(int32_t x, int32_t y, int32_t width, int32_t height, const int8_t background[3]);
  virtual void ReleaseWindow();
  virtual bool AddView(int32_t scalingMode, int32_t rotation, int32_t layerId, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t unused);
  virtual bool SetViewProperty(int32_t layerId, int32_t scalingMode, int32_t rotation, int32_t x, int32_t y,
                               int32_t width, int32_t height);
  virtual void RemoveView(int32_t layerId);
  virtual bool PushPicture(int32_t layerId, const MediaLibrary::PictureData& picture);
  virtual bool Render();
  virtual void Teardown();
  virtual int32_t Unused() { return 0; }
  virtual void MakeCurrent();
  virtual void ReleaseCurrent();
  virtual void RemoveAllViews();
  virtual void CleanupRemovedViews();
  virtual bool PrepareView(ViewDes& layer, const MediaLibrary::PictureData& picture);

  GL2View* window() const { return window_; }
  // Tests: the layer with that id, or null.
  const ViewDes* Layer(int32_t layerId) const;
  size_t QueuedPictures(int32_t layerId) const;

 private:
  ViewDes* Find(int32_t layerId);
  void Draw(ViewDes& layer, const MediaLibrary::PictureData* picture);
  void Upload(ViewDes& layer, const MediaLibrary::PictureData& picture);
  void SetUpVertices(ViewDes& layer);

  std::vector<ViewDes> layers_;
  std::vector<ViewDes> removed_;
  GL2View* window_ = nullptr;
  bool ownsWindow_ = false;
};

// The fitted rectangle (left, bottom, right, top) of a W x H picture in the layer's rectangle.
std::array<int32_t, 4> FitPicture(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t height,
                                  int32_t scalingMode, int32_t rotation);
// The four corners (x, y) drawn for a rotation, in the order of the fixed texture coordinates.
std::array<std::array<float, 2>, 4> RotatedCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rotation);
