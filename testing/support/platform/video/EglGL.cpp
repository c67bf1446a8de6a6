/*
 * Opens an offscreen EGL context and forwards the GL interface to the OpenGL ES 2 driver behind
 * it. create() fills State with the display, the context, a tiny surface and three extension entry
 * points, or returns null when a required step fails. It leaves the context not current, so
 * makeCurrent() with a non-null argument has to run on the drawing thread before the GL calls.
 * Those calls then act on whatever is bound in that context, and readPixels() fetches the result.
 */
#include "testing/support/platform/video/EglGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace platform::gl {

// EGL handles start at their EGL_NO_ values so that the destructor can tell which of them create()
// obtained.
struct EglGL::State {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  PFNGLGENVERTEXARRAYSOESPROC genVertexArrays = nullptr;
  PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = nullptr;
  PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays = nullptr;
};

std::shared_ptr<EglGL> EglGL::create() {
  auto gl = std::shared_ptr<EglGL>(new EglGL());
  gl->state_ = std::make_unique<State>();
  State& s = *gl->state_;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // Mesa's surfaceless platform needs no display server. The lookup is an extension entry that may
  // be absent, and the default display is tried when it is missing or yields nothing.
  if (getPlatformDisplay) s.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (s.display == EGL_NO_DISPLAY) s.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  // Returning null here or below drops the only shared_ptr, so the destructor cleans up whatever
  // part of the state was already filled.
  if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) return nullptr;
  // Asks for at least 8 bits each of red, green and blue, on a config that supports pbuffers and
  // ES 2. Alpha and depth are not requested.
  const EGLint configAttrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                EGL_BLUE_SIZE,    8,               EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(s.display, configAttrs, &config, 1, &count) || count < 1) return nullptr;
  // eglCreateContext makes a context for the API bound on the calling thread, so the binding comes
  // first.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, contextAttrs);
  // One pixel is enough because the surface just gives the context something to be current with;
  // larger images need a framebuffer object. GL takes its first viewport from this 1 by 1 surface,
  // so callers must set their own.
  const EGLint surfaceAttrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  s.surface = eglCreatePbufferSurface(s.display, config, surfaceAttrs);
  if (s.context == EGL_NO_CONTEXT || s.surface == EGL_NO_SURFACE) return nullptr;
  // Vertex array objects are an extension in ES 2, so their functions are looked up at run time.
  // All three must be found, which lets the forwarding methods call them without a null check.
  s.genVertexArrays = reinterpret_cast<PFNGLGENVERTEXARRAYSOESPROC>(eglGetProcAddress("glGenVertexArraysOES"));
  s.bindVertexArray = reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(eglGetProcAddress("glBindVertexArrayOES"));
  s.deleteVertexArrays =
      reinterpret_cast<PFNGLDELETEVERTEXARRAYSOESPROC>(eglGetProcAddress("glDeleteVertexArraysOES"));
  if (!s.genVertexArrays || !s.bindVertexArray || !s.deleteVertexArrays) return nullptr;
  return gl;
}

EglGL::~EglGL() {
  if (!state_ || state_->display == EGL_NO_DISPLAY) return;
  // Released first, because EGL puts off destroying a context or surface that is still current.
  // This releases it on the calling thread alone.
  eglMakeCurrent(state_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (state_->surface != EGL_NO_SURFACE) eglDestroySurface(state_->display, state_->surface);
  if (state_->context != EGL_NO_CONTEXT) eglDestroyContext(state_->display, state_->context);
  // The display stays initialised for the life of the process: terminating it unloads the driver, whose
  // own allocations would then look lost.
}

void EglGL::makeCurrent(Context* context) {
  // The argument is tested for null and otherwise unused: any non-null Context selects the same
  // EGL context, and null detaches it from the calling thread.
  if (context)
    eglMakeCurrent(state_->display, state_->surface, state_->surface, state_->context);
  else
    eglMakeCurrent(state_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::vector<uint8_t> EglGL::readPixels(GLint x, GLint y, GLsizei w, GLsizei h) {
  // Four bytes per pixel, so 2 by 3 pixels give 24 bytes. Rows are always a multiple of 4 bytes
  // long, so GL's default pack alignment adds no padding. Row 0 is the bottom one, and the pixel
  // at column c of row r starts at (r * w + c) * 4.
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// GL clears the error it returns, so asking twice does not report the same one again.
GLenum EglGL::getError() { return glGetError(); }
void EglGL::enable(GLenum cap) { glEnable(cap); }
void EglGL::depthMask(bool on) { glDepthMask(on ? GL_TRUE : GL_FALSE); }
void EglGL::depthFunc(GLenum func) { glDepthFunc(func); }
GLuint EglGL::createShader(GLenum type) { return glCreateShader(type); }
void EglGL::shaderSource(GLuint shader, const std::string& source) {
  const char* text = source.c_str();
  // The null length array makes GL read up to the terminating zero. GL copies the text, so source
  // may go away afterwards.
  glShaderSource(shader, 1, &text, nullptr);
}
void EglGL::compileShader(GLuint shader) { glCompileShader(shader); }
void EglGL::getShaderiv(GLuint shader, GLenum name, GLint* value) { glGetShaderiv(shader, name, value); }
std::string EglGL::getShaderInfoLog(GLuint shader, size_t max) {
  std::string log(max, '\0');
  GLsizei n = 0;
  glGetShaderInfoLog(shader, GLsizei(max), &n, log.data());
  // max includes the terminating zero but n does not: with max 512 a 20-character log returns 20
  // characters, and a longer log is cut at 511. If GL writes nothing, n stays 0 and the result is
  // empty.
  log.resize(size_t(n));
  return log;
}
void EglGL::deleteShader(GLuint shader) { glDeleteShader(shader); }
GLuint EglGL::createProgram() { return glCreateProgram(); }
void EglGL::attachShader(GLuint program, GLuint shader) { glAttachShader(program, shader); }
void EglGL::detachShader(GLuint program, GLuint shader) { glDetachShader(program, shader); }
void EglGL::linkProgram(GLuint program) { glLinkProgram(program); }
void EglGL::validateProgram(GLuint program) { glValidateProgram(program); }
void EglGL::getProgramiv(GLuint program, GLenum name, GLint* value) { glGetProgramiv(program, name, value); }
std::string EglGL::getProgramInfoLog(GLuint program, size_t max) {
  std::string log(max, '\0');
  GLsizei n = 0;
  glGetProgramInfoLog(program, GLsizei(max), &n, log.data());
  log.resize(size_t(n));
  return log;
}
void EglGL::deleteProgram(GLuint program) { glDeleteProgram(program); }
GLint EglGL::getAttribLocation(GLuint program, const std::string& name) {
  // Gives -1 when the linked program has no active attribute of that name.
  return glGetAttribLocation(program, name.c_str());
}
GLint EglGL::getUniformLocation(GLuint program, const std::string& name) {
  // Also -1 for an unknown name, but GL silently ignores uniform calls at location -1.
  return glGetUniformLocation(program, name.c_str());
}
void EglGL::useProgram(GLuint program) { glUseProgram(program); }
void EglGL::uniform1f(GLint location, GLfloat v) { glUniform1f(location, v); }
void EglGL::uniform1i(GLint location, GLint v) { glUniform1i(location, v); }
// Sets one matrix of 16 floats in column-major order; ES 2 accepts no transpose, hence GL_FALSE.
void EglGL::uniformMatrix4fv(GLint location, const GLfloat* m) { glUniformMatrix4fv(location, 1, GL_FALSE, m); }
void EglGL::genFramebuffers(GLsizei n, GLuint* ids) { glGenFramebuffers(n, ids); }
void EglGL::genRenderbuffers(GLsizei n, GLuint* ids) { glGenRenderbuffers(n, ids); }
void EglGL::bindFramebuffer(GLenum target, GLuint id) { glBindFramebuffer(target, id); }
void EglGL::bindRenderbuffer(GLenum target, GLuint id) { glBindRenderbuffer(target, id); }
void EglGL::renderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
  glRenderbufferStorage(target, format, w, h);
}
void EglGL::framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb) {
  glFramebufferRenderbuffer(target, attachment, rbTarget, rb);
}
void EglGL::getRenderbufferParameteriv(GLenum target, GLenum name, GLint* value) {
  glGetRenderbufferParameteriv(target, name, value);
}
void EglGL::deleteFramebuffers(GLsizei n, const GLuint* ids) { glDeleteFramebuffers(n, ids); }
void EglGL::deleteRenderbuffers(GLsizei n, const GLuint* ids) { glDeleteRenderbuffers(n, ids); }
void EglGL::genVertexArrays(GLsizei n, GLuint* ids) { state_->genVertexArrays(n, ids); }
void EglGL::bindVertexArray(GLuint id) { state_->bindVertexArray(id); }
void EglGL::deleteVertexArrays(GLsizei n, const GLuint* ids) { state_->deleteVertexArrays(n, ids); }
void EglGL::genBuffers(GLsizei n, GLuint* ids) { glGenBuffers(n, ids); }
void EglGL::bindBuffer(GLenum target, GLuint id) { glBindBuffer(target, id); }
void EglGL::bufferData(GLenum target, size_t bytes, const void* data, GLenum usage) {
  glBufferData(target, GLsizeiptr(bytes), data, usage);
}
void EglGL::deleteBuffers(GLsizei n, const GLuint* ids) { glDeleteBuffers(n, ids); }
void EglGL::vertexAttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride,
                                size_t offset) {
  // GL takes the byte offset disguised as a pointer. It refers to the buffer bound to
  // GL_ARRAY_BUFFER at the time of this call.
  glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                        reinterpret_cast<const void*>(offset));
}
void EglGL::enableVertexAttribArray(GLuint index) { glEnableVertexAttribArray(index); }
void EglGL::genTextures(GLsizei n, GLuint* ids) { glGenTextures(n, ids); }
void EglGL::activeTexture(GLenum unit) { glActiveTexture(unit); }
void EglGL::bindTexture(GLenum target, GLuint id) { glBindTexture(target, id); }
void EglGL::texParameteri(GLenum target, GLenum name, GLint value) { glTexParameteri(target, name, value); }
void EglGL::texImage2D(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border,
                       GLenum format, GLenum type, const void* data) {
  // GL's default alignment of 4 expects padded rows: a one-byte format 3 pixels wide would be read
  // 4 bytes per row, skewing tightly packed data. The setting stays in the context.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(target, level, GLint(internal), w, h, border, format, type, data);
}
void EglGL::texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                          GLenum type, const void* data) {
  // Set again here so that the upload does not depend on an earlier texImage2D.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(target, level, x, y, w, h, format, type, data);
}
void EglGL::deleteTextures(GLsizei n, const GLuint* ids) { glDeleteTextures(n, ids); }
void EglGL::viewport(GLint x, GLint y, GLsizei w, GLsizei h) { glViewport(x, y, w, h); }
void EglGL::clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { glClearColor(r, g, b, a); }
void EglGL::clear(GLenum mask) { glClear(mask); }
void EglGL::drawArrays(GLenum mode, GLint first, GLsizei count) { glDrawArrays(mode, first, count); }
void EglGL::finish() { glFinish(); }
// Gives the currently bound renderbuffer real RGBA storage; without any, a framebuffer using it
// would be incomplete.
void EglGL::noteRenderbufferStorage(GLsizei w, GLsizei h) { glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h); }
// Nothing is swapped, as there is no window. The flush submits pending commands without waiting
// for them, unlike finish().
void EglGL::notePresent() { glFlush(); }

}  // namespace platform::gl
