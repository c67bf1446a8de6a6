/*
 * Shows I420 and NV12 pictures in the layers of one OpenGL ES window. CreateWindow makes the
 * window and a base layer, AddView copies the first layer and gives the copy its own program, and
 * PushPicture queues pictures from which Render shows at most one per layer and call. Changed
 * geometry passes through PrepareView, which sets vertices, projection and viewport, before Draw
 * uploads the planes and presents. Layers are records with raw pointers, so a move between lists
 * must leave a single owner. Removed layers wait in a second list until Render or Teardown frees
 * them.
 */
#include "media/device/RenderView.h"

#include <atomic>
#include <cstring>

#include "media/base/MediaLog.h"
#include "media/base/PooledBuffer.h"

using MediaLibrary::PictureData;
using namespace platform::gl;

namespace {

// Read once while a view is being made, so a change reaches only views created later.
std::atomic<float> g_screenScale{1.0f};
std::atomic<bool> g_drawableRefused{false};

const char* kVertexShader =
    "#version 100\nattribute vec4 texture;attribute vec4 vertex;uniform mat4 matrix;varying vec4 texture_coord;void "
    "main() {    gl_Position = matrix * vertex;    texture_coord = texture;}";

// `panels` tells how chroma is stored: at 2 the second texture carries U in red and V in alpha, at
// 3 each has its own texture. Subtracting 0.5 centres chroma, so a texel of 0.5 adds no colour,
// and a luma of 0.0625 becomes 0, which is black.
const char* kFragmentShader =
    "#version 100\n"
    "precision highp float;\n"
    "varying vec4 texture_coord;\n"
    "uniform float panels;\n"
    "uniform sampler2D tex_y;\n"
    "uniform sampler2D tex_u;\n"
    "uniform sampler2D tex_v;\n"
    "void main() {\n"
    "  vec2 at = texture_coord.xy;\n"
    "  if (panels == 1.0) { gl_FragColor = texture2D(tex_y, at); return; }\n"
    "  float y = texture2D(tex_y, at).r;\n"
    "  float u = texture2D(tex_u, at).r - 0.5;\n"
    "  float v = panels == 2.0 ? texture2D(tex_u, at).a - 0.5 : texture2D(tex_v, at).r - 0.5;\n"
    "  y = 1.1643 * (y - 0.0625);\n"
    "  gl_FragColor = vec4(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u, 1.0);\n"
    "}\n";

GL& gl() { return GL::api(); }

// Returns 0 on failure. OpenGL never gives that name to a real shader, so callers need no separate
// status.
GLuint Compile(GLenum type, const char* source) {
  GLuint shader = gl().createShader(type);
  gl().shaderSource(shader, source);
  gl().compileShader(shader);
  GLint ok = GL_FALSE;
  gl().getShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = gl().getShaderInfoLog(shader, 1024);
    MediaLog(kMediaLogError, 103, "glrender compile shader failed %s\n", log.c_str());
    gl().deleteShader(shader);
    return 0;
  }
  return shader;
}

// Builds the layer's program; -1 on failure, 0 on success.
int32_t SetUpProgram(RenderProgram* p) {
  gl().enable(GL_DEPTH_TEST);
  // getError also reports errors recorded by earlier calls, so one left pending makes the set-up
  // fail here.
  if (gl().getError() != GL_NO_ERROR) return -1;
  gl().depthMask(true);
  p->vertexShader = Compile(GL_VERTEX_SHADER, kVertexShader);
  if (!p->vertexShader) return -1;
  p->fragmentShader = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!p->fragmentShader) {
    // Each failure path deletes the GL objects made so far and clears their names, which leaves
    // the caller only the record to delete.
    gl().deleteShader(p->vertexShader);
    p->vertexShader = 0;
    return -1;
  }
  p->program = gl().createProgram();
  gl().attachShader(p->program, p->vertexShader);
  gl().attachShader(p->program, p->fragmentShader);
  gl().linkProgram(p->program);
  GLint linked = GL_FALSE;
  gl().getProgramiv(p->program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::string log = gl().getProgramInfoLog(p->program, 1024);
    MediaLog(kMediaLogError, 103, "glrender link program failed %s\n", log.c_str());
    gl().detachShader(p->program, p->vertexShader);
    gl().detachShader(p->program, p->fragmentShader);
    gl().deleteProgram(p->program);
    gl().deleteShader(p->vertexShader);
    gl().deleteShader(p->fragmentShader);
    *p = RenderProgram();
    return -1;
  }
  gl().validateProgram(p->program);
  // Locations exist only after linking and belong to this one program, so each layer keeps its own
  // set.
  p->vertex = gl().getAttribLocation(p->program, "vertex");
  p->matrix = gl().getUniformLocation(p->program, "matrix");
  p->texture = gl().getAttribLocation(p->program, "texture");
  p->texY = gl().getUniformLocation(p->program, "tex_y");
  p->texU = gl().getUniformLocation(p->program, "tex_u");
  p->texV = gl().getUniformLocation(p->program, "tex_v");
  p->panels = gl().getUniformLocation(p->program, "panels");
  gl().useProgram(p->program);
  return 0;
}

void FreeProgram(RenderProgram* p) {
  if (!p) return;
  if (p->program) gl().deleteProgram(p->program);
  if (p->vertexShader) gl().deleteShader(p->vertexShader);
  if (p->fragmentShader) gl().deleteShader(p->fragmentShader);
  delete p;
}

// The matrix is column-major, with the offsets in elements 12 to 14. For x from 0 to 320 the scale
// is 0.00625 and the offset -1, so 0 maps to -1 and 320 to 1. Opposite bounds must differ because
// their differences are divisors.
void Ortho(float l, float r, float b, float t, float out[16]) {
  const float n = -1, f = 1;
  memset(out, 0, 16 * sizeof(float));
  out[0] = 2 / (r - l);
  out[5] = 2 / (t - b);
  out[10] = -2 / (f - n);
  out[12] = -(r + l) / (r - l);
  out[13] = -(t + b) / (t - b);
  out[14] = -(f + n) / (f - n);
  out[15] = 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// GL2View

void GL2View::SetMainScreenScale(float scale) { g_screenScale = scale; }
void GL2View::SetDrawableRefused(bool refused) { g_drawableRefused = refused; }

GL2View::GL2View(float x, float y, float w, float h) : x_(x), y_(y), width_(w), height_(h) {}

GL2View* GL2View::initWithFrame(float x, float y, float width, float height) {
  auto* view = new GL2View(x, y, width, height);
  view->scale_ = g_screenScale;
  view->pLayer.width = width;
  view->pLayer.height = height;
  view->pLayer.contentsScale = view->scale_;
  view->pLayer.refuseStorage = g_drawableRefused;
  view->nUI = view->ui_init();
  // A failing ui_init has already deleted its GL names. The non-zero nUI tells the destructor to
  // skip them and free only the record.
  if (view->nUI != 0) {
    delete view;
    return nullptr;
  }
  return view;
}

int32_t GL2View::ui_init() {
  pLayer.opaque = true;
  pLayer.retainedBacking = true;
  eaglContext = std::make_unique<Context>(2);
  Context::setCurrent(eaglContext.get());
  fbo = new render_fbo();
  gl().genFramebuffers(1, &fbo->framebuffer);
  GLuint rbs[2];
  gl().genRenderbuffers(2, rbs);
  fbo->colour = rbs[0];
  fbo->depth = rbs[1];
  gl().bindFramebuffer(GL_FRAMEBUFFER, fbo->framebuffer);
  gl().bindRenderbuffer(GL_RENDERBUFFER, fbo->colour);
  // The colour storage takes its size from the layer, which is why initWithFrame fills in the
  // layer's size and scale before calling ui_init.
  if (!eaglContext->renderbufferStorageFromDrawable(GL_RENDERBUFFER, &pLayer)) {
    gl().bindRenderbuffer(GL_RENDERBUFFER, 0);
    gl().deleteRenderbuffers(2, rbs);
    gl().bindFramebuffer(GL_FRAMEBUFFER, 0);
    gl().deleteFramebuffers(1, &fbo->framebuffer);
    fbo->framebuffer = 0;
    return -1;
  }
  gl().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fbo->colour);
  GLint w = 0, h = 0;
  // The pixel size is asked back from the colour buffer and reused for depth, since attachments of
  // one framebuffer must agree in size in OpenGL ES 2.
  gl().getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
  gl().getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
  gl().bindRenderbuffer(GL_RENDERBUFFER, fbo->depth);
  gl().renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
  gl().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fbo->depth);
  return 0;
}

void GL2View::setCurrentContext() {
  if (!eaglContext) eaglContext = std::make_unique<Context>(2);
  // Buffers are bound only on a switch of context. Code that unbinds them while this context stays
  // current will not get them restored here.
  if (Context::current() != eaglContext.get()) {
    Context::setCurrent(eaglContext.get());
    gl().bindFramebuffer(GL_FRAMEBUFFER, fbo ? fbo->framebuffer : 0);
    gl().bindRenderbuffer(GL_RENDERBUFFER, fbo ? fbo->colour : 0);
  }
}

void GL2View::releaseCurrentContext() {
  Context::setCurrent(nullptr);
  gl().bindFramebuffer(GL_FRAMEBUFFER, 0);
  gl().bindRenderbuffer(GL_RENDERBUFFER, 0);
}

void GL2View::draw() {
  if (eaglContext) eaglContext->presentRenderbuffer(GL_RENDERBUFFER);
}

GL2View::~GL2View() {
  if (eaglContext) {
    if (Context::current() == eaglContext.get()) Context::setCurrent(nullptr);
    eaglContext.reset();
  }
  if (nUI == 0 && fbo) {
    gl().bindRenderbuffer(GL_RENDERBUFFER, 0);
    GLuint rbs[2] = {fbo->colour, fbo->depth};
    gl().deleteRenderbuffers(2, rbs);
    gl().bindFramebuffer(GL_FRAMEBUFFER, 0);
    gl().deleteFramebuffers(1, &fbo->framebuffer);
  }
  delete fbo;
}

// ---------------------------------------------------------------------------------------------------------
// Geometry

std::array<int32_t, 4> FitPicture(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t W, int32_t H,
                                  int32_t scalingMode, int32_t rotation) {
  // W and H are the picture's size, w and h the box's. An empty picture or box gives the box back
  // unchanged, which also keeps zero out of the divisions below.
  const int32_t w = x1 - x0, h = y1 - y0;
  if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return {x0, y0, x1, y1};
  const float a = float(W) / float(H);
  const bool quarter = rotation == 1 || rotation == 3;
  auto fitHeight = [&] {
    // A quarter turn swaps the picture's sides. In a box 320 wide, 640x480 is 240 high upright,
    // but 640 * 320 / 480 = 426 high when turned.
    int32_t shown = quarter ? int32_t(float(W) * float(w) / float(H)) : int32_t(float(H) * float(w) / float(W));
    int32_t d = h - shown;
    y0 += d / 2;
    y1 -= d / 2;
  };
  auto fitWidth = [&] {
    int32_t shown = quarter ? int32_t(float(H) * float(h) / float(W)) : int32_t(float(W) * float(h) / float(H));
    int32_t d = w - shown;
    x0 += d / 2;
    x1 -= d / 2;
  };
  // Mode 1 keeps the whole picture visible. 640x480 in a box of 320x480 compares 1.33 with 0.67,
  // so the height shrinks to 240 and the result is {0, 120, 320, 360}.
  if (scalingMode == 1) {
    if (quarter ? a < float(h) / float(w) : a >= float(w) / float(h)) fitHeight();
    else fitWidth();
  } else if (scalingMode == 2) {
    // Mode 2 turns the comparison round to fill the box. The same picture becomes 640 wide, d is
    // -320, and the rectangle grows past the box to {-160, 0, 480, 480}. Other modes keep the box
    // and stretch the picture.
    if (quarter ? a >= float(h) / float(w) : a < float(w) / float(h)) fitHeight();
    else fitWidth();
  }
  return {x0, y0, x1, y1};
}

std::array<std::array<float, 2>, 4> RotatedCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t rotation) {
  const float a = float(x0), b = float(y0), c = float(x1), d = float(y1);
  // The corners follow the order of the texture coordinates in SetUpVertices: the picture's bottom
  // left, bottom right, top left, top right. Rotation 1 puts the picture's top edge on the left
  // side of the box, rotation 3 on the right.
  switch (rotation) {
    case 1: return {{{c, b}, {c, d}, {a, b}, {a, d}}};
    case 2: return {{{c, d}, {a, d}, {c, b}, {a, b}}};
    case 3: return {{{a, d}, {a, b}, {c, d}, {c, b}}};
    default: return {{{a, b}, {c, b}, {a, d}, {c, d}}};
  }
}

// ---------------------------------------------------------------------------------------------------------
// RenderView

RenderView::~RenderView() {
  // After Teardown both lists are empty and only the window is left to release. It goes last,
  // after the programs that were made in its context.
  RemoveAllViews();
  for (auto& l : removed_) {
    if (l.queue)
      for (auto& p : *l.queue) FreeBuffer(p.data);
    delete l.queue;
    FreeBuffer(l.current.data);
    FreeProgram(l.program);
  }
  removed_.clear();
  ReleaseWindow();
}

GL2View* RenderView::CreateWindow(int32_t x, int32_t y, int32_t width, int32_t height, const int8_t background[3]) {
  GL2View* view = GL2View::initWithFrame(float(x), float(y), float(width), float(height));
  if (!view) return nullptr;
  ViewDes base;
  base.layerId = 0;
  base.x0 = x;
  base.x1 = x + width;
  base.y0 = y;
  base.y1 = y + height;
  base.background = {background[0], background[1], background[2]};
  // The base layer gets a queue but no program here. It stands first in the list and is the
  // pattern from which AddView takes background and frame.
  base.queue = new std::list<PictureData>();
  layers_.push_back(base);
  window_ = view;
  // The RenderView stays the owner; the returned pointer is borrowed and ends with ReleaseWindow.
  ownsWindow_ = true;
  return view;
}

void RenderView::ReleaseWindow() {
  if (!ownsWindow_) return;
  delete window_;
  window_ = nullptr;
  ownsWindow_ = false;
}

ViewDes* RenderView::Find(int32_t layerId) {
  // Ids are not checked for duplicates when layers are added, so the earliest layer with an id is
  // the one found.
  for (auto& l : layers_)
    if (l.layerId == layerId) return &l;
  return nullptr;
}

const ViewDes* RenderView::Layer(int32_t layerId) const { return const_cast<RenderView*>(this)->Find(layerId); }

size_t RenderView::QueuedPictures(int32_t layerId) const {
  const ViewDes* l = Layer(layerId);
  return l && l->queue ? l->queue->size() : 0;
}

bool RenderView::AddView(int32_t scalingMode, int32_t rotation, int32_t layerId, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t) {
  if (layers_.empty()) return false;
  // The copy includes raw pointers. Program, queue and current picture are replaced right away,
  // because two layers sharing them would both free them.
  ViewDes layer = layers_.front();
  layer.program = new RenderProgram();
  layer.queue = new std::list<PictureData>();
  layer.current = PictureData{};
  if (SetUpProgram(layer.program) != 0) {
    delete layer.program;
    delete layer.queue;
    return false;
  }
  layer.layerId = layerId;
  layers_.push_back(layer);
  SetViewProperty(layerId, scalingMode, rotation, x, y, width, height);
  return true;
}

bool RenderView::SetViewProperty(int32_t layerId, int32_t scalingMode, int32_t rotation, int32_t x, int32_t y,
                                 int32_t width, int32_t height) {
  ViewDes* l = Find(layerId);
  if (!l) return true;
  // -1 means "leave as it is", and the frame changes only when all four values are given. Only the
  // size is scaled: x 10 and width 100 at scale 2 cover 10 to 210.
  if (x != -1 && y != -1 && width != -1 && height != -1) {
    if (window_) {
      width = int32_t(float(width) * window_->contentScaleFactor());
      height = int32_t(float(height) * window_->contentScaleFactor());
    }
    l->x0 = x;
    l->x1 = x + width;
    l->y0 = y;
    l->y1 = y + height;
    l->viewport = {x, y, x + width, y + height};
  }
  if (scalingMode != -1) l->scalingMode = scalingMode;
  if (rotation != -1) l->rotation = rotation;
  l->geometryChanged = true;
  // Marks the current picture for drawing again, so the change shows without waiting for a new
  // picture.
  l->newFrame = true;
  return true;
}

void RenderView::RemoveView(int32_t layerId) {
  for (auto it = layers_.begin(); it != layers_.end(); ++it)
    if (it->layerId == layerId) {
      // The record moves with its pointers and nothing is freed yet; the next Render does that
      // after drawing the remaining layers.
      removed_.push_back(*it);
      layers_.erase(it);
      return;
    }
}

bool RenderView::PushPicture(int32_t layerId, const PictureData& picture) {
  if (picture.format != MediaLibrary::kPictureFormatI420 && picture.format != MediaLibrary::kPictureFormatNV12)
    return false;
  ViewDes* l = Find(layerId);
  // A picture for no layer is not taken: the caller keeps (and frees) it.
  if (!l) return false;
  l->newFrame = true;
  // Answering true passes the buffer to the layer. A picture without data is not queued, but the
  // flag set above still gets the current picture redrawn.
  if (picture.data) l->queue->push_back(picture);
  return true;
}

bool RenderView::Render() {
  for (auto& l : layers_) {
    while (l.queue && !l.queue->empty()) {
      PictureData p = l.queue->front();
      l.queue->pop_front();
      // The size is taken after the pop. With 8 pictures waiting, the first two leave 7 and 6 and
      // are dropped, and the third leaves 5 and is shown, so a backlog is cut in one call.
      if (l.queue->size() > 5) {
        FreeBuffer(p.data);
        continue;
      }
      FreeBuffer(l.current.data);
      if (p.width != l.current.width || p.height != l.current.height) l.geometryChanged = true;
      l.current = p;
      break;
    }
    if (l.newFrame && l.current.data) {
      l.newFrame = false;
      // PrepareView answers true only after a geometry change. The blank frame then wipes what the
      // old rectangle covered and the new one does not.
      if (PrepareView(l, l.current)) Draw(l, nullptr);
      Draw(l, &l.current);
    }
  }
  CleanupRemovedViews();
  return true;
}

bool RenderView::PrepareView(ViewDes& l, const PictureData& picture) {
  if (!l.geometryChanged) return false;
  MakeCurrent();
  l.geometryChanged = false;
  l.glReady = true;
  // The fitted rectangle is used only as the viewport. Vertices and projection both keep the
  // unfitted box, so the whole box is mapped onto the fitted area.
  auto fitted = FitPicture(l.x0, l.y0, l.x1, l.y1, picture.width, picture.height, l.scalingMode, l.rotation);
  l.viewport = fitted;
  SetUpVertices(l);
  float left = float(l.x0), right = float(l.x1), bottom = float(l.y0), top = float(l.y1);
  if (picture.pitch[0] != picture.width && picture.pitch[0] > 0) {
    // The texture is as wide as the pitch, padding included. Width 300 and pitch 400 give 0.75, so
    // for a box from 0 to 200 the projection ends at 150 and the padding falls outside. Under
    // rotation the picture's right edge lies on another side, hence the different bound in each
    // case.
    float f = float(picture.width) / float(picture.pitch[0]);
    switch (l.rotation) {
      case 1: top = float(l.y0) + f * float(l.y1 - l.y0); break;
      case 2: left = float(l.x1) - f * float(l.x1 - l.x0); break;
      case 3: bottom = float(l.y1) - f * float(l.y1 - l.y0); break;
      default: right = float(l.x0) + f * float(l.x1 - l.x0); break;
    }
  }
  float m[16];
  Ortho(left, right, bottom, top, m);
  gl().useProgram(l.program->program);
  gl().uniformMatrix4fv(l.program->matrix, m);
  gl().viewport(fitted[0], fitted[1], fitted[2] - fitted[0], fitted[3] - fitted[1]);
  gl().bindVertexArray(l.vertexArray);
  // Render cleared this flag just before the call. Setting it again makes the next Render draw the
  // same picture once more.
  l.newFrame = true;
  return true;
}

void RenderView::SetUpVertices(ViewDes& l) {
  if (!l.vertexArray) gl().genVertexArrays(1, &l.vertexArray);
  gl().bindVertexArray(l.vertexArray);
  if (!l.textures[0]) {
    gl().genTextures(3, l.textures.data());
    for (GLuint unit = 0; unit < 3; ++unit) {
      gl().activeTexture(GL_TEXTURE0 + unit);
      gl().bindTexture(GL_TEXTURE_2D, l.textures[unit]);
      // OpenGL ES 2 samples textures whose sides are not powers of two only with edge clamping and
      // a filter without mipmaps.
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(GL_LINEAR));
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(GL_LINEAR));
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(GL_CLAMP_TO_EDGE));
      gl().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(GL_CLAMP_TO_EDGE));
    }
  }
  if (!l.texCoordBuffer) {
    gl().genBuffers(1, &l.texCoordBuffer);
    static const float coords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    // vertexAttribPointer records the buffer bound at that moment, so the binding has to come
    // first.
    gl().bindBuffer(GL_ARRAY_BUFFER, l.texCoordBuffer);
    gl().bufferData(GL_ARRAY_BUFFER, sizeof coords, coords, GL_STATIC_DRAW);
    gl().vertexAttribPointer(GLuint(l.program->texture), 2, GL_FLOAT, false, 0, 0);
    gl().enableVertexAttribArray(GLuint(l.program->texture));
    gl().useProgram(l.program->program);
    // Samplers take texture unit numbers, matching the units used in Upload. Uniform calls act on
    // the program in use, so useProgram must precede them.
    gl().uniform1i(l.program->texY, 0);
    gl().uniform1i(l.program->texU, 1);
    gl().uniform1i(l.program->texV, 2);
  }
  // The corners follow the rotation; the buffer is filled again whenever the geometry changes.
  if (!l.positionBuffer) gl().genBuffers(1, &l.positionBuffer);
  auto corners = RotatedCorners(l.x0, l.y0, l.x1, l.y1, l.rotation);
  float positions[24];
  // The four corners are stored twice at different depths, 12 floats or 48 bytes per copy.
  // quadIndex selects a copy through the byte offset below, so it has to be 0 or 1.
  for (int copy = 0; copy < 2; ++copy)
    for (int i = 0; i < 4; ++i) {
      positions[copy * 12 + i * 3] = corners[size_t(i)][0];
      positions[copy * 12 + i * 3 + 1] = corners[size_t(i)][1];
      positions[copy * 12 + i * 3 + 2] = copy == 0 ? 0.05f : 0.1f;
    }
  gl().bindBuffer(GL_ARRAY_BUFFER, l.positionBuffer);
  gl().bufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
  gl().vertexAttribPointer(GLuint(l.program->vertex), 3, GL_FLOAT, false, 0, size_t(48 * l.quadIndex));
  gl().enableVertexAttribArray(GLuint(l.program->vertex));
}

void RenderView::Upload(ViewDes& l, const PictureData& p) {
  float panels = p.format == MediaLibrary::kPictureFormatNV12 ? 2.0f : 3.0f;
  gl().useProgram(l.program->program);
  if (panels != l.program->lastPanels) {
    gl().uniform1f(l.program->panels, panels);
    l.program->lastPanels = panels;
  }
  // Equal pitch and height let the existing texture storage be refilled instead of allocated anew.
  // The stored size is updated only after the last plane, so all planes of a picture take the same
  // path.
  const bool same = p.pitch[0] == l.textureWidth && p.height == l.textureHeight;
  auto upload = [&](GLuint unit, GLenum format, GLsizei w, GLsizei h, const uint8_t* data) {
    gl().activeTexture(GL_TEXTURE0 + unit);
    gl().bindTexture(GL_TEXTURE_2D, l.textures[unit]);
    if (same)
      gl().texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, data);
    else
      gl().texImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, format, GL_UNSIGNED_BYTE, data);
  };
  upload(0, GL_LUMINANCE, p.pitch[0], p.height, p.data + p.offset[0]);
  if (p.format == MediaLibrary::kPictureFormatNV12) {
    // Each texel holds one U and one V byte, so a pitch of 640 bytes makes 320 texels.
    upload(1, GL_LUMINANCE_ALPHA, p.pitch[1] / 2, p.height / 2, p.data + p.offset[1]);
  } else {
    upload(1, GL_LUMINANCE, p.pitch[1], p.height / 2, p.data + p.offset[1]);
    upload(2, GL_LUMINANCE, p.pitch[1], p.height / 2, p.data + p.offset[2]);
  }
  if (!same) {
    l.textureWidth = p.pitch[0];
    l.textureHeight = p.height;
  }
}

void RenderView::Draw(ViewDes& l, const PictureData* picture) {
  const float r = float(l.background[0]), g = float(l.background[1]), b = float(l.background[2]);
  MakeCurrent();
  if (!picture || !picture->data) {
    gl().clearColor(r, g, b, 0);
    gl().clear(GL_COLOR_BUFFER_BIT);
    if (window_) window_->draw();
    return;
  }
  Upload(l, *picture);
  // Depth is cleared only before the layer's first picture. Later ones are drawn at the same
  // depth, which GL_LEQUAL lets through and the default GL_LESS would reject.
  if (!l.cleared) {
    l.cleared = true;
    gl().clearColor(r, g, b, 0);
    gl().depthFunc(GL_LEQUAL);
    gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  gl().drawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (window_) window_->draw();
}

void RenderView::Teardown() {
  RemoveAllViews();
  // Runs before the context is released, because GL deletions act on the current context.
  CleanupRemovedViews();
  ReleaseCurrent();
  gl().finish();
}

void RenderView::MakeCurrent() {
  if (window_) window_->setCurrentContext();
}

void RenderView::ReleaseCurrent() {
  if (window_) window_->releaseCurrentContext();
}

void RenderView::RemoveAllViews() {
  // Ownership passes to the removed list with the copies; clearing the other list frees no
  // buffers.
  for (auto& l : layers_) removed_.push_back(l);
  layers_.clear();
}

void RenderView::CleanupRemovedViews() {
  for (auto& l : removed_) {
    // Queued pictures are freed whether or not the layer ever drew.
    if (l.queue)
      for (auto& p : *l.queue) FreeBuffer(p.data);
    // Vertex array, textures and buffers exist only once PrepareView has run. Program, current
    // picture and queue are released below in either case.
    if (l.glReady) {
      gl().deleteVertexArrays(1, &l.vertexArray);
      gl().deleteTextures(3, l.textures.data());
      GLuint buffers[2] = {l.positionBuffer, l.texCoordBuffer};
      gl().deleteBuffers(2, buffers);
    }
    FreeProgram(l.program);
    FreeBuffer(l.current.data);
    delete l.queue;
  }
  removed_.clear();
}
