/*
 * Keeps a private copy of the newest remote and preview picture and draws each into whichever of
 * the two GL views currently shows it. A picture is first copied under its own data lock, then
 * drawn from that copy under renderLock_, which also keeps drawing apart from swapping, pausing
 * and releasing. A path that holds both locks takes renderLock_ first and the data lock inside it;
 * the opposite order could deadlock. The GL views stay in their hosts: a swap only flips
 * isPreviewInFront_ and redraws the stored copies. Pictures are accepted and stored even when no
 * views exist.
 */
#include "media/videoengine/DrawController.h"

#include <algorithm>
#include <cstring>

#include "platform/core/ThreadAnnotations.h"

namespace {

// Black in planar 4:2:0 is zero luma with chroma at its neutral middle, 128. For 320 x 240 that
// gives 76800 zero bytes followed by 38400 bytes of 128.
std::string blackPicture(int w, int h) {
  std::string p(size_t(w) * size_t(h) * 3 / 2, char(128));
  std::memset(p.data(), 0, size_t(w) * size_t(h));
  return p;
}

}  // namespace

// The buffers match the initial 320 x 240 of the size members, so a switchView before the first
// picture draws black from buffers of the right length.
DrawController::DrawController()
    : remoteData_(blackPicture(320, 240)), previewData_(blackPicture(320, 240)) {}

DrawController::~DrawController() { releaseRemoteView(); }

// frontBorderWidth_ is read only here, so a later setFrontBorderWidth has no effect on views that
// already exist.
void DrawController::initRemoteView(VideoHostView* remoteView, VideoHostView* previewView) {
  if (!remoteView || !previewView) return;
  const VideoRect rb = remoteView->bounds();
  remoteGlView_ = GLView::initWithFrame(rb);
  if (remoteGlView_) {
    remoteView->addSubview(remoteGlView_.get());
    remoteView->sendSubviewToBack(remoteGlView_.get());
  }
  const VideoRect pb = previewView->bounds();
  // A border that would leave the preview no picture (the host narrower or lower than two borders) is not
  // applied: the preview then covers its host.
  float border = float(frontBorderWidth_);
  // With a host 100 wide, a border of 49 leaves a picture 2 wide, while 50 leaves none and is
  // dropped.
  if (pb.width - 2 * border <= 0 || pb.height - 2 * border <= 0) border = 0;
  previewGlView_ =
      GLView::initWithFrame({pb.x + border, pb.y + border, pb.width - 2 * border, pb.height - 2 * border});
  if (previewGlView_) previewView->addSubview(previewGlView_.get());
  GLView* front = isPreviewInFront_ ? previewGlView_.get() : remoteGlView_.get();
  GLView* back = isPreviewInFront_ ? remoteGlView_.get() : previewGlView_.get();
  if (front) front->setAutoFleshMode(isPreviewInFront_ ? mLocalFleshMode_ : mRemoteFleshMode_);
  if (back) back->setAutoFleshMode(isPreviewInFront_ ? mRemoteFleshMode_ : mLocalFleshMode_);
  platform::MutexLock lock(renderLock_);
  if (previewGlView_ && !previewDrawed_) previewGlView_->clearColor();
  if (remoteGlView_ && !remoteDrawed_) remoteGlView_->clearColor();
}

// Each view is detached before it is destroyed because the host was handed a raw pointer. Empty
// pointers are skipped, so the destructor may follow an explicit release.
void DrawController::releaseRemoteView() {
  platform::MutexLock lock(renderLock_);
  for (auto* view : {&previewGlView_, &remoteGlView_}) {
    if (!*view) continue;
    if (VideoHostView* parent = (*view)->superview()) parent->removeSubview(view->get());
    view->reset();
  }
}

// data comes without a length, so the caller must supply a whole picture of w * h * 3 / 2 bytes.
// At 320 x 240 the chroma planes begin at bytes 76800 and 96000.
void DrawController::drawRemote(const uint8_t* data, int w, int h) {
  if (!data || w <= 0 || h <= 0) return;
  const size_t ySize = size_t(w) * size_t(h);
  const size_t quarter = ySize / 4;
  bool changed = false;
  {
    platform::MutexLock lock(remoteDataLock_);
    if (w != remoteWidth_ || h != remoteHeight_) {
      remoteWidth_ = w;
      remoteHeight_ = h;
      remoteData_.resize(ySize * 3 / 2);
      changed = true;
    }
    // The stored copy gets the exchanged planes; the decoder's own buffer is left as it is.
    std::memcpy(remoteData_.data(), data, ySize);
    const uint8_t* first = data + ySize;
    const uint8_t* second = data + ySize * 5 / 4;
    if (swapUVPlane_) std::swap(first, second);
    std::memcpy(remoteData_.data() + ySize, first, quarter);
    std::memcpy(remoteData_.data() + ySize * 5 / 4, second, quarter);
  }
  platform::MutexLock lock(renderLock_);
  GLView* view = remotePictureView();
  if (changed && view) view->updateDisplay();
  // While paused the picture is still stored. setDraw(true) draws nothing itself, so drawing
  // resumes with the next picture or switchView.
  if (draw_) {
    remoteDrawed_ = true;
    if (view) {
      platform::MutexLock dataLock(remoteDataLock_);
      view->drawYV12(reinterpret_cast<const uint8_t*>(remoteData_.data()), w, h, w, h);
    }
  }
}

// The picture in data is w x h; ew and eh are only remembered and handed to drawYV12. A string too
// short for the picture is dropped before any state changes.
void DrawController::onPreviewData(std::string* data, int w, int h, int ew, int eh, bool mirrored) {
  if (!data || w <= 0 || h <= 0) return;
  const size_t ySize = size_t(w) * size_t(h);
  if (data->size() < ySize * 3 / 2) return;
  bool changed = false;
  {
    platform::MutexLock lock(previewDataLock_);
    if (w != previewWidth_ || h != previewHeight_) {
      previewWidth_ = w;
      previewHeight_ = h;
      previewData_.resize(ySize * 3 / 2);
      changed = true;
    }
    if (ew != encodeWidth_ || eh != encodeHeight_) {
      encodeWidth_ = ew;
      encodeHeight_ = eh;
      changed = true;
    }
    std::memcpy(previewData_.data(), data->data(), ySize * 3 / 2);
    if (mirrored) {
      char* y = previewData_.data();
      char* planes[2] = {y + ySize, y + ySize * 5 / 4};
      const size_t cw = size_t(w / 2);
      // Exchanges whole rows top for bottom in the stored copy; pixels within a row keep their
      // order and the caller's string is untouched.
      for (int i = 0, j = h - 1; i < j; ++i, --j) {
        std::swap_ranges(y + size_t(i) * size_t(w), y + size_t(i + 1) * size_t(w), y + size_t(j) * size_t(w));
        // Two luma rows share one chroma row, so only even i moves chroma, or the second pass
        // would undo the first. With h = 6, i = 0 swaps chroma rows 0 and 2, and i = 2 meets row 1
        // on both sides, which is skipped.
        if (i % 2 == 0 && i / 2 != j / 2)
          for (char* plane : planes)
            std::swap_ranges(plane + size_t(i / 2) * cw, plane + size_t(i / 2 + 1) * cw, plane + size_t(j / 2) * cw);
      }
    }
  }
  platform::MutexLock lock(renderLock_);
  GLView* view = previewPictureView();
  if (changed && view) view->updateDisplay();
  if (draw_) {
    previewDrawed_ = true;
    if (view) {
      platform::MutexLock dataLock(previewDataLock_);
      view->drawYV12(reinterpret_cast<const uint8_t*>(previewData_.data()), w, h, ew, eh);
    }
  }
}

// The flag must flip first, because remotePictureView and previewPictureView choose by it.
// Redrawing from the copies shows the swap without waiting for new pictures; while paused only the
// modes and the display update are applied.
void DrawController::switchView() {
  platform::MutexLock lock(renderLock_);
  isPreviewInFront_ = !isPreviewInFront_;
  if (previewGlView_) previewGlView_->setAutoFleshMode(isPreviewInFront_ ? mLocalFleshMode_ : mRemoteFleshMode_);
  if (remoteGlView_) remoteGlView_->setAutoFleshMode(isPreviewInFront_ ? mRemoteFleshMode_ : mLocalFleshMode_);
  for (GLView* v : {previewGlView_.get(), remoteGlView_.get()})
    if (v) v->updateDisplay();
  if (!draw_) return;
  if (GLView* v = remotePictureView()) {
    platform::MutexLock dataLock(remoteDataLock_);
    v->drawYV12(reinterpret_cast<const uint8_t*>(remoteData_.data()), remoteWidth_, remoteHeight_, remoteWidth_,
                remoteHeight_);
  }
  if (GLView* v = previewPictureView()) {
    platform::MutexLock dataLock(previewDataLock_);
    v->drawYV12(reinterpret_cast<const uint8_t*>(previewData_.data()), previewWidth_, previewHeight_, encodeWidth_,
                encodeHeight_);
  }
}

void DrawController::setDraw(bool draw) {
  platform::MutexLock lock(renderLock_);
  draw_ = draw;
}

void DrawController::getRemoteDisplaySize(int* width, int* height) {
  platform::MutexLock lock(remoteDataLock_);
  if (width) *width = remoteWidth_;
  if (height) *height = remoteHeight_;
}

// The mode is stored even when no view exists, so that initRemoteView and switchView can apply it
// later. Other values of which are ignored.
void DrawController::setDisplayAutoFleshMode(int which, int mode) {
  platform::MutexLock lock(renderLock_);
  if (which == 1) {
    mRemoteFleshMode_ = mode;
    if (GLView* v = remotePictureView()) v->setAutoFleshMode(mode);
  } else if (which == 0) {
    mLocalFleshMode_ = mode;
    if (GLView* v = previewPictureView()) v->setAutoFleshMode(mode);
  }
}

// Returns a copy taken after any chroma exchange, so it can differ from what the decoder
// delivered.
std::string DrawController::remoteData() {
  platform::MutexLock lock(remoteDataLock_);
  return remoteData_;
}

std::string DrawController::previewData() {
  platform::MutexLock lock(previewDataLock_);
  return previewData_;
}
