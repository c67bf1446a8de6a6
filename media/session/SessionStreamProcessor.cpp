/*
 * Decodes a session's audio and video streams and fills gaps in the audio. App id 0 means the
 * single audio decoder, and any other id a video decoder of its own, which must be opened before
 * its frames can be processed. Audio arrives in batches: a lost frame is spliced from its
 * neighbours or concealed by the decoder, and a copy of the batch's last output lets the next
 * batch bridge a gap at its start. Decoded pictures go to StreamData, while frame times feed the
 * play statistics and, through the sync table, the play delay.
 */
#include "media/session/SessionStreamProcessor.h"

#include <cstring>
#include <map>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/PlayStatistics.h"
#include "media/cache/StreamCacheHelpers.h"
#include "media/codec/AudioProcessor.h"
#include "media/codec/H264Parser.h"
#include "media/codec/VideoCodecFront.h"
#include "media/device/AudioFormat.h"
#include "media/session/SessionResult.h"
#include "media/session/SynTimeTable.h"

namespace {

constexpr int32_t M = kCacheLogModule;

}  // namespace

SessionStreamProcessor::SessionStreamProcessor(const MediaLibrary::AudioStreamFormat& outputFormat)
    : outputFormat_(outputFormat) {}

SessionStreamProcessor::~SessionStreamProcessor() {
  if (audioDecoder_ != nullptr) ReleaseAudioProcessor(audioDecoder_);
  for (auto& [appId, wrapper] : videoDecoders_) ReleaseVideoDecoder(wrapper.decoder);
  FreeBuffer(lastDecodedAudio_);
}

// The format is written to out before the last checks, so out can be filled although an error is
// answered: an audio frame of duration 0 gives kSessionNoDuration, and a record that is not audio
// passes only with format code 2.
int32_t SessionStreamProcessor::GetStreamFormat(uint32_t, const CacheNetFrame* frame, NetCodecFormat* out) {
  const NetCodecFormat* record = frame ? GetNetCodecAudioFormat(frame->netCodec) : nullptr;
  if (record == nullptr || frame->data == nullptr || frame->length == 0) return kSessionUnsupportedFormat;
  *out = *record;
  if (record->mediaKind == kNetMediaAudio) return frame->duration == 0 ? kSessionNoDuration : 0;
  return record->format.formatCode == 2 ? 0 : kSessionUnsupportedFormat;
}

int32_t SessionStreamProcessor::OpenStream(uint32_t appId, const NetCodecFormat* format) {
  if (format == nullptr) return kBaseBadArgument;
  platform::MutexLock hold(lock_);
  if (appId == 0) {
    if (audioDecoder_ != nullptr) return kSessionAlreadyStarted;
    const int32_t result = CreateAudioProcessor(format->format, outputFormat_, 0, &audioDecoder_);
    // A failed open must leave the pointer null, because a non-null one is what marks the stream
    // as open and would make the next attempt answer kSessionAlreadyStarted.
    if (result != 0) audioDecoder_ = nullptr;
    MediaLog(kMediaLogDebug, M, "ssp open audio stream ret %d decoder %X\n", result, LogHex(audioDecoder_));
    return result;
  }
  if (videoDecoders_.count(appId) != 0) return kSessionAlreadyStarted;
  MediaLibrary::VideoDecoder* decoder = nullptr;
  const int32_t result = CreateVideoDecoder(static_cast<int>(format->format.formatCode), nullptr, nullptr, &decoder);
  if (result == 0 && decoder != nullptr) {
    videoDecoders_[appId] = {decoder, false};
    MediaLog(kMediaLogDebug, M, "ssp open video stream appid %d decoder %X\n", appId, LogHex(decoder));
  }
  return result;
}

void SessionStreamProcessor::CloseStream(uint32_t appId) {
  platform::MutexLock hold(lock_);
  if (appId == 0) {
    MediaLog(kMediaLogDebug, M, "ssp close audio stream decoder %X\n", LogHex(audioDecoder_));
    if (audioDecoder_ != nullptr) ReleaseAudioProcessor(audioDecoder_);
    audioDecoder_ = nullptr;
    // The saved output and frame go with the decoder; otherwise the first gap after a reopen could
    // be spliced with sound from the old stream.
    FreeBuffer(lastDecodedAudio_);
    lastDecodedAudio_ = nullptr;
    lastDecodedLength_ = 0;
    lastAudioFrame_ = CacheNetFrame{};
    return;
  }
  auto it = videoDecoders_.find(appId);
  if (it == videoDecoders_.end()) return;
  MediaLog(kMediaLogDebug, M, "ssp close video stream appid %d decoder %X\n", appId, LogHex(it->second.decoder));
  ReleaseVideoDecoder(it->second.decoder);
  videoDecoders_.erase(it);
}

bool SessionStreamProcessor::IsStreamOpened(uint32_t appId) {
  if (appId == 0) return audioDecoder_ != nullptr;
  platform::MutexLock hold(lock_);
  return videoDecoders_.count(appId) != 0;
}

// Fills buffers[i] and lengths[i] for each frame, leaving null and 0 where neither decoding nor
// concealment gave anything. The buffers come from AllocBuffer and are left to the caller, which
// is why the last one is copied below instead of being kept.
int32_t SessionStreamProcessor::ProcessAudioFrame(int32_t command, int32_t, StreamCache::CacheAudioFrame** frames,
                                                  uint32_t count, uint8_t** buffers, uint32_t* lengths) {
  if (audioDecoder_ == nullptr) return kSessionUnsupportedFormat;
  if (count == 0) return 0;
  LibAssert(command == 0, __FILE__, "ProcessAudioFrame", "audiocmd");
  LibAssert(frames != nullptr && buffers != nullptr && lengths != nullptr, __FILE__, "ProcessAudioFrame",
            "argument null");
  // Repeats the asserted condition so that a null argument is also answered with an error, not
  // only reported.
  if (frames == nullptr || buffers == nullptr || lengths == nullptr) return kBaseBadArgument;
  for (uint32_t i = 0; i < count;) {
    const CacheNetFrame* f = frames[i];
    if (f->data == nullptr) {
      const uint8_t* previous = nullptr;
      uint32_t previousLength = 0;
      // Neighbours in the array need not be neighbours in the stream, so the index must be exactly
      // one less. The previous frame must also have had data: a gap is not spliced from sound that
      // was itself made up.
      if (i > 0 && frames[i - 1]->data != nullptr && frames[i - 1]->index == f->index - 1) {
        previous = buffers[i - 1];
        previousLength = lengths[i - 1];
      } else if (i == 0 && f->index - 1 == lastAudioFrame_.index && lastAudioFrame_.data != nullptr &&
                 lastDecodedAudio_ != nullptr) {
        previous = lastDecodedAudio_;
        previousLength = lastDecodedLength_;
      }
      // Splicing needs real sound on both sides. With indexes 10, 11 and 12 and 11 lost, i is 1:
      // frame 12 is decoded early into buffers[2], and buffers[1] is built from buffers[0] and
      // buffers[2].
      if (previous != nullptr && previousLength != 0 && i + 1 < count && frames[i + 1]->data != nullptr &&
          frames[i + 1]->index == f->index + 1) {
        buffers[i + 1] = DecodeAudioFrameHelper(frames[i + 1], &lengths[i + 1]);
        // The shorter neighbour sets the length, so the splice reads past the end of neither; if
        // the next frame failed to decode, this is 0 and the gap is concealed instead.
        lengths[i] = std::min(previousLength, lengths[i + 1]);
        buffers[i] = lengths[i] != 0 && buffers[i + 1] != nullptr
                         ? RecoverAudioFrame(outputFormat_, previous, buffers[i + 1], lengths[i], 4)
                         : nullptr;
        if (buffers[i] == nullptr) buffers[i] = ConcealAudioFrame(f, &lengths[i]);
        else audioStats_.spliced_frames += 1;
        MediaLog(kMediaLogDebug, M, "ssp recover from slides index %d, datalen %d, prelen %d\n", f->index,
                 lengths[i], previousLength);
        // Steps over the next frame as well, since it is already decoded; a second pass would feed
        // it to the decoder twice and overwrite its buffer.
        i += 2;
        continue;
      }
    }
    // Reached by frames with data and by lost ones that could not be spliced; the helper conceals
    // the latter.
    buffers[i] = DecodeAudioFrameHelper(f, &lengths[i]);
    i += 1;
  }
  FreeBuffer(lastDecodedAudio_);
  lastDecodedAudio_ = nullptr;
  // Keeps only the CacheNetFrame part of the frame. Its data pointer is later just compared with
  // null, to tell whether that frame was real, and is not read through.
  lastAudioFrame_ = *static_cast<const CacheNetFrame*>(frames[count - 1]);
  lastDecodedLength_ = buffers[count - 1] != nullptr ? lengths[count - 1] : 0;
  if (lastDecodedLength_ != 0) {
    lastDecodedAudio_ = static_cast<uint8_t*>(AllocBuffer(lastDecodedLength_, false));
    if (lastDecodedAudio_ != nullptr) {
      std::memcpy(lastDecodedAudio_, buffers[count - 1], lastDecodedLength_);
    } else {
      // Length and pointer must agree: without the copy, the next batch has to see that there is
      // nothing to splice from.
      lastDecodedLength_ = 0;
    }
  }
  for (uint32_t i = 0; i < count; ++i)
    MediaLog(kMediaLogTrace, M, "ssp decoded audios cnt %d idx %d indata %X, inlen %d decoded %X decodedlen %d\n",
             count, frames[i]->index, LogHex(frames[i]->data), frames[i]->length, LogHex(buffers[i]), lengths[i]);
  return 0;
}

// Decodes in two passes, one to learn the output size and one to fill a buffer of that size. A
// frame without data, a failed query and a failed decode all end in concealment, so null comes
// back only when that yields nothing either or there is no decoder.
uint8_t* SessionStreamProcessor::DecodeAudioFrameHelper(const CacheNetFrame* frame, uint32_t* outLength) {
  LibAssert(frame != nullptr, __FILE__, "DecodeAudioFrameHelper", "frame");
  *outLength = 0;
  if (frame == nullptr || audioDecoder_ == nullptr) return nullptr;
  // The decoder takes its lengths as int32_t, so a larger frame would turn negative in the cast
  // below.
  if (frame->data != nullptr && frame->length != 0 && frame->length <= 0x7FFFFFFF) {
    int32_t in = static_cast<int32_t>(frame->length);
    int32_t out = 0;
    // Asked without a buffer, the decoder tells the length it needs.
    const int32_t query = audioDecoder_->ProcessData(frame->data, &in, nullptr, &out, kAudioProcessorModeConvert);
    // Too small a buffer is the expected answer to a call without one, so it counts as success as
    // long as a positive size came back.
    if ((query != 0 && query != kCodecBufferTooSmall) || out <= 0) {
      MediaLog(kMediaLogError, M, "ssp decoding audio query err %d, datalen %d, outlen %d\n", query, frame->length,
               out);
    } else {
      auto* buffer = static_cast<uint8_t*>(AllocBuffer(static_cast<uint32_t>(out), false));
      in = static_cast<int32_t>(frame->length);
      const int32_t result =
          buffer ? audioDecoder_->ProcessData(frame->data, &in, buffer, &out, kAudioProcessorModeConvert) : kSessionNoFrameBuffer;
      if (result != 0 || out <= 0) {
        MediaLog(kMediaLogError, M, "ssp decoding audio err %d, datalen %d, outlen %d\n", result, frame->length, out);
        FreeBuffer(buffer);
      } else {
        audioStats_.decoded_frames += 1;
        *outLength = static_cast<uint32_t>(out);
        return buffer;
      }
    }
  }
  return ConcealAudioFrame(frame, outLength);
}

// Asks the decoder to make up sound for a frame from its duration alone. Callers must have checked
// audioDecoder_, which is used here without a test.
uint8_t* SessionStreamProcessor::ConcealAudioFrame(const CacheNetFrame* frame, uint32_t* outLength) {
  *outLength = 0;
  const NetCodecFormat* record = GetNetCodecAudioFormat(frame->netCodec);
  const uint32_t frameMs = record != nullptr ? NetCodecFrameDurationMs(*record) : 0;
  // The decoder conceals in whole codec frames: a 60 ms frame of a codec with 20 ms frames asks
  // for 3. A duration shorter than one codec frame gives 0, and so no buffer.
  const int32_t frames = frameMs != 0 ? static_cast<int32_t>(frame->duration / frameMs) : 0;
  LibAssert(frames != 0, __FILE__, "DecodeAudioFrameHelper", "recovernum %d\n", frames);
  if (frames == 0) return nullptr;
  int32_t n = frames;
  int32_t out = 0;
  int32_t result = audioDecoder_->ProcessData(nullptr, &n, nullptr, &out, kAudioProcessorModeRecover);
  LibAssert(result == 0 && out > 0, __FILE__, "DecodeAudioFrameHelper", "recover query ret %d, num %d, outlen %d\n",
            result, frames, out);
  if (out <= 0) return nullptr;
  // Zero-filled: should the decoder's concealment fail, the frame plays as silence, not as stale memory.
  auto* buffer = static_cast<uint8_t*>(AllocBuffer(static_cast<uint32_t>(out), true));
  if (buffer == nullptr) return nullptr;
  // The query was given n by pointer and may have changed it, so the count is set again before the
  // real call.
  n = frames;
  const int32_t capacity = out;
  result = audioDecoder_->ProcessData(nullptr, &n, buffer, &out, kAudioProcessorModeRecover);
  LibAssert(result == 0 && out > 0, __FILE__, "DecodeAudioFrameHelper", "recover ret %d, num %d, outlen %d\n", result,
            frames, out);
  // On failure the full zeroed buffer is handed out, so the gap keeps its length in time; it is
  // still counted as concealed.
  if (result != 0 || out <= 0 || out > capacity) out = capacity;
  audioStats_.concealed_frames += 1;
  *outLength = static_cast<uint32_t>(out);
  return buffer;
}

// Builds a replacement for a lost frame out of the end of the previous one and the start of the
// next, without the decoder. The mode decides how much silence lies between the two. All positions
// are in sample frames and are multiplied by b for bytes, so channels stay aligned.
uint8_t* SessionStreamProcessor::RecoverAudioFrame(const MediaLibrary::AudioStreamFormat& format,
                                                   const uint8_t* previous, const uint8_t* next, uint32_t length,
                                                   int32_t mode) {
  const uint32_t b = format.GetBytesOfInterleavedSample();
  const uint32_t n = b != 0 ? length / b : 0;
  LibAssert(previous != nullptr && next != nullptr && n != 0, __FILE__, "RecoverAudioFrame", "argument datalen %d",
            length);
  if (previous == nullptr || next == nullptr || n == 0) return nullptr;
  if (mode != 0 && mode != 2 && mode != 3 && mode != 4) return nullptr;
  auto* out = static_cast<uint8_t*>(AllocBuffer(n * b, false));
  if (out == nullptr) return nullptr;
  // previousTail(k): the last k sample frames of previous's first n.
  auto copyPreviousTail = [&](uint32_t at, uint32_t k) { std::memcpy(out + at * b, previous + (n - k) * b, k * b); };
  auto copyNextHead = [&](uint32_t at, uint32_t k) { std::memcpy(out + at * b, next, k * b); };
  auto silence = [&](uint32_t at, uint32_t k) { std::memset(out + at * b, 0, k * b); };
  switch (mode) {
    case 0:
      silence(0, n);
      break;
    case 2: {
      // 10 ms of silence in the middle, with the rest shared between the neighbours. At 48000 Hz d
      // is 480; with n = 960, e is 240, giving 240 frames of tail, 480 of silence and 240 of head.
      // A gap of 10 ms or less is all silence.
      const uint32_t d = format.sampleRate / 100;
      if (d < n) {
        const uint32_t e = (n - d) / 2;
        copyPreviousTail(0, e);
        silence(e, d);
        copyNextHead(e + d, n - e - d);
      } else {
        silence(0, n);
      }
      break;
    }
    case 3: {
      // The head takes what the division leaves over: n = 100 gives 33 of tail, 33 of silence and
      // 34 of head.
      const uint32_t d = n / 3;
      copyPreviousTail(0, d);
      silence(d, d);
      copyNextHead(2 * d, n - 2 * d);
      break;
    }
    default: {
      // Only mode 4 gets here, as other values were turned away above. The halves meet without
      // silence, and an odd frame goes to the head: n = 5 gives 2 and 3.
      const uint32_t half = n / 2;
      copyPreviousTail(0, half);
      copyNextHead(half, n - half);
      break;
    }
  }
  return out;
}

int32_t SessionStreamProcessor::ProcessVideoFrame(uint32_t appId, int32_t command, void* argument,
                                                  StreamCache::CacheVideoFrame** frames, uint32_t count,
                                                  StreamData* data) {
  MediaLibrary::VideoDecoder* decoder = nullptr;
  bool dummy = false;
  {
    platform::MutexLock hold(lock_);
    auto it = videoDecoders_.find(appId);
    if (it == videoDecoders_.end()) {
      MediaLog(kMediaLogPlatformError, M, "ssp %X processvideoframe no codec appid %d cmd %d\n", LogHex(this), appId,
               command);
    } else {
      // The flag stays with the stream, so it also governs the decode calls that follow until it
      // is set again.
      if (command == kVideoCommandDummy && argument != nullptr) it->second.dummy = *static_cast<bool*>(argument);
      decoder = it->second.decoder;
      dummy = it->second.dummy;
    }
  }
  if (decoder == nullptr) return kSessionUnsupportedFormat;
  if (command == kVideoCommandDecode && data != nullptr && (frames != nullptr || count == 0)) {
    if (dummy) {
      // A dummy stream skips the decoder but still reports one empty picture per frame, numbered
      // as the frames are.
      for (uint32_t i = 0; i < count; ++i) data->SetVideoBuffer(appId, i, MediaLibrary::PictureData{}, 0, true);
      return 0;
    }
    PlayStaticsRef stats;
    // The first frame's stream id picks the statistics for the whole batch, so the frames are
    // taken to belong to one stream.
    if (count > 0) stats = QualityStatisticsMgr::Find(appId, frames[0]->streamId);
    uint32_t pictureNumber = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const StreamCache::CacheVideoFrame* f = frames[i];
      if (stats) {
        const uint32_t now = PlatTickCountMs();
        // The decode time has to be recorded before the delay update, which takes the recorded
        // times out of the statistics. All this comes before the data check, so frames that cannot
        // be decoded are counted too.
        stats->AddDecodeTime(f->ts, now);
        UpdateVideoPlayDelay(stats.get());
        stats->OnVideoFrameWatched(f->index, now);
        stats->AddTotalDelay(now - f->tick);
      }
      if (f->data == nullptr || f->length == 0 || f->length > 0x7FFFFFFF) continue;
      VideoFrameInfo info{static_cast<int32_t>(GetVideoFrameTypeFromVideoPacketType(uint8_t(f->type), 0)), f->ts};
      MediaLibrary::PictureData* pictures = nullptr;
      int pictureCount = 0;
      decoder->Decode(f->data, static_cast<int>(f->length), &info, &pictures, &pictureCount);
      for (int p = 0; pictures != nullptr && p < pictureCount; ++p) {
        MediaLibrary::PictureData picture;
        // Copied with memcpy, which asks nothing of the alignment of the decoder's array.
        std::memcpy(&picture, reinterpret_cast<uint8_t*>(pictures) + size_t(p) * sizeof picture, sizeof picture);
        if (picture.data == nullptr) continue;
        // Numbers count the pictures delivered, not the frames: if the first of three frames gives
        // one picture, the second has no data and the third gives two, they are numbered 0, 1 and
        // 2.
        data->SetVideoBuffer(appId, pictureNumber++, picture, static_cast<uint32_t>(picture.reserved4), true);
      }
      // Frees the array of picture records only, not the data the records point to.
      FreeBuffer(pictures);
    }
    return 0;
  }
  if (command == kVideoCommandPictureSize && argument != nullptr) {
    auto* out = static_cast<uint32_t*>(argument);
    // The argument must have room for three values: width, height and frame rate. They are cleared
    // first because the call answers 0 even when parsing fails, so zeros are how the caller learns
    // that the size is unknown.
    out[0] = out[1] = out[2] = 0;
    const bool one = frames != nullptr && count == 1;
    LibAssert(one && GetVideoFrameTypeFromVideoPacketType(uint8_t(frames[0]->type), 0) == 0, __FILE__,
              "ProcessVideoFrame", "frame %X cnt %d\n", LogHex(frames), count);
    if (one && frames[0]->netCodec == kNetCodecH264 && frames[0]->data != nullptr && frames[0]->length >= 11) {
      if (ParseVideoPictureSize(frames[0]->data, frames[0]->length, &out[0], &out[1], &out[2]) != 0)
        MediaLog(kMediaLogPlatformError, M, "ssp %X parsing sps failed idx %d length %d\n", LogHex(this),
                 frames[0]->index, frames[0]->length);
    }
  }
  return 0;
}

int32_t SessionStreamProcessor::ParseVideoPictureSize(const uint8_t* data, uint32_t length, uint32_t* width,
                                                      uint32_t* height, uint32_t* frameRate) {
  if (data == nullptr || length < 12) return kBaseBadArgument;
  // The frame opens with the record's length in four bytes, lowest first: 28 00 00 00 in hex is
  // 40.
  const uint32_t recordLength = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
  if (recordLength <= 6) return kBaseBadArgument;
  // The record's own length must lie inside the frame.
  if (uint64_t(recordLength) + 4 > length) return kBaseBadArgument;
  // The parameter set's length is stored high byte first, unlike the record's. With a record
  // length of 40 it may be at most 30, so the copy from byte 12 ends by byte 42, inside the 44
  // bytes already checked against the frame.
  const uint32_t spsLength = (uint32_t(data[10]) << 8) | data[11];
  if (recordLength < 10 || spsLength > recordLength - 10) return kBaseBadArgument;
  // The stored parameter set has no start code. The vector begins as zeros, so setting its fourth
  // byte puts 00 00 00 01 in front, the form in which H.264 byte streams mark a unit.
  std::vector<uint8_t> unit(spsLength + 4);
  unit[3] = 1;
  std::memcpy(unit.data() + 4, data + 12, spsLength);
  const uint8_t* at = unit.data();
  int32_t space = static_cast<int32_t>(unit.size());
  NALUnit nal;
  while (space > 0 && nal.Locate(at, space, 0, true)) {
    if (nal.Type() == kNalSps) {
      SeqParamSet sps;
      if (sps.Parse(nal)) {
        *width = static_cast<uint32_t>(sps.EncodedWidth());
        *height = static_cast<uint32_t>(sps.EncodedHeight());
        *frameRate = sps.MaxFps();
      }
      break;
    }
    const uint8_t* next = nal.Start() + nal.Length();
    space -= static_cast<int32_t>(next - at);
    at = next;
  }
  // Also reached when no parameter set was found or it did not parse; the outputs are then
  // untouched, so callers must set them beforehand.
  return 0;
}

void SessionStreamProcessor::UpdateVideoPlayDelay(PlayStatics* stats) {
  if (syncTable_ == nullptr) return;
  // Both ends need a sync time before the clocks can be compared. Until then the method returns
  // without taking the decode times.
  if (!syncTable_->HasSyncTime(speakerUid_) || !syncTable_->HasSyncTime(ownUid_)) return;
  uint32_t Ls, Os, Lo, Oo;
  syncTable_->GetSyncTime(speakerUid_, &Ls, &Os);
  syncTable_->GetSyncTime(ownUid_, &Lo, &Oo);
  std::map<uint32_t, uint32_t> decodeTimes;
  stats->TakeDecodeTimes(&decodeTimes);
  for (const auto& [capture, decodeTick] : decodeTimes) {
    if (capture == 0) continue;
    const uint32_t delay = SyncedDelay(Ls, Os, Lo, Oo, capture, decodeTick);
    // The delay is unsigned, so a difference of -3 would appear as 4294967293; the one upper bound
    // drops such values along with delays that are too long. The last accepted one, in order of
    // capture time, stays in lastVideoDelay_.
    if (delay < kMaxVideoPlayDelayMs) {
      stats->AddPlayDelay(delay);
      lastVideoDelay_ = delay;
    }
  }
}
