#pragma once
// The camera capture controller's output to the preview: one picture (planar Y, Cr, Cb) of width x height
// with the encode size, and whether it is to be shown mirrored. Called on the capture queue; the pointer is
// valid only during the call.
#include <string>

class IPreviewCallback {
 public:
  virtual ~IPreviewCallback() = default;
  virtual void onPreviewData(std::string* data, int width, int height, int viewWidth, int viewHeight,
                             bool mirrored) = 0;
};
