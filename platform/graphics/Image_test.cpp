/*
 * Checks Image and the codecs behind it by building small pictures with known pixels, passing them
 * through encoding, decoding, redrawing or greying, and comparing the result pixel by pixel.
 * Decoding is also tested on PNG and JPEG bytes put together here with zlib and libjpeg, so that a
 * mistake shared by the project's reader and writer cannot hide. Exact equality is asked where a
 * path loses nothing, and a small distance per channel where JPEG or premultiplied alpha rounds.
 * The last tests feed in wrong sizes, cut files and altered bytes.
 */
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodecs.h"
#include "testing/fixture/KivoTest.h"

using platform::Bytes;
using platform::Image;
using platform::ImageOrientation;
using platform::PixelSize;
using platform::Size;

namespace {

// Alpha, red, green, blue from the top byte down, the order in which pixelAt answers.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Native 32-bit pixels, as Image keeps them.
Bytes colourPixels(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  Bytes out(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = &out[(static_cast<size_t>(y) * w + x) * 4];
      // Lowest byte first, which is the native word on a little-endian machine: kRed, 0xFFFF0000,
      // is stored as 00 00 FF FF.
      p[0] = c & 0xFF;
      p[1] = c >> 8 & 0xFF;
      p[2] = c >> 16 & 0xFF;
      p[3] = c >> 24 & 0xFF;
    }
  return out;
}

// Four quadrants: red, green / blue, white.
std::shared_ptr<Image> quadrants(int w, int h, ImageOrientation o = ImageOrientation::Up) {
  return Image::imageWithPixels(Image::Format::Rgb24, w, h,
                                colourPixels(w, h,
                                             [&](int x, int y) {
                                               // Integer halves put the borders at w / 2 and h / 2,
                                               // so at 4 × 2 each colour covers 2 × 1 pixels.
                                               return y < h / 2 ? (x < w / 2 ? kRed : kGreen)
                                                                : (x < w / 2 ? kBlue : kWhite);
                                             }),
                                1.0, o);
}

// The largest difference in any one of the four bytes, alpha included, so a limit on it holds for
// every channel: 0x8000FF00 against 0x7F00FC00 gives 3.
int channelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst =
        std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  return worst;
}

// Adds one PNG chunk: length, type, data and checksum, with both numbers written highest byte
// first.
void appendChunk(Bytes& png, const char* type, const Bytes& data) {
  // The length counts the data alone, so the empty IEND chunk has length 0 and takes 12 bytes in
  // all.
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(n >> s));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  // The checksum covers the type and the data but not the length, which is why those two are
  // gathered in `body` first.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(crc >> s));
}

// A PNG put together by hand (zlib only), so decoding is checked against bytes libpng did not write.
Bytes handMadePng(int w, int h, uint8_t colourType, const Bytes& rows) {
  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Only the lowest byte of each size is filled in, so w and h must stay below 256. The 8 is the
  // bit depth. `rows` must already hold a filter byte before each row, as PNG's compressed data
  // does.
  Bytes ihdr{0, 0, 0, static_cast<uint8_t>(w), 0, 0, 0, static_cast<uint8_t>(h), 8, colourType, 0, 0, 0};
  appendChunk(png, "IHDR", ihdr);
  // compressBound gives the room needed at worst; compress then sets `size` to the bytes really
  // written, and the buffer is cut to that before it becomes a chunk.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  Bytes z(size);
  compress(z.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  z.resize(size);
  appendChunk(png, "IDAT", z);
  appendChunk(png, "IEND", {});
  return png;
}

// A JPEG written with libjpeg from plain RGB samples, independent of Image's own pixel layout.
Bytes plainRgbJpeg(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the process on a fatal error, so no call below returns a
  // failure to check.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself and leaves it to the caller to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before. The quality comes after, since
  // this call would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      row[x * 3] = c >> 16 & 0xFF;
      row[x * 3 + 1] = c >> 8 & 0xFF;
      row[x * 3 + 2] = c & 0xFF;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  // Finishing writes out what is still held back and settles `buffer` and `size`, so the copy may
  // only be taken afterwards.
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  // Destroying the compressor does not release the memory destination's buffer; it came from
  // malloc and needs free.
  std::free(buffer);
  return out;
}

// The JPEG with an EXIF block right after its start marker giving the orientation.
Bytes withExifOrientation(const Bytes& jpeg, uint16_t orientation, bool bigEndian) {
  // A least TIFF block of 26 bytes in either byte order: an 8-byte header pointing at offset 8, a
  // count of one entry, the 12-byte entry (tag 0x0112, type 3 for a 16-bit number, count 1, the
  // value padded to four bytes), and a zero for no further directory.
  Bytes tiff = bigEndian ? Bytes{'M',
                                 'M',
                                 0,
                                 42,
                                 0,
                                 0,
                                 0,
                                 8,
                                 0,
                                 1,
                                 0x01,
                                 0x12,
                                 0,
                                 3,
                                 0,
                                 0,
                                 0,
                                 1,
                                 static_cast<uint8_t>(orientation >> 8),
                                 static_cast<uint8_t>(orientation),
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0}
                         : Bytes{'I',
                                 'I',
                                 42,
                                 0,
                                 8,
                                 0,
                                 0,
                                 0,
                                 1,
                                 0,
                                 0x12,
                                 0x01,
                                 3,
                                 0,
                                 1,
                                 0,
                                 0,
                                 0,
                                 static_cast<uint8_t>(orientation),
                                 static_cast<uint8_t>(orientation >> 8),
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};
  Bytes app1{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // A JPEG segment's length counts its own two bytes but not the two marker bytes: 10 + 26 bytes
  // here, less 2, gives 34.
  const size_t length = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(length >> 8);
  app1[3] = static_cast<uint8_t>(length);
  // The first two bytes are the start marker, which must stay in front; the block goes between it
  // and the rest.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

class ImageTest : public kivotest::KivoTest {};

TEST_F(ImageTest, DecodesPngBuiltByHand) {
  // 2 × 2 RGBA: opaque red, half-transparent green / transparent, opaque white.
  const Bytes rgba{0, 255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 0, 255, 255, 255, 255};
  // Each row of `rgba` is nine bytes, a 0 for no filter and then two pixels of four. Colour type 6
  // is RGB with alpha.
  auto image = Image::imageWithData(handMadePng(2, 2, 6, rgba));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format(), Image::Format::Argb32);
  EXPECT_EQ(image->pixelAt(0, 0), 0xFFFF0000u);
  // The green was multiplied by its alpha for storage and is divided out again by pixelAt, which
  // may cost a step of rounding.
  EXPECT_LE(channelDistance(image->pixelAt(1, 0), 0x8000FF00u), 1);
  EXPECT_EQ(image->pixelAt(0, 1) >> 24, 0u);
  EXPECT_EQ(image->pixelAt(1, 1), kWhite);
  // The second pixel starts at byte 4, and green is the second byte within it.
  EXPECT_EQ(image->pixels()[4 + 1], 128);  // kept premultiplied: green 255 at alpha 128

  const Bytes grey{0, 0, 100, 0, 200, 255};  // 2 × 2, colour type 0
  auto g = Image::imageWithData(handMadePng(2, 2, 0, grey));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->format(), Image::Format::Gray8);
  // The filter byte at the head of each row is gone and the rows follow each other directly.
  EXPECT_EQ(g->pixels(), (Bytes{0, 100, 200, 255}));
  EXPECT_EQ(g->size(), (Size{2, 2}));
}

TEST_F(ImageTest, DecodesJpegWrittenFromPlainRgb) {
  auto stripes = [](int x, int) { return x < 8 ? kRed : x < 16 ? kGreen : kBlue; };
  auto image = Image::imageWithData(plainRgbJpeg(24, 16, stripes));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->format(), Image::Format::Rgb24);
  EXPECT_EQ(image->pixelWidth(), 24);
  EXPECT_EQ(image->pixelHeight(), 16);
  EXPECT_EQ(image->imageOrientation(), ImageOrientation::Up);
  // The samples sit well inside their 8-pixel stripes. JPEG keeps colour at a lower resolution by
  // default, so pixels beside a border take on some of their neighbour.
  EXPECT_LE(channelDistance(image->pixelAt(3, 8), kRed), 12);
  EXPECT_LE(channelDistance(image->pixelAt(12, 8), kGreen), 12);
  EXPECT_LE(channelDistance(image->pixelAt(20, 8), kBlue), 12);
}

TEST_F(ImageTest, PngRoundTripIsExactInEveryLayout) {
  auto colour = Image::imageWithPixels(Image::Format::Rgb24, 5, 3, colourPixels(5, 3, [](int x, int y) {
                                         return 0xFF000000u | x * 50 << 16 | y * 80 << 8 | 7;
                                       }));
  // The colour bytes of a premultiplied pixel may not exceed its alpha, hence 10, 20 and 30 under
  // 40. The second pixel is fully transparent, where there is no colour to divide out.
  auto alpha = Image::imageWithPixels(Image::Format::Argb32, 2, 1, Bytes{10, 20, 30, 40, 0, 0, 0, 0});
  auto grey = Image::imageWithPixels(Image::Format::Gray8, 3, 2, Bytes{0, 1, 2, 253, 254, 255});
  // Both the ordinary encoding and the fast one (the display's frames) are lossless.
  for (const auto& [image, fast] : {std::pair{colour, false}, std::pair{alpha, false}, std::pair{grey, false},
                                    std::pair{colour, true}, std::pair{alpha, true}, std::pair{grey, true}}) {
    ASSERT_TRUE(image);
    auto png = fast ? platform::imagecodecs::encodePng(image->format(), image->pixelWidth(), image->pixelHeight(),
                                                       image->pixels(), true)
                    : image->pngRepresentation();
    ASSERT_TRUE(png.has_value());
    // The size read from the headers alone has to agree with the picture that was encoded.
    EXPECT_EQ(Image::pixelSizeOfData(*png), (PixelSize{image->pixelWidth(), image->pixelHeight()}));
    auto back = Image::imageWithData(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format(), image->format());
    for (int y = 0; y < image->pixelHeight(); ++y)
      for (int x = 0; x < image->pixelWidth(); ++x)
        EXPECT_LE(channelDistance(back->pixelAt(x, y), image->pixelAt(x, y)), image->hasAlpha() ? 4 : 0);
  }
}

// The uncompressed PNG of an opaque picture, and the quickly compressed one, read back exactly, each colour
// in its place; a buffer too short for the size is refused.
TEST_F(ImageTest, StoredAndQuickPngOfAnOpaquePictureAreExact) {
  constexpr int kW = 64, kH = 40;
  auto colour = Image::imageWithPixels(Image::Format::Rgb24, kW, kH, colourPixels(kW, kH, [](int x, int y) {
                                         // The factors keep every channel within its byte: 63 * 4
                                         // = 252, 39 * 6 = 234 and 102 * 2 = 204. Larger sizes
                                         // would spill into the next channel.
                                         return 0xFF000000u | (x * 4) << 16 | (y * 6) << 8 | (x + y) * 2;
                                       }));
  ASSERT_TRUE(colour);
  auto stored = platform::imagecodecs::encodePngStored(kW, kH, colour->pixels());
  auto quick = platform::imagecodecs::encodePngQuick(kW, kH, colour->pixels());
  ASSERT_TRUE(stored.has_value());
  ASSERT_TRUE(quick.has_value());
  // Three bytes a pixel is the least that uncompressed colour can take, here 7680, before filter
  // bytes and chunk headers.
  EXPECT_GE(stored->size(), size_t(kW * kH * 3));  // not compressed
  EXPECT_LT(quick->size(), stored->size() / 4);   // a gradient, each pixel the one before but for a step
  for (const auto* png : {&*stored, &*quick}) {
    auto back = Image::imageWithData(*png);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixelWidth(), kW);
    ASSERT_EQ(back->pixelHeight(), kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(back->pixelAt(x, y) & 0xFFFFFF, colour->pixelAt(x, y) & 0xFFFFFF);
  }
  // One row more needs 64 * 41 * 4 = 10496 bytes, and the buffer has 10240.
  EXPECT_FALSE(platform::imagecodecs::encodePngStored(kW, kH + 1, colour->pixels()).has_value());
  EXPECT_FALSE(platform::imagecodecs::encodePngQuick(kW, kH + 1, colour->pixels()).has_value());
}

// Rows kept elsewhere, written in pieces compressed apart (here on threads, the last first) and joined, read
// back exactly in every layout, with either filter and however many pieces; an opaque Argb32 picture goes
// without alpha; a bad filter or level is refused.
TEST_F(ImageTest, PngWrittenFromRowsInPiecesReadsBackExactly) {
  // The product wraps around in unsigned arithmetic, and the shift by 8 leaves 24 bits, so the
  // alpha byte stays 0xFF. Such noise hardly compresses, which makes for long pieces of output.
  auto noise = [](int x, int y) { return 0xFF000000u | uint32_t((x * 7919 + y * 104729) * 2654435761u >> 8); };
  auto colour = Image::imageWithPixels(Image::Format::Argb32, 300, 97, colourPixels(300, 97, noise));
  auto flat = Image::imageWithPixels(Image::Format::Rgb24, 40, 30, colourPixels(40, 30, [](int x, int) {
                                       return x < 20 ? kRed : kWhite;
                                     }));
  // Clear, partly clear and opaque pixels are mixed, so this picture cannot be written without its
  // alpha.
  auto alpha = Image::imageWithPixels(Image::Format::Argb32, 2, 3, Bytes{10, 20, 30, 40, 0, 0, 0, 0, 1, 2, 3, 255,
                                                                         9, 9, 9, 9, 0, 0, 0, 0, 200, 100, 50, 255});
  auto grey = Image::imageWithPixels(Image::Format::Gray8, 3, 2, Bytes{0, 1, 2, 253, 254, 255});
  // Starts a thread for each piece, the last first, so pieces may finish in any order. All are
  // joined before returning, because RunPieces promises that every piece has run by then.
  const platform::imagecodecs::RunPieces onThreads = [](int count, const std::function<void(int)>& piece) {
    std::vector<std::thread> threads;
    for (int i = count - 1; i >= 0; --i) threads.emplace_back(piece, i);
    for (auto& t : threads) t.join();
  };
  for (const auto& image : {colour, flat, alpha, grey}) {
    ASSERT_TRUE(image);
    const int w = image->pixelWidth(), h = image->pixelHeight();
    const size_t bpp = image->format() == Image::Format::Gray8 ? 1 : 4;
    // Each row at a place of its own, far from the one before.
    std::vector<Bytes> rows;
    for (int y = 0; y < h; ++y)
      rows.emplace_back(image->pixels().begin() + std::ptrdiff_t(size_t(y) * w * bpp),
                        image->pixels().begin() + std::ptrdiff_t(size_t(y + 1) * w * bpp));
    for (int filter : {0, 1}) {
      // 500 is more than the rows of any picture here, the tallest having 97, so the count asked
      // for has to be treated as an upper limit.
      for (int pieces : {1, 2, 4, 500}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " filter " << filter << " pieces " << pieces);
        auto png = platform::imagecodecs::encodePngRows(
            image->format(), w, h, [&](int y) { return rows[size_t(y)].data(); }, 1, filter, pieces, onThreads);
        ASSERT_TRUE(png.has_value());
        auto back = Image::imageWithData(*png);
        ASSERT_TRUE(back);
        // `colour` is given as Argb32 but is opaque throughout, so it comes back as Rgb24; the
        // other three keep their layout.
        EXPECT_EQ(back->format(), image == colour ? Image::Format::Rgb24 : image->format());
        ASSERT_EQ(back->pixelWidth(), w);
        ASSERT_EQ(back->pixelHeight(), h);
        // `colour` must match exactly although its layout has alpha, since opaque pixels lose
        // nothing to premultiplying.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_LE(channelDistance(back->pixelAt(x, y), image->pixelAt(x, y)), image->hasAlpha() && image != colour ? 4 : 0)
                << x << "," << y;
      }
    }
  }
  auto rowOf = [&](int y) { return flat->pixels().data() + size_t(y) * 40 * 4; };
  // Each of these three calls has one bad argument among good ones: filter 2, level 10 where
  // zlib's highest is 9, and a width of 0.
  EXPECT_FALSE(platform::imagecodecs::encodePngRows(Image::Format::Rgb24, 40, 30, rowOf, 1, 2).has_value());
  EXPECT_FALSE(platform::imagecodecs::encodePngRows(Image::Format::Rgb24, 40, 30, rowOf, 10, 0).has_value());
  EXPECT_FALSE(platform::imagecodecs::encodePngRows(Image::Format::Rgb24, 0, 30, rowOf, 1, 0).has_value());
}

TEST_F(ImageTest, JpegRoundTripKeepsSizeAndColoursAtTheAskedQuality) {
  auto gradient = Image::imageWithPixels(Image::Format::Rgb24, 64, 48, colourPixels(64, 48, [](int x, int y) {
                                           return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | ((x + y) * 2);
                                         }));
  auto half = gradient->jpegRepresentation(0.5);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(Image::pixelSizeOfData(*half), (PixelSize{64, 48}));
  auto back = Image::imageWithData(*half);
  ASSERT_TRUE(back);
  // Adds up each pixel's worst channel. A single pixel may be further off, but the mean has to
  // stay below 6, which allows a total under 18432 for the 3072 pixels.
  long total = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) total += channelDistance(back->pixelAt(x, y), gradient->pixelAt(x, y));
  EXPECT_LT(total / (64 * 48), 6);
  // The quality must really reach the encoder: asking for less has to give a smaller file.
  EXPECT_LT(gradient->jpegRepresentation(0.1)->size(), gradient->jpegRepresentation(0.9)->size());

  auto grey = Image::imageWithPixels(Image::Format::Gray8, 16, 16, Bytes(256, 90));
  auto g = Image::imageWithData(*grey->jpegRepresentation(0.5));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->format(), Image::Format::Gray8);
  // Byte 100 is column 4 of row 6, and an even grey should survive nearly unchanged at half
  // quality.
  EXPECT_LE(std::abs(static_cast<int>(g->pixels()[100]) - 90), 2);
}

TEST_F(ImageTest, RedrawingScalesToWholePixelsAndKeepsTheLayout) {
  auto big = quadrants(400, 300);
  auto small = big->imageByRedrawingAtSize(Size{200, 150});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), (Size{200, 150}));
  EXPECT_EQ(small->format(), Image::Format::Rgb24);
  // The borders fall at x = 100 and y = 75 after halving, so these four points lie in the middle
  // of their quadrants, where no blending reaches.
  EXPECT_EQ(small->pixelAt(50, 37), kRed);
  EXPECT_EQ(small->pixelAt(150, 37), kGreen);
  EXPECT_EQ(small->pixelAt(50, 112), kBlue);
  EXPECT_EQ(small->pixelAt(150, 112), kWhite);
  // Along the border the colours blend: the filter looks at more than one pixel.
  EXPECT_NE(small->pixelAt(99, 37), kRed);
  // Redrawing at its own size keeps every pixel.
  auto same = quadrants(8, 6)->imageByRedrawingAtSize(Size{8, 6});
  EXPECT_EQ(same->pixelAt(0, 0), kRed);
  EXPECT_EQ(same->pixelAt(7, 5), kWhite);
  // Sizes are rounded to the nearest whole pixel, so 100.4 gives 100 and 50.6 gives 51. By the
  // same rule 0.4 gives 0, which is refused below.
  EXPECT_EQ(quadrants(10, 10)->imageByRedrawingAtSize(Size{100.4f, 50.6f})->size(), (Size{100, 51}));
  EXPECT_FALSE(quadrants(10, 10)->imageByRedrawingAtSize(Size{0, 10}));
  EXPECT_FALSE(quadrants(10, 10)->imageByRedrawingAtSize(Size{0.4f, 10}));

  auto clear = Image::imageWithPixels(Image::Format::Argb32, 4, 4, Bytes(64, 0));
  auto clearSmall = clear->imageByRedrawingAtSize(Size{2, 2});
  EXPECT_EQ(clearSmall->format(), Image::Format::Argb32);
  EXPECT_EQ(clearSmall->pixelAt(1, 1) >> 24, 0u);
  auto grey =
      Image::imageWithPixels(Image::Format::Gray8, 4, 4, Bytes(16, 200))->imageByRedrawingAtSize(Size{2, 2});
  EXPECT_EQ(grey->format(), Image::Format::Gray8);
  // An even grey must stay 200 in all four pixels; had the filter mixed in something from beyond
  // the edge, they would differ.
  EXPECT_EQ(grey->pixels(), Bytes(4, 200));
}

TEST_F(ImageTest, RedrawingTurnsTheImageAsItsOrientationSays) {
  // Stored 4 × 2: red, green on top; blue, white below. What shows at the displayed top-left and
  // top-right corners once turned.
  struct Case {
    // The two top corners are enough to tell all eight orientations apart, as no pair of colours
    // occurs twice in the table.
    ImageOrientation orientation;
    uint32_t topLeft;
    uint32_t topRight;
  };
  const Case cases[] = {
      {ImageOrientation::Up, kRed, kGreen},          {ImageOrientation::Down, kWhite, kBlue},
      {ImageOrientation::Left, kGreen, kWhite},      {ImageOrientation::Right, kBlue, kRed},
      {ImageOrientation::UpMirrored, kGreen, kRed},  {ImageOrientation::DownMirrored, kBlue, kWhite},
      {ImageOrientation::LeftMirrored, kRed, kBlue}, {ImageOrientation::RightMirrored, kWhite, kGreen},
  };
  for (const Case& c : cases) {
    auto image = quadrants(4, 2, c.orientation);
    // The picture is stored 4 wide, so a shown width of 2 means that the sides were swapped.
    const bool turned = image->size().width == 2;
    const Size shown = image->size();
    auto upright = image->imageByRedrawingAtSize(shown);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), shown);
    EXPECT_EQ(upright->imageOrientation(), ImageOrientation::Up);
    // The last shown column, 3 for an image kept lying and 1 for a turned one.
    const int right = static_cast<int>(shown.width) - 1;
    EXPECT_EQ(upright->pixelAt(0, 0), c.topLeft) << static_cast<int>(c.orientation);
    EXPECT_EQ(upright->pixelAt(right, 0), c.topRight) << static_cast<int>(c.orientation);
    EXPECT_EQ(turned, c.orientation == ImageOrientation::Left || c.orientation == ImageOrientation::Right ||
                          c.orientation == ImageOrientation::LeftMirrored ||
                          c.orientation == ImageOrientation::RightMirrored);
  }
}

TEST_F(ImageTest, ExifOrientationOfAJpegIsKept) {
  const Bytes plain = plainRgbJpeg(16, 8, [](int x, int) { return x < 8 ? kRed : kGreen; });
  for (bool bigEndian : {false, true}) {
    const Bytes turned = withExifOrientation(plain, 6, bigEndian);
    auto image = Image::imageWithData(turned);
    ASSERT_TRUE(image);
    // EXIF value 6 means a quarter turn clockwise to show the picture. The stored left half, red,
    // therefore ends up on top and the green below it, which the samples at rows 2 and 13 check.
    EXPECT_EQ(image->imageOrientation(), ImageOrientation::Right);
    EXPECT_EQ(image->size(), (Size{8, 16}));
    EXPECT_EQ(Image::pixelSizeOfData(turned), (PixelSize{16, 8}));  // stored, not turned
    // The encoded copy carries the turn in its pixels.
    auto upright = Image::imageWithData(*image->jpegRepresentation(0.9));
    EXPECT_EQ(upright->imageOrientation(), ImageOrientation::Up);
    EXPECT_EQ(upright->size(), (Size{8, 16}));
    EXPECT_LE(channelDistance(upright->pixelAt(4, 2), kRed), 16);
    EXPECT_LE(channelDistance(upright->pixelAt(4, 13), kGreen), 16);
  }
  // EXIF defines 1 to 8 only, so 9 counts as no orientation.
  EXPECT_EQ(Image::imageWithData(withExifOrientation(plain, 9, false))->imageOrientation(),
            ImageOrientation::Up);
}

TEST_F(ImageTest, GreyCopyUsesPointsAndIgnoresOrientation) {
  auto red =
      Image::imageWithPixels(Image::Format::Rgb24, 4, 4, colourPixels(4, 4, [](int, int) { return kRed; }));
  auto grey = red->grayImage();
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->format(), Image::Format::Gray8);
  EXPECT_EQ(grey->pixels(), Bytes(16, 77));  // 0.299 of full red

  // 3 × 3 pixels at scale 2 are 1.5 points: one grey pixel.
  auto retina = Image::imageWithPixels(Image::Format::Rgb24, 3, 3,
                                       colourPixels(3, 3, [](int, int) { return kWhite; }), 2.0);
  // The grey copy has one pixel a point, with fractions dropped: 1.5 points give one pixel, and
  // the 0.5 points of the next picture give none, so no image.
  EXPECT_EQ(retina->size(), (Size{1.5f, 1.5f}));
  EXPECT_EQ(retina->grayImage()->pixels(), Bytes{255});
  EXPECT_FALSE(Image::imageWithPixels(Image::Format::Rgb24, 1, 1, Bytes(4, 255), 2.0)->grayImage());

  // A turned image is greyed as stored, stretched into its turned size.
  auto turned = quadrants(4, 2, ImageOrientation::Right);
  // The 4 × 2 stored pixels are squeezed into 2 × 4 without being turned. Had the orientation been
  // applied, blue would be at the top left.
  auto g = turned->grayImage();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->pixelWidth(), 2);
  EXPECT_EQ(g->pixelHeight(), 4);
  EXPECT_EQ(g->pixelAt(0, 0) & 0xFF, 77u);  // stored top-left red stays top-left

  // Transparency comes out over black.
  auto halfWhite = Image::imageWithPixels(Image::Format::Argb32, 1, 1, Bytes{128, 128, 128, 128});
  // White at half alpha is stored as 128 already, and over black nothing is added to it.
  EXPECT_EQ(halfWhite->grayImage()->pixels(), Bytes{128});
}

TEST_F(ImageTest, PixelSizesComeFromHeadersOfFiles) {
  const std::string png = platform::Paths::join(home(), "a.png");
  const std::string jpg = platform::Paths::join(home(), "b.jpg");
  const std::string txt = platform::Paths::join(home(), "c.txt");
  auto image = quadrants(30, 20);
  auto pngData = *image->pngRepresentation();
  // A large block before the frame header, as cameras write.
  Bytes jpgData = plainRgbJpeg(30, 20, [](int, int) { return kRed; });
  // The length 0xFFFF is the largest a segment can have and counts its own two bytes, so with the
  // marker the block takes 2 + 65535. The frame header with the size then lies beyond 64 KB, and
  // the reader has to follow the segment's length to get there.
  Bytes app{0xFF, 0xE2, 0xFF, 0xFF};
  app.resize(2 + 0xFFFF, 0x20);
  // After the start marker, as every segment must be.
  jpgData.insert(jpgData.begin() + 2, app.begin(), app.end());
  ASSERT_TRUE(platform::writeFileAtomically(png, std::string(pngData.begin(), pngData.end())));
  ASSERT_TRUE(platform::writeFileAtomically(jpg, std::string(jpgData.begin(), jpgData.end())));
  ASSERT_TRUE(platform::writeFileAtomically(txt, "not an image at all"));
  EXPECT_EQ(Image::pixelSizeOfFile(png), (PixelSize{30, 20}));
  EXPECT_EQ(Image::pixelSizeOfFile(jpg), (PixelSize{30, 20}));
  EXPECT_FALSE(Image::pixelSizeOfFile(txt).has_value());
  EXPECT_FALSE(Image::pixelSizeOfFile(platform::Paths::join(home(), "missing.png")).has_value());
  auto fromFile = Image::imageWithContentsOfFile(jpg);
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->size(), (Size{30, 20}));
  EXPECT_FALSE(Image::imageWithContentsOfFile(txt));
}

TEST_F(ImageTest, PixelsMustFitTheSizes) {
  // Four pixels of four bytes need 16, and this is one byte short.
  EXPECT_FALSE(Image::imageWithPixels(Image::Format::Rgb24, 2, 2, Bytes(15)));
  EXPECT_FALSE(Image::imageWithPixels(Image::Format::Gray8, 0, 2, Bytes()));
  // 70000 * 70000 is 4.9 billion, past both kMaxPixels and what 32 bits hold, so a size worked out
  // in int would go wrong here.
  EXPECT_FALSE(Image::imageWithPixels(Image::Format::Gray8, 70000, 70000, Bytes()));
  EXPECT_FALSE(Image::imageWithPixels(Image::Format::Gray8, 1, 1, Bytes(1), 0.0));
  // The caps are kept as given and the pixels stay as they were.
  auto s = quadrants(6, 6)->stretchableImage(2, 3);
  EXPECT_EQ(s->leftCapWidth(), 2);
  EXPECT_EQ(s->topCapHeight(), 3);
  EXPECT_EQ(s->pixelAt(5, 5), kWhite);
}

TEST_F(ImageTest, DamagedOrForeignDataIsRefusedWithoutHarm) {
  const Bytes png = *quadrants(12, 10)->pngRepresentation();
  const Bytes jpg = plainRgbJpeg(12, 10, [](int x, int) { return x < 6 ? kRed : kBlue; });
  // IEND has no data, so it is just 4 bytes each of length, type and checksum.
  const size_t endOfData = png.size() - 12;  // the closing IEND chunk follows the image data
  for (size_t n = 0; n < png.size(); ++n) {
    const Bytes cut(png.begin(), png.begin() + static_cast<long>(n));
    auto image = Image::imageWithData(cut);
    // A cut anywhere before IEND must be refused. Within IEND either answer will do, but an image
    // that is given must be complete down to its last pixel.
    if (n < endOfData) {
      EXPECT_FALSE(image) << n;
    } else if (image) {
      EXPECT_EQ(image->pixelAt(11, 9), kWhite);
    }
    // The size is known once 24 bytes are there: 8 of signature, 8 of chunk length and type, and 4
    // each of width and height.
    EXPECT_EQ(Image::pixelSizeOfData(cut).has_value(), n >= 24) << n;
  }
  for (size_t n = 0; n < jpg.size(); n += 3) {
    const Bytes cut(jpg.begin(), jpg.begin() + static_cast<long>(n));
    auto image = Image::imageWithData(cut);  // a cut inside the data still shows its top part
    // Whether a cut JPEG gives an image is left open; if it does, it must have the full size from
    // its header.
    if (image) {
      EXPECT_EQ(image->size(), (Size{12, 10}));
    }
  }
  EXPECT_FALSE(Image::imageWithData(Bytes{'G', 'I', 'F', '8', '9', 'a'}));
  EXPECT_FALSE(Image::pixelSizeOfData(Bytes{}).has_value());

  // Mutated headers: the header reader on every case, the decoders on a sample.
  std::mt19937 rng(3);
  const Bytes sources[] = {png, jpg, withExifOrientation(jpg, 6, false)};
  for (int i = 0; i < 100000; ++i) {
    Bytes b = sources[i % 3];
    // Alters up to three bytes among the first 200, where the headers are, rather than spreading
    // them over the compressed data.
    for (int e = 0; e < 3; ++e) b[rng() % std::min<size_t>(b.size(), 200)] = static_cast<uint8_t>(rng());
    // Every fiftieth case is cut short as well, possibly to nothing.
    if (i % 50 == 0) b.resize(rng() % b.size());
    Image::pixelSizeOfData(b);
    // The results are not looked at: the test passes if no call crashes or hangs. Decoding costs
    // more, so it runs on 2500 of the cases; as 40 and 3 share no factor, all three sources get
    // their turn.
    if (i % 40 == 0) Image::imageWithData(b);
  }
}

}  // namespace
