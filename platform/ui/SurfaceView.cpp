#include "platform/ui/SurfaceView.h"

#include "platform/ui/GraphicsContext.h"

namespace platform {

SurfaceView::SurfaceView(const Rect& frame, std::shared_ptr<PictureSurface> surface)
    : View(frame), surface_(std::move(surface)) {}

void SurfaceView::setPictureSurface(std::shared_ptr<PictureSurface> surface) {
  surface_ = std::move(surface);
  setNeedsDisplay();
}

void SurfaceView::drawRect(GraphicsContext& context, const Rect& rect) {
  if (!surface_) return;
  if (auto picture = surface_->picture()) context.drawImage(picture, rect);
}

std::string SurfaceView::stateDescription() const {
  if (!surface_ || surface_->version() == 0) return {};
  return "picture " + std::to_string(surface_->version());
}

}  // namespace platform
