/*
 * Appends samples to a movie file on a serial queue and reads the coded units back from that file
 * through a memory view. For each sample, append first calls try_file_switch, which hands over new
 * bytes, ends a file whose time is up or starts the next one, and then gives the sample to the
 * writer. The bytes read are therefore those of earlier pictures. NotifyMovieData remembers how
 * far the parser has got. The file state has no lock of its own: it is touched by queue blocks,
 * and by the destructor once no block holds the object any more.
 */
#include "media/codec/HardwareMovieWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "platform/foundation/Paths.h"

using platform::video::AssetWriter;
using platform::video::AssetWriterInput;
using platform::video::SampleBuffer;

namespace {

constexpr int32_t kCodecLogModule = 100;
constexpr int kMaxKeyFrameInterval = 30;

// Rounds up to whole pages. With 4096-byte pages, 102000 becomes 25 pages or 102400, and 4096
// stays 4096.
size_t PageRound(uint64_t bytes) {
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  return size_t((bytes + page - 1) / page * page);
}

}  // namespace

// ---- MovieFileView ----

size_t& MovieFileView::initialWindow() {
  static size_t window = 1 << 20;
  return window;
}

MovieFileView::~MovieFileView() { close(); }

bool MovieFileView::open(const std::string& path) {
  // A second call changes nothing and ignores its path; close() has to come first to view another
  // file.
  if (fd_ >= 0) return true;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

bool MovieFileView::refresh() {
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  const uint64_t size = uint64_t(st.st_size);
  // mapped_ is the rounded length, so growth inside the last mapped page needs no new mapping.
  if (address_ == nullptr || size > mapped_) {
    // Map what the file needs with room to grow; reading never goes past the measured size.
    const uint64_t want = std::max<uint64_t>(initialWindow(), size * 2);
    if (want > uint64_t(std::numeric_limits<size_t>::max() / 2)) return false;
    // Pointers taken from address() before this call are invalid afterwards. The members are
    // cleared before mmap so that, if it fails, the destructor does not unmap the old range a
    // second time.
    if (address_ != nullptr) ::munmap(const_cast<uint8_t*>(address_), mapped_);
    address_ = nullptr;
    mapped_ = 0;
    // MAP_SHARED lets the view see bytes that the writer adds later. Mapping past the end of the
    // file is allowed, but touching a page that lies wholly beyond it raises SIGBUS, so readers
    // must stop at size().
    void* view = ::mmap(nullptr, PageRound(want), PROT_READ, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return false;
    address_ = static_cast<const uint8_t*>(view);
    mapped_ = PageRound(want);
  }
  // Set once the mapping covers it. After a failed mmap the old size remains next to a null
  // address, so callers must test the address first.
  size_ = size;
  return true;
}

void MovieFileView::close() {
  if (address_ != nullptr) ::munmap(const_cast<uint8_t*>(address_), mapped_);
  address_ = nullptr;
  mapped_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- ios_h264_encoder ----

std::shared_ptr<ios_h264_encoder> ios_h264_encoder::init(Mp4UnitCallback outf, void* context, uint32_t bps,
                                                         const char* /*cachedir*/) {
  auto encoder = std::shared_ptr<ios_h264_encoder>(new ios_h264_encoder());
  // Multiplied in 64 bits and then capped: 300 gives 307200, while 4194304 would give 2^32 and is
  // held at 4294967295. 0 stays 0 and selects DefaultBitRate later.
  encoder->bitsPerSec_ = uint32_t(std::min<uint64_t>(uint64_t(bps) * 1024, std::numeric_limits<uint32_t>::max()));
  encoder->outf_ = outf;
  encoder->cb_context_ = context;
  // A folder of our own (mkdtemp makes it 0700): no other user can see, replace or link the files.
  std::string pattern = platform::Paths::join(platform::Paths::temporaryDirectory(), "movie-XXXXXX");
  // mkdtemp writes the chosen name over the X characters, so it needs a writable array that ends
  // in a null byte.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (::mkdtemp(path.data()) == nullptr) {
    MediaLog(kMediaLogPlatformError, kCodecLogModule, "movie folder cannot be made, err %d\n", errno);
    return nullptr;
  }
  encoder->cache_dir_ = std::string(path.data()) + "/";
  encoder->queue_ = platform::DispatchQueue::serial("Movie Writing Queue");
  return encoder;
}

ios_h264_encoder::~ios_h264_encoder() {
  {
    MediaLibrary::ScopedLock lock(queue_lock_);
    if (queue_ != nullptr) {
      // Queued blocks hold a shared pointer to this object, so none is pending here.
      // shared_from_this no longer works in a destructor, which is why the last file is finished
      // by a direct call. That call can still reach outf_, so its context must outlive this
      // object.
      queue_.reset();
      try_file_switch(1, nullptr);
    }
  }
  writer_put();
  // The file has to go before the folder, because rmdir removes only an empty directory.
  if (!name_.empty()) ::unlink(name_.c_str());
  if (!cache_dir_.empty()) ::rmdir(cache_dir_.c_str());
}

uint32_t ios_h264_encoder::DefaultBitRate(int width, int height) {
  const double pixels = double(width) * double(height);
  // The total number of pixels decides, not the single sides, so 480 x 640 also gets the higher
  // rate.
  const double bitsPerPixel = pixels >= 640.0 * 480.0 ? 11.4 : 4.05;
  return uint32_t(pixels * bitsPerPixel);
}

void ios_h264_encoder::input(SampleBuffer* sample) {
  // Held over both the test and the queuing, so the queue cannot disappear between them.
  MediaLibrary::ScopedLock lock(queue_lock_);
  if (queue_ != nullptr) {
    dispatch(sample);
  } else if (sample != nullptr) {
    sample->release();
  }
}

void ios_h264_encoder::dispatch(SampleBuffer* sample) {
  // Keeps the object alive until the block has run. The sample's reference moves into the block
  // with the bare pointer, and append releases it.
  auto self = shared_from_this();
  queue_->async([self, sample] {
    if (sample == nullptr) {
      self->try_file_switch(1, nullptr);
      return;
    }
    self->append(sample);
  });
}

void ios_h264_encoder::sync() {
  std::shared_ptr<platform::DispatchQueue> queue;
  {
    MediaLibrary::ScopedLock lock(queue_lock_);
    queue = queue_;
  }
  // The queue is serial, so an empty block runs after everything queued before it. Waiting happens
  // outside the lock, so input is not held up.
  if (queue != nullptr) queue->sync([] {});
}

void ios_h264_encoder::append(SampleBuffer* sample) {
  // Counted before anything can fail, so dropped samples use up an ordinal too and later ordinals
  // still match the order of input.
  currentOrdinal_ = nextOrdinal_++;
  bool appended = false;
  if (try_file_switch(0, sample) != -1) {
    // At most two attempts: one with the current file and one with a fresh file.
    for (int attempt = 0;; ++attempt) {
      if (assetWriterVideoIn_ == nullptr || !assetWriterVideoIn_->isReadyForMoreMediaData()) {
        // A writer that has failed is never ready again: start a new file rather than drop every picture
        // until the file's time is up.
        const bool failed = assetWriter_ != nullptr && assetWriter_->status() == platform::video::AssetWriterStatus::Failed;
        // A busy writer, or none at all, drops the picture and keeps the file as it is. After a
        // failed writer the forced switch makes a new one, and the second attempt uses it.
        if (!failed || attempt == 1 || try_file_switch(1, sample) == -1) break;
        continue;
      }
      if (assetWriterVideoIn_->appendSampleBuffer(sample)) {
        appended = true;
        break;
      }
      if (attempt == 1) {
        MediaLog(kMediaLogPlatformError, kCodecLogModule, "appendSampleBuffer failed\n");
        break;
      }
      // Finish the file and start a new one with this sample.
      if (try_file_switch(1, sample) == -1) break;
    }
  }
  // Comes after a possible kMovieFileStarted report for the same ordinal, when the new file
  // refuses the sample as well.
  if (!appended) report(kMovieSampleDropped, currentOrdinal_);
  sample->release();
}

void ios_h264_encoder::report(int32_t kind, uint32_t ordinal) {
  if (outf_ != nullptr) outf_(cb_context_, nullptr, int32_t(ordinal), kind);
}

// Returns -1 only when writing cannot start. 0 also covers a missing writer or a file that cannot
// be viewed yet, so append has to check the writer's input itself.
int ios_h264_encoder::try_file_switch(int force, SampleBuffer* sample) {
  const uint32_t now = PlatTickCountMs();
  uint32_t elapsed = 0;
  bool fileGoesOn = false;  // the current file has no view yet and is not finished: try to open it again
  if (current_buf_ != nullptr || force == 1) {
    // Forcing pretends that the file's time is up. Otherwise the unsigned difference stays right
    // when the tick counter wraps: started at 2^32 - 100 and now at 100 gives 200.
    elapsed = force == 1 ? max_ms_ : now - tms_;
    if (elapsed >= max_ms_) {
      // The movie box with the parameter sets is complete only after finishing, so this must come
      // before a first file is handed to the parser.
      if (writing_ == 1 && assetWriter_ != nullptr && !assetWriter_->finishWriting())
        std::printf("assetWriter finishWriting failed %d\n", int(assetWriter_->status()));
      writing_ = 0;
      writer_put();
    }
    if (current_buf_ != nullptr) {
      if (current_buf_->isOpen() && current_buf_->isMapped()) {
        current_buf_->refresh();
        if (elapsed < max_ms_) {
          // A growing first file is not handed over, because its parameter sets cannot be read
          // yet.
          if (max_ms_ == kMovieFileMs) NotifyMovieData(current_buf_, 0);
          return 0;
        }
        if (max_ms_ != kMovieFileMs) {
          max_ms_ = kMovieFileMs;
          NotifyMovieData(current_buf_, 1);
          // Without parameter sets no later file can be read: the next file is a first file again.
          if (parse_.param() == nullptr) max_ms_ = kFirstMovieFileMs;
          // max_ms_ has just gone from 200 to 300000, so an elapsed time of 200 would no longer
          // count as finished below, and the file would be neither unlinked nor closed in the
          // parser.
          elapsed = kMovieFileMs;
        }
        current_buf_->close();  // the notify step keeps the object until the parser is closed
        current_buf_.reset();
      } else if (elapsed < max_ms_) {
        fileGoesOn = true;
      } else {
        current_buf_.reset();
      }
    }
  }
  if (!fileGoesOn) {
    tms_ = 0;
    // max_ms_ is 0 until the first writer is made, so finishing before any sample reports nothing.
    if (elapsed >= max_ms_ && max_ms_ > 0) {
      // A file was finished. Nothing reads it again.
      if (!name_.empty()) ::unlink(name_.c_str());
      NotifyMovieData(nullptr, 0);
    }
    if (sample == nullptr) return 0;
    if (current_buf_ == nullptr) {
      if (assetWriter_ == nullptr) {
        assetWriter_ = writer_get(sample);
        if (assetWriter_ == nullptr) return 0;
      }
      if (writing_ == 0 && !assetWriter_->startWriting()) {
        writer_put();  // the next sample starts over with a new writer
        return -1;
      }
      std::printf("new file\n");
      // The session begins at this sample's own timestamp, so the movie has no empty stretch
      // before its first picture.
      assetWriter_->startSessionAtSourceTime(platform::video::presentationTimeStamp(sample));
      writing_ = 1;
      tms_ = now;
      current_buf_ = std::make_shared<MovieFileView>();
      // Sent before any unit of the new file can be parsed, so the receiver can drop older times
      // first.
      report(kMovieFileStarted, currentOrdinal_);
    }
  }
  // Failure here does not stop the append; the next sample finds the view closed or unmapped and
  // tries again.
  if (!current_buf_->isOpen() && !current_buf_->open(name_)) {
    std::printf("open %s failed with err %d\n", name_.c_str(), errno);
    return 0;
  }
  if (!current_buf_->isMapped()) {
    if (!current_buf_->refresh()) {
      std::printf("mmap failed with err %d\n", errno);
    } else if (max_ms_ == kMovieFileMs) {
      NotifyMovieData(current_buf_, 0);
    }
  }
  return 0;
}

void ios_h264_encoder::NotifyMovieData(const std::shared_ptr<MovieFileView>& buffer, int first) {
  // Views are told apart by pointer. Holding the old one until this moment also keeps a new view
  // from being allocated at the same address and taken for it.
  if (buffer != notifyBuf_) {
    if (buffer != nullptr) std::printf("new buffer %p\n", static_cast<void*>(buffer.get()));
    notifyBuf_ = buffer;
    handed_ = 0;
  }
  if (buffer == nullptr) {
    parse_.mp4_parse(nullptr, 0, first, outf_, cb_context_);
    return;
  }
  if (buffer->address() == nullptr) return;
  while (buffer->size() > handed_) {
    // The parser takes a 32-bit signed length, so large amounts go in pieces of at most 1 GiB: 2.5
    // GiB makes 1, 1 and 0.5. With 1000 bytes handed over and a size of 51000, one piece of 50000
    // starts at offset 1000.
    const uint64_t step = std::min<uint64_t>(buffer->size() - handed_, 1u << 30);
    parse_.mp4_parse(buffer->address() + handed_, int32_t(step), first, outf_, cb_context_);
    handed_ += step;
    first = 0;
  }
}

std::shared_ptr<AssetWriter> ios_h264_encoder::writer_get(SampleBuffer* sample) {
  // Successive files share one name, so whatever is still there is removed before the writer
  // creates the next.
  name_ = cache_dir_ + "Movie.MOV";
  ::unlink(name_.c_str());
  std::string error;
  auto writer = AssetWriter::create(name_, platform::video::kFileTypeMPEG4, &error);
  if (writer == nullptr) return nullptr;
  // Stored already here because the setup call works on the member; it is undone below if no input
  // could be made.
  assetWriter_ = writer;
  setupAssetWriterVideoInput(sample->width(), sample->height());
  if (assetWriterVideoIn_ == nullptr) {
    assetWriter_.reset();
    return nullptr;
  }
  // Applies to the very first file; later writers keep the limit that try_file_switch has chosen.
  if (max_ms_ == 0) max_ms_ = kFirstMovieFileMs;
  return writer;
}

void ios_h264_encoder::writer_put() {
  assetWriter_.reset();
  assetWriterVideoIn_.reset();
}

void ios_h264_encoder::setupAssetWriterVideoInput(int width, int height) {
  platform::video::VideoOutputSettings settings;
  settings.codec = platform::video::kVideoCodecH264;
  settings.width = width;
  settings.height = height;
  settings.averageBitRate = bitsPerSec_ != 0 ? bitsPerSec_ : DefaultBitRate(width, height);
  settings.maxKeyFrameInterval = kMaxKeyFrameInterval;
  settings.profileLevel = platform::video::kVideoProfileLevelH264Baseline41;
  // Each early return leaves the input null, which is how writer_get learns that the setup failed.
  if (!assetWriter_->canApplyOutputSettings(settings, platform::video::kMediaTypeVideo)) return;
  auto input = AssetWriterInput::create(platform::video::kMediaTypeVideo, settings);
  if (input == nullptr) return;
  input->setExpectsMediaDataInRealTime(true);
  input->setTransform(0.0);
  if (assetWriter_->canAddInput(input)) {
    assetWriter_->addInput(input);
    assetWriterVideoIn_ = input;
  }
}
