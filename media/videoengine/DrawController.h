#pragma once
// Shows the two pictures of a video call, the decoded remote picture and the local camera preview, each in
// a GL view inside a host view. It keeps a copy of the last picture of each kind (to redraw them after the
// two views swap places), exchanges the chroma planes of remote pictures when asked, mirrors the preview
// when the camera says so, can pause drawing, and carries a skin-tone mode for each picture.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/videoengine/CaptureTypes.h"
#include "media/videoengine/GLView.h"
#include "platform/core/ThreadAnnotations.h"

class DrawController : public IPreviewCallback {
 public:
  DrawController();
  ~DrawController() override;
  DrawController(const DrawController&) = delete;
  DrawController& operator=(const DrawController&) = delete;

  // On the main queue: makes the two GL views inside the host's views.
  void initRemoteView(VideoHostView* remoteView, VideoHostView* previewView);
  void releaseRemoteView();
  // A decoded remote picture (YV12); its chroma planes are exchanged in place when swapUVPlane is set.
  void drawRemote(const uint8_t* data, int width, int height);
  void onPreviewData(std::string* data, int width, int height, int viewWidth, int viewHeight, bool mirrored) override;
  void switchView();
  void setDraw(bool draw);
  void setSwapUVPlane(bool swap) { swapUVPlane_ = swap; }
  void setFrontBorderWidth(int width) { frontBorderWidth_ = width; }
  bool isPreviewInFront() const { return isPreviewInFront_; }
  void getRemoteDisplaySize(int* width, int* height);
  // which: 1 the remote picture, 0 the preview.
  void setDisplayAutoFleshMode(int which, int mode);

  GLView* previewGlView() const { return previewGlView_.get(); }
  GLView* remoteGlView() const { return remoteGlView_.get(); }
  bool swapUVPlane() const { return swapUVPlane_; }
  std::string remoteData();
  std::string previewData();

 private:
  GLView* remotePictureView() const { return isPreviewInFront_ ? remoteGlView_.get() : previewGlView_.get(); }
  GLView* previewPictureView() const { return isPreviewInFront_ ? previewGlView_.get() : remoteGlView_.get(); }

  std::unique_ptr<GLView> previewGlView_;
  std::unique_ptr<GLView> remoteGlView_;
  int remoteWidth_ = 320, remoteHeight_ = 240;
  std::string remoteData_ GUARDED_BY(remoteDataLock_);
  bool isPreviewInFront_ = true;
  int previewWidth_ = 320, previewHeight_ = 240;
  int encodeWidth_ = 320, encodeHeight_ = 240;
  std::string previewData_ GUARDED_BY(previewDataLock_);
  platform::Mutex renderLock_;
  int frontBorderWidth_ = 0;
  bool swapUVPlane_ = true;
  bool draw_ GUARDED_BY(renderLock_) = true;
  bool previewDrawed_ = false, remoteDrawed_ = false;
  platform::Mutex previewDataLock_;
  platform::Mutex remoteDataLock_;
  int mLocalFleshMode_ = 0, mRemoteFleshMode_ = 0;
};
