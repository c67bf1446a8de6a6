/*
 * Turns raw NV12 pictures into an H.264 track inside an MPEG-4 file, one picture per append.
 * Control starts at an input, which finds its writer through a weak pointer; the writer checks
 * state, size and time under its mutex, hands the planes to x264 and passes the resulting bytes to
 * libavformat. The calls must come in order: create, add an input, start writing, start the
 * session, append, finish. A failure once writing is under way drops the encoder and the open file
 * together, and a failed writer cannot be started again.
 */
#include "platform/video/AssetWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <x264.h>
}

namespace platform::video {

namespace {

// Times inside the file count in 1/90000 s, as video tracks usually do.
constexpr int32_t kTrackTimescale = 90000;

// Uses up one unit of a test counter and tells whether there was one. A failed exchange reloads n
// with the current value, so the loop checks n > 0 again and concurrent callers cannot push the
// counter below zero. With a counter of 2, two calls return true and the third returns false.
bool takeFault(std::atomic<int32_t>& counter) {
  int32_t n = counter.load();
  while (n > 0) {
    if (counter.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

// The payload of a length-prefixed NAL unit from x264 (its 4-byte length stripped).
std::vector<uint8_t> payloadOf(const x264_nal_t& nal) {
  // A unit of 4 bytes or fewer has nothing after its length, and the empty result makes
  // startWriting refuse the parameter sets.
  if (nal.i_payload <= 4) return {};
  return std::vector<uint8_t>(nal.p_payload + 4, nal.p_payload + nal.i_payload);
}

}  // namespace

// Owns the muxer context and the encoder as a pair, so that dropping the one object releases both,
// also when startWriting gives up halfway and only some of the pointers are set.
struct AssetWriterFile {
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  x264_t* encoder = nullptr;

  ~AssetWriterFile() {
    if (encoder != nullptr) x264_encoder_close(encoder);
    if (format != nullptr) {
      // avformat_free_context does not close the output, so it is closed first, while format still
      // points to it. No trailer is written here: a file dropped before finishWriting has no movie
      // box.
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Writes one coded picture (its NAL units lie one after another in memory) and flushes it to the file.
  bool write(x264_nal_t* nals, int frameSize, const x264_picture_t& out) {
    // A size of 0 means the encoder kept the picture and has nothing to write yet, which is no
    // error.
    if (frameSize <= 0) return true;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr || av_new_packet(packet, frameSize) < 0) {
      av_packet_free(&packet);
      return false;
    }
    std::memcpy(packet->data, nals[0].p_payload, size_t(frameSize));
    packet->stream_index = stream->index;
    // The muxer may change the stream's time base while it writes the header, so times are
    // converted to whatever it holds now instead of being assumed to be in 1/90000 s.
    packet->pts = av_rescale_q(out.i_pts, AVRational{1, kTrackTimescale}, stream->time_base);
    packet->dts = av_rescale_q(out.i_dts, AVRational{1, kTrackTimescale}, stream->time_base);
    if (out.b_keyframe) packet->flags |= AV_PKT_FLAG_KEY;
    const int written = av_write_frame(format, packet);
    // av_write_frame leaves the packet with the caller, so it is freed here whether or not the
    // write worked.
    av_packet_free(&packet);
    if (written < 0) return false;
    // avio_flush returns nothing; a failed disk write shows only in the context's error field,
    // which is why that field decides the result.
    avio_flush(format->pb);
    return format->pb->error >= 0;
  }
};

SourceTime presentationTimeStamp(SampleBuffer* sample) {
  if (sample == nullptr) return {};
  std::vector<SampleTimingInfo> timing;
  size_t count = 0;
  // A nonzero result counts as a failure. The {0, 0} answer is recognisable because a real time
  // has a positive timescale, and append tests exactly that.
  if (sample->getSampleTimingInfoArray(&timing, &count) != 0 || timing.empty()) return {};
  return SourceTime{timing[0].presentationTime, timing[0].timescale};
}

// ---- AssetWriterInput ----

std::shared_ptr<AssetWriterInput> AssetWriterInput::create(const std::string& mediaType,
                                                           const VideoOutputSettings& settings) {
  if (mediaType != kMediaTypeVideo) return nullptr;
  // The constructor is not public, so make_shared cannot be used here.
  auto input = std::shared_ptr<AssetWriterInput>(new AssetWriterInput());
  input->settings_ = settings;
  return input;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
  // The input holds its writer weakly while the writer holds the input strongly, which avoids an
  // ownership cycle. An input that was never added, or that outlived its writer, gets null here
  // and answers false.
  auto writer = writer_.lock();
  if (writer == nullptr || writer->status() != AssetWriterStatus::Writing) return false;
  // Checked last, so an injected busy answer is used up only when the input would otherwise have
  // been ready.
  return !takeFault(AssetWriter::faults().busyChecks);
}

bool AssetWriterInput::appendSampleBuffer(SampleBuffer* sample) {
  auto writer = writer_.lock();
  return writer != nullptr && writer->append(*this, sample);
}

// ---- AssetWriter ----

AssetWriter::Faults& AssetWriter::faults() {
  // One set of counters serves the whole process, so a fault hits whichever writer or input asks
  // first.
  static Faults f;
  return f;
}

std::shared_ptr<AssetWriter> AssetWriter::create(const std::string& path, const std::string& fileType,
                                                 std::string* error) {
  auto refuse = [error](const char* why) -> std::shared_ptr<AssetWriter> {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (takeFault(faults().failingCreates)) return refuse("writer refused");
  if (fileType != kFileTypeMPEG4) return refuse("unsupported file type");
  // Only looks at the file system; the file itself is created in startWriting.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return refuse("file exists");
  const std::string::size_type slash = path.rfind('/');
  // "movie.mp4" gives ".", "/movie.mp4" gives "/" and "/a/movie.mp4" gives "/a". The case of slash
  // == 0 keeps the root from becoming an empty path.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse("no such folder");
  auto writer = std::shared_ptr<AssetWriter>(new AssetWriter());
  writer->path_ = path;
  return writer;
}

// Defined here because destroying file_ needs the complete AssetWriterFile, which the header only
// declares.
AssetWriter::~AssetWriter() = default;

bool AssetWriter::canApplyOutputSettings(const VideoOutputSettings& settings, const std::string& mediaType) const {
  if (mediaType != kMediaTypeVideo || settings.codec != kVideoCodecH264) return false;
  if (settings.width <= 0 || settings.height <= 0 || settings.width > 4096 || settings.height > 4096) return false;
  // NV12 stores one colour sample for each 2x2 block of pixels, so both sides must be even.
  if (settings.width % 2 != 0 || settings.height % 2 != 0) return false;
  if (settings.maxKeyFrameInterval < 0) return false;
  // An empty profile is accepted as no wish; startWriting sets baseline and level 4.1 either way.
  return settings.profileLevel.empty() || settings.profileLevel == kVideoProfileLevelH264Baseline41;
}

bool AssetWriter::canAddInput(const std::shared_ptr<AssetWriterInput>& input) const {
  platform::MutexLock lock(mutex_);
  return input != nullptr && input_ == nullptr && status_ == AssetWriterStatus::Unknown &&
         canApplyOutputSettings(input->outputSettings(), kMediaTypeVideo);
}

void AssetWriter::addInput(const std::shared_ptr<AssetWriterInput>& input) {
  // canAddInput takes the mutex itself, so it is called before the lock below. A refused input is
  // ignored without a word and stays without a writer.
  if (!canAddInput(input)) return;
  platform::MutexLock lock(mutex_);
  input_ = input;
  input->writer_ = weak_from_this();
}

// Ends the writer for good, since no method leads out of Failed. Dropping file_ closes the encoder
// and the file, but what was already written stays on disk.
void AssetWriter::fail(const std::string& why) {
  status_ = AssetWriterStatus::Failed;
  error_ = why;
  file_.reset();
}

bool AssetWriter::startWriting() {
  platform::MutexLock lock(mutex_);
  // Only the first start gets past this line; afterwards the status is Writing, Completed or
  // Failed.
  if (status_ != AssetWriterStatus::Unknown) return false;
  if (takeFault(faults().failingStarts)) {
    fail("cannot start writing");
    return false;
  }
  if (input_ == nullptr) {
    fail("no input");
    return false;
  }
  const VideoOutputSettings& s = input_->outputSettings();
  // Held locally until every step has worked, so each early return below releases whatever was
  // opened so far.
  auto file = std::make_unique<AssetWriterFile>();

  x264_param_t p;
  if (x264_param_default_preset(&p, "veryfast", "zerolatency") < 0 || x264_param_apply_profile(&p, "baseline") < 0) {
    fail("encoder settings refused");
    return false;
  }
  p.i_csp = X264_CSP_NV12;
  p.i_width = s.width;
  p.i_height = s.height;
  p.i_level_idc = 41;
  p.i_threads = 1;
  p.b_vfr_input = 0;  // rate control by frame rate: no picture waits for the next one's time
  p.i_fps_num = 30;
  p.i_fps_den = 1;
  p.i_timebase_num = 1;
  p.i_timebase_den = kTrackTimescale;
  // X264_KEYINT_MAX_INFINITE removes the upper limit on the distance between keyframes.
  p.i_keyint_max = s.maxKeyFrameInterval > 0 ? s.maxKeyFrameInterval : X264_KEYINT_MAX_INFINITE;
  p.rc.i_rc_method = X264_RC_ABR;
  // x264 counts in kilobits per second: 200000 becomes 200, while 999 would become 0 and is raised
  // to 1.
  p.rc.i_bitrate = int(std::max<uint32_t>(s.averageBitRate / 1000, 1));
  p.b_annexb = 0;  // 4-byte lengths in front of the units, as the file carries them
  p.b_repeat_headers = 0;
  p.i_log_level = X264_LOG_NONE;
  file->encoder = x264_encoder_open(&p);
  if (file->encoder == nullptr) {
    fail("encoder cannot open");
    return false;
  }
  x264_nal_t* nals = nullptr;
  int count = 0;
  std::vector<uint8_t> sps, pps;
  // A failure is treated as zero units, so it ends in the parameter set check below. Units of
  // other types are skipped.
  if (x264_encoder_headers(file->encoder, &nals, &count) < 0) count = 0;
  for (int i = 0; i < count; ++i) {
    if (nals[i].i_type == NAL_SPS) sps = payloadOf(nals[i]);
    if (nals[i].i_type == NAL_PPS) pps = payloadOf(nals[i]);
  }
  // Four bytes are the least the record needs: sps[0] is the unit's header, and sps[1] to sps[3]
  // are copied into it as profile, compatibility flags and level.
  if (sps.size() < 4 || pps.empty()) {
    fail("encoder gave no parameter sets");
    return false;
  }
  // The AVC decoder configuration record: one SPS, one PPS, 4-byte lengths.
  std::vector<uint8_t> config = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
  // Each set follows its own two-byte length, high byte first: a set of 300 bytes is announced as
  // 1, 44.
  config.insert(config.end(), sps.begin(), sps.end());
  config.insert(config.end(), {1, uint8_t(pps.size() >> 8), uint8_t(pps.size())});
  config.insert(config.end(), pps.begin(), pps.end());

  // This level applies to libavformat in the whole process, not just to this writer.
  av_log_set_level(AV_LOG_ERROR);
  if (avformat_alloc_output_context2(&file->format, nullptr, "mp4", path_.c_str()) < 0 || file->format == nullptr) {
    fail("no MPEG-4 muxer");
    return false;
  }
  file->stream = avformat_new_stream(file->format, nullptr);
  if (file->stream == nullptr) {
    fail("no stream");
    return false;
  }
  AVCodecParameters* par = file->stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_H264;
  par->width = s.width;
  par->height = s.height;
  par->bit_rate = int64_t(s.averageBitRate);
  // libavformat frees extradata together with the stream, so it must come from av_mallocz, and
  // readers may run past its end, hence the zeroed padding.
  par->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (par->extradata == nullptr) {
    fail("no memory");
    return false;
  }
  std::memcpy(par->extradata, config.data(), config.size());
  par->extradata_size = int(config.size());
  file->stream->time_base = AVRational{1, kTrackTimescale};
  // The file first appears on disk here, so the failures above leave nothing behind at the path.
  if (avio_open(&file->format->pb, path_.c_str(), AVIO_FLAG_WRITE) < 0) {
    fail("cannot create the file");
    return false;
  }
  if (avformat_write_header(file->format, nullptr) < 0) {
    fail("cannot write the file's head");
    return false;
  }
  avio_flush(file->format->pb);
  file_ = std::move(file);
  // Set after file_ is in place, because status() is read without the mutex.
  status_ = AssetWriterStatus::Writing;
  return true;
}

void AssetWriter::startSessionAtSourceTime(SourceTime time) {
  platform::MutexLock lock(mutex_);
  // The first valid call wins and later ones are ignored. The timescale must be positive because
  // append divides by it.
  if (status_ != AssetWriterStatus::Writing || sessionStarted_ || time.timescale <= 0) return;
  sessionStarted_ = true;
  sessionStart_ = time;
}

bool AssetWriter::append(const AssetWriterInput& input, SampleBuffer* sample) {
  platform::MutexLock lock(mutex_);
  // Returns false without failing the writer, so an append before the session starts does no harm.
  // From here on, each refusal is final.
  if (status_ != AssetWriterStatus::Writing || !sessionStarted_ || file_ == nullptr) return false;
  if (takeFault(faults().failingAppends)) {
    fail("append failed");
    return false;
  }
  const VideoOutputSettings& s = input.outputSettings();
  PixelBuffer* image = sample != nullptr && !sample->isAudio() ? sample->imageBuffer() : nullptr;
  if (image == nullptr || image->width() != s.width || image->height() != s.height) {
    fail("not a video sample of the input's size");
    return false;
  }
  const SourceTime t = presentationTimeStamp(sample);
  if (t.timescale <= 0) {
    fail("sample without a time");
    return false;
  }
  // Both times are brought to 1/90000 s before subtracting, so their timescales may differ. With a
  // session at {15, 30} and a sample at {600, 1000}, this gives 54000 - 45000 = 9000.
  const int64_t pts = av_rescale(t.value, kTrackTimescale, t.timescale) -
                      av_rescale(sessionStart_.value, kTrackTimescale, sessionStart_.timescale);
  // lastPts_ starts at -1, so a first sample exactly at the session start (0) passes. Samples that
  // round to the same tick count as duplicates and are refused.
  if (pts < 0 || pts <= lastPts_) {
    fail("sample time does not come after the last one");
    return false;
  }

  x264_picture_t in;
  x264_picture_init(&in);
  in.img.i_csp = X264_CSP_NV12;
  in.img.i_plane = 2;
  in.i_pts = pts;
  // The planes are lent to x264 without a copy, so the buffer stays locked until the encode call
  // returns; x264 copies what it needs during that call.
  image->lock(true);
  for (int plane = 0; plane < 2; ++plane) {
    in.img.plane[plane] = image->baseAddressOfPlane(size_t(plane));
    in.img.i_stride[plane] = int(image->bytesPerRowOfPlane(size_t(plane)));
  }
  x264_picture_t out;
  x264_nal_t* nals = nullptr;
  int count = 0;
  const int frameSize = x264_encoder_encode(file_->encoder, &nals, &count, &in, &out);
  image->unlock(true);
  if (frameSize < 0 || !file_->write(nals, frameSize, out)) {
    fail("encoding or writing failed");
    return false;
  }
  lastPts_ = pts;
  return true;
}

bool AssetWriter::finishWriting() {
  platform::MutexLock lock(mutex_);
  if (status_ != AssetWriterStatus::Writing || file_ == nullptr) return false;
  // A null picture asks the encoder for one it still holds. These must be written before the
  // trailer, whose sample tables describe what the file contains.
  while (x264_encoder_delayed_frames(file_->encoder) > 0) {
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int frameSize = x264_encoder_encode(file_->encoder, &nals, &count, nullptr, &out);
    if (frameSize < 0 || !file_->write(nals, frameSize, out)) {
      fail("encoding or writing failed");
      return false;
    }
  }
  if (av_write_trailer(file_->format) < 0) {
    fail("cannot write the movie box");
    return false;
  }
  // Closes the file before the status changes, so whoever sees Completed finds a closed file.
  file_.reset();
  status_ = AssetWriterStatus::Completed;
  return true;
}

}  // namespace platform::video
