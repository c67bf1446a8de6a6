#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "platform/core/LargeBuffers.h"

// Colour pixels are native-endian 32-bit words 0xAARRGGBB; on a little-endian machine their bytes are
// B, G, R, A, which is what the BGRA/BGRX layouts of libpng and libjpeg-turbo read and write.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel layouts assume a little-endian machine");

namespace platform::imagecodecs {
namespace {

bool withinLimits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= 65535 && height <= 65535 &&
         width * height <= static_cast<uint64_t>(kMaxPixels);
}

size_t bytesPerPixel(Image::Format format) { return format == Image::Format::Gray8 ? 1 : 4; }

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void jpegQuiet(j_common_ptr) {}  // warnings about damaged data are not printed

// Everything the decoder touches lives here, on the heap, so that nothing on the stack is changed between
// setjmp and a longjmp out of libjpeg.
struct JpegDecode {
  jpeg_decompress_struct info{};
  JpegError error{};
  Decoded out;
  Bytes row;
};

struct JpegEncode {
  jpeg_compress_struct info{};
  JpegError error{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

bool isPng(const uint8_t* p, size_t n) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return n >= 8 && std::memcmp(p, kSignature, 8) == 0;
}

bool isJpeg(const uint8_t* p, size_t n) { return n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF; }

std::optional<Decoded> decodeJpeg(const Bytes& data) {
  if (!isJpeg(data.data(), data.size())) return std::nullopt;
  auto d = std::make_unique<JpegDecode>();
  d->info.err = jpeg_std_error(&d->error.manager);
  d->error.manager.error_exit = jpegErrorExit;
  d->error.manager.output_message = jpegQuiet;
  if (setjmp(d->error.jump)) {
    jpeg_destroy_decompress(&d->info);
    return std::nullopt;
  }
  jpeg_create_decompress(&d->info);
  jpeg_mem_src(&d->info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK ||
      !withinLimits(d->info.image_width, d->info.image_height)) {
    jpeg_destroy_decompress(&d->info);
    return std::nullopt;
  }
  const J_COLOR_SPACE source = d->info.jpeg_color_space;
  const bool cmyk = source == JCS_CMYK || source == JCS_YCCK;
  if (source == JCS_GRAYSCALE) {
    d->info.out_color_space = JCS_GRAYSCALE;
    d->out.format = Image::Format::Gray8;
  } else {
    d->info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    d->out.format = Image::Format::Rgb24;
  }
  jpeg_start_decompress(&d->info);
  const int width = static_cast<int>(d->info.output_width);
  const int height = static_cast<int>(d->info.output_height);
  const size_t stride = static_cast<size_t>(width) * bytesPerPixel(d->out.format);
  d->out.width = width;
  d->out.height = height;
  d->out.pixels.assign(stride * static_cast<size_t>(height), 0);
  d->row.resize(static_cast<size_t>(width) * 4);
  while (d->info.output_scanline < d->info.output_height) {
    uint8_t* target = d->out.pixels.data() + stride * d->info.output_scanline;
    JSAMPROW rows[1] = {cmyk ? d->row.data() : target};
    if (jpeg_read_scanlines(&d->info, rows, 1) != 1) break;
    if (cmyk) {
      // Adobe writes CMYK inverted, as nearly every CMYK JPEG is.
      for (int x = 0; x < width; ++x) {
        const uint8_t* s = d->row.data() + x * 4;
        const unsigned k = s[3];
        target[x * 4 + 0] = static_cast<uint8_t>((s[2] * k + 127) / 255);
        target[x * 4 + 1] = static_cast<uint8_t>((s[1] * k + 127) / 255);
        target[x * 4 + 2] = static_cast<uint8_t>((s[0] * k + 127) / 255);
        target[x * 4 + 3] = 0xFF;
      }
    }
  }
  jpeg_finish_decompress(&d->info);
  jpeg_destroy_decompress(&d->info);
  d->out.orientation = jpegOrientation(data);
  return std::move(d->out);
}

namespace {

// Rows from `pixels` (packed) when given, else from `rowAt`; the integer transform for the latter.
std::optional<Bytes> compressJpeg(Image::Format format, int width, int height,
                                  const std::function<const uint8_t*(int)>& rowAt, int quality, const Bytes* pixels) {
  auto e = std::make_unique<JpegEncode>();
  e->info.err = jpeg_std_error(&e->error.manager);
  e->error.manager.error_exit = jpegErrorExit;
  e->error.manager.output_message = jpegQuiet;
  if (setjmp(e->error.jump)) {
    jpeg_destroy_compress(&e->info);
    std::free(e->buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&e->info);
  jpeg_mem_dest(&e->info, &e->buffer, &e->size);
  e->info.image_width = static_cast<JDIMENSION>(width);
  e->info.image_height = static_cast<JDIMENSION>(height);
  if (format == Image::Format::Gray8) {
    e->info.input_components = 1;
    e->info.in_color_space = JCS_GRAYSCALE;
  } else {
    e->info.input_components = 4;
    e->info.in_color_space = JCS_EXT_BGRX;  // premultiplied colour: alpha dropped over black
  }
  jpeg_set_defaults(&e->info);
  jpeg_set_quality(&e->info, quality, TRUE);
  if (!pixels) e->info.dct_method = JDCT_IFAST;
  jpeg_start_compress(&e->info, TRUE);
  const size_t stride = static_cast<size_t>(width) * bytesPerPixel(format);
  while (e->info.next_scanline < e->info.image_height) {
    const int y = static_cast<int>(e->info.next_scanline);
    JSAMPROW rows[1] = {const_cast<uint8_t*>(pixels ? pixels->data() + stride * size_t(y) : rowAt(y))};
    jpeg_write_scanlines(&e->info, rows, 1);
  }
  jpeg_finish_compress(&e->info);
  Bytes out(e->buffer, e->buffer + e->size);
  jpeg_destroy_compress(&e->info);
  std::free(e->buffer);
  return out;
}

}  // namespace

std::optional<Bytes> encodeJpeg(Image::Format format, int width, int height, const Bytes& pixels,
                                int quality) {
  return compressJpeg(format, width, height, nullptr, quality, &pixels);
}

std::optional<Bytes> encodeJpegRows(Image::Format format, int width, int height,
                                    const std::function<const uint8_t*(int)>& rowAt, int quality) {
  if (!rowAt) return std::nullopt;
  return compressJpeg(format, width, height, rowAt, quality, nullptr);
}

ImageOrientation jpegOrientation(const Bytes& data) {
  static const ImageOrientation kByExif[9] = {ImageOrientation::Up,           ImageOrientation::Up,
                                              ImageOrientation::UpMirrored,   ImageOrientation::Down,
                                              ImageOrientation::DownMirrored, ImageOrientation::LeftMirrored,
                                              ImageOrientation::Right,        ImageOrientation::RightMirrored,
                                              ImageOrientation::Left};
  const uint8_t* p = data.data();
  const size_t n = data.size();
  if (!isJpeg(p, n)) return ImageOrientation::Up;
  size_t pos = 2;
  while (pos + 4 <= n && p[pos] == 0xFF) {
    const uint8_t marker = p[pos + 1];
    if (marker == 0xDA || marker == 0xD9) break;  // image data follows: no more headers
    const size_t length = be16(p + pos + 2);
    if (length < 2 || pos + 2 + length > n) break;
    const uint8_t* seg = p + pos + 4;
    const size_t segLen = length - 2;
    if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
      const uint8_t* tiff = seg + 6;
      const size_t tiffLen = segLen - 6;
      const bool little = tiff[0] == 'I' && tiff[1] == 'I';
      if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) break;
      auto u16 = [&](size_t at) -> uint32_t {
        return little ? (tiff[at] | tiff[at + 1] << 8) : (tiff[at] << 8 | tiff[at + 1]);
      };
      auto u32 = [&](size_t at) -> uint32_t {
        return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
      };
      if (u16(2) != 42) break;
      const size_t ifd = u32(4);
      if (ifd + 2 > tiffLen) break;
      const size_t count = u16(ifd);
      for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiffLen) break;
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
          const uint32_t value = u16(entry + 8);
          return value >= 1 && value <= 8 ? kByExif[value] : ImageOrientation::Up;
        }
      }
      break;
    }
    pos += 2 + length;
  }
  return ImageOrientation::Up;
}

// ---- PNG ----

std::optional<Decoded> decodePng(const Bytes& data) {
  if (!isPng(data.data(), data.size())) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  if (!withinLimits(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Decoded out;
  const bool alpha = image.format & PNG_FORMAT_FLAG_ALPHA;
  const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
  if (!alpha && !colour) {
    image.format = PNG_FORMAT_GRAY;
    out.format = Image::Format::Gray8;
  } else {
    image.format = PNG_FORMAT_BGRA;
    out.format = alpha ? Image::Format::Argb32 : Image::Format::Rgb24;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  if (out.format == Image::Format::Argb32) {
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
      const unsigned a = out.pixels[i + 3];
      for (int c = 0; c < 3; ++c)
        out.pixels[i + c] = static_cast<uint8_t>((out.pixels[i + c] * a + 127) / 255);
    }
  }
  return out;
}

std::optional<Bytes> encodePng(Image::Format format, int width, int height, const Bytes& pixels, bool fast) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  if (fast) image.flags |= PNG_IMAGE_FLAG_FAST;
  Bytes converted;
  const Bytes* source = &pixels;
  if (format == Image::Format::Gray8) {
    image.format = PNG_FORMAT_GRAY;
  } else if (format == Image::Format::Rgb24) {
    image.format = PNG_FORMAT_BGR;
    converted.resize(pixels.size() / 4 * 3);
    const uint8_t* in = pixels.data();
    uint8_t* out = converted.data();
    for (size_t n = pixels.size() / 4; n > 0; --n, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
    source = &converted;
  } else {
    image.format = PNG_FORMAT_BGRA;
    converted = pixels;
    for (size_t i = 0; i < converted.size(); i += 4) {
      const unsigned a = converted[i + 3];
      for (int c = 0; c < 3; ++c)
        converted[i + c] = a ? static_cast<uint8_t>(std::min(255u, (converted[i + c] * 255 + a / 2) / a)) : 0;
    }
    source = &converted;
  }
  // One pass into a buffer of the largest size the image can take (asking libpng for the size first would
  // compress the whole image twice), then only what was written is kept.
  // The buffer is left uninitialised: clearing the largest size costs more than compressing a flat screen.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  if (!png_image_write_to_memory(&image, buffer.get(), &size, 0, source->data(), 0, nullptr))
    return std::nullopt;
  return Bytes(buffer.get(), buffer.get() + size);
}

namespace {

struct PngOut {
  Bytes bytes;
  std::jmp_buf jump;
};

void pngWrite(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + n);
}

void pngFlush(png_structp) {}

void pngError(png_structp png, png_const_charp) { std::longjmp(static_cast<PngOut*>(png_get_error_ptr(png))->jump, 1); }

void pngWarning(png_structp, png_const_charp) {}

// Opaque native words as PNG rows of three colour bytes, with the filters and zlib level given.
std::optional<Bytes> encodePngOpaque(int width, int height, const Bytes& pixels, int filters, int level) {
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height) * 4) return std::nullopt;
  PngOut out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, pngError, pngWarning);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(out.jump)) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::nullopt;
  }
  // Rows of three colour bytes and a fourth to drop.
  out.bytes.reserve(size_t(width) * size_t(height) * 3 / (level > 0 ? 4 : 1) + size_t(height) * 8 + 1024);
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  const bool little = std::endian::native == std::endian::little;
  if (little) png_set_bgr(png);  // the native word's bytes are B, G, R, unused
  png_set_filler(png, 0, little ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(y) * size_t(width) * 4));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(out.bytes);
}

}  // namespace

std::optional<Bytes> encodePngStored(int width, int height, const Bytes& pixels) {
  // Stored blocks cost little more than the copy.
  return encodePngOpaque(width, height, pixels, PNG_FILTER_NONE, 0);
}

std::optional<Bytes> encodePngQuick(int width, int height, const Bytes& pixels) {
  return encodePngOpaque(width, height, pixels, PNG_FILTER_SUB, 1);
}

// ---- PNG from rows, in pieces ----

namespace {

void putBig32(Bytes& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

// A chunk: its length, type and data, and the CRC of type and data.
void putChunk(Bytes& out, const char* type, const uint8_t* data, size_t size) {
  putBig32(out, uint32_t(size));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  putBig32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(4 + size))));
}

// One piece of the image data: its rows filtered, compressed as raw deflate ending on a byte boundary (the
// last one ending the stream), with the Adler-32 of what went in.
struct PngPiece {
  Bytes compressed;
  size_t size = 0;
  uLong adler = 1;
  uLong length = 0;
  bool ok = false;
};

// Row bytes in PNG order for a native word: R, G, B and, with alpha, A undone from premultiplied.
void pngRowOf(const uint8_t* in, int width, int channels, uint8_t* out) {
  constexpr bool little = std::endian::native == std::endian::little;
  constexpr int r = little ? 2 : 1, g = little ? 1 : 2, b = little ? 0 : 3, a = little ? 3 : 0;
  if (channels == 1) {
    std::memcpy(out, in, size_t(width));
    return;
  }
  for (int x = 0; x < width; ++x, in += 4, out += channels) {
    if (channels == 3) {
      out[0] = in[r];
      out[1] = in[g];
      out[2] = in[b];
      continue;
    }
    const unsigned alpha = in[a];
    auto undo = [alpha](unsigned c) { return alpha ? uint8_t(std::min(255u, (c * 255 + alpha / 2) / alpha)) : uint8_t(0); };
    out[0] = undo(in[r]);
    out[1] = undo(in[g]);
    out[2] = undo(in[b]);
    out[3] = uint8_t(alpha);
  }
}

// A deflate stream and its output buffer, kept by each thread that writes pieces all its life (it said so
// with keepPngWriter): made once, reset for each piece (a new one would allocate and fault in its window and
// tables every time). Another thread makes one for its piece and lets it go after: what a thread keeps does
// not depend on whether it ever wrote a picture.
struct KeptDeflate {
  static constexpr size_t kKeptOut = 512 * 1024;
  z_stream z{};
  bool ready = false;
  int level = -1;
  std::unique_ptr<uint8_t[]> out;
  size_t outSize = 0;
  ~KeptDeflate() {
    if (ready) deflateEnd(&z);
  }
  // Ready for a new stream at `level`.
  KeptDeflate& at(int wanted) {
    if (ready && level == wanted && deflateReset(&z) == Z_OK) return *this;
    if (ready) deflateEnd(&z);
    z = z_stream{};
    ready = deflateInit2(&z, wanted, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    level = wanted;
    return *this;
  }
  // The calling thread's, made by keepPngWriter; null on a thread that did not ask to keep one.
  static std::unique_ptr<KeptDeflate>& ofThisThread() {
    thread_local std::unique_ptr<KeptDeflate> kept;
    return kept;
  }
};

PngPiece compressPngRows(const std::function<const uint8_t*(int)>& rowAt, int width, int channels, int y0, int y1,
                         int level, int filter, bool last) {
  PngPiece piece;
  const size_t rowBytes = size_t(width) * size_t(channels);
  // Both buffers are frame-sized: kept ones spare the page faults of new ones.
  Bytes filtered = LargeBuffers::take((rowBytes + 1) * size_t(y1 - y0), false);
  uint8_t* out = filtered.data();
  for (int y = y0; y < y1; ++y, out += rowBytes + 1) {
    out[0] = uint8_t(filter);
    pngRowOf(rowAt(y), width, channels, out + 1);
    if (filter == 1)
      for (size_t i = rowBytes; i-- > size_t(channels);) out[1 + i] = uint8_t(out[1 + i] - out[1 + i - channels]);
  }
  piece.length = uLong(filtered.size());
  piece.adler = adler32(1, filtered.data(), uInt(filtered.size()));
  std::unique_ptr<KeptDeflate>& ofThread = KeptDeflate::ofThisThread();
  std::optional<KeptDeflate> once;  // for a thread that keeps none, freed with the piece
  KeptDeflate& kept = ofThread ? ofThread->at(level) : once.emplace().at(level);
  if (!kept.ready) {
    LargeBuffers::give(std::move(filtered));
    return piece;
  }
  z_stream& z = kept.z;
  const size_t bound = deflateBound(&z, uLong(filtered.size())) + 16;
  // Left uninitialised: of the largest size it may take, only what deflate writes is touched. A piece's
  // worth is kept; a larger one (a whole frame written alone) is the thread's only for the while.
  std::unique_ptr<uint8_t[]> larger;
  if (kept.outSize < bound && bound <= KeptDeflate::kKeptOut) {
    kept.out.reset(new uint8_t[bound]);
    kept.outSize = bound;
  }
  uint8_t* into = kept.outSize >= bound ? kept.out.get() : (larger.reset(new uint8_t[bound]), larger.get());
  z.next_in = filtered.data();
  z.avail_in = uInt(filtered.size());
  z.next_out = into;
  z.avail_out = uInt(bound);
  const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  piece.ok = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
  piece.size = bound - z.avail_out;
  piece.compressed.assign(into, into + piece.size);
  LargeBuffers::give(std::move(filtered));
  return piece;
}

bool allOpaque(const std::function<const uint8_t*(int)>& rowAt, int width, int height) {
  const size_t alpha = std::endian::native == std::endian::little ? 3 : 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = rowAt(y);
    uint8_t all = 0xFF;
    for (size_t at = alpha, end = size_t(width) * 4; at < end; at += 4) all &= row[at];
    if (all != 0xFF) return false;
  }
  return true;
}

}  // namespace

void keepPngWriter(int level) {
  std::unique_ptr<KeptDeflate>& kept = KeptDeflate::ofThisThread();
  if (!kept) kept = std::make_unique<KeptDeflate>();
  kept->at(level);
  // A piece's largest worth at once: what the thread keeps does not grow with the pieces it is given.
  if (!kept->out) {
    kept->out.reset(new uint8_t[KeptDeflate::kKeptOut]);
    kept->outSize = KeptDeflate::kKeptOut;
  }
}

std::optional<Bytes> encodePngRows(Image::Format format, int width, int height,
                                   const std::function<const uint8_t*(int)>& rowAt, int level, int filter,
                                   int pieces, const RunPieces& run) {
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels || (filter != 0 && filter != 1) ||
      level < 0 || level > 9)
    return std::nullopt;
  const int channels = format == Image::Format::Gray8                                       ? 1
                       : format == Image::Format::Rgb24 || allOpaque(rowAt, width, height) ? 3
                                                                                           : 4;
  pieces = std::clamp(pieces, 1, height);
  std::vector<PngPiece> done(static_cast<size_t>(pieces));
  auto compress = [&](int i) {
    const int y0 = int(int64_t(height) * i / pieces), y1 = int(int64_t(height) * (i + 1) / pieces);
    done[size_t(i)] = compressPngRows(rowAt, width, channels, y0, y1, level, filter, i == pieces - 1);
  };
  if (run && pieces > 1) {
    run(pieces, compress);
  } else {
    for (int i = 0; i < pieces; ++i) compress(i);
  }
  size_t size = 8 + 25 + 12 + 2 + 4 + 12;  // signature, IHDR, IDAT's frame and zlib's, IEND
  for (const PngPiece& piece : done) {
    if (!piece.ok) return std::nullopt;
    size += piece.size;
  }
  Bytes out;
  out.reserve(size);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  Bytes header;
  putBig32(header, uint32_t(width));
  putBig32(header, uint32_t(height));
  // 8 bits a sample; grey, RGB or RGB with alpha; deflate, adaptive filtering, no interlace.
  const uint8_t kind[5] = {8, uint8_t(channels == 1 ? 0 : channels == 3 ? 2 : 6), 0, 0, 0};
  header.insert(header.end(), kind, kind + 5);
  putChunk(out, "IHDR", header.data(), header.size());
  // One IDAT, written in place: the zlib header (deflate, a 32 KiB window, no dictionary), the pieces, the
  // Adler-32 of all, then the chunk's length and CRC.
  const size_t lengthAt = out.size();
  putBig32(out, 0);
  const size_t typeAt = out.size();
  out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
  uLong adler = 1;
  for (const PngPiece& piece : done) {
    out.insert(out.end(), piece.compressed.begin(), piece.compressed.end());
    adler = adler32_combine(adler, piece.adler, z_off_t(piece.length));
  }
  putBig32(out, uint32_t(adler));
  const uint32_t length = uint32_t(out.size() - typeAt - 4);
  for (int i = 0; i < 4; ++i) out[lengthAt + size_t(i)] = uint8_t(length >> (24 - 8 * i));
  putBig32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
  putChunk(out, "IEND", nullptr, 0);
  return out;
}

// ---- headers ----

std::optional<PixelSize> headerPixelSize(const ReadAt& read) {
  uint8_t head[24];
  const size_t got = read(0, head, sizeof head);
  if (isPng(head, got)) {
    if (got < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return std::nullopt;
    const uint32_t w = static_cast<uint32_t>(head[16]) << 24 | head[17] << 16 | head[18] << 8 | head[19];
    const uint32_t h = static_cast<uint32_t>(head[20]) << 24 | head[21] << 16 | head[22] << 8 | head[23];
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
    return PixelSize{static_cast<int>(w), static_cast<int>(h)};
  }
  if (!isJpeg(head, got)) return std::nullopt;
  uint64_t pos = 2;
  for (int segments = 0; segments < 100000; ++segments) {
    uint8_t m[2];
    if (read(pos, m, 2) != 2 || m[0] != 0xFF) return std::nullopt;
    if (m[1] == 0xFF) {  // fill byte before a marker
      ++pos;
      continue;
    }
    pos += 2;
    const uint8_t marker = m[1];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // markers without a length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // no frame header before the data
    uint8_t len[2];
    if (read(pos, len, 2) != 2) return std::nullopt;
    const uint16_t length = be16(len);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      uint8_t sof[5];
      if (length < 7 || read(pos + 2, sof, 5) != 5) return std::nullopt;
      const int h = be16(sof + 1);
      const int w = be16(sof + 3);
      if (w == 0 || h == 0) return std::nullopt;
      return PixelSize{w, h};
    }
    pos += length;
  }
  return std::nullopt;
}

}  // namespace platform::imagecodecs
