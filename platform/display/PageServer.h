#pragma once
// The display page's HTTP server: cpp-httplib's request handling behind a gate of our own. One thread
// accepts every connection and reads requests, any number at once and each within its deadlines: it checks
// the token on the request line before reading a header, refuses what the page never sends (a coded or
// unsized body, an oversized head), then reads the body the head declares. Only a request read whole reaches
// the threads that run the handlers, and only when one is free, so slow or idle connections cannot hold
// them. A handler never waits for its connection to read either: what the socket does not take at once is
// kept, and the same thread writes it as the other side reads, within its deadline and a bound on all that
// waits so. The same thread watches the connections of answers that go on (event streams, the sound) for
// their close. Requests read with the one before on a connection are answered in turn, without waiting.
// The bounds are those of PageLimits.h.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/display/PageLimits.h"

namespace platform {

// Reads one request head as its bytes come. The request line must carry the token as its query's first
// "token" (else 403, before any header is read); then: a request line longer than its bound 414, a longer
// head or more header lines 431, a Content-Encoding other than identity 415, a Transfer-Encoding, or a body
// method without Content-Length, 411, a Content-Length that is not one plain number 400 and one past the
// body bound 413. Range and If-Range headers are dropped: answers are sent whole.
class HeadReader {
 public:
  enum class State { Reading, Ready, Refused };

  HeadReader(const std::string& token, const PageServerLimits& limits) : token_(token), limits_(limits) {}

  State take(const char* data, size_t size);
  State state() const { return state_; }
  // The status of a refusal.
  int refusal() const { return refusal_; }
  // Once Ready: the body the handlers read after the head (its Content-Length for a method with a body).
  size_t bodyLength() const { return bodyMethod_ ? static_cast<size_t>(contentLength_) : 0; }
  // Once Ready: how much of that body is still to come after what was taken.
  size_t bodyToCome() const { return bodyLength() > in_.size() ? bodyLength() - in_.size() : 0; }
  // Once Ready: the head as the handlers read it, then whatever came after it (a body, a next request).
  std::string takeRequest();

 private:
  State refuse(int status);
  State requestLine(const std::string& line);
  State header(const std::string& line);
  State ended();

  const std::string& token_;
  const PageServerLimits& limits_;
  State state_ = State::Reading;
  int refusal_ = 0;
  std::string in_;   // what came and is not yet read as a line
  std::string out_;  // the head's lines that are kept
  size_t scanned_ = 0;    // of in_, searched for a line end
  size_t headBytes_ = 0;  // of the lines read whole
  size_t lines_ = 0;      // read whole, the request line included
  bool bodyMethod_ = false;
  bool sized_ = false;
  unsigned long long contentLength_ = 0;
};

class AnswerOutput;

// The connection of an answer that goes on (an event stream, the sound), watched by the gate for its close
// and for its reader taking what waited.
class OngoingAnswer {
 public:
  OngoingAnswer(int fd, std::function<void()> onChange, std::shared_ptr<AnswerOutput> output)
      : fd_(fd), onChange_(std::move(onChange)), output_(std::move(output)) {}
  // The other side closed or reset the connection, or stopped reading it for good.
  bool closed() const { return closed_; }
  // A write did not go whole: its rest waits for the other side to read.
  bool blocked() const;
  // What was written that the other side has not taken yet: the rest of a blocked write and what its socket
  // still holds.
  size_t unreadBytes();

 private:
  friend class PageServer;
  // The descriptor to watch, -1 once the answer is over.
  int watchedFd();
  // The other side closed: marks it so and gives the callback to run, once (none after the answer ended).
  std::function<void()> closedByPeer();
  // The other side took all that waited: the callback to run while the answer goes on.
  std::function<void()> drained();
  void finished();

  Mutex mutex_;
  int fd_ GUARDED_BY(mutex_);
  std::function<void()> onChange_ GUARDED_BY(mutex_);
  std::atomic<bool> closed_{false};
  const std::shared_ptr<AnswerOutput> output_;
};

// Serves the routes registered on it (Get, Post, ...) through the gate. Its post-routing handler is its own:
// answers say nothing of ranges.
class PageServer : public httplib::Server {
 public:
  explicit PageServer(PageServerLimits limits = {});
  ~PageServer() override;

  // Listens on 127.0.0.1:port (0: any free port) for requests carrying `token`; the port, or -1.
  int listenLoopback(int port, const std::string& token);
  // Accepts and reads heads until shutdown(), while the threads answer; then waits for them. Blocks.
  void serve();
  // Ends serve(), at any time, even before it began.
  void shutdown();

  const PageServerLimits& limits() const { return limits_; }

  // On a handler's thread: the connection it answers, watched from now on until the answer is over;
  // `onChange` runs on the gate's thread as soon as the other side closes or resets it, and whenever it has
  // taken all of a blocked write. Null off a handler's thread.
  std::shared_ptr<OngoingAnswer> watchAnswer(std::function<void()> onChange);

  // Connections whose answer waits for the other side to read it, the part the socket did not take.
  size_t answersAwaitingReaders() const { return awaiting_.answers; }

  // The connections whose answers wait for their readers (AnswerOutput's), all together.
  struct Awaiting {
    std::atomic<size_t> answers{0};
  };

 private:
  void answer(int fd, std::string request);
  void wake();

  const PageServerLimits limits_;
  std::string token_;
  int listener_ = -1;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<httplib::ThreadPool> pool_;
  Mutex mutex_;
  std::vector<std::pair<int, std::string>> returned_ GUARDED_BY(mutex_);  // kept-alive connections the threads gave back
  size_t busy_ GUARDED_BY(mutex_) = 0;  // threads answering
  std::vector<std::shared_ptr<OngoingAnswer>> watched_ GUARDED_BY(mutex_);
  // Answers whose connections the gate writes what waits for their readers.
  std::vector<std::shared_ptr<AnswerOutput>> writing_ GUARDED_BY(mutex_);
  Awaiting awaiting_;
};

// A query's decimal number; nullopt when it is missing or not one.
std::optional<uint64_t> numberParam(const httplib::Request& request, const char* name);

// A HEAD of a stream's route (the server answers HEAD with the GET's route): the head its stream would begin
// with, and nothing opened, taken or ended.
void answerHead(httplib::Response& response, const char* contentType);

}  // namespace platform
