/*
 * Windows and their layers are kept in one list: an entry with layer id 0 is a window and owns its
 * RenderView, and an entry with another id is a layer that borrows its window's view. Callers
 * change the list and push pictures under lock_, and the render thread takes the same lock for its
 * passes, so a view is not removed while it draws. That thread also does the GL finish for a pause
 * and tears the views down when it stops.
 */
#include "media/device/VideoRender.h"

#include <chrono>

#include "media/base/MediaPlatform.h"
#include "platform/video/GL.h"

using MediaLibrary::ScopedLock;

VideoRender::~VideoRender() {
  // The thread is joined before the views are deleted, because its passes and its teardown use
  // them.
  if (started_) StopRenderThread();
  for (auto& e : entries_)
    if (!e.layerId) delete e.view;
}

bool VideoRender::StartRenderThread() {
  ScopedLock lock(lock_);
  if (started_) return false;
  started_ = true;
  paused_ = false;
  stop_ = false;
  thread_ = std::thread([this] { ThreadMain(); });
  return true;
}

bool VideoRender::StopRenderThread() {
  if (!started_) return false;
  // lock_ is not taken here: the thread needs it for its last pass and its teardown, so a join
  // with the lock held could never return.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  started_ = false;
  return true;
}

void VideoRender::RenderPass() {
  ScopedLock lock(lock_);
  if (paused_) {
    // The finish runs once per pause: PauseRender clears finished_ and the first paused pass sets
    // it.
    if (!finished_) {
      platform::gl::GL::api().finish();
      finished_ = true;
    }
    return;
  }
  for (auto& e : entries_)
    if (!e.layerId) e.view->Render();
}

void VideoRender::ThreadMain() {
  while (!stop_) {
    RenderPass();
    std::this_thread::sleep_for(std::chrono::microseconds(std::max(0, frameInterval_.load())));
  }
  ScopedLock lock(lock_);
  for (auto& e : entries_)
    if (!e.layerId) e.view->Teardown();
}

GL2View* VideoRender::CreateRenderWindow(int32_t x, int32_t y, int32_t width, int32_t height,
                                         const int8_t background[3]) {
  ScopedLock lock(lock_);
  auto* view = new RenderView();
  GL2View* window = view->CreateWindow(x, y, width, height, background);
  if (!window) {
    delete view;
    return nullptr;
  }
  entries_.push_back({view, window, 0});
  return window;
}

int32_t VideoRender::AddRenderView(int32_t scalingMode, int32_t rotation, GL2View* window, int32_t x, int32_t y,
                                   int32_t width, int32_t height, int32_t unused) {
  ScopedLock lock(lock_);
  for (auto& e : entries_) {
    if (e.layerId || e.window != window || !window) continue;
    // The counter starts at 1 and is raised before use, so the first layer gets id 2 and 0 stays
    // the mark of a window.
    int32_t id = ++layerCounter_;
    if (!e.view->AddView(scalingMode, rotation, id, x, y, width, height, unused)) return 0;
    RenderView* view = e.view;
    // Appending may move the entries and leave e dangling, so the view pointer is copied first and
    // the loop ends here.
    entries_.push_back({view, nullptr, id});
    return id;
  }
  return 0;
}

VideoRender::RenderWindowDes* VideoRender::FindLayer(int32_t layerId) {
  if (layerId == 0) return nullptr;
  for (auto& e : entries_)
    if (e.layerId == layerId) return &e;
  return nullptr;
}

RenderView* VideoRender::ViewOfLayer(int32_t layerId) {
  ScopedLock lock(lock_);
  RenderWindowDes* e = FindLayer(layerId);
  return e ? e->view : nullptr;
}

int32_t VideoRender::SetSubViewProperty(int32_t layerId, int32_t scalingMode, int32_t rotation, int32_t x, int32_t y,
                                        int32_t width, int32_t height) {
  ScopedLock lock(lock_);
  if (RenderWindowDes* e = FindLayer(layerId)) e->view->SetViewProperty(layerId, scalingMode, rotation, x, y, width, height);
  return 0;
}

bool VideoRender::RemoveRenderView(int32_t layerId) {
  ScopedLock lock(lock_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->layerId && it->layerId == layerId) {
      it->view->RemoveView(layerId);
      entries_.erase(it);
      return true;
    }
  return false;
}

bool VideoRender::RemoveRenderWindow(GL2View* window) {
  ScopedLock lock(lock_);
  RenderView* view = nullptr;
  for (auto& e : entries_)
    if (!e.layerId && e.window == window && window) view = e.view;
  if (!view) return false;
  std::vector<RenderWindowDes> kept;
  for (auto& e : entries_)
    if (e.view != view) kept.push_back(e);
  entries_ = std::move(kept);
  view->ReleaseWindow();
  delete view;
  return true;
}

bool VideoRender::PushFrame(int32_t layerId, const MediaLibrary::PictureData& picture) {
  ScopedLock lock(lock_);
  RenderWindowDes* e = FindLayer(layerId);
  if (!e || paused_) return false;
  return e->view->PushPicture(layerId, picture);
}

bool VideoRender::PauseRender() {
  {
    ScopedLock lock(lock_);
    paused_ = true;
    finished_ = false;
  }
  if (!started_) return true;  // no thread holds GL work
  // With the default interval of 33000 microseconds each wait is 33 ms, about 330 ms in all.
  for (int i = 0; i < 10; ++i) {
    if (finished_) return true;
    PlatSleepMs(uint32_t(std::max(1, frameInterval_.load() / 1000)));
  }
  return finished_;
}

bool VideoRender::ResumeRender() {
  ScopedLock lock(lock_);
  paused_ = false;
  return true;
}
