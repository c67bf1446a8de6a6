/*
 * Marks the view's area of the screen as changed each time its surface presents a picture, and
 * draws the newest picture when asked. Presents may come on other threads, so those are passed to
 * the main run loop before the view is touched.
 */
#include "platform/ui/SurfaceView.h"

#include <atomic>

#include "platform/core/RunLoop.h"
#include "platform/ui/GraphicsContext.h"

namespace platform {

struct SurfaceView::Watch {
  SurfaceView* view;  // main thread only
  std::atomic<bool> queued{false};
};

SurfaceView::SurfaceView(const Rect& frame, std::shared_ptr<PictureSurface> surface)
    : View(frame), surface_(std::move(surface)) {
  watch();
}

SurfaceView::~SurfaceView() { unwatch(); }

void SurfaceView::setPictureSurface(std::shared_ptr<PictureSurface> surface) {
  // Has to come before surface_ changes, since the listener is removed from the surface it was
  // added to.
  unwatch();
  surface_ = std::move(surface);
  watch();
  setNeedsDisplay();
}

void SurfaceView::watch() {
  if (!surface_) return;
  watch_ = std::make_shared<Watch>();
  watch_->view = this;
  std::weak_ptr<Watch> weak = watch_;
  // A picture is drawn inside the view's bounds.
  auto mark = [](const Watch& w) { ScreenDamage::add(w.view->reachOnScreen(false, true), true); };
  listener_ = surface_->addPresentListener([weak, mark] {
    if (RunLoop::isMainThread()) {
      if (auto w = weak.lock()) mark(*w);
      return;
    }
    auto w = weak.lock();
    // Presents that arrive while a mark is queued share it.
    if (!w || w->queued.exchange(true)) return;
    RunLoop::main().post([weak, mark] {
      auto again = weak.lock();
      if (!again) return;
      // Cleared before marking, so a present from here on queues a new mark.
      again->queued = false;
      mark(*again);
    });
  });
}

void SurfaceView::unwatch() {
  if (surface_ && listener_) surface_->removePresentListener(listener_);
  listener_ = 0;
  watch_.reset();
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
