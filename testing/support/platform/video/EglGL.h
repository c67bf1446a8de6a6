/*
 * Declares a GL implementation backed by a real OpenGL ES 2 driver, for code that draws through
 * the GL interface. create() is the way to get an instance, since the constructor is private, and
 * makeCurrent() then binds its context to the calling thread. The drawing calls change the state
 * of that one context, so bindings and settings made by one user are seen by the next.
 * readPixels() returns what was drawn as bytes to compare.
 */
#pragma once
// A GL backend that really draws: an offscreen GL ES 2 context of Mesa's EGL (no window system), so tests
// can read back the pixels a render pass produced. One context serves every surface of the process; it is
// current on one thread at a time.
#include <memory>

#include "platform/video/GL.h"

namespace platform::gl {

class EglGL : public GL {
 public:
  // Null when no EGL display with GL ES 2 can be opened on this machine.
  static std::shared_ptr<EglGL> create();
  // Defined in the source file, where State is complete, because unique_ptr cannot delete an
  // incomplete type.
  ~EglGL() override;

  GLenum getError() override;
  void enable(GLenum cap) override;
  void depthMask(bool on) override;
  void depthFunc(GLenum func) override;
  GLuint createShader(GLenum type) override;
  void shaderSource(GLuint shader, const std::string& source) override;
  void compileShader(GLuint shader) override;
  void getShaderiv(GLuint shader, GLenum name, GLint* value) override;
  // max is a buffer size that includes the terminating zero, so at most max - 1 characters come
  // back.
  std::string getShaderInfoLog(GLuint shader, size_t max) override;
  void deleteShader(GLuint shader) override;
  GLuint createProgram() override;
  void attachShader(GLuint program, GLuint shader) override;
  void detachShader(GLuint program, GLuint shader) override;
  void linkProgram(GLuint program) override;
  void validateProgram(GLuint program) override;
  void getProgramiv(GLuint program, GLenum name, GLint* value) override;
  std::string getProgramInfoLog(GLuint program, size_t max) override;
  void deleteProgram(GLuint program) override;
  GLint getAttribLocation(GLuint program, const std::string& name) override;
  GLint getUniformLocation(GLuint program, const std::string& name) override;
  void useProgram(GLuint program) override;
  void uniform1f(GLint location, GLfloat v) override;
  void uniform1i(GLint location, GLint v) override;
  void uniformMatrix4fv(GLint location, const GLfloat* m) override;
  void genFramebuffers(GLsizei n, GLuint* ids) override;
  void genRenderbuffers(GLsizei n, GLuint* ids) override;
  void bindFramebuffer(GLenum target, GLuint id) override;
  void bindRenderbuffer(GLenum target, GLuint id) override;
  void renderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) override;
  void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb) override;
  void getRenderbufferParameteriv(GLenum target, GLenum name, GLint* value) override;
  void deleteFramebuffers(GLsizei n, const GLuint* ids) override;
  void deleteRenderbuffers(GLsizei n, const GLuint* ids) override;
  // Names made here belong to the caller, as with the other gen calls: the destructor deletes none
  // of them one by one.
  void genVertexArrays(GLsizei n, GLuint* ids) override;
  void bindVertexArray(GLuint id) override;
  void deleteVertexArrays(GLsizei n, const GLuint* ids) override;
  void genBuffers(GLsizei n, GLuint* ids) override;
  void bindBuffer(GLenum target, GLuint id) override;
  void bufferData(GLenum target, size_t bytes, const void* data, GLenum usage) override;
  void deleteBuffers(GLsizei n, const GLuint* ids) override;
  // offset counts bytes from the start of the bound array buffer, not from a client address.
  void vertexAttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride,
                           size_t offset) override;
  void enableVertexAttribArray(GLuint index) override;
  void genTextures(GLsizei n, GLuint* ids) override;
  void activeTexture(GLenum unit) override;
  void bindTexture(GLenum target, GLuint id) override;
  void texParameteri(GLenum target, GLenum name, GLint value) override;
  // Rows in data must be tightly packed. Null data reserves the texture without defined contents.
  void texImage2D(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const void* data) override;
  void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                     const void* data) override;
  void deleteTextures(GLsizei n, const GLuint* ids) override;
  void viewport(GLint x, GLint y, GLsizei w, GLsizei h) override;
  void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override;
  void clear(GLenum mask) override;
  void drawArrays(GLenum mode, GLint first, GLsizei count) override;
  void finish() override;
  // Acts on the renderbuffer bound at the time, so bind it before this call.
  void noteRenderbufferStorage(GLsizei w, GLsizei h) override;
  void notePresent() override;
  // Null releases the context, which must happen before another thread can take it.
  void makeCurrent(Context* context) override;
  // Reads the framebuffer bound at the time, with x and y counted from its lower left corner.
  std::vector<uint8_t> readPixels(GLint x, GLint y, GLsizei w, GLsizei h) override;

 private:
  EglGL() = default;
  // Only declared here, which keeps the EGL headers out of the files that include this one.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::gl
