#pragma once
// The view that shows a video surface's newest picture (the video of calls and channels drawn by the media
// library), so that every presented picture is a change of the screen's content.
#include <memory>
#include <string>

#include "platform/graphics/YuvCanvas.h"
#include "platform/ui/View.h"

namespace platform {

// A view that shows what a video surface presents: the surface's newest picture stretched over the view's
// bounds, drawn with the rest of the screen. Every present is a change of the screen's content (the view's
// state names the surface's version), so a screen that shows a playing video changes with each picture.
class SurfaceView : public View {
 public:
  explicit SurfaceView(const Rect& frame, std::shared_ptr<PictureSurface> surface = nullptr);
  ~SurfaceView() override;
  std::string className() const override { return "SurfaceView"; }

  void setPictureSurface(std::shared_ptr<PictureSurface> surface);
  const std::shared_ptr<PictureSurface>& pictureSurface() const { return surface_; }

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  std::string stateDescription() const override;

 private:
  struct Watch;
  void watch();
  void unwatch();
  std::shared_ptr<PictureSurface> surface_;
  // Told of each present on whatever thread; marks the view's pictures on the main loop, once per turn.
  std::shared_ptr<Watch> watch_;
  uint64_t listener_ = 0;
};

}  // namespace platform
