/*
 * Draws YV12 video frames, turned by a quarter, into a renderbuffer backed by the view's layer.
 * With OpenGL ES 2 the three planes go up as separate textures and a shader converts them to RGB;
 * otherwise decodeYV12 converts on the CPU and the result is drawn as one texture. The ES 2 path
 * also paints the frame on a software canvas, which present hands to the host view's surface.
 * initWithFrame must succeed before anything is drawn. The public drawing calls take mutex_ and
 * then make the context current, and the helpers they share rely on both.
 */
#include "media/videoengine/GLView.h"

#include <algorithm>
#include <string>

using namespace platform::gl;

namespace {

GL& gl() { return GL::api(); }

// Corners of a triangle strip: bottom left, bottom right, top left, top right. kCoordinates pairs
// with them by index and turns the picture a quarter clockwise, as its origin (0, 0) lands on the
// view's top right corner and its width runs down the view's height.
constexpr float kPositions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
constexpr float kCoordinates[8] = {1, 1, 1, 0, 0, 1, 0, 0};

const char* kVertexShader = R"(attribute vec4 position;
attribute mediump vec4 textureCoordinate;
varying mediump vec2 coordinate;
void main() {
  gl_Position = position;
  coordinate = textureCoordinate.xy;
})";

// The correction is spliced in after u and v are sampled and before the colour is computed, so it
// can change them in place. An empty string leaves the plain BT.601 conversion for video-range
// YUV.
std::string fragmentShader(const char* correction) {
  return std::string(R"(precision mediump float;
uniform sampler2D SamplerY;
uniform sampler2D SamplerU;
uniform sampler2D SamplerV;
varying mediump vec2 coordinate;
void main() {
  float y = texture2D(SamplerY, coordinate).r - 0.0625;
  float u = texture2D(SamplerU, coordinate).r - 0.5;
  float v = texture2D(SamplerV, coordinate).r - 0.5;
)") + correction +
         R"(  gl_FragColor = vec4(1.164 * y + 1.596 * v, 1.164 * y - 0.391 * u - 0.813 * v, 1.164 * y + 2.018 * u, 1.0);
})";
}

// Works on two axes mixed from u and v; the last two lines are the exact inverse, so colours with
// zero gain come out unchanged. Gain peaks at distHue 0 and distSat 0.1035, where it is 0.2 * k:
// strength 2.5 halves the hue distance and 5.0 removes it. The strength must be written as a float
// literal, since GLSL ES has no implicit conversion from int.
std::string skinCorrection(const char* strength) {
  return std::string("  float k = ") + strength + R"(;
  float distHue = v + 2.0 * u;
  float distSat = 2.0 * v - u;
  float a = abs(distHue);
  float b = abs(distSat - 0.1035);
  float gain = clamp((0.2 - max(a, b) - (a + b) * 0.5) * k, 0.0, 1.0);
  distHue = (1.0 - gain) * distHue;
  gain = max(0.0, gain * 0.125 * distSat);
  distSat = distSat + gain;
  v = 0.2 * distHue + 0.4 * distSat;
  u = 0.4 * distHue - 0.2 * distSat;
)";
}

GLuint compile(GLenum type, const std::string& source) {
  const GLuint shader = gl().createShader(type);
  gl().shaderSource(shader, source);
  gl().compileShader(shader);
  return shader;
}

GLuint link(GLuint vertex, GLuint fragment) {
  const GLuint program = gl().createProgram();
  gl().attachShader(program, vertex);
  gl().attachShader(program, fragment);
  gl().linkProgram(program);
  return program;
}

}  // namespace

void VideoHostView::addSubview(GLView* view) {
  // Removing first keeps a view from being listed twice; adding it again moves it to the end of
  // the list. The list holds plain pointers and doesn't own the views.
  removeSubview(view);
  subviews_.push_back(view);
  view->setSuperview(this);
}

void VideoHostView::sendSubviewToBack(GLView* view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), view);
}

void VideoHostView::removeSubview(GLView* view) {
  subviews_.erase(std::remove(subviews_.begin(), subviews_.end(), view), subviews_.end());
  // The link is cleared only if it points here, so a view that already belongs to another host
  // keeps its superview. view must not be null.
  if (view->superview() == this) view->setSuperview(nullptr);
}

GLView::GLView(const VideoRect& frame, int apiVersion) : frame_(frame), apiVersion_(apiVersion) {
  layer_.width = frame.width;
  layer_.height = frame.height;
  canvas_.resize(int(frame.width), int(frame.height));
}

// Expects the context to be current and the canvas to be painted already, as the host's surface
// receives a snapshot of it as it stands.
void GLView::present() {
  eaglContext_->presentRenderbuffer(GL_RENDERBUFFER);
  if (superview_) superview_->surface()->present(canvas_.snapshot());
}

std::unique_ptr<GLView> GLView::initWithFrame(const VideoRect& frame, int apiVersion) {
  std::unique_ptr<GLView> view(new GLView(frame, apiVersion));
  if (!view->init()) return nullptr;
  return view;
}

bool GLView::init() {
  layer_.opaque = true;
  // Versions of 2 and above ask for ES 2, lower ones for ES 1. The path is then chosen by the
  // version the context reports.
  eaglContext_ = std::make_unique<Context>(apiVersion_ >= 2 ? 2 : 1);
  openGLES2Supported_ = eaglContext_->api() >= 2;
  if (!Context::setCurrent(eaglContext_.get())) return false;
  createFramebuffer();
  gl().clearColor(0, 0, 0, 1);
  fleshMode_ = 0;
  // Matches no program index, so the first ES 2 draw selects a program, sets up its attributes and
  // computes the viewport.
  lastProgram_ = -1;
  needUpdateDisplay_ = true;
  if (!openGLES2Supported_) {
    // Below any needed size, so the first frame allocates the buffer.
    rgbBufferSize_ = -1;
    gl().genTextures(1, &textures_[0]);
    gl().bindTexture(GL_TEXTURE_2D, textures_[0]);
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(GL_LINEAR));
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(GL_LINEAR));
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(GL_CLAMP_TO_EDGE));
    gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(GL_CLAMP_TO_EDGE));
  } else {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const std::string fragments[kPrograms] = {fragmentShader(""), fragmentShader(skinCorrection("2.5").c_str()),
                                              fragmentShader(skinCorrection("5.0").c_str())};
    for (int i = 0; i < kPrograms; ++i) {
      const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragments[i]);
      programs_[size_t(i)] = link(vertex, fragment);
      // A shader marked for deletion lives on while it is attached to a program, so the linked
      // programs aren't affected.
      gl().deleteShader(fragment);
    }
    gl().deleteShader(vertex);
    gl().genTextures(3, textures_.data());
    for (int unit = 0; unit < 3; ++unit) {
      gl().activeTexture(GL_TEXTURE0 + GLenum(unit));
      gl().bindTexture(GL_TEXTURE_2D, textures_[size_t(unit)]);
      // ES 2 samples textures whose sides aren't powers of two, such as 640 x 360, only with a
      // filter that needs no mipmaps and with edges clamped; otherwise they read as black.
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(GL_LINEAR));
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(GL_LINEAR));
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(GL_CLAMP_TO_EDGE));
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(GL_CLAMP_TO_EDGE));
    }
    for (int i = 0; i < kPrograms; ++i) {
      const GLuint p = programs_[size_t(i)];
      // Uniforms belong to the program in use, so each program must be made current to get its
      // sampler units: 0 for Y, 1 for U, 2 for V. Attribute locations can differ between programs
      // and are kept for each one.
      gl().useProgram(p);
      gl().uniform1i(gl().getUniformLocation(p, "SamplerY"), 0);
      gl().uniform1i(gl().getUniformLocation(p, "SamplerU"), 1);
      gl().uniform1i(gl().getUniformLocation(p, "SamplerV"), 2);
      positions_[size_t(i)] = gl().getAttribLocation(p, "position");
      textureCoordinates_[size_t(i)] = gl().getAttribLocation(p, "textureCoordinate");
    }
  }
  gl().genBuffers(1, &positionBuffer_);
  gl().bindBuffer(GL_ARRAY_BUFFER, positionBuffer_);
  gl().bufferData(GL_ARRAY_BUFFER, sizeof kPositions, kPositions, GL_STATIC_DRAW);
  gl().genBuffers(1, &coordinateBuffer_);
  gl().bindBuffer(GL_ARRAY_BUFFER, coordinateBuffer_);
  gl().bufferData(GL_ARRAY_BUFFER, sizeof kCoordinates, kCoordinates, GL_STATIC_DRAW);
  return true;
}

void GLView::createFramebuffer() {
  gl().genFramebuffers(1, &framebuffer_);
  gl().genRenderbuffers(1, &renderbuffer_);
  gl().bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl().bindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  // Takes its storage from the layer, and acts on the bound renderbuffer, so the bind has to come
  // first. Both objects stay bound for the drawing that follows.
  eaglContext_->renderbufferStorageFromDrawable(GL_RENDERBUFFER, &layer_);
  gl().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
}

GLView::~GLView() {
  platform::MutexLock lock(mutex_);
  // Lets go of the context before it is destroyed, so that it isn't left current.
  if (eaglContext_ && Context::current() == eaglContext_.get()) Context::setCurrent(nullptr);
  rgbBuffer_.clear();
  rgbBufferSize_ = -1;
  eaglContext_.reset();
}

void GLView::makeCurrent() {
  if (Context::current() != eaglContext_.get()) {
    Context::setCurrent(eaglContext_.get());
    // Another context may have been in use, so this view's buffers are bound again after a switch.
    gl().bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl().bindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  }
}

// Indexes follow the order of the fragment shaders in init: mode 5 picks strength 2.5, mode 10
// picks 5.0, and other values pick the uncorrected program.
int GLView::getProgram(int mode) { return mode == 10 ? 2 : mode == 5 ? 1 : 0; }

void GLView::layoutSubviews() {
  platform::MutexLock lock(mutex_);
  makeCurrent();
  // Renderbuffer storage is taken from the layer when it is created, so a layout change needs new
  // buffers. The view shows black until the next frame, which recomputes the viewport.
  gl().deleteRenderbuffers(1, &renderbuffer_);
  gl().deleteFramebuffers(1, &framebuffer_);
  createFramebuffer();
  gl().clear(GL_COLOR_BUFFER_BIT);
  canvas_.fill(0, 0, 0);
  present();
  needUpdateDisplay_ = true;
}

// Returns x, y, width and height of a centred rectangle that fills the frame and lets the excess
// hang over. Because the picture is turned, view height is measured against frame width. A 320 x
// 480 frame with picture and view both 640 x 480 gives e = 1.5 and f = 1.33, so the height is 480,
// the width is 480 / f = 360 and x is -20: 20 pixels are cut on each side.
std::array<int, 4> GLView::viewportFor(int fw, int fh, int pw, int ph, int vw, int vh) {
  if (fw <= 0 || fh <= 0 || vw <= 0 || vh <= 0) return {0, 0, fw, fh};
  const double e = double(vh) / fw;
  const double f = double(vw) / fh;
  const bool same = vw == pw && vh == ph;
  int width, height;
  if (e > f) {
    width = int(ph / f);
    // When picture and view sizes agree, the frame's own side is used, so truncating the quotient
    // can't lose a pixel.
    height = same ? fh : int(pw / f);
  } else {
    height = int(pw / e);
    width = same ? fw : int(ph / e);
  }
  // Makes the difference from the frame even, so that halving it centres exactly: 361 in a frame
  // of 320 becomes 362, with 21 pixels over on each side.
  width += (width - fw) % 2;
  height += (height - fh) % 2;
  return {(fw - width) / 2, (fh - height) / 2, width, height};
}

void GLView::updateViewPort(int pictWidth, int pictHeight, int viewWidth, int viewHeight) {
  const auto v = viewportFor(int(frame_.width), int(frame_.height), pictWidth, pictHeight, viewWidth, viewHeight);
  gl().viewport(v[0], v[1], v[2], v[3]);
  // The canvas can differ in size from the frame, so it gets a rectangle of its own.
  viewport_ = viewportFor(canvas_.width(), canvas_.height(), pictWidth, pictHeight, viewWidth, viewHeight);
}

void GLView::drawYV12(const uint8_t* data, int pw, int ph, int vw, int vh) {
  if (!data || pw <= 0 || ph <= 0) return;
  platform::MutexLock lock(mutex_);
  if (!openGLES2Supported_) {
    const int needed = pw * ph * 3;
    // The buffer only grows; smaller frames use its front part.
    if (rgbBufferSize_ < needed) {
      rgbBuffer_.assign(size_t(needed), 0);
      rgbBufferSize_ = needed;
    }
    decodeYV12(rgbBuffer_.data(), data, pw, ph);
    drawRGBLocked(rgbBuffer_.data(), pw, ph, vw, vh);
    return;
  }
  makeCurrent();
  const int p = getProgram(fleshMode_);
  const bool switched = p != lastProgram_;
  if (switched) {
    gl().useProgram(programs_[size_t(p)]);
    gl().bindBuffer(GL_ARRAY_BUFFER, positionBuffer_);
    // vertexAttribPointer records the buffer bound at that moment, so each bind must come just
    // before its pointer call.
    gl().vertexAttribPointer(GLuint(positions_[size_t(p)]), 2, GL_FLOAT, false, 0, 0);
    gl().enableVertexAttribArray(GLuint(positions_[size_t(p)]));
    gl().bindBuffer(GL_ARRAY_BUFFER, coordinateBuffer_);
    gl().vertexAttribPointer(GLuint(textureCoordinates_[size_t(p)]), 2, GL_FLOAT, false, 0, 0);
    gl().enableVertexAttribArray(GLuint(textureCoordinates_[size_t(p)]));
  }
  if (needUpdateDisplay_ || switched) {
    needUpdateDisplay_ = false;
    updateViewPort(pw, ph, vw, vh);
  }
  lastProgram_ = p;
  const size_t ySize = size_t(pw) * size_t(ph);
  // YV12 stores V before U, while the texture units run Y, U, V. At 640 x 360, V starts at 230400
  // and U at 288000, and data must hold 345600 bytes.
  const uint8_t* planes[3] = {data, data + ySize * 5 / 4, data + ySize};
  for (int unit = 0; unit < 3; ++unit) {
    gl().activeTexture(GL_TEXTURE0 + GLenum(unit));
    gl().bindTexture(GL_TEXTURE_2D, textures_[size_t(unit)]);
    const int w = unit == 0 ? pw : pw / 2;
    const int h = unit == 0 ? ph : ph / 2;
    gl().texImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[unit]);
  }
  gl().clear(GL_COLOR_BUFFER_BIT);
  gl().drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The quad's corners read the picture with its width along the view's height.
  const auto& v = viewport_;
  // Repeats the GL draw on the canvas; black first, as the picture may not cover all of it.
  canvas_.fill(0, 0, 0);
  canvas_.drawPicture(platform::YuvPicture::yv12(data, pw, ph), v[0], v[1], v[2], v[3],
                      platform::PictureMapping::turnedAsDrawn(3));
  present();
}

void GLView::drawRGB(const uint8_t* rgb, int width, int height, int viewWidth, int viewHeight) {
  platform::MutexLock lock(mutex_);
  drawRGBLocked(rgb, width, height, viewWidth, viewHeight);
}

// Does the work without taking mutex_, because drawYV12 already holds it when it falls back to
// this path.
void GLView::drawRGBLocked(const uint8_t* rgb, int width, int height, int viewWidth, int viewHeight) {
  makeCurrent();
  gl().clear(GL_COLOR_BUFFER_BIT);
  updateViewPort(width, height, viewWidth, viewHeight);
  gl().activeTexture(GL_TEXTURE0);
  gl().bindTexture(GL_TEXTURE_2D, textures_[0]);
  // RGB upload: three bytes a pixel, as a luminance texture three times as wide on this facade.
  gl().texImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width * 3, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, rgb);
  gl().drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  eaglContext_->presentRenderbuffer(GL_RENDERBUFFER);
}

// Integer conversion with factors scaled by 1024, so 1192 stands for 1.164. With neutral chroma, Y
// = 128 gives 152576, and the shift by 10 makes it 149. rgb must have room for w * h * 3 bytes.
void GLView::decodeYV12(uint8_t* rgb, const uint8_t* yv12, int w, int h) {
  const size_t ySize = size_t(w) * size_t(h);
  const uint8_t* vPlane = yv12 + ySize;
  const uint8_t* uPlane = yv12 + ySize + ySize / 4;
  const int chromaRow = w / 2;
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const int l = int(yv12[size_t(row) * size_t(w) + size_t(col)]) * 1192;
      // Each 2 x 2 block of pixels shares one chroma sample: at width 640, row 3 and column 5 read
      // index 1 * 320 + 2 = 322.
      const size_t c = size_t(row / 2) * size_t(chromaRow) + size_t(col / 2);
      const int v = int(vPlane[c]) - 128;
      const int u = int(uPlane[c]) - 128;
      const int out[3] = {l + 1634 * v, l - 833 * v - 400 * u, l + 2066 * u};
      // Clamped before the shift: negative sums become 0, and 262143 is the largest value that
      // still shifts down to 255.
      for (int k = 0; k < 3; ++k) *rgb++ = uint8_t(std::clamp(out[k], 0, 262143) >> 10);
    }
  }
}

void GLView::clearColor() {
  platform::MutexLock lock(mutex_);
  makeCurrent();
  gl().clearColor(0, 0, 0, 1);
  gl().clear(GL_COLOR_BUFFER_BIT);
  // The canvas is blackened too, or the host's surface would keep showing the last frame.
  canvas_.fill(0, 0, 0);
  present();
}
