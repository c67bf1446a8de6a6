/*
 * Turns raw camera pictures into H.264 or VP8 frames, using x264 or libvpx on a thread of its own.
 * putPicture leaves the newest picture in one of two buffers; the encode loop takes it, paces
 * itself to the frame rate and passes it to encodePicture, which delivers the result through the
 * callback. Setters store pending values, and encodePicture compares these with the active ones
 * before the next picture and reopens the codec if they differ. openCodecOnly with encodePicture
 * does the same work without the thread. stop() has to come before the callback's owner goes away.
 */
#include "media/videoengine/VideoEncoder.h"

#include <pthread.h>
#include <sched.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
#include <x264.h>
}

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/IEncoderControl.h"
#include "media/videoengine/IVideoDecoder.h"
#include "media/videoengine/IVideoSender.h"

namespace videosdk {

// Keeps the library types out of the header. The two flags and the x264 pointer record what has
// been acquired, so closeCodec releases just that.
struct VideoEncoder::Codecs {
  x264_t* x264 = nullptr;
  x264_picture_t picture{};
  bool pictureAllocated = false;
  vpx_codec_ctx_t vpx{};
  bool vpxOpen = false;
  vpx_image_t vpxImage{};
  std::vector<uint8_t> vpxInput;
  // Reused for each encoded frame. The callback gets a pointer into it, which the next frame
  // overwrites, so a receiver that needs the bytes later has to copy them.
  std::vector<uint8_t> output;
};

namespace {

uint32_t clockMs() { return kivomobile::MachClock::instance()->tick(); }

// A quarter of the way from the round-robin policy's lowest priority to its highest.
bool raiseToRoundRobin(pthread_t thread, const char* what) {
  const int minPrio = sched_get_priority_min(SCHED_RR);
  const int maxPrio = sched_get_priority_max(SCHED_RR);
  if (minPrio < 0 || maxPrio < 0) return false;
  // With priorities from 1 to 99 this is (50 + 1) / 2 = 25.
  const int prio = ((maxPrio + minPrio) / 2 + minPrio) / 2;
  KIVO_RT_LOG('I', "####### %s, prio:%d, min:%d, max:%d", what, prio, minPrio, maxPrio);
  sched_param param{};
  param.sched_priority = prio;
  return pthread_setschedparam(thread, SCHED_RR, &param) != EINVAL;
}

}  // namespace

bool VideoEncoder::isInterleavedFrame(int32_t codecType, const uint8_t* data, size_t length) {
  // The length is tested before the bytes, so data shorter than five bytes answers false without
  // being read. The first four bytes are the start code that openH264 asks x264 to write.
  return codecType == kVideoCodecH264 && length >= 5 && data[0] == 0 && data[1] == 0 && data[2] == 0 &&
         data[3] == 1 && data[4] == 0x21;
}

VideoEncoder::VideoEncoder() : mCodecs(std::make_unique<Codecs>()) {}

VideoEncoder::~VideoEncoder() {
  if (mThread.joinable()) {  // the owner should have stopped it; never leave a running thread behind
    mStop = true;
    mCondition.signal();
    // Destroying a std::thread that is still joinable ends the process. The join also has to come
    // before closeCodec, because the loop uses the codec.
    mThread.join();
  }
  closeCodec();
  KIVO_RT_LOG('D', "VideoEncoder destroy!");
}

// Records the request as it came, for getParams, then raises a frame rate below the floor and
// scales the code rate with it, so the bits for one frame stay about the same. For 5 frames,
// 100000 bits and a floor of 15, the floor is first cut to 10, and the result is 10 frames, 200000
// bits and an interval of 10.
void VideoEncoder::applyParameterRule(int32_t& frameRate, int32_t& codeRate, int32_t& iFrameInterval,
                                      int32_t floor) {
  mRequestedFrameRate = frameRate;
  mRequestedCodeRate = codeRate;
  mRequestedIFrameInterval = iFrameInterval;
  floor = std::min(floor, 10);
  if (frameRate < floor) {
    // A zero or negative rate has no ratio to scale by: the code rate stays.
    if (frameRate > 0) codeRate = int32_t(int64_t(floor) * codeRate / frameRate);
    frameRate = floor;
    iFrameInterval = floor;
  }
}

bool VideoEncoder::openCodecOnly(int32_t codecKind, int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth,
                                 int32_t inputHeight, int32_t codeRate, int32_t frameRate) {
  int32_t f = frameRate, c = codeRate, k = frameRate;
  // Works on copies and just records the request: with the frame rate as its own floor, the rule
  // has nothing to raise.
  applyParameterRule(f, c, k, frameRate);
  // Active and pending values are set together, so the first encodePicture sees no difference in
  // size or rate and does not reopen the codec.
  mEncodeWidth = mPendingEncodeWidth = encodeWidth;
  mEncodeHeight = mPendingEncodeHeight = encodeHeight;
  mInputWidth = mPendingInputWidth = inputWidth;
  mInputHeight = mPendingInputHeight = inputHeight;
  mFrameRate = mPendingFrameRate = frameRate;
  mCodeRate = mPendingCodeRate = codeRate;
  mCodecKind = codecKind;
  if (mControl) mPendingInterleave = mControl->useInterleave();
  mInterleave = mPendingInterleave;
  mOpened = openCodec();
  return mOpened;
}

bool VideoEncoder::open(int32_t codecKind, int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth,
                        int32_t inputHeight, int32_t codeRate, int32_t frameRate) {
  KIVO_RT_LOG('D', "Enter VideoEncoder Open");
  // The codec is open before the thread starts, so the loop can encode its first picture at once;
  // if opening fails, no thread is made.
  if (!openCodecOnly(codecKind, encodeWidth, encodeHeight, inputWidth, inputHeight, codeRate, frameRate))
    return false;
  KIVO_RT_LOG('D', "VideoEncoder Open suc and begin to startEncodeThread");
  if (mControl) mPendingInterleave = mControl->useInterleave();
  startEncodeThread();
  return true;
}

void VideoEncoder::startEncodeThread() {
  KIVO_RT_LOG('D', "VideoEncoder Enter StartEncodeThread");
  if (mThread.joinable()) return;
  // Has to be cleared before the thread exists, or after an earlier stop() the new loop would see
  // the old flag and end at once.
  mStop = false;
  mThread = std::thread([this] { encodeLoop(); });
  // The result is not looked at: if the system refuses the priority, the thread goes on with the
  // one it has.
  raiseToRoundRobin(mThread.native_handle(), "video enc thread");
}

void VideoEncoder::stop() {
  KIVO_RT_LOG('D', "VideoEncoder Enter StopEncodeThread");
  // The flag is set before the signal, so a loop woken from its wait finds it.
  mStop = true;
  mCondition.signal();
  // After the join no encode is running on that thread, so the callback can be cleared without a
  // frame still using it. A thread cannot join itself, so stop() must not be called from onEncoded
  // on the encode thread. The codec stays open until the next open or the destructor.
  if (mThread.joinable()) mThread.join();
  mCallback = nullptr;
}

void VideoEncoder::putPicture(std::string& picture) {
  {
    platform::MutexLock lock(mPictureLock);
    // Swapping avoids a second copy of the picture: the caller gets back a string of the same size
    // filled with zeros, ready for the next picture. A picture still waiting here is replaced, so
    // after three quick calls the last one is encoded.
    mPending->assign(picture.size(), '\0');
    mPending->swap(picture);
    ++mPendingCount;
  }
  mCondition.signal();
}

void VideoEncoder::updateParams(int32_t frameRate, int32_t codeRate, int32_t iFrameInterval, bool lowCodeRate,
                                int32_t frameRateFloor) {
  applyParameterRule(frameRate, codeRate, iFrameInterval, frameRateFloor);
  mPendingCodeRate = codeRate;
  mPendingFrameRate = frameRate;
  mPendingIFrameInterval = iFrameInterval;
  mPendingLowCodeRate = lowCodeRate;
  if (mControl) mPendingInterleave = mControl->useInterleave();
}

void VideoEncoder::setResolution(int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth, int32_t inputHeight) {
  // Takes effect at the next encodePicture, which then expects pictures of the new input size. One
  // of the old size that is still waiting is refused there.
  mPendingEncodeWidth = encodeWidth;
  mPendingEncodeHeight = encodeHeight;
  mPendingInputWidth = inputWidth;
  mPendingInputHeight = inputHeight;
}

void VideoEncoder::getParams(int32_t& codecKind, int32_t& frameRate, int32_t& codeRate, int32_t& width,
                             int32_t& height, int32_t& iFrameInterval) {
  codecKind = mCodecKind;
  // The rates are the ones asked for, not those raised by applyParameterRule: a request for 5
  // frames with a floor of 10 reads back as 5. Width and height are the active ones, so they
  // follow setResolution after the next picture.
  frameRate = mRequestedFrameRate;
  codeRate = mRequestedCodeRate;
  width = mEncodeWidth;
  height = mEncodeHeight;
  iFrameInterval = mRequestedIFrameInterval;
}

bool VideoEncoder::openCodec() {
  // The planes and buffers are sized from these numbers, so zero and negative sizes stop here. A
  // kind that is neither VP8 nor H.264 also answers false.
  if (mEncodeWidth <= 0 || mEncodeHeight <= 0 || mInputWidth <= 0 || mInputHeight <= 0) return false;
  ++mOpenCount;
  return mCodecKind == kVideoCodecVP8 ? openVP8() : mCodecKind == kVideoCodecH264 ? openH264() : false;
}

void VideoEncoder::closeCodec() {
  // Can be called repeatedly: each resource is marked as gone once it is released, so a second
  // call finds nothing to do.
  platform::MutexLock lock(mCodecLock);
  if (mCodecs->x264) x264_encoder_close(mCodecs->x264);
  mCodecs->x264 = nullptr;
  if (mCodecs->pictureAllocated) x264_picture_clean(&mCodecs->picture);
  mCodecs->pictureAllocated = false;
  if (mCodecs->vpxOpen) vpx_codec_destroy(&mCodecs->vpx);
  mCodecs->vpxOpen = false;
}

bool VideoEncoder::openH264() {
  // closeCodec takes mCodecLock itself, so it has to finish before the lock is taken here.
  closeCodec();
  platform::MutexLock lock(mCodecLock);
  x264_param_t param;
  // Fills in the whole parameter set, so it must come before the single settings below. The
  // zerolatency tune turns off lookahead and B-frames, so a picture's frame comes out of the same
  // call that takes the picture.
  if (x264_param_default_preset(&param, mLowCodeRate ? "faster" : "superfast", "zerolatency") < 0) {
    KIVO_RT_LOG('E', "Cannot apply default x264 configuration");
    return false;
  }
  param.i_log_level = X264_LOG_NONE;
  param.i_threads = 1;
  param.i_sync_lookahead = 0;
  param.i_width = mEncodeWidth;
  param.i_height = mEncodeHeight;
  param.i_level_idc = 13;
  if (mInterleave) param.i_frame_reference = 2;
  param.i_keyint_max = mIFrameInterval;
  param.i_keyint_min = mIFrameInterval;
  // With scene-cut detection off, a change of scene does not bring a key frame; they come from the
  // interval above or from a request in encodeH264.
  param.i_scenecut_threshold = 0;
  param.i_bframe = 0;
  param.i_cqm_preset = X264_CQM_FLAT;
  // At a low code rate the encoder keeps CABAC and the 8x8 transform, which cost time but save
  // bits; otherwise both are switched off to save time.
  if (mLowCodeRate) {
    param.analyse.i_me_method = X264_ME_DIA;
    param.analyse.i_subpel_refine = 2;
  } else {
    param.analyse.b_transform_8x8 = 0;
    param.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
    param.b_cabac = 0;
  }
  const int kbps = int(uint32_t(mCodeRate) / 1000);
  param.rc.i_rc_method = X264_RC_ABR;
  param.rc.i_bitrate = kbps;
  param.rc.i_vbv_max_bitrate = kbps;
  // A buffer of kbps kilobits at a peak rate of kbps holds one second of video: a code rate of
  // 300000 gives 300 for all three settings.
  param.rc.i_vbv_buffer_size = kbps;
  param.rc.f_rate_tolerance = 0.1f;
  param.rc.f_vbv_buffer_init = 0.5f;
  param.rc.i_qp_min = 12;
  // A higher limit allows coarser pictures, so a low code rate can still be kept when the scene is
  // busy.
  param.rc.i_qp_max = mLowCodeRate ? 42 : 36;
  param.rc.i_qp_step = 4;
  param.rc.i_lookahead = 0;
  // Writes the SPS and PPS again with each key frame, so a receiver can begin at any of them.
  param.b_repeat_headers = 1;
  param.b_annexb = 1;
  param.i_slice_max_size = 0;
  param.i_fps_num = uint32_t(std::max(mFrameRate, 1));
  param.i_fps_den = 1;
  param.b_interleave = mInterleave ? 1 : 0;
  mCodecs->x264 = x264_encoder_open(&param);
  if (!mCodecs->x264) {
    KIVO_RT_LOG('E', "Fail to create x264 encoder.");
    return false;
  }
  if (x264_picture_alloc(&mCodecs->picture, X264_CSP_I420, mEncodeWidth, mEncodeHeight) < 0) {
    // Without a picture to fill, the encoder is of no use, so it is closed and cleared; closeCodec
    // would otherwise find half of the pair.
    x264_encoder_close(mCodecs->x264);
    mCodecs->x264 = nullptr;
    return false;
  }
  mCodecs->pictureAllocated = true;
  // The size of a raw picture plus 8 is a starting size, which encodeH264 enlarges if a frame
  // needs more.
  mCodecs->output.assign(size_t(mEncodeWidth) * size_t(mEncodeHeight) * 3 / 2 + 8, 0);
  return true;
}

bool VideoEncoder::openVP8() {
  closeCodec();
  vpx_codec_enc_cfg_t cfg;
  vpx_codec_err_t err = vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0);
  if (err != VPX_CODEC_OK) {
    KIVO_RT_LOG('E', "Failed to get config: %s", vpx_codec_err_to_string(err));
    return false;
  }
  const int32_t fps = std::max(mFrameRate, 1);
  cfg.g_profile = 0;
  cfg.g_w = unsigned(mEncodeWidth);
  cfg.g_h = unsigned(mEncodeHeight);
  cfg.g_timebase.num = 1;
  // One tick is one frame, which fits encodeVP8, where the frame number is the time and each frame
  // lasts 1.
  cfg.g_timebase.den = fps;
  cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  cfg.g_pass = VPX_RC_ONE_PASS;
  cfg.g_lag_in_frames = 0;
  cfg.rc_end_usage = VPX_CBR;
  // For a code rate of 300000 this is 276000 / 1024, cut down to 269, so the target stays a little
  // under the requested rate.
  cfg.rc_target_bitrate = unsigned(mCodeRate * 0.92 / 1024);
  cfg.rc_min_quantizer = 0;
  cfg.rc_max_quantizer = 51;
  cfg.rc_undershoot_pct = 95;
  cfg.kf_mode = VPX_KF_AUTO;
  cfg.kf_min_dist = unsigned(fps);
  // Key frames are at most fps frames apart, about one second. mIFrameInterval has no part in
  // this, though a change of it still reopens the codec.
  cfg.kf_max_dist = unsigned(fps);
  err = vpx_codec_enc_init(&mCodecs->vpx, vpx_codec_vp8_cx(), &cfg, 0);
  if (err != VPX_CODEC_OK) {
    KIVO_RT_LOG('E', "vpx_codec_enc_init failed: %s (%s)", vpx_codec_err_to_string(err),
                mCodecs->vpx.err_detail ? mCodecs->vpx.err_detail : "");
    return false;
  }
  // Set after the init has succeeded, so that closeCodec does not destroy a context that was not
  // made.
  mCodecs->vpxOpen = true;
  vpx_codec_control(&mCodecs->vpx, VP8E_SET_CPUUSED, 10);
  vpx_codec_control(&mCodecs->vpx, VP8E_SET_STATIC_THRESHOLD, 0);
  vpx_codec_control(&mCodecs->vpx, VP8E_SET_ENABLEAUTOALTREF, 1);
  const size_t size = size_t(mEncodeWidth) * size_t(mEncodeHeight) * 3 / 2 + 8;
  mCodecs->vpxInput.assign(size, 0);
  mCodecs->output.assign(size, 0);
  return true;
}

// Copies without scaling: a smaller input goes to the top left, a larger one is cut to its centre.
// The chroma planes change places on the way, because the input has Cr first and the codec's
// picture Cb first.
void VideoEncoder::copyInput(const uint8_t* data) {
  const int32_t ew = mEncodeWidth, eh = mEncodeHeight, iw = mInputWidth, ih = mInputHeight;
  // Destination planes: luma, Cb, Cr of the codec's picture.
  uint8_t* dst[3];
  int dstStride[3];
  if (mCodecKind == kVideoCodecH264) {
    for (int i = 0; i < 3; ++i) {
      dst[i] = mCodecs->picture.img.plane[i];
      // x264 chooses its own strides, which can be wider than the picture, so the planes are
      // copied row by row.
      dstStride[i] = mCodecs->picture.img.i_stride[i];
    }
  } else {
    uint8_t* base = mCodecs->vpxInput.data();
    dst[0] = base;
    dst[1] = base + size_t(ew) * eh;
    dst[2] = dst[1] + size_t(ew / 2) * (eh / 2);
    dstStride[0] = ew;
    dstStride[1] = dstStride[2] = ew / 2;
  }
  // Source planes: luma, then Cr, then Cb.
  const uint8_t* srcY = data;
  const uint8_t* srcCr = data + size_t(iw) * ih;
  const uint8_t* srcCb = srcCr + size_t(iw / 2) * (ih / 2);
  // Where the encode size is larger, the area beyond the input is not written and keeps its
  // earlier contents.
  if (ew >= iw && eh >= ih) {
    for (int32_t y = 0; y < ih; ++y) std::memcpy(dst[0] + ptrdiff_t(y) * dstStride[0], srcY + ptrdiff_t(y) * iw, size_t(iw));
    for (int32_t y = 0; y < ih / 2; ++y) {
      std::memcpy(dst[1] + ptrdiff_t(y) * dstStride[1], srcCb + ptrdiff_t(y) * (iw / 2), size_t(iw / 2));
      std::memcpy(dst[2] + ptrdiff_t(y) * dstStride[2], srcCr + ptrdiff_t(y) * (iw / 2), size_t(iw / 2));
    }
    return;
  }
  // The centred window, at even offsets.
  const int32_t r0 = std::max(0, ((ih - eh) / 4) * 2);
  const int32_t c0 = std::max(0, ((iw - ew) / 4) * 2);
  // Covers mixed cases, such as an input that is wider but lower than the encode size: the copy
  // stops at the edge of whichever is smaller.
  const int32_t rows = std::min(eh, ih - r0), cols = std::min(ew, iw - c0);
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(dst[0] + ptrdiff_t(y) * dstStride[0], srcY + ptrdiff_t(r0 + y) * iw + c0, size_t(cols));
  for (int32_t y = 0; y < rows / 2; ++y) {
    const ptrdiff_t at = ptrdiff_t(r0 / 2 + y) * (iw / 2) + c0 / 2;
    std::memcpy(dst[1] + ptrdiff_t(y) * dstStride[1], srcCb + at, size_t(cols / 2));
    std::memcpy(dst[2] + ptrdiff_t(y) * dstStride[2], srcCr + at, size_t(cols / 2));
  }
}

// Returns the size of the encoded frame, 0 if x264 put out nothing, or -1 on failure. It reads and
// replaces the codec's state, so while the encode thread runs, the calls belong to that thread.
int32_t VideoEncoder::encodePicture(uint32_t timestamp, const uint8_t* data, int32_t length) {
  if (!mOpened) return -1;
  // The size change comes before the length check, as the picture has to be measured against the
  // new input size.
  if (mPendingEncodeWidth != mEncodeWidth || mPendingEncodeHeight != mEncodeHeight ||
      mPendingInputWidth != mInputWidth || mPendingInputHeight != mInputHeight) {
    mEncodeWidth = mPendingEncodeWidth.load();
    mEncodeHeight = mPendingEncodeHeight.load();
    mInputWidth = mPendingInputWidth;
    mInputHeight = mPendingInputHeight;
    // A failed reopening leaves mOpened false, and further pictures are refused until a later open
    // succeeds.
    mOpened = openCodec();
    if (!mOpened) return -1;
  }
  // For an input of 320 x 240 the length must be exactly 115200. A refused picture leaves pending
  // rate changes waiting for the next good one.
  if (!data || int64_t(length) != int64_t(mInputWidth) * mInputHeight * 3 / 2) {
    KIVO_RT_LOG('E', "EncodeNV21 error actWidth:%u actHeight:%u len:%u", unsigned(mInputWidth),
                unsigned(mInputHeight), unsigned(length));
    return -1;
  }
  // Interleaving is an H.264 setting, so for VP8 a change of it must not reopen the codec.
  const bool interleaveChanged = mCodecKind == kVideoCodecH264 && mPendingInterleave != mInterleave;
  if (mPendingCodeRate != mCodeRate || mPendingFrameRate != mFrameRate ||
      mPendingIFrameInterval != mIFrameInterval || mPendingLowCodeRate != mLowCodeRate || interleaveChanged) {
    mCodeRate = mPendingCodeRate;
    mFrameRate = mPendingFrameRate;
    mIFrameInterval = mPendingIFrameInterval;
    mLowCodeRate = mPendingLowCodeRate;
    mInterleave = mPendingInterleave;
    // The new codec has no earlier pictures to predict from, so its first frame is a key frame.
    mOpened = openCodec();
    if (!mOpened) return -1;
  }
  copyInput(data);
  return mCodecKind == kVideoCodecH264 ? encodeH264(timestamp) : encodeVP8(timestamp);
}

int32_t VideoEncoder::encodeH264(uint32_t ts) {
  x264_picture_t& pic = mCodecs->picture;
  pic.i_type = X264_TYPE_AUTO;
  // Holds forced key frames more than a second apart; a request that comes too early stays set and
  // is met by a later picture. The unsigned subtraction survives the clock's wrap: 500 after
  // 4294967000 gives 796.
  if (mForceKeyFrame && uint32_t(ts - mLastKeyFrameTime) >= 1001) {
    pic.i_type = X264_TYPE_IDR;
    mForceKeyFrame = false;
  }
  // Counts each picture given to x264, so the times keep rising even when a picture fails or
  // brings no output. mFrameNumber counts the frames put out.
  pic.i_pts = mFrameCounter++;
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  x264_picture_t out;
  const int size = x264_encoder_encode(mCodecs->x264, &nals, &nalCount, &pic, &out);
  if (size < 0) {
    KIVO_RT_LOG('D', "x264_encoder_encode() error.");
    return -1;
  }
  std::vector<uint8_t>& buffer = mCodecs->output;
  size_t used = 0;
  for (int i = 0; i < nalCount; ++i) {
    // The NAL units are joined into one block. Growing may move the buffer, so its address is
    // taken again for each copy.
    if (used + size_t(nals[i].i_payload) > buffer.size()) buffer.resize(used + size_t(nals[i].i_payload));
    std::memcpy(buffer.data() + used, nals[i].p_payload, size_t(nals[i].i_payload));
    used += size_t(nals[i].i_payload);
  }
  // Judged by what x264 made, not by what was asked: a key frame that came by itself also settles
  // a waiting request and restarts the one-second limit.
  const bool key = out.i_type == X264_TYPE_IDR || out.i_type == X264_TYPE_I;
  if (key) {
    mForceKeyFrame = false;
    mLastKeyFrameTime = ts;
  }
  if (used == 0) return 0;
  if (mCallback)
    mCallback->onEncoded(true, buffer.data(), int32_t(used), 0, key ? kVideoFrameI : kVideoFrameP, ts, ts,
                         mFrameNumber);
  ++mFrameNumber;
  return int32_t(used);
}

int32_t VideoEncoder::encodeVP8(uint32_t ts) {
  KIVO_RT_LOG('D', "VideoEncoder Enter VP8Encode");
  // Wraps vpxInput without copying it. Alignment 1 means rows without padding, the layout
  // copyInput writes.
  vpx_image_t* img = vpx_img_wrap(&mCodecs->vpxImage, VPX_IMG_FMT_I420, unsigned(mEncodeWidth),
                                  unsigned(mEncodeHeight), 1, mCodecs->vpxInput.data());
  if (!img) return -1;
  vpx_enc_frame_flags_t flags = 0;
  if (mForceKeyFrame && uint32_t(ts - mLastKeyFrameTime) > 1000) {
    flags |= VPX_EFLAG_FORCE_KF;
    mForceKeyFrame = false;
  }
  const vpx_codec_err_t err = vpx_codec_encode(&mCodecs->vpx, img, vpx_codec_pts_t(mFrameNumber), 1, flags,
                                               VPX_DL_REALTIME);
  if (err != VPX_CODEC_OK) {
    KIVO_RT_LOG('E', "vpx_codec_encode failed : %d %s (%s)", int(err), vpx_codec_err_to_string(err),
                mCodecs->vpx.err_detail ? mCodecs->vpx.err_detail : "");
    return -1;
  }
  // Moves on before the packets are read, so a picture that brings no frame still uses up its
  // number and the next one gets a later time.
  ++mFrameNumber;
  vpx_codec_iter_t iter = nullptr;
  const vpx_codec_cx_pkt_t* pkt;
  while ((pkt = vpx_codec_get_cx_data(&mCodecs->vpx, &iter)) != nullptr) {
    // libvpx can also return packets that are not frames, such as statistics; these are passed
    // over.
    if (pkt->kind != VPX_CODEC_CX_FRAME_PKT || pkt->data.frame.sz == 0) continue;
    const size_t n = pkt->data.frame.sz;
    if (n > mCodecs->output.size()) mCodecs->output.resize(n);
    std::memcpy(mCodecs->output.data(), pkt->data.frame.buf, n);
    const bool key = pkt->data.frame.flags & VPX_FRAME_IS_KEY;
    if (key) {
      mForceKeyFrame = false;
      mLastKeyFrameTime = ts;
    }
    if (mCallback)
      mCallback->onEncoded(true, mCodecs->output.data(), int32_t(n), 1, key ? kVideoFrameI : kVideoFrameP, ts, ts,
                           mFrameNumber);
    return int32_t(n);
  }
  // Reached when libvpx accepted the picture but put out no frame for it.
  return -1;
}

void VideoEncoder::encodeLoop() {
  int32_t step = 100;
  // Without a sender there is nothing to wait for; with one, encoding pauses while its queue has
  // no free frame, and newer pictures replace the waiting one.
  auto hasCapacity = [this] { return !mSender || mSender->emptyFrameSize() > 0; };
  while (!mStop) {
    if (mFrameRate > 0) step = 1000 / mFrameRate;
    bool pending;
    {
      platform::MutexLock lock(mPictureLock);
      pending = mPendingCount > 0;
    }
    if (!pending || !hasCapacity()) {
      // Ends on a signal or after step milliseconds, so free space at the sender is noticed even
      // if nobody signals. It does not prove that a picture is there; that is checked again under
      // the lock below.
      mCondition.wait(step);
      if (mStop) break;
      if (!hasCapacity()) continue;
    }
    uint32_t now = clockMs();
    if (mEncodedBefore) {
      const int32_t pendingRate = mPendingFrameRate;
      uint32_t g = pendingRate > 0 ? 1000u / uint32_t(pendingRate) : uint32_t(step);
      // The shorter of the old and new intervals counts, so a raised frame rate takes effect
      // before the codec has been reopened.
      if (uint32_t(step) < g) g = uint32_t(step);
      step = int32_t(g);
      const int32_t since = int32_t(now - mLastEncodeTime);
      // At 15 frames a second g is 66; if the last encode began 20 ms ago, the pause is 66 - 5 -
      // 20 = 41 ms. A negative difference, from a clock that went back, brings no pause.
      if (since >= 0 && since < int32_t(g) - 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(int32_t(g) - 5 - since));
        now = clockMs();
      }
    }
    {
      platform::MutexLock lock(mPictureLock);
      if (mPendingCount == 0) continue;
      // Taken after the pause, so a picture that arrived during it is the one used. With the roles
      // exchanged, putPicture writes to the other buffer, and this one can be read without the
      // lock.
      mCurrent = mPending;
      mPending = mPending == &mPictures[0] ? &mPictures[1] : &mPictures[0];
      mPendingCount = 0;
    }
    // Reading and clearing in one step keeps a request that arrives at this moment from being
    // lost. mForceKeyFrame then holds it until the one-second limit allows the key frame.
    if (mKeyFrameRequest.exchange(false)) mForceKeyFrame = true;
    mLastEncodeTime = now;
    mEncodedBefore = true;
    if (mControl) mControl->incEncodeFrameCount();
    // stop() may have been called during the pause; skipping this picture lets its join return
    // sooner.
    if (!mStop) {
      ++mEncodedFrames;
      encodePicture(now, reinterpret_cast<const uint8_t*>(mCurrent->data()), int32_t(mCurrent->size()));
    }
    mCurrent = nullptr;
  }
}

}  // namespace videosdk
