#pragma once
// The phone's hardware H.264 encoder is reached through the platform's movie writer: captured sample
// buffers are appended to an H.264 movie file, and the file's bytes are read back while the writer is
// still writing and handed to the stream parser (Mp4StreamParser.h), which cuts the coded units out for
// the hardware codec (HD264Encoder.h). `ios_h264_encoder` owns the writer, the serial queue "Movie Writing
// Queue", the current file and its read-only memory view, and decides when a file ends:
// - the first file is cut after 200 ms and handed over whole, so that the parameter sets can be read from
//   its movie box;
// - every later file is cut after 300 s; while it grows, each incoming sample first hands the newly
//   written bytes to the parser, then is appended.
// The files live in a private folder (mode 0700) made for the object under the temporary directory and
// removed with it.
#include <cstdint>
#include <memory>
#include <string>

#include "media/base/MediaMutex.h"
#include "media/codec/Mp4StreamParser.h"
#include "platform/core/Dispatch.h"
#include "platform/video/AssetWriter.h"
#include "platform/video/SampleBuffer.h"

// Besides the units, the writer tells the unit callback which pictures have no unit in the files (buffer
// null, length the picture's ordinal: the count of samples given to `input` before it):
inline constexpr int32_t kMovieSampleDropped = 3;  // the picture was not appended
inline constexpr int32_t kMovieFileStarted = 4;    // a new file starts with this picture; the units of
                                                   // earlier pictures that were not read are lost

inline constexpr uint32_t kFirstMovieFileMs = 200;
inline constexpr uint32_t kMovieFileMs = 300000;

// A read-only shared view of a growing file. The view grows with the file: when the file is larger than
// what is mapped, it is mapped again, larger.
class MovieFileView {
 public:
  MovieFileView() = default;
  ~MovieFileView();
  MovieFileView(const MovieFileView&) = delete;
  MovieFileView& operator=(const MovieFileView&) = delete;

  // False (errno kept) when the file cannot be opened read-only.
  bool open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  bool isMapped() const { return address_ != nullptr; }
  // Reads the file's size and makes the view cover it. False (errno kept) when the file cannot be
  // measured or mapped; the view is then unmapped.
  bool refresh();
  // Unmaps the view and closes the file.
  void close();
  const uint8_t* address() const { return address_; }
  uint64_t size() const { return size_; }
  size_t mappedBytes() const { return mapped_; }

  // The first view's length (1 MiB); later views double what the file needs. Tests shrink it.
  static size_t& initialWindow();

 private:
  int fd_ = -1;
  const uint8_t* address_ = nullptr;
  size_t mapped_ = 0;
  uint64_t size_ = 0;
};

class ios_h264_encoder : public std::enable_shared_from_this<ios_h264_encoder> {
 public:
  // Units go to `outf` with `context`. bps in kbit/s (0: chosen from the picture size). The directory
  // argument is not used. Null when the private folder cannot be made.
  static std::shared_ptr<ios_h264_encoder> init(Mp4UnitCallback outf, void* context, uint32_t bps,
                                                const char* cachedir);
  // Finishes the current file and hands it over; the parser is closed; the folder is removed.
  ~ios_h264_encoder();
  ios_h264_encoder(const ios_h264_encoder&) = delete;
  ios_h264_encoder& operator=(const ios_h264_encoder&) = delete;

  // Queues the sample for appending (null: queues the finishing of the current file). Takes over one
  // reference of the sample. Does nothing once the queue is gone.
  void input(platform::video::SampleBuffer* sample);

  // The bit rate of a picture size when none was asked for: 11.4 bits per pixel from 640 x 480 up, else
  // 4.05, cut to an integer.
  static uint32_t DefaultBitRate(int width, int height);

  uint32_t bitsPerSec() const { return bitsPerSec_; }
  uint32_t maxMs() const { return max_ms_; }
  const std::string& directory() const { return cache_dir_; }
  const std::string& name() const { return name_; }
  // Tests: waits until the queued work has run.
  void sync();

 private:
  ios_h264_encoder() = default;
  void dispatch(platform::video::SampleBuffer* sample);
  void append(platform::video::SampleBuffer* sample);
  int try_file_switch(int force, platform::video::SampleBuffer* sample);
  std::shared_ptr<platform::video::AssetWriter> writer_get(platform::video::SampleBuffer* sample);
  void writer_put();
  void setupAssetWriterVideoInput(int width, int height);
  void NotifyMovieData(const std::shared_ptr<MovieFileView>& buffer, int first);
  void report(int32_t kind, uint32_t ordinal);

  std::shared_ptr<platform::video::AssetWriter> assetWriter_;
  std::shared_ptr<platform::video::AssetWriterInput> assetWriterVideoIn_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  uint32_t tms_ = 0;
  std::string name_;
  std::shared_ptr<MovieFileView> current_buf_;
  int32_t writing_ = 0;
  MediaMutex queue_lock_;
  Mp4UnitCallback outf_ = nullptr;
  void* cb_context_ = nullptr;
  uint32_t max_ms_ = 0;
  uint32_t bitsPerSec_ = 0;
  std::string cache_dir_;

  // The notify step's current view and how many of its bytes the parser has had.
  std::shared_ptr<MovieFileView> notifyBuf_;
  uint64_t handed_ = 0;
  Mp4Parse parse_;
  // Samples taken off the queue so far, and the one being handled.
  uint32_t nextOrdinal_ = 0;
  uint32_t currentOrdinal_ = 0;
};
