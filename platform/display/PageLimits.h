#pragma once
// Every bound the display page's server keeps, in one place. Any local program can reach the page's port,
// so what a request may cost before and after its token is checked is fixed here.
#include <chrono>
#include <cstddef>

namespace platform::pagelimits {

// Event streams open at once, one per page showing the screen; a further page ends the oldest stream and
// takes its place (a reload gets the page even before the stream it leaves is seen to close). The page so
// ended is told that a newer one shows the screen, and stays ended until the person takes the screen back.
inline constexpr size_t kPages = 4;
// Pages ended to make room that are remembered, so that one whose notice was lost and that comes back on
// its own is told again instead of taking another page's place.
inline constexpr size_t kEndedPages = 4 * kPages;
// Threads that answer requests read whole, head and body: one per page's event stream and one for the sound
// stream, and the rest for the page, frames, input and the uploads. A request read whole waits for a free one.
inline constexpr size_t kThreads = 2 * kPages + 8;
// Connections whose head is still being read (idle kept-alive ones too). One more closes the one that has
// waited longest, so that a flood of connections cannot keep a person's request out.
inline constexpr size_t kWaitingConnections = 512;
// The request line, whose token is checked before any header is read: longer gets 414.
inline constexpr size_t kRequestLineBytes = 8 * 1024;
// The whole head, request line and headers with their line ends: longer gets 431.
inline constexpr size_t kHeadBytes = 64 * 1024;
// Header lines in a head: more gets 431.
inline constexpr size_t kHeaderLines = 100;
// From a connection's opening (or its previous answer) to the end of its head: later gets 408.
inline constexpr int kHeadMillis = 3000;
// A body must have come whole this long after its head, else 408. Bodies are read beside the heads, so one
// that is slow to come holds no thread.
inline constexpr int kBodyMillis = 10000;
// Requests past their head, all together, while their bodies come and until a thread takes them: one more
// byte closes the one with a body that has waited longest.
inline constexpr size_t kReadBytes = 16 * 1024 * 1024;
// What an answer's connection does not take at once waits for it beside the heads, off the threads: when
// the other side reads none of it for this long, the connection is closed.
inline constexpr int kWriteMillis = 5000;
// Answers waiting for their readers, all together: one more byte closes the connection whose answer has
// waited longest.
inline constexpr size_t kWriteBytes = 32 * 1024 * 1024;
// Of an answer that goes on (an event stream, the sound), what may wait for its reader: one more byte ends
// it, its page having stalled.
inline constexpr size_t kStreamBytes = 1024 * 1024;
// The longest the gate sleeps when nothing it waits for is due.
inline constexpr int kIdleMillis = 1000;
// After a refusal, what the other side still sends is read and dropped this long (and at most kHeadBytes),
// so that it reads the refusal instead of a reset.
inline constexpr int kLingerMillis = 1000;

// Bodies, by route: an input event, a microphone upload, a camera picture (JPEG or PNG) and its sides.
inline constexpr size_t kInputBytes = 64 * 1024;
inline constexpr size_t kMicrophoneBytes = 64 * 1024;
inline constexpr size_t kCameraBytes = 1024 * 1024;
inline constexpr int kCameraSide = 1280;
// The longest body of any route: a Content-Length beyond it gets 413 before the body is read.
inline constexpr size_t kBodyBytes = kCameraBytes;

}  // namespace platform::pagelimits

namespace platform {

// What one server enforces; the defaults are the ones above (a test may change them).
struct PageServerLimits {
  size_t waitingConnections = pagelimits::kWaitingConnections;
  size_t requestLineBytes = pagelimits::kRequestLineBytes;
  size_t headBytes = pagelimits::kHeadBytes;
  size_t headerLines = pagelimits::kHeaderLines;
  size_t bodyBytes = pagelimits::kBodyBytes;
  size_t readBytes = pagelimits::kReadBytes;
  size_t threads = pagelimits::kThreads;
  std::chrono::milliseconds head{pagelimits::kHeadMillis};
  std::chrono::milliseconds body{pagelimits::kBodyMillis};
  std::chrono::milliseconds write{pagelimits::kWriteMillis};
  size_t writeBytes = pagelimits::kWriteBytes;
  size_t streamBytes = pagelimits::kStreamBytes;
  std::chrono::milliseconds linger{pagelimits::kLingerMillis};
  std::chrono::milliseconds idle{pagelimits::kIdleMillis};
};

}  // namespace platform
