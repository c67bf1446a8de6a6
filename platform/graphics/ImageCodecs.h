#pragma once
// The PNG and JPEG readers and writers behind Image, with the bound on decoded pixels, the fast and stored PNG
// modes the display's frames use, header-only size reads and the EXIF orientation of a JPEG.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/graphics/Image.h"

// PNG and JPEG reading and writing behind Image.
namespace platform::imagecodecs {

// Larger images are refused rather than allocated (256 MB of colour pixels).
constexpr int64_t kMaxPixels = int64_t{64} << 20;

struct Decoded {
  Image::Format format = Image::Format::Rgb24;
  int width = 0;
  int height = 0;
  Bytes pixels;
  ImageOrientation orientation = ImageOrientation::Up;
};

std::optional<Decoded> decodePng(const Bytes& data);
std::optional<Decoded> decodeJpeg(const Bytes& data);
// `fast` trades size for speed (no row filters, light compression): for pictures made to be sent at once.
std::optional<Bytes> encodePng(Image::Format format, int width, int height, const Bytes& pixels, bool fast = false);
// An opaque picture (Rgb24: four bytes a pixel in native words, the fourth unused) as PNG without
// compression: exact and the quickest to write, for pictures that go to a page on the same machine at once.
std::optional<Bytes> encodePngStored(int width, int height, const Bytes& pixels);
// The same compressed at zlib's quickest level, each pixel's bytes taken as the change from the pixel
// before: a picture from a camera comes out at a fraction of its stored size, soon enough to send at once.
std::optional<Bytes> encodePngQuick(int width, int height, const Bytes& pixels);
// Runs piece(0), ..., piece(count - 1), in any order or at once, and returns once all have run.
using RunPieces = std::function<void(int count, const std::function<void(int)>& piece)>;
// Rows kept elsewhere (`rowAt(y)`: row y's first pixel, native words; Argb32 premultiplied) as PNG at zlib
// level `level`, each row given the filter `filter` (0: none, 1: the change from the pixel before). An
// Argb32 picture whose pixels are all opaque, and an Rgb24 one, are written without alpha; Gray8 as grey.
// The rows are cut into up to `pieces` runs, each compressed apart by `run` (one after another without it)
// and joined in one stream, so that a large picture can be written on several threads at once.
std::optional<Bytes> encodePngRows(Image::Format format, int width, int height,
                                   const std::function<const uint8_t*(int)>& rowAt, int level, int filter,
                                   int pieces = 1, const RunPieces& run = {});
// Makes the calling thread keep what it writes PNG pieces at `level` with (a deflate stream and a piece's
// output), from now until it ends: for a thread that writes pieces all its life. Another thread makes them
// for each piece and lets them go after.
void keepPngWriter(int level);
std::optional<Bytes> encodeJpeg(Image::Format format, int width, int height, const Bytes& pixels,
                                int quality);
// The same from rows kept elsewhere: `rowAt(y)` gives row y's first pixel. Written with the quicker integer
// transform, for pictures sent at once.
std::optional<Bytes> encodeJpegRows(Image::Format format, int width, int height,
                                    const std::function<const uint8_t*(int)>& rowAt, int quality);

bool isPng(const uint8_t* p, size_t n);
bool isJpeg(const uint8_t* p, size_t n);

// Reads up to n bytes at an offset; answers how many it read.
using ReadAt = std::function<size_t(uint64_t offset, uint8_t* out, size_t n)>;
// The stored pixel size from a PNG's or JPEG's headers.
std::optional<PixelSize> headerPixelSize(const ReadAt& read);
// The EXIF orientation of JPEG data (Up when it has none or it is unreadable).
ImageOrientation jpegOrientation(const Bytes& data);

}  // namespace platform::imagecodecs
