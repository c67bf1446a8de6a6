#pragma once
// Image edits made from stored pixels: cropping, masking by a grey picture (the round portraits) and drawing
// to fill a size.
#include <memory>

#include "platform/graphics/Image.h"

namespace platform {

// A rectangle of stored pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The part of the stored pixels inside `r` (cut to the image), same layout, scale and orientation;
// nullptr when nothing is left.
std::shared_ptr<Image> croppedImage(const Image& image, PixelRect r);

// The image shown through a grey picture stretched over it: black shows the image, white hides it,
// greys between show it partly. The result has alpha; nullptr when either is empty.
std::shared_ptr<Image> maskedImage(const Image& image, const Image& mask);

// The image drawn to fill `size` points at `scale`: scaled to cover it, centred, the overflow cut,
// orientation applied; nullptr for an empty size.
std::shared_ptr<Image> imageDrawnToFill(const Image& image, Size size, double scale);

}  // namespace platform
