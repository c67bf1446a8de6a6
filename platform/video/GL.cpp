#include "platform/video/GL.h"

#include <algorithm>
#include <cstring>

namespace platform::gl {
namespace {

std::shared_ptr<GL>& backendSlot() {
  static std::shared_ptr<GL> backend = std::make_shared<GL>();
  return backend;
}

thread_local Context* t_current = nullptr;

}  // namespace

GL& GL::api() { return *backendSlot(); }
void GL::install(std::shared_ptr<GL> backend) { backendSlot() = backend ? backend : std::make_shared<GL>(); }
void GL::resetRecording() { backendSlot() = std::make_shared<GL>(); }

bool Context::setCurrent(Context* context) {
  t_current = context;
  GL::api().makeCurrent(context);
  return true;
}
Context* Context::current() { return t_current; }

bool Context::renderbufferStorageFromDrawable(GLenum, DrawableLayer* layer) {
  if (!layer || layer->refuseStorage || layer->width <= 0 || layer->height <= 0) return false;
  GL::api().noteRenderbufferStorage(GLsizei(layer->width * layer->contentsScale),
                                    GLsizei(layer->height * layer->contentsScale));
  return true;
}

bool Context::presentRenderbuffer(GLenum) {
  GL::api().notePresent();
  return true;
}

#define LOCK std::lock_guard<std::mutex> lock(mutex_)

GLenum GL::getError() {
  LOCK;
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
  GLuint id = next_++;
  shaders_[id] = {type, ""};
  ++rec_.liveShaders;
  return id;
}

void GL::shaderSource(GLuint shader, const std::string& source) {
  LOCK;
  if (shaders_.count(shader)) shaders_[shader].second = source;
}

void GL::compileShader(GLuint) {}

void GL::getShaderiv(GLuint shader, GLenum name, GLint* value) {
  LOCK;
  if (!value) return;
  auto it = shaders_.find(shader);
  bool ok = it != shaders_.end() && !rec_.failCompile && it->second.second.rfind("#version 100", 0) == 0;
  if (name == GL_COMPILE_STATUS) *value = ok ? GL_TRUE : GL_FALSE;
  if (name == GL_INFO_LOG_LENGTH) *value = ok ? 0 : 32;
}

std::string GL::getShaderInfoLog(GLuint, size_t max) { return std::string("compile error").substr(0, max); }

void GL::deleteShader(GLuint shader) {
  LOCK;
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
  s.erase(std::remove(s.begin(), s.end(), shader), s.end());
}

void GL::linkProgram(GLuint program) {
  LOCK;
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

GLint GL::getAttribLocation(GLuint program, const std::string& name) { return getUniformLocation(program, "a:" + name); }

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
  currentProgram_ = program;
}

static void storeUniform(std::map<GLuint, std::map<GLint, std::vector<float>>>& values, GLuint program, GLint loc,
                         std::vector<float> v) {
  if (loc >= 0) values[program][loc] = std::move(v);
}

void GL::uniform1f(GLint location, GLfloat v) {
  LOCK;
  storeUniform(uniformValues_, currentProgram_, location, {v});
}
void GL::uniform1i(GLint location, GLint v) {
  LOCK;
  storeUniform(uniformValues_, currentProgram_, location, {float(v)});
}
void GL::uniformMatrix4fv(GLint location, const GLfloat* m) {
  LOCK;
  if (m) storeUniform(uniformValues_, currentProgram_, location, std::vector<float>(m, m + 16));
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
  boundRenderbuffer_ = id;
}
void GL::renderbufferStorage(GLenum, GLenum, GLsizei w, GLsizei h) {
  LOCK;
  renderbufferSizes_[boundRenderbuffer_] = {w, h};
}
void GL::noteRenderbufferStorage(GLsizei w, GLsizei h) {
  LOCK;
  renderbufferSizes_[boundRenderbuffer_] = {w, h};
}
void GL::framebufferRenderbuffer(GLenum, GLenum, GLenum, GLuint) {}
void GL::getRenderbufferParameteriv(GLenum, GLenum name, GLint* value) {
  LOCK;
  if (!value) return;
  auto size = renderbufferSizes_[boundRenderbuffer_];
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
  boundVao_ = id;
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
  boundBuffer_ = id;
}
void GL::bufferData(GLenum, size_t bytes, const void* data, GLenum) {
  LOCK;
  auto& b = buffers_[boundBuffer_];
  b.assign(bytes, 0);
  if (data) memcpy(b.data(), data, bytes);
}
void GL::deleteBuffers(GLsizei n, const GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i)
    if (ids[i]) --rec_.liveBuffers, buffers_.erase(ids[i]);
}
void GL::vertexAttribPointer(GLuint, GLint size, GLenum, bool, GLsizei, size_t offset) {
  LOCK;
  if (size == 3) vaoVertex_[boundVao_] = {boundBuffer_, offset};  // the positions
}
void GL::enableVertexAttribArray(GLuint) {}

std::vector<float> GL::bufferFloats(GLuint buffer) {
  LOCK;
  auto& b = buffers_[buffer];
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
  activeUnit_ = (unit - GL_TEXTURE0) & 7;
}
void GL::bindTexture(GLenum, GLuint id) {
  LOCK;
  unitTextures_[activeUnit_] = id;
}
void GL::texParameteri(GLenum, GLenum, GLint) {}
void GL::texImage2D(GLenum, GLint, GLenum, GLsizei w, GLsizei h, GLint, GLenum format, GLenum, const void* data) {
  LOCK;
  auto& t = rec_.textures[unitTextures_[activeUnit_]];
  t.width = w;
  t.height = h;
  t.format = format;
  ++t.allocations;
  size_t bpp = format == GL_LUMINANCE_ALPHA ? 2 : 1;
  t.firstRow.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size_t(w) * bpp : 0));
}
void GL::texSubImage2D(GLenum, GLint, GLint, GLint, GLsizei w, GLsizei, GLenum format, GLenum, const void* data) {
  LOCK;
  auto& t = rec_.textures[unitTextures_[activeUnit_]];
  ++t.updates;
  size_t bpp = format == GL_LUMINANCE_ALPHA ? 2 : 1;
  t.firstRow.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size_t(w) * bpp : 0));
}
void GL::deleteTextures(GLsizei n, const GLuint* ids) {
  LOCK;
  for (GLsizei i = 0; i < n; ++i)
    if (ids[i]) --rec_.liveTextures, rec_.textures.erase(ids[i]);
}

void GL::viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  LOCK;
  rec_.viewport = {x, y, w, h};
}
void GL::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  LOCK;
  rec_.clearColor = {r, g, b, a};
}
void GL::clear(GLenum mask) {
  LOCK;
  ++rec_.clears;
  if (mask & GL_DEPTH_BUFFER_BIT) ++rec_.depthClears;
}
void GL::drawArrays(GLenum mode, GLint first, GLsizei count) {
  LOCK;
  DrawRecord d;
  d.program = currentProgram_;
  d.mode = mode;
  d.first = first;
  d.count = count;
  d.viewport = rec_.viewport;
  for (int i = 0; i < 3; ++i) d.textures[size_t(i)] = unitTextures_[size_t(i)];
  auto v = vaoVertex_.find(boundVao_);
  if (v != vaoVertex_.end()) {
    auto& b = buffers_[v->second.first];
    size_t from = v->second.second + size_t(first) * 12, bytes = size_t(count) * 12;
    if (from + bytes <= b.size()) {
      d.positions.resize(bytes / 4);
      memcpy(d.positions.data(), b.data() + from, bytes);
    }
  }
  auto prog = programs_.find(currentProgram_);
  if (prog != programs_.end())
    for (auto& [name, loc] : prog->second.locations) {
      auto& vals = uniformValues_[currentProgram_];
      if (vals.count(loc)) d.uniforms[name] = vals[loc];
    }
  rec_.uniforms = d.uniforms;
  rec_.draws.push_back(std::move(d));
  if (rec_.draws.size() > kKeptDraws) rec_.draws.pop_front();
}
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
