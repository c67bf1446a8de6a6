/*
 * Answers GL calls from in-memory maps instead of a GPU, through one backend object that the whole
 * process shares. Bindings live in the ContextState of the calling thread's current context, while
 * shaders, programs, buffers, textures and uniform values belong to the backend. Uploads and
 * attribute offsets are kept so that drawArrays can assemble a record of each draw. A strip of
 * four vertices also goes through drawCopy, which paints the bound textures into the context's
 * canvas, and presentRenderbuffer later hands a snapshot of that canvas to the layer's surface.
 * The recording methods take the backend's mutex themselves, whereas bound and drawCopy expect it
 * to be held already.
 */
#include "platform/video/GL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/core/ThreadAnnotations.h"

#include "platform/core/ThreadAnnotations.h"

namespace platform::gl {
namespace {

std::shared_ptr<GL>& backendSlot() {
  static std::shared_ptr<GL> backend = std::make_shared<GL>();
  return backend;
}

thread_local Context* t_current = nullptr;

// The contexts alive: a thread's current context may have been destroyed on another thread.
Mutex g_contextsMutex;
// Entries are compared by address and not dereferenced, so looking up a pointer to a destroyed
// context is a plain miss.
std::set<const Context*> g_contexts GUARDED_BY(g_contextsMutex);

// bound() calls this with the backend's mutex held, so the lock order is backend first, then
// g_contextsMutex. Code that holds g_contextsMutex must not call into GL.
bool alive(const Context* context) {
  MutexLock lock(g_contextsMutex);
  return g_contexts.count(context) > 0;
}

}  // namespace

// The reference lasts only as long as the backend stays in the slot, so don't keep it across
// install() or resetRecording().
GL& GL::api() { return *backendSlot(); }
// A null backend is replaced by a fresh recording one, so the slot is never empty and api() can
// dereference it unchecked.
void GL::install(std::shared_ptr<GL> backend) { backendSlot() = backend ? backend : std::make_shared<GL>(); }
// Counters, objects and injected faults all start over, and names begin at 1 again. Bindings held
// in existing contexts are not touched and may still carry names from the previous backend.
void GL::resetRecording() { backendSlot() = std::make_shared<GL>(); }

Context::Context(int apiVersion) : api_(apiVersion) {
  MutexLock lock(g_contextsMutex);
  g_contexts.insert(this);
}

Context::~Context() {
  // Only the calling thread's pointer can be cleared here. Other threads may keep the old address,
  // which bound() detects through the set.
  if (t_current == this) t_current = nullptr;
  MutexLock lock(g_contextsMutex);
  g_contexts.erase(this);
}

bool Context::setCurrent(Context* context) {
  // Set before the hook runs, so a backend that overrides makeCurrent already sees the new context
  // in current().
  t_current = context;
  GL::api().makeCurrent(context);
  return true;
}
Context* Context::current() { return t_current; }

bool Context::renderbufferStorageFromDrawable(GLenum, DrawableLayer* layer) {
  // A refusal comes before any change, so an earlier canvas and surface stay in place.
  if (!layer || layer->refuseStorage || layer->width <= 0 || layer->height <= 0) return false;
  // Fractions of a pixel are cut off: a width of 100.5 at scale 1.5 gives 150.75, hence 150.
  const auto w = GLsizei(layer->width * layer->contentsScale), h = GLsizei(layer->height * layer->contentsScale);
  GL& gl = GL::api();
  // This takes the backend's mutex itself, so it has to come before the lock below.
  gl.noteRenderbufferStorage(w, h);
  platform::MutexLock lock(gl.mutex());
  state_.pixels.resize(w, h);
  state_.scale = layer->contentsScale;
  state_.surface = layer->surface;
  return true;
}

bool Context::presentRenderbuffer(GLenum) {
  GL& gl = GL::api();
  gl.notePresent();
  std::shared_ptr<Image> picture;
  std::shared_ptr<PictureSurface> surface;
  {
    platform::MutexLock lock(gl.mutex());
    // The local shared_ptr keeps the surface alive after the lock is released. Both present() and
    // whatever it triggers then run without the backend's mutex.
    surface = state_.surface;
    if (surface) picture = state_.pixels.snapshot(state_.scale);
  }
  if (surface) surface->present(std::move(picture));
  return true;
}

#define LOCK platform::MutexLock lock(mutex_)

// The caller must hold mutex_. A context that is no longer registered is treated like no context
// at all, and the call lands in loose_.
ContextState& GL::bound() {
  Context* c = Context::current();
  return c && alive(c) ? c->state_ : loose_;
}

GLenum GL::getError() {
  LOCK;
  // There is one error slot, not a queue: reading it clears it, and a newer error overwrites an
  // unread one.
  GLenum e = error_;
  error_ = GL_NO_ERROR;
  return e;
}

void GL::enable(GLenum cap) {
  LOCK;
  if (cap == GL_DEPTH_TEST && rec_.failDepthTest) error_ = GL_INVALID_ENUM;
}
void GL::depthMask(bool) {}
void GL::depthFunc(GLenum) {}

GLuint GL::createShader(GLenum type) {
  LOCK;
  // All kinds of objects draw from the same counter, so a shader and a texture don't share a
  // number. Counting starts at 1, which leaves 0 to mean nothing bound.
  GLuint id = next_++;
  shaders_[id] = {type, ""};
  ++rec_.liveShaders;
  return id;
}

void GL::shaderSource(GLuint shader, const std::string& source) {
  LOCK;
  // The check keeps operator[] from creating an entry that createShader never counted in
  // liveShaders.
  if (shaders_.count(shader)) shaders_[shader].second = source;
}

void GL::compileShader(GLuint) {}

void GL::getShaderiv(GLuint shader, GLenum name, GLint* value) {
  LOCK;
  if (!value) return;
  auto it = shaders_.find(shader);
  // The compile result is worked out at query time, since compileShader does nothing. rfind with
  // position 0 is a prefix test, so even a blank before "#version 100" makes the shader fail.
  bool ok = it != shaders_.end() && !rec_.failCompile && it->second.second.rfind("#version 100", 0) == 0;
  if (name == GL_COMPILE_STATUS) *value = ok ? GL_TRUE : GL_FALSE;
  if (name == GL_INFO_LOG_LENGTH) *value = ok ? 0 : 32;
}

std::string GL::getShaderInfoLog(GLuint, size_t max) { return std::string("compile error").substr(0, max); }

void GL::deleteShader(GLuint shader) {
  LOCK;
  // erase() returns how many entries went, so deleting 0 or the same shader twice leaves the count
  // alone.
  if (shaders_.erase(shader)) --rec_.liveShaders;
}

GLuint GL::createProgram() {
  LOCK;
  GLuint id = next_++;
  programs_[id] = Program();
  ++rec_.livePrograms;
  return id;
}

void GL::attachShader(GLuint program, GLuint shader) {
  LOCK;
  if (programs_.count(program)) programs_[program].shaders.push_back(shader);
}

void GL::detachShader(GLuint program, GLuint shader) {
  LOCK;
  if (!programs_.count(program)) return;
  auto& s = programs_[program].shaders;
  // Removes every occurrence of the shader. The linked flag is left as it was, so shaders can be
  // detached after linking.
  s.erase(std::remove(s.begin(), s.end(), shader), s.end());
}

void GL::linkProgram(GLuint program) {
  LOCK;
  // Unlike the compile status, the link status is stored here, so changing failLink later has no
  // effect until the next link. It takes exactly two attached shaders.
  if (programs_.count(program)) programs_[program].linked = !rec_.failLink && programs_[program].shaders.size() == 2;
}

void GL::validateProgram(GLuint) {}

void GL::getProgramiv(GLuint program, GLenum name, GLint* value) {
  LOCK;
  if (!value) return;
  bool ok = programs_.count(program) && programs_[program].linked;
  if (name == GL_LINK_STATUS || name == GL_VALIDATE_STATUS) *value = ok ? GL_TRUE : GL_FALSE;
  if (name == GL_INFO_LOG_LENGTH) *value = ok ? 0 : 32;
}

std::string GL::getProgramInfoLog(GLuint, size_t max) { return std::string("link error").substr(0, max); }

void GL::deleteProgram(GLuint program) {
  LOCK;
  if (programs_.erase(program)) --rec_.livePrograms;
  uniformValues_.erase(program);
}

// Attributes share the uniforms' location table, and the "a:" prefix keeps equal names apart. No
// LOCK here, because getUniformLocation takes it.
GLint GL::getAttribLocation(GLuint program, const std::string& name) { return getUniformLocation(program, "a:" + name); }

// Locations are handed out in the order names are first asked for, without looking at the shader
// source. Asking for uniform "matrix", then attribute "position", then "matrix" again gives 0, 1
// and 0. Only an unknown or unlinked program gives -1.
GLint GL::getUniformLocation(GLuint program, const std::string& name) {
  LOCK;
  auto it = programs_.find(program);
  if (it == programs_.end() || !it->second.linked) return -1;
  auto& locs = it->second.locations;
  auto found = locs.find(name);
  if (found != locs.end()) return found->second;
  GLint loc = GLint(locs.size());
  locs[name] = loc;
  return loc;
}

void GL::useProgram(GLuint program) {
  LOCK;
  bound().program = program;
}

static void storeUniform(std::map<GLuint, std::map<GLint, std::vector<float>>>& values, GLuint program, GLint loc,
                         std::vector<float> v) {
  // Location -1 is silently ignored, as in GL.
  if (loc >= 0) values[program][loc] = std::move(v);
}

void GL::uniform1f(GLint location, GLfloat v) {
  LOCK;
  storeUniform(uniformValues_, bound().program, location, {v});
}
void GL::uniform1i(GLint location, GLint v) {
  LOCK;
  // Integers are kept as floats so that all uniforms fit one map; a sampler set to unit 1 is
  // recorded as {1.0}.
  storeUniform(uniformValues_, bound().program, location, {float(v)});
}
void GL::uniformMatrix4fv(GLint location, const GLfloat* m) {
  LOCK;
  if (m) storeUniform(uniformValues_, bound().program, location, std::vector<float>(m, m + 16));
}

void GL::genFramebuffers(GLsizei n, GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i) ids[i] = next_++, ++rec_.liveFramebuffers;
}
void GL::genRenderbuffers(GLsizei n, GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i) ids[i] = next_++, ++rec_.liveRenderbuffers;
}
void GL::bindFramebuffer(GLenum, GLuint) {}
void GL::bindRenderbuffer(GLenum, GLuint id) {
  LOCK;
  bound().renderbuffer = id;
}
void GL::renderbufferStorage(GLenum, GLenum, GLsizei w, GLsizei h) {
  LOCK;
  renderbufferSizes_[bound().renderbuffer] = {w, h};
}
void GL::noteRenderbufferStorage(GLsizei w, GLsizei h) {
  LOCK;
  renderbufferSizes_[bound().renderbuffer] = {w, h};
}
void GL::framebufferRenderbuffer(GLenum, GLenum, GLenum, GLuint) {}
void GL::getRenderbufferParameteriv(GLenum, GLenum name, GLint* value) {
  LOCK;
  if (!value) return;
  // A renderbuffer without storage gets a new entry here and reports 0 x 0.
  auto size = renderbufferSizes_[bound().renderbuffer];
  *value = name == GL_RENDERBUFFER_WIDTH ? size[0] : size[1];
}
void GL::deleteFramebuffers(GLsizei n, const GLuint*) {
  LOCK;
  rec_.liveFramebuffers -= size_t(n);
}
void GL::deleteRenderbuffers(GLsizei n, const GLuint*) {
  LOCK;
  rec_.liveRenderbuffers -= size_t(n);
}

void GL::genVertexArrays(GLsizei n, GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i) ids[i] = next_++, ++rec_.liveVertexArrays;
}
void GL::bindVertexArray(GLuint id) {
  LOCK;
  bound().vertexArray = id;
}
void GL::deleteVertexArrays(GLsizei n, const GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i)
    if (ids[i]) --rec_.liveVertexArrays;
}
void GL::genBuffers(GLsizei n, GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i) ids[i] = next_++, ++rec_.liveBuffers;
}
void GL::bindBuffer(GLenum, GLuint id) {
  LOCK;
  bound().arrayBuffer = id;
}
void GL::bufferData(GLenum, size_t bytes, const void* data, GLenum) {
  LOCK;
  auto& b = buffers_[bound().arrayBuffer];
  // The old contents are replaced entirely; without data the buffer holds zeros.
  b.assign(bytes, 0);
  if (data) memcpy(b.data(), data, bytes);
}
void GL::deleteBuffers(GLsizei n, const GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i)
    if (ids[i]) --rec_.liveBuffers, buffers_.erase(ids[i]);
}
// Attributes are told apart by component count, not by index: three are positions, two are texture
// coordinates. The array buffer bound at this moment is captured, so bindBuffer must come first,
// and later binds don't alter the attribute. The stride is not recorded; readers step 12 or 8
// bytes a vertex.
void GL::vertexAttribPointer(GLuint, GLint size, GLenum, bool, GLsizei, size_t offset) {
  LOCK;
  const ContextState& s = bound();
  if (size == 3) vaoVertex_[s.vertexArray] = {s.arrayBuffer, offset};
  if (size == 2) vaoTexcoord_[s.vertexArray] = {s.arrayBuffer, offset};
}
void GL::enableVertexAttribArray(GLuint) {}

std::vector<float> GL::bufferFloats(GLuint buffer) {
  LOCK;
  auto& b = buffers_[buffer];
  // Trailing bytes that don't fill a float are dropped: 10 bytes give two floats.
  std::vector<float> out(b.size() / 4);
  if (!out.empty()) memcpy(out.data(), b.data(), out.size() * 4);
  return out;
}

void GL::genTextures(GLsizei n, GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i) ids[i] = next_++, ++rec_.liveTextures, rec_.textures[ids[i]];
}
void GL::activeTexture(GLenum unit) {
  LOCK;
  // The mask keeps the index within the eight entries of unitTextures; GL_TEXTURE0 + 9 selects
  // unit 1.
  bound().activeUnit = (unit - GL_TEXTURE0) & 7;
}
void GL::bindTexture(GLenum, GLuint id) {
  LOCK;
  ContextState& s = bound();
  s.unitTextures[s.activeUnit] = id;
}
void GL::texParameteri(GLenum, GLenum, GLint) {}
void GL::texImage2D(GLenum, GLint, GLenum, GLsizei w, GLsizei h, GLint, GLenum format, GLenum, const void* data) {
  LOCK;
  const ContextState& s = bound();
  auto& t = rec_.textures[s.unitTextures[s.activeUnit]];
  t.width = std::max(0, w);
  t.height = std::max(0, h);
  t.format = format;
  ++t.allocations;
  // Rows are taken as tightly packed. A 4 x 2 luminance-alpha texture is 16 bytes, of which 8 form
  // the first row.
  const size_t bpp = format == GL_LUMINANCE_ALPHA ? 2 : 1, bytes = size_t(t.width) * size_t(t.height) * bpp;
  const auto* from = static_cast<const uint8_t*>(data);
  t.firstRow.assign(from, from + (data ? size_t(t.width) * bpp : 0));
  t.texels.assign(bytes, 0);
  if (data) memcpy(t.texels.data(), from, bytes);
}
void GL::texSubImage2D(GLenum, GLint, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum,
                       const void* data) {
  LOCK;
  const ContextState& s = bound();
  auto& t = rec_.textures[s.unitTextures[s.activeUnit]];
  ++t.updates;
  size_t bpp = format == GL_LUMINANCE_ALPHA ? 2 : 1;
  const auto* from = static_cast<const uint8_t*>(data);
  // This is the first row of the uploaded rectangle, not of the texture. It and the update count
  // are recorded even if the rectangle is then rejected.
  t.firstRow.assign(from, from + (data ? size_t(w) * bpp : 0));
  // The rectangle's rows where it lies inside the texture (of the same format).
  if (!data || format != t.format || x < 0 || y < 0 || w <= 0 || x + w > t.width || y + h > t.height) return;
  // In a one-byte texture 8 texels wide, a rectangle 4 wide at (2, 1) writes its rows at offsets
  // 10 and 18, reading from 0 and 4.
  for (GLsizei row = 0; row < h; ++row)
    memcpy(t.texels.data() + (size_t(y + row) * size_t(t.width) + size_t(x)) * bpp,
           from + size_t(row) * size_t(w) * bpp, size_t(w) * bpp);
}
void GL::deleteTextures(GLsizei n, const GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i)
    if (ids[i]) --rec_.liveTextures, rec_.textures.erase(ids[i]);
}

void GL::viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  LOCK;
  // The context's copy positions its own draws; the recording's copy is the latest viewport set by
  // any context.
  rec_.viewport = bound().viewport = {x, y, w, h};
}
void GL::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  LOCK;
  rec_.clearColor = bound().clearColor = {r, g, b, a};
}
void GL::clear(GLenum mask) {
  LOCK;
  ++rec_.clears;
  if (mask & GL_DEPTH_BUFFER_BIT) ++rec_.depthClears;
  ContextState& s = bound();
  if (mask & GL_COLOR_BUFFER_BIT) {
    // The clear colour as GL clamps it to the drawable's levels.
    auto level = [](float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // The half added in level rounds to nearest, so 0.5 becomes 128. Alpha is not passed on.
    s.pixels.fill(level(s.clearColor[0]), level(s.clearColor[1]), level(s.clearColor[2]));
  }
}
void GL::drawArrays(GLenum mode, GLint first, GLsizei count) {
  LOCK;
  ContextState& s = bound();
  DrawRecord d;
  d.program = s.program;
  d.mode = mode;
  d.first = first;
  d.count = count;
  d.viewport = s.viewport;
  for (int i = 0; i < 3; ++i) d.textures[size_t(i)] = s.unitTextures[size_t(i)];
  auto v = vaoVertex_.find(s.vertexArray);
  if (v != vaoVertex_.end()) {
    auto& b = buffers_[v->second.first];
    // A position is 12 bytes. With first 4, count 4 and offset 0 this reads bytes 48 to 96; if the
    // buffer is shorter, positions stays empty.
    size_t from = v->second.second + size_t(first) * 12, bytes = size_t(count) * 12;
    if (from + bytes <= b.size()) {
      d.positions.resize(bytes / 4);
      memcpy(d.positions.data(), b.data() + from, bytes);
    }
  }
  auto prog = programs_.find(s.program);
  if (prog != programs_.end())
    for (auto& [name, loc] : prog->second.locations) {
      auto& vals = uniformValues_[s.program];
      // Uniforms that were located but never set are left out of the record.
      if (vals.count(loc)) d.uniforms[name] = vals[loc];
    }
  // Has to precede the push, which moves d away.
  rec_.uniforms = d.uniforms;
  rec_.draws.push_back(std::move(d));
  if (rec_.draws.size() > kKeptDraws) rec_.draws.pop_front();
  if (mode == GL_TRIANGLE_STRIP && count == 4) drawCopy(s, first);
}

void GL::drawCopy(ContextState& s, GLint first) {
  // Without a drawable there is no canvas to paint. A negative first would turn into a huge offset
  // once converted to size_t.
  if (s.pixels.width() <= 0 || s.pixels.height() <= 0 || first < 0) return;
  // The quad's corners and texture coordinates.
  auto floatsOf = [&](const std::map<GLuint, std::pair<GLuint, size_t>>& attributes, size_t perVertex,
                      std::array<float, 12>* out) {
    auto a = attributes.find(s.vertexArray);
    if (a == attributes.end()) return false;
    const auto& b = buffers_[a->second.first];
    // Four vertices take 48 bytes of positions or 32 of coordinates, so twelve floats hold either.
    const size_t from = a->second.second + size_t(first) * perVertex * 4, bytes = 4 * perVertex * 4;
    if (from + bytes > b.size()) return false;
    memcpy(out->data(), b.data() + from, bytes);
    return true;
  };
  std::array<float, 12> positions{}, coordinates{};
  if (!floatsOf(vaoVertex_, 3, &positions) || !floatsOf(vaoTexcoord_, 2, &coordinates)) return;
  // The picture: luma on unit 0; chroma interleaved on unit 1 (NV12) or apart on units 1 and 2 (I420).
  auto texture = [&](size_t unit) -> const TextureRecord* {
    // Uses find() so that looking at a unit with no texture doesn't add an empty record.
    auto t = rec_.textures.find(s.unitTextures[unit]);
    return t == rec_.textures.end() || t->second.texels.empty() ? nullptr : &t->second;
  };
  const TextureRecord *luma = texture(0), *chroma = texture(1), *other = texture(2);
  if (!luma || !chroma || luma->format != GL_LUMINANCE) return;
  const bool interleaved = chroma->format == GL_LUMINANCE_ALPHA;
  if (!interleaved && (chroma->format != GL_LUMINANCE || !other || other->format != GL_LUMINANCE ||
                       other->width != chroma->width || other->height != chroma->height))
    return;
  // Chroma must cover half the luma size rounded up: 5 x 5 luma needs at least 3 x 3.
  if (chroma->width < (luma->width + 1) / 2 || chroma->height < (luma->height + 1) / 2) return;
  YuvPicture picture;
  picture.width = luma->width;
  picture.height = luma->height;
  picture.y = luma->texels.data();
  picture.yPitch = luma->width;
  picture.u = chroma->texels.data();
  // Interleaved chroma alternates U and V bytes, so V starts one byte after U and both advance by
  // two.
  picture.v = interleaved ? picture.u + 1 : other->texels.data();
  picture.uvStep = interleaved ? 2 : 1;
  picture.uvPitch = chroma->width * picture.uvStep;
  // Each corner in the drawable's pixels, through the program's "matrix" (none: the identity) and the viewport.
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (auto prog = programs_.find(s.program); prog != programs_.end()) {
    auto loc = prog->second.locations.find("matrix");
    if (loc != prog->second.locations.end()) {
      const auto& value = uniformValues_[s.program][loc->second];
      // The lookup creates an empty value if the matrix was never set; the size check then leaves
      // the identity in place.
      if (value.size() == 16) std::copy(value.begin(), value.end(), m.begin());
    }
  }
  const auto& vp = s.viewport;
  std::array<std::array<double, 2>, 4> at{};
  for (size_t i = 0; i < 4; ++i) {
    const double x = positions[i * 3], y = positions[i * 3 + 1], z = positions[i * 3 + 2];
    // The matrix is column-major, with the translation in elements 12 to 14.
    const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (w == 0) return;
    const double nx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w;
    const double ny = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w;
    // Maps -1..1 onto the viewport, y upwards: for a viewport 640 wide at 0, nx = 0 lands on 320.
    at[i] = {vp[0] + (nx + 1) * vp[2] / 2, vp[1] + (ny + 1) * vp[3] / 2};
  }
  // The texture coordinates as an affine function of the drawable's pixel, from three corners.
  const double e1x = at[1][0] - at[0][0], e1y = at[1][1] - at[0][1];
  const double e2x = at[2][0] - at[0][0], e2y = at[2][1] - at[0][1];
  const double det = e1x * e2y - e1y * e2x;
  // Corners 0, 1 and 2 lie on one line, so the divisions by det below would have no usable result.
  if (std::abs(det) < 1e-9) return;
  // Solves for the change in a coordinate per pixel in x and in y. With edges (100, 0) and (0,
  // 50), det is 5000, and a coordinate going 0, 1, 0 over the corners gives 50 / 5000 = 0.01 in x
  // and 0 in y.
  auto gradient = [&](double c0, double c1, double c2) {
    return std::array<double, 2>{((c1 - c0) * e2y - (c2 - c0) * e1y) / det,
                                 ((c2 - c0) * e1x - (c1 - c0) * e2x) / det};
  };
  // The coordinates are stored in pairs, so even entries are s and odd ones t. The fourth corner
  // is not consulted, which is exact only when the mapping is affine.
  const auto ds = gradient(coordinates[0], coordinates[2], coordinates[4]);
  const auto dt = gradient(coordinates[1], coordinates[3], coordinates[5]);
  // The quad clipped to the viewport.
  double left = at[0][0], right = left, bottom = at[0][1], top = bottom;
  for (const auto& p : at) {
    left = std::min(left, p[0]), right = std::max(right, p[0]);
    bottom = std::min(bottom, p[1]), top = std::max(top, p[1]);
  }
  const int x0 = int(std::lround(std::max<double>(left, vp[0])));
  const int x1 = int(std::lround(std::min<double>(right, vp[0] + vp[2])));
  const int y0 = int(std::lround(std::max<double>(bottom, vp[1])));
  const int y1 = int(std::lround(std::min<double>(top, vp[1] + vp[3])));
  if (x1 <= x0 || y1 <= y0) return;
  // Over that rectangle, x right and y down from 0 to 1.
  const double w = x1 - x0, h = y1 - y0;
  // The offset runs from corner 0 to the rectangle's top left pixel corner; y grows upwards here,
  // so the top is y1.
  const double fromX = x0 - at[0][0], fromY = y1 - at[0][1];
  std::array<double, 3> across{ds[0] * w, -ds[1] * h, coordinates[0] + ds[0] * fromX + ds[1] * fromY};
  // Each triple holds the change over the full width, the change over the full height and the
  // value at the top left. For a quad 50 pixels high with t = 1 at its bottom and 0 at its top,
  // dt[1] is -1/50, so the last two entries are 1 and 0.
  std::array<double, 3> down{dt[0] * w, -dt[1] * h, coordinates[1] + dt[0] * fromX + dt[1] * fromY};
  // Where the rectangle shows the texture from its first texel to a whole number of texels short of its end
  // (rows padded past the picture), those texels are the picture: it is read over them, never beyond.
  auto shown = [](std::array<double, 3>& k, int texels) {
    const double lo = std::min({k[2], k[2] + k[0], k[2] + k[1], k[2] + k[0] + k[1]});
    const double hi = std::max({k[2], k[2] + k[0], k[2] + k[1], k[2] + k[0] + k[1]});
    const double n = std::round(hi * texels);
    // A 1024-texel row shown up to 1000/1024 gives n = 1000. The coefficients are then scaled by
    // 1024/1000 so that 1 means the picture's edge. If any condition fails, the coefficients stay
    // as they are and the full size is used.
    if (std::abs(lo) * texels > 1e-3 || std::abs(hi * texels - n) > 1e-3 || n < 2 || n >= texels) return texels;
    for (double& c : k) c *= texels / n;
    return int(n);
  };
  // Only the visible size shrinks. The pitches set above keep the texture's full row length, so
  // padded rows are still stepped over correctly.
  picture.width = shown(across, picture.width);
  picture.height = shown(down, picture.height);
  // The coefficients are snapped to 1/65536 so that the projection's rounding does not move a sample onto
  // the next texel.
  auto snap = [](double v) { return float(std::round(v * 65536) / 65536); };
  PictureMapping mapping{snap(across[0]), snap(across[1]), snap(across[2]),
                         snap(down[0]),   snap(down[1]),   snap(down[2])};
  s.pixels.drawPicture(picture, x0, y0, x1 - x0, y1 - y0, mapping);
}
// Nothing to do when recording: bound() finds the context through Context::current().
void GL::makeCurrent(Context*) {}
std::vector<uint8_t> GL::readPixels(GLint, GLint, GLsizei, GLsizei) { return {}; }

void GL::finish() {
  LOCK;
  ++rec_.finishes;
}
void GL::notePresent() {
  LOCK;
  ++rec_.presents;
}

}  // namespace platform::gl
