/*
 * Turns the bytes of a GIF into whole-picture frames. decodeGif walks the blocks in file order
 * through one Reader; an image block's data is joined, decodeLzw turns it into colour indices, and
 * putPixel writes the visible ones to a canvas that carries over from frame to frame. Each frame
 * kept is a picture of the whole canvas, taken before the frame's disposal alters it. A failed
 * read or an exceeded limit gives up the whole result, including frames already decoded.
 */
#include "ui/widgets/GifDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A forward-only cursor that refers to the data without copying it, so the bytes must outlive it.
// A single read that does not fit returns false and leaves the position alone.
class Reader {
 public:
  explicit Reader(const platform::Bytes& data) : data_(data) {}
  // pos_ never passes the end, so this subtraction cannot wrap, whereas pos_ + n could for a huge
  // n.
  bool has(size_t n) const { return data_.size() - pos_ >= n; }
  bool u8(uint8_t* out) {
    if (!has(1)) return false;
    *out = data_[pos_++];
    return true;
  }
  // Low byte first: 0x2C 0x01 reads as 300.
  bool u16(int* out) {
    if (!has(2)) return false;
    *out = data_[pos_] | (data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  // Hands out a pointer into the data itself, valid only as long as the data is.
  bool bytes(size_t n, const uint8_t** out) {
    if (!has(n)) return false;
    *out = data_.data() + pos_;
    pos_ += n;
    return true;
  }
  // Data sub-blocks up to their empty terminator, appended to `out` (or skipped when it is null).
  bool subBlocks(platform::Bytes* out) {
    for (;;) {
      uint8_t size;
      if (!u8(&size)) return false;
      if (size == 0) return true;
      const uint8_t* block;
      if (!bytes(size, &block)) return false;
      if (out) out->insert(out->end(), block, block + size);
    }
  }

 private:
  const platform::Bytes& data_;
  size_t pos_ = 0;
};

using Palette = std::vector<uint32_t>;  // 0xAARRGGBB

bool readPalette(Reader& in, int entries, Palette* palette) {
  const uint8_t* raw;
  // One check covers all entries, so the loop below can index raw freely.
  if (!in.bytes(static_cast<size_t>(entries) * 3, &raw)) return false;
  palette->resize(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    (*palette)[static_cast<size_t>(i)] =
        0xFF000000u | (raw[i * 3] << 16) | (raw[i * 3 + 1] << 8) | raw[i * 3 + 2];
  return true;
}

// The colour indices of `count` pixels from LZW data; false when the data is damaged. Data that ends early
// leaves the rest at index 0, as decoders commonly allow.
bool decodeLzw(const platform::Bytes& data, int minCodeSize, size_t count, std::vector<uint8_t>* out) {
  if (minCodeSize < 1 || minCodeSize > 11) return false;
  out->assign(count, 0);
  constexpr int kMaxCodes = 4096;
  std::array<uint16_t, kMaxCodes> prefix{};
  std::array<uint8_t, kMaxCodes> suffix{};
  std::array<uint8_t, kMaxCodes> first{};
  std::array<uint16_t, kMaxCodes> length{};
  std::vector<uint8_t> stack;
  // The literals take the codes below clear. With minCodeSize 2 they are 0 to 3, clear is 4, end
  // is 5, the first new entry is 6 and codes start 3 bits wide.
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) {
    suffix[static_cast<size_t>(i)] = first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    length[static_cast<size_t>(i)] = 1;
  }
  int codeSize = minCodeSize + 1;
  int next = clear + 2;
  int previous = -1;
  size_t written = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  size_t pos = 0;
  while (written < count) {
    // Codes are packed from the low bit up and may straddle bytes. At most 11 bits are left over
    // before a byte is added, so 32 bits are ample.
    while (bitCount < codeSize) {
      if (pos >= data.size()) return true;
      bits |= static_cast<uint32_t>(data[pos++]) << bitCount;
      bitCount += 8;
    }
    int code = static_cast<int>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;
    if (code == clear) {
      codeSize = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) return true;
    // The first code after a clear has no predecessor to extend, so it must be a literal and adds
    // no entry.
    if (previous < 0) {
      if (code >= clear) return false;
      (*out)[written++] = static_cast<uint8_t>(code);
      previous = code;
      continue;
    }
    int emit = code;
    uint8_t head;
    // A code equal to next names the entry about to be made, whose last index is the first of the
    // previous string. After literal 1, code 6 (when next is 6) therefore stands for 1 1. Anything
    // higher is damage.
    if (code < next) {
      head = first[static_cast<size_t>(code)];
    } else if (code == next) {
      head = first[static_cast<size_t>(previous)];
    } else {
      return false;
    }
    // Once the table is full, codes keep their 12 bits and add nothing until a clear. The entry
    // must be stored before the walk below, which may emit it.
    if (next < kMaxCodes) {
      // The new entry: the previous string plus the first index of this one.
      prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(previous);
      suffix[static_cast<size_t>(next)] = head;
      first[static_cast<size_t>(next)] = first[static_cast<size_t>(previous)];
      length[static_cast<size_t>(next)] = static_cast<uint16_t>(length[static_cast<size_t>(previous)] + 1);
      ++next;
      // The width grows as soon as next no longer fits: with 3-bit codes, adding entry 7 makes
      // next 8 and the following code is read with 4 bits.
      if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    // Walk the string back to front; its length bounds the walk.
    stack.clear();
    for (int c = emit, n = length[static_cast<size_t>(emit)]; n > 0; --n) {
      stack.push_back(suffix[static_cast<size_t>(c)]);
      c = prefix[static_cast<size_t>(c)];
    }
    // The last string may run past the wanted pixels; the surplus is dropped.
    for (auto it = stack.rbegin(); it != stack.rend() && written < count; ++it) (*out)[written++] = *it;
    previous = code;
  }
  return true;
}

// Premultiplied native-endian ARGB words, as the platform's images keep them.
void putPixel(platform::Bytes& canvas, size_t index, uint32_t argb) {
  uint32_t word = argb;  // opaque colours need no premultiplying
  std::memcpy(canvas.data() + index * 4, &word, 4);
}

}  // namespace

std::optional<GifAnimation> decodeGif(const platform::Bytes& data) {
  Reader in(data);
  const uint8_t* signature;
  if (!in.bytes(6, &signature)) return std::nullopt;
  const std::string magic(reinterpret_cast<const char*>(signature), 6);
  if (magic != "GIF87a" && magic != "GIF89a") return std::nullopt;
  int width, height;
  uint8_t packed, background, aspect;
  if (!in.u16(&width) || !in.u16(&height) || !in.u8(&packed) || !in.u8(&background) || !in.u8(&aspect))
    return std::nullopt;
  if (width <= 0 || height <= 0 || width > kGifMaxSide || height > kGifMaxSide) return std::nullopt;
  Palette global;
  // The low three bits give the size: 0 means 2 entries, 1 means 4, 7 means 256.
  if ((packed & 0x80) && !readPalette(in, 2 << (packed & 7), &global)) return std::nullopt;

  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  platform::Bytes canvas(pixels * 4, 0);  // transparent where nothing was drawn
  GifAnimation animation;
  size_t decoded = 0;  // colour indices decoded over all frames
  int disposal = 0, delay = 0, transparent = -1;
  for (;;) {
    uint8_t kind;
    // Data that stops before the trailer is refused even when complete frames came before.
    if (!in.u8(&kind)) return std::nullopt;
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21) {
      uint8_t label;
      if (!in.u8(&label)) return std::nullopt;
      if (label == 0xF9) {
        platform::Bytes control;
        if (!in.subBlocks(&control)) return std::nullopt;
        // These values wait for the next image block and are reset after it, so they never leak
        // into a later frame.
        if (control.size() >= 4) {
          disposal = (control[0] >> 2) & 7;
          delay = control[1] | (control[2] << 8);
          transparent = (control[0] & 1) ? control[3] : -1;
        }
      } else if (!in.subBlocks(nullptr)) {
        return std::nullopt;
      }
      continue;
    }
    if (kind != 0x2C) return std::nullopt;
    int left, top, w, h;
    uint8_t flags;
    if (!in.u16(&left) || !in.u16(&top) || !in.u16(&w) || !in.u16(&h) || !in.u8(&flags)) return std::nullopt;
    // Checked before the row list and index buffer are sized from these numbers.
    if (w > kGifMaxSide || h > kGifMaxSide) return std::nullopt;
    Palette local;
    if ((flags & 0x80) && !readPalette(in, 2 << (flags & 7), &local)) return std::nullopt;
    const Palette& palette = (flags & 0x80) ? local : global;
    uint8_t minCodeSize;
    platform::Bytes lzw;
    if (!in.u8(&minCodeSize) || !in.subBlocks(&lzw)) return std::nullopt;
    // Each kept frame costs the full picture, whatever its own size: a 4096 by 4096 picture uses
    // up the pixel limit with one frame.
    if (animation.frames.size() >= kGifMaxFrames ||
        (animation.frames.size() + 1) * pixels > kGifMaxTotalPixels)
      return std::nullopt;
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every
    // 2nd from 1.
    std::vector<int> rows;
    if (flags & 0x40) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < h; y += step) rows.push_back(y);
    } else {
      for (int y = 0; y < h; ++y) rows.push_back(y);
    }
    // A frame is drawn clipped to the picture: only its rows up to the last one that lands on it are
    // decoded, within the same budget as the frames kept.
    size_t shownRows = 0;
    // Interlaced rows that land may follow ones that do not. Five rows arriving as 0, 4, 2, 1, 3
    // in a picture 2 high give shownRows 4, as row 1 comes fourth. A frame wholly outside decodes
    // no rows but is still kept, showing the canvas unchanged.
    if (left < width)
      for (size_t r = 0; r < rows.size(); ++r)
        if (top + rows[r] < height) shownRows = r + 1;
    const size_t count = shownRows * static_cast<size_t>(w);
    decoded += count;
    // Tested before decodeLzw allocates count bytes.
    if (decoded > kGifMaxTotalPixels) return std::nullopt;
    std::vector<uint8_t> indices;
    if (!decodeLzw(lzw, minCodeSize, count, &indices)) return std::nullopt;

    // The copy must precede drawing; it is made only for disposal 3, which puts it back once the
    // frame is stored.
    const platform::Bytes before = disposal == 3 ? canvas : platform::Bytes();
    for (size_t r = 0; r < shownRows; ++r) {
      const int y = top + rows[r];
      if (y >= height) continue;
      for (int x = 0; x < w; ++x) {
        const int cx = left + x;
        if (cx >= width) break;
        const uint8_t index = indices[r * static_cast<size_t>(w) + static_cast<size_t>(x)];
        // Skipped pixels keep what earlier frames left there. With no transparent index, -1
        // matches no index.
        if (index == transparent || index >= palette.size()) continue;
        putPixel(canvas, static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(cx),
                 palette[index]);
      }
    }
    auto frame = platform::Image::imageWithPixels(platform::Image::Format::Argb32, width, height, canvas);
    if (!frame) return std::nullopt;
    animation.frames.push_back(frame);
    animation.duration += (delay > 0 ? delay : 10) / 100.0;
    // Disposal 2 empties only the frame's own rectangle, cut to the picture, to transparent; the
    // rest of the canvas stays for the next frame.
    if (disposal == 2) {
      for (int y = top; y < std::min(top + h, height); ++y)
        for (int x = left; x < std::min(left + w, width); ++x)
          std::memset(canvas.data() +
                          (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4,
                      0, 4);
    } else if (disposal == 3) {
      canvas = before;
    }
    disposal = 0;
    delay = 0;
    transparent = -1;
  }
  if (animation.frames.empty()) return std::nullopt;
  return animation;
}
