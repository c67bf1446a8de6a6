#pragma once
// The GL ES 2 calls the video drawing makes, behind one facade, with a backend that records what they do:
// texture sizes and uploads, uniforms by name, the viewport, buffer contents (vertex order) and draws, so
// geometry can be checked without a GPU. Contexts, drawable layers and presenting stand in for the phone's
// GL surfaces: the recording backend also keeps a software copy of what a context draws into its drawable
// (clears, and pictures drawn from luma and chroma textures as the video programs draw them), which
// presenting hands to the layer's surface for the screen.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/graphics/YuvCanvas.h"

namespace platform::gl {

using GLuint = uint32_t;
using GLint = int32_t;
using GLenum = uint32_t;
using GLsizei = int32_t;
using GLfloat = float;

inline constexpr GLenum GL_NO_ERROR = 0;
inline constexpr GLenum GL_INVALID_ENUM = 0x0500;
inline constexpr GLenum GL_INVALID_OPERATION = 0x0502;
inline constexpr GLint GL_TRUE = 1;
inline constexpr GLint GL_FALSE = 0;
inline constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;
inline constexpr GLenum GL_DEPTH_BUFFER_BIT = 0x0100;
inline constexpr GLenum GL_COLOR_BUFFER_BIT = 0x4000;
inline constexpr GLenum GL_LEQUAL = 0x0203;
inline constexpr GLenum GL_DEPTH_TEST = 0x0B71;
inline constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
inline constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
inline constexpr GLenum GL_FLOAT = 0x1406;
inline constexpr GLenum GL_LUMINANCE = 0x1909;
inline constexpr GLenum GL_LUMINANCE_ALPHA = 0x190A;
inline constexpr GLenum GL_LINEAR = 0x2601;
inline constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
inline constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
inline constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
inline constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
inline constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;
inline constexpr GLenum GL_DEPTH_COMPONENT16 = 0x81A5;
inline constexpr GLenum GL_TEXTURE0 = 0x84C0;
inline constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
inline constexpr GLenum GL_STATIC_DRAW = 0x88E4;
inline constexpr GLenum GL_FRAGMENT_SHADER = 0x8B30;
inline constexpr GLenum GL_VERTEX_SHADER = 0x8B31;
inline constexpr GLenum GL_COMPILE_STATUS = 0x8B81;
inline constexpr GLenum GL_LINK_STATUS = 0x8B82;
inline constexpr GLenum GL_VALIDATE_STATUS = 0x8B83;
inline constexpr GLenum GL_INFO_LOG_LENGTH = 0x8B84;
inline constexpr GLenum GL_COLOR_ATTACHMENT0 = 0x8CE0;
inline constexpr GLenum GL_DEPTH_ATTACHMENT = 0x8D00;
inline constexpr GLenum GL_FRAMEBUFFER = 0x8D40;
inline constexpr GLenum GL_RENDERBUFFER = 0x8D41;
inline constexpr GLenum GL_RENDERBUFFER_WIDTH = 0x8D42;
inline constexpr GLenum GL_RENDERBUFFER_HEIGHT = 0x8D43;

// A drawable surface's layer: its pixel size is the bounds times the contents scale.
struct DrawableLayer {
  float width = 0, height = 0;
  float contentsScale = 1;
  bool opaque = false;
  bool retainedBacking = false;
  bool refuseStorage = false;  // tests: the layer cannot back a renderbuffer
  // What the phone's screen shows of the layer: the picture its renderbuffer presented last.
  std::shared_ptr<PictureSurface> surface = std::make_shared<PictureSurface>();
};

// What one context has bound, and the software copy of the renderbuffer a drawable gave storage (black
// until drawn; no size without a drawable), as the recording backend keeps them.
struct ContextState {
  GLuint program = 0, vertexArray = 0, arrayBuffer = 0, renderbuffer = 0;
  GLuint activeUnit = 0;
  std::array<GLuint, 8> unitTextures{};
  std::array<GLint, 4> viewport{};
  std::array<GLfloat, 4> clearColor{};
  YuvCanvas pixels;
  double scale = 1;
  std::shared_ptr<PictureSurface> surface;
};

class Context {
 public:
  explicit Context(int apiVersion);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  int api() const { return api_; }
  // The context current on the calling thread.
  static bool setCurrent(Context* context);
  static Context* current();
  // Gives the bound renderbuffer the layer's pixel size; false when the layer refuses.
  bool renderbufferStorageFromDrawable(GLenum target, DrawableLayer* layer);
  // Hands the copy of what was drawn to the drawable's surface.
  bool presentRenderbuffer(GLenum target);

 private:
  friend class GL;
  int api_;
  ContextState state_;  // guarded by the backend's mutex
};

// What the recording backend remembers.
struct TextureRecord {
  GLsizei width = 0, height = 0;
  GLenum format = 0;
  int allocations = 0;  // full uploads (glTexImage2D)
  int updates = 0;      // content replacements (glTexSubImage2D)
  std::vector<uint8_t> firstRow;
  std::vector<uint8_t> texels;  // every row, width x 1 (luminance) or 2 (luminance and alpha) bytes
};
struct DrawRecord {
  GLuint program = 0;
  GLenum mode = 0;
  GLint first = 0;
  GLsizei count = 0;
  std::array<GLint, 4> viewport{};
  std::array<GLuint, 3> textures{};  // bound to units 0..2
  std::vector<float> positions;      // the drawn quad's corners (x, y, z)
  std::map<std::string, std::vector<float>> uniforms;
};

class GL {
 public:
  virtual ~GL() = default;
  // The backend every call goes to (the recording one unless another is installed).
  static GL& api();
  static void install(std::shared_ptr<GL> backend);
  static void resetRecording();

  virtual GLenum getError();
  virtual void enable(GLenum cap);
  virtual void depthMask(bool on);
  virtual void depthFunc(GLenum func);
  virtual GLuint createShader(GLenum type);
  virtual void shaderSource(GLuint shader, const std::string& source);
  virtual void compileShader(GLuint shader);
  virtual void getShaderiv(GLuint shader, GLenum name, GLint* value);
  virtual std::string getShaderInfoLog(GLuint shader, size_t max);
  virtual void deleteShader(GLuint shader);
  virtual GLuint createProgram();
  virtual void attachShader(GLuint program, GLuint shader);
  virtual void detachShader(GLuint program, GLuint shader);
  virtual void linkProgram(GLuint program);
  virtual void validateProgram(GLuint program);
  virtual void getProgramiv(GLuint program, GLenum name, GLint* value);
  virtual std::string getProgramInfoLog(GLuint program, size_t max);
  virtual void deleteProgram(GLuint program);
  virtual GLint getAttribLocation(GLuint program, const std::string& name);
  virtual GLint getUniformLocation(GLuint program, const std::string& name);
  virtual void useProgram(GLuint program);
  virtual void uniform1f(GLint location, GLfloat v);
  virtual void uniform1i(GLint location, GLint v);
  virtual void uniformMatrix4fv(GLint location, const GLfloat* m);

  virtual void genFramebuffers(GLsizei n, GLuint* ids);
  virtual void genRenderbuffers(GLsizei n, GLuint* ids);
  virtual void bindFramebuffer(GLenum target, GLuint id);
  virtual void bindRenderbuffer(GLenum target, GLuint id);
  virtual void renderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h);
  virtual void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb);
  virtual void getRenderbufferParameteriv(GLenum target, GLenum name, GLint* value);
  virtual void deleteFramebuffers(GLsizei n, const GLuint* ids);
  virtual void deleteRenderbuffers(GLsizei n, const GLuint* ids);

  virtual void genVertexArrays(GLsizei n, GLuint* ids);
  virtual void bindVertexArray(GLuint id);
  virtual void deleteVertexArrays(GLsizei n, const GLuint* ids);
  virtual void genBuffers(GLsizei n, GLuint* ids);
  virtual void bindBuffer(GLenum target, GLuint id);
  virtual void bufferData(GLenum target, size_t bytes, const void* data, GLenum usage);
  virtual void deleteBuffers(GLsizei n, const GLuint* ids);
  virtual void vertexAttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride, size_t offset);
  virtual void enableVertexAttribArray(GLuint index);

  virtual void genTextures(GLsizei n, GLuint* ids);
  virtual void activeTexture(GLenum unit);
  virtual void bindTexture(GLenum target, GLuint id);
  virtual void texParameteri(GLenum target, GLenum name, GLint value);
  virtual void texImage2D(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const void* data);
  virtual void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                     const void* data);
  virtual void deleteTextures(GLsizei n, const GLuint* ids);

  virtual void viewport(GLint x, GLint y, GLsizei w, GLsizei h);
  virtual void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
  virtual void clear(GLenum mask);
  virtual void drawArrays(GLenum mode, GLint first, GLsizei count);
  virtual void finish();
  virtual void noteRenderbufferStorage(GLsizei w, GLsizei h);
  virtual void notePresent();
  // Surface hooks: a context becomes current on the calling thread, the bound renderbuffer takes a
  // drawable's size, the drawable is presented; and the pixels of the bound framebuffer (RGBA rows from
  // the bottom), which only a backend that really draws can give.
  virtual void makeCurrent(Context* context);
  virtual std::vector<uint8_t> readPixels(GLint x, GLint y, GLsizei w, GLsizei h);

  // Draws the recording keeps: the newest ones, since a video draws for as long as it plays.
  static constexpr size_t kKeptDraws = 256;

  // Recorded state.
  struct Recording {
    std::map<GLuint, TextureRecord> textures;
    std::deque<DrawRecord> draws;  // the last kKeptDraws, oldest first
    std::array<GLint, 4> viewport{};
    int clears = 0;
    int depthClears = 0;
    int presents = 0;
    int finishes = 0;
    std::array<float, 4> clearColor{};
    size_t liveTextures = 0, liveBuffers = 0, liveVertexArrays = 0, livePrograms = 0, liveShaders = 0;
    size_t liveFramebuffers = 0, liveRenderbuffers = 0;
    std::map<std::string, std::vector<float>> uniforms;  // of the program in use, by name
    // Faults tests inject.
    bool failCompile = false;
    bool failLink = false;
    bool failDepthTest = false;
  };
  Recording& recording() { return rec_; }
  platform::Mutex& mutex() { return mutex_; }
  // Positions uploaded to a buffer, as floats.
  std::vector<float> bufferFloats(GLuint buffer);

 private:
  struct Program {
    std::vector<GLuint> shaders;
    bool linked = false;
    std::map<std::string, GLint> locations;
  };
  // The calling thread's current context's state, or the state of calls made with none current.
  ContextState& bound();
  // The software copy of a draw of luma and chroma textures (a quad as a strip of four vertices).
  void drawCopy(ContextState& s, GLint first);
  platform::Mutex mutex_;
  Recording rec_;
  GLuint next_ = 1;
  GLenum error_ = GL_NO_ERROR;
  std::map<GLuint, std::pair<GLenum, std::string>> shaders_;
  std::map<GLuint, Program> programs_;
  ContextState loose_;
  std::map<GLuint, std::vector<uint8_t>> buffers_;
  // vertex array -> (buffer, byte offset) of the positions (three floats a vertex) and of the texture
  // coordinates (two)
  std::map<GLuint, std::pair<GLuint, size_t>> vaoVertex_, vaoTexcoord_;
  std::map<GLuint, std::array<GLint, 2>> renderbufferSizes_;
  std::map<GLuint, std::map<GLint, std::vector<float>>> uniformValues_;
};

}  // namespace platform::gl
