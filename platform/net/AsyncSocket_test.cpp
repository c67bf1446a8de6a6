/*
 * Tests the socket against real loopback connections, with plain blocking sockets playing the
 * server. A recorder turns each delegate call into a short text, so a test compares the whole
 * history, order included, with a list. The fixture runs the main loop until a condition holds or
 * for a given time, and delegate calls arrive only while it runs. Server descriptors are collected
 * and closed at the end of each test. The cases cover connecting, exact reads, ordered writes,
 * time-outs, the peer's close, owed answers and the destruction of the socket.
 */
#include "platform/net/AsyncSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/InFlight.h"
#include "platform/core/RunLoop.h"
#include "testing/fixture/KivoTest.h"

namespace platform {
namespace {

// Everything the delegate heard, in order, as short texts ("connect 127.0.0.1", "read 7 abc", ...).
class Recorder : public AsyncSocketDelegate {
 public:
  void socketDidConnectToHost(AsyncSocket&, const std::string& host, uint16_t port) override {
    enter();
    events.push_back("connect " + host);
    connectedPort = port;
    leave();
  }
  void socketDidReadData(AsyncSocket& sock, const Bytes& data, long tag) override {
    enter();
    events.push_back("read " + std::to_string(tag) + " " + std::string(data.begin(), data.end()));
    // The hook runs between enter() and leave(), so a delegate call made from inside the hook's
    // own socket calls would be caught as reentry.
    if (onRead) onRead(sock, data, tag);
    leave();
  }
  void socketDidWriteData(AsyncSocket&, long tag) override {
    enter();
    events.push_back("wrote " + std::to_string(tag));
    leave();
  }
  void socketDidCloseReadStream(AsyncSocket&) override {
    enter();
    events.push_back("closed read stream");
    leave();
  }
  void socketDidDisconnect(AsyncSocket&, const std::optional<Error>& e) override {
    enter();
    // An error adds its domain and code; a disconnect the owner asked for is the bare word.
    events.push_back(e ? "disconnect " + e->domain + " " + std::to_string(e->code) : "disconnect");
    disconnected = true;
    if (onDisconnect) onDisconnect();
    leave();
  }

  // Entering twice without leaving means one delegate call ran inside another. The flag is not
  // reset, so a test can check it at its end.
  void enter() {
    if (inCall) reentered = true;
    inCall = true;
  }
  void leave() { inCall = false; }
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 matches only at the start, so "connect" does not count "disconnect"
    // events.
    for (auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }

  std::vector<std::string> events;
  uint16_t connectedPort = 0;
  bool disconnected = false;
  bool inCall = false;
  bool reentered = false;
  std::function<void(AsyncSocket&, const Bytes&, long)> onRead;
  std::function<void()> onDisconnect;
};

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A listening socket on 127.0.0.1 with an ephemeral port.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  // A negative backlog binds the port but skips listen(), which makes the kernel refuse
  // connections to it.
  explicit Listener(int backlog = 16) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (backlog >= 0) {
      EXPECT_EQ(::listen(fd, backlog), 0);
    }
    // The port was left 0 for bind(), so the kernel chose one; it is read back here.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
  // The server side of the next connection (the kernel completes the handshake without us).
  int accept() const {
    pollfd p{fd, POLLIN, 0};
    // The wait ends after 5 seconds with -1, so a connection that never comes fails the test
    // instead of hanging it.
    if (::poll(&p, 1, 5000) != 1) return -1;
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  }
};

void sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_GT(n, 0);
    off += static_cast<size_t>(n);
  }
}

// Reads what has arrived within a short real wait.
std::string recvSome(int fd, size_t atLeast) {
  std::string out;
  // Stops at the wanted size, at the peer's close or after 2 seconds without data. The result can
  // be shorter than asked, or longer, as each recv takes up to 4096 bytes.
  while (out.size() < atLeast) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

class AsyncSocketTest : public kivotest::KivoTest {
 protected:
  // Connects `sock` to the listener and returns the server's end.
  int connectTo(AsyncSocket& sock, Listener& listener) {
    Error error;
    EXPECT_TRUE(sock.connectToHost("127.0.0.1", listener.port, &error)) << error.description;
    // The accept can block before the loop has run, since the kernel finishes the handshake by
    // itself. The socket learns of it only in runUntil() below.
    int server = listener.accept();
    EXPECT_GE(server, 0);
    // Expects exactly one connect so far, so this helper fits only the first connection of a test.
    EXPECT_TRUE(runUntil([&] { return rec.count("connect") == 1; }));
    servers.push_back(server);
    return server;
  }
  void TearDown() override {
    for (int s : servers) ::close(s);
    kivotest::KivoTest::TearDown();
  }

  Recorder rec;
  std::vector<int> servers;
};

TEST_F(AsyncSocketTest, ConnectsAndReportsThePeerOnALaterTurn) {
  Listener listener;
  AsyncSocket sock(&rec);
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", listener.port));
  // Nothing is heard before the loop runs, even if the loopback connection is already made.
  EXPECT_TRUE(rec.events.empty());
  // Connecting counts as neither disconnected nor connected.
  EXPECT_FALSE(sock.isDisconnected());
  int server = listener.accept();
  ASSERT_GE(server, 0);
  servers.push_back(server);
  ASSERT_TRUE(runUntil([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"connect 127.0.0.1"});
  EXPECT_EQ(rec.connectedPort, listener.port);
  EXPECT_TRUE(sock.isConnected());
  EXPECT_EQ(sock.connectedHost(), "127.0.0.1");
  EXPECT_EQ(sock.connectedPort(), listener.port);
  EXPECT_EQ(sock.localHost(), "127.0.0.1");
  EXPECT_NE(sock.localPort(), 0);
}

TEST_F(AsyncSocketTest, ResolvesLocalhost) {
  Listener listener;
  AsyncSocket sock(&rec);
  Error error;
  ASSERT_TRUE(sock.connectToHost("localhost", listener.port, &error)) << error.description;
  int server = listener.accept();
  ASSERT_GE(server, 0);
  servers.push_back(server);
  ASSERT_TRUE(runUntil([&] { return rec.count("connect") == 1; }));
  // The listener has only an IPv4 address, so this relies on IPv4 being preferred among the
  // results. The reported host is the peer's numeric address, not the name given.
  EXPECT_EQ(rec.events[0], "connect 127.0.0.1");
}

TEST_F(AsyncSocketTest, WritesBlocksInOrderAndReportsEachOnce) {
  Listener listener;
  AsyncSocket sock(&rec);
  // Written while still connecting: they wait for the connection.
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", listener.port));
  sock.writeData(bytes("one,"), 1);
  sock.writeData(bytes(""), 9);  // nothing to send, never reported
  int server = listener.accept();
  ASSERT_GE(server, 0);
  servers.push_back(server);
  ASSERT_TRUE(runUntil([&] { return rec.count("connect") == 1; }));
  runUntilIdle();
  ASSERT_EQ(rec.count("wrote"), 1u);
  // With the queue empty, this block goes to the kernel inside the call; only its report waits for
  // the loop.
  sock.writeData(bytes("two,"), 2);
  sock.writeData(bytes("three"), 3);
  EXPECT_EQ(rec.count("wrote"), 1u);  // never inside the caller's call
  ASSERT_TRUE(runUntil([&] { return rec.count("wrote") == 3; }));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"connect 127.0.0.1", "wrote 1", "wrote 2", "wrote 3"}));
  // 4, 4 and 5 bytes make the 13 expected; the empty block left no trace.
  EXPECT_EQ(recvSome(server, 13), "one,two,three");
  EXPECT_FALSE(rec.reentered);
}

TEST_F(AsyncSocketTest, ReadSplitAcrossPacketsCompletesOnlyWithAllItsBytes) {
  Listener listener;
  AsyncSocket sock(&rec);
  int server = connectTo(sock, listener);
  // The 10 bytes come as 3, 4 and 3. After the first two parts only 7 are buffered, so the read
  // must still wait.
  sock.readDataToLength(10, 7);
  for (std::string part : {"abc", "defg"}) {
    sendAll(server, part);
    runUntilIdle();
    runFor(0.01);
    EXPECT_EQ(rec.count("read"), 0u) << "completed early after " << part;
  }
  sendAll(server, "hij");
  ASSERT_TRUE(runUntil([&] { return rec.count("read") == 1; }));
  EXPECT_EQ(rec.events.back(), "read 7 abcdefghij");
}

TEST_F(AsyncSocketTest, SeveralReadsInOnePacketCompleteInOrderOnePerTurn) {
  Listener listener;
  AsyncSocket sock(&rec);
  int server = connectTo(sock, listener);
  // A length-prefixed reader: each body read is asked for from inside the length read's callback.
  rec.onRead = [](AsyncSocket& s, const Bytes& data, long tag) {
    if (tag == 0) {
      // The digit becomes a length: '3' minus '0' asks for 3 bytes.
      s.readDataToLength(static_cast<size_t>(data[0] - '0'), 1);
    } else {
      s.readDataToLength(1, 0);
    }
  };
  sock.readDataToLength(1, 0);
  // Seven reads fit: 3, abc, 5, hello, 1, z and 2. Once the bytes are buffered, the later reads
  // are filled from the buffer without another event from the kernel.
  sendAll(server, "3abc5hello1z2");
  ASSERT_TRUE(runUntil([&] { return rec.count("read") == 7; }));
  // Gives a wrongly completed eighth read the chance to show up before the comparison.
  runUntilIdle();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"connect 127.0.0.1", "read 0 3", "read 1 abc", "read 0 5",
                                                  "read 1 hello", "read 0 1", "read 1 z", "read 0 2"}));
  EXPECT_FALSE(rec.reentered);
  // The last length asks for two bytes of which one has come.
  sendAll(server, "xy");
  ASSERT_TRUE(runUntil([&] { return rec.count("read") == 8; }));
  EXPECT_EQ(rec.events.back(), "read 1 xy");
}

TEST_F(AsyncSocketTest, QueuedReadsShareOnePacket) {
  Listener listener;
  AsyncSocket sock(&rec);
  int server = connectTo(sock, listener);
  sock.readDataToLength(2, 1);
  sock.readDataToLength(3, 2);
  sock.readDataToLength(0, 9);  // asks for nothing: ignored
  sock.readDataToLength(1, 3);
  // The reads of 2, 3 and 1 bytes use up the six exactly, and the ignored one takes no place
  // between them.
  sendAll(server, "abcdef");
  ASSERT_TRUE(runUntil([&] { return rec.count("read") == 3; }));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"connect 127.0.0.1", "read 1 ab", "read 2 cde", "read 3 f"}));
}

TEST_F(AsyncSocketTest, LargeTransfersArriveWholeAndInOrder) {
  Listener listener;
  AsyncSocket sock(&rec);
  int server = connectTo(sock, listener);
  // Far more than the kernel's buffers hold, so sends and receives both go round the loop many times.
  const size_t kBlock = 3 * 1024 * 1024;
  Bytes a(kBlock), b(kBlock);
  for (size_t i = 0; i < kBlock; ++i) {
    // The two patterns differ from the first byte, 0 against 1, so swapped or mixed blocks would
    // fail the comparison.
    a[i] = static_cast<uint8_t>(i * 7);
    b[i] = static_cast<uint8_t>(i * 13 + 1);
  }
  std::string received;
  // The main thread is busy running the loop, so another thread has to drain the server's end.
  // Without it the kernel's buffers would fill and the writes would stall.
  std::thread reader([&] {
    received.reserve(2 * kBlock);
    char buf[65536];
    while (received.size() < 2 * kBlock) {
      ssize_t n = ::recv(server, buf, sizeof buf, 0);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
  });
  sock.writeData(a, 1);
  sock.writeData(b, 2);
  // EXPECT rather than ASSERT, so that a failure still reaches join(); destroying a thread that
  // was not joined ends the program.
  EXPECT_TRUE(runUntil([&] { return rec.count("wrote") == 2; }, std::chrono::seconds(20)));
  reader.join();
  ASSERT_EQ(received.size(), 2 * kBlock);
  EXPECT_EQ(std::memcmp(received.data(), a.data(), kBlock), 0);
  EXPECT_EQ(std::memcmp(received.data() + kBlock, b.data(), kBlock), 0);

  Bytes got;
  rec.onRead = [&](AsyncSocket&, const Bytes& data, long) { got = data; };
  // One read three times as large as the limit for a turn, so the buffer has to grow over several
  // turns before it completes.
  sock.readDataToLength(kBlock, 5);
  std::thread writer([&] {
    size_t off = 0;
    while (off < kBlock) {
      ssize_t n = ::send(server, b.data() + off, kBlock - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
  });
  EXPECT_TRUE(runUntil([&] { return rec.count("read") == 1; }, std::chrono::seconds(20)));
  writer.join();
  EXPECT_EQ(got, b);
}

TEST_F(AsyncSocketTest, RefusedConnectReportsTheErrorAndNeverConnects) {
  Listener closedPort(/*backlog=*/-1);  // bound, not listening: the connection is refused
  AsyncSocket sock(&rec);
  // True even though the connection will be refused: the attempt started, and its outcome comes
  // through the delegate.
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", closedPort.port));
  ASSERT_TRUE(runUntil([&] { return rec.disconnected; }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"disconnect " + std::string(kPosixErrorDomain) + " " +
                                                 std::to_string(ECONNREFUSED)});
  EXPECT_TRUE(sock.isDisconnected());
  EXPECT_EQ(sock.connectedHost(), "");
  EXPECT_EQ(sock.connectedPort(), 0);
}

// A listener whose queue of finished handshakes is full: further connections stay pending.
struct FullListener : Listener {
  // Kept open until the end, since they are what fills the queue.
  std::vector<int> fillers;
  FullListener() : Listener(0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (int i = 0; i < 16; ++i) {
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      pollfd p{c, POLLOUT, 0};
      // A non-blocking connect becomes writable when it is done; one still not writable after 50
      // ms is taken as pending.
      bool completed = ::poll(&p, 1, 50) == 1;
      fillers.push_back(c);
      if (!completed) break;  // this one is pending: the queue is full
    }
  }
  ~FullListener() {
    for (int c : fillers) ::close(c);
  }
};

TEST_F(AsyncSocketTest, ConnectTimesOutOnTheClock) {
  FullListener listener;
  AsyncSocket sock(&rec);
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", listener.port, 5.0));
  // Just short of the 5 seconds; the next step brings the total to 5.1, so the time-out must fall
  // between the two checks.
  runFor(4.9);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_FALSE(sock.isConnected());
  EXPECT_FALSE(sock.isDisconnected());
  runFor(0.2);
  EXPECT_EQ(rec.events, std::vector<std::string>{"disconnect " + std::string(kAsyncSocketErrorDomain) + " " +
                                                 std::to_string(kAsyncSocketConnectTimeoutError)});
  EXPECT_TRUE(sock.isDisconnected());
}

TEST_F(AsyncSocketTest, ConnectWithoutTimeOutWaitsAsLongAsItTakes) {
  FullListener listener;
  AsyncSocket sock(&rec);
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", listener.port));
  runFor(600);
  EXPECT_TRUE(rec.events.empty());
  // A disconnect while still connecting is reported as well, without an error.
  sock.disconnect();
  runUntilIdle();
  EXPECT_EQ(rec.events, std::vector<std::string>{"disconnect"});
}

TEST_F(AsyncSocketTest, TimeOutIsCancelledOnceConnected) {
  Listener listener;
  AsyncSocket sock(&rec);
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", listener.port, 5.0));
  int server = listener.accept();
  ASSERT_GE(server, 0);
  servers.push_back(server);
  ASSERT_TRUE(runUntil([&] { return rec.count("connect") == 1; }));
  // Twice the time-out, so a timer left running would have fired.
  runFor(10);
  EXPECT_TRUE(sock.isConnected());
  EXPECT_EQ(rec.events.size(), 1u);
}

TEST_F(AsyncSocketTest, RefusesASecondConnectAndAnEmptyHost) {
  Listener listener;
  AsyncSocket sock(&rec);
  Error error;
  // Refused within the call and without leaving Idle, so the next connect can start.
  EXPECT_FALSE(sock.connectToHost("", listener.port, &error));
  EXPECT_EQ(error.code, kAsyncSocketBadParamError);
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", listener.port));
  EXPECT_FALSE(sock.connectToHost("127.0.0.1", listener.port, &error));
  EXPECT_EQ(error.domain, kAsyncSocketErrorDomain);
  EXPECT_EQ(error.code, kAsyncSocketBadConfigError);
}

TEST_F(AsyncSocketTest, PeerCloseDeliversCompleteReadsThenDisconnects) {
  Listener listener;
  AsyncSocket sock(&rec);
  int server = connectTo(sock, listener);
  sock.readDataToLength(4, 1);
  sock.readDataToLength(4, 2);
  // Six bytes for two reads of 4: the first gets "abcd", while "ef" is too short for the second,
  // which is dropped at the close.
  sendAll(server, "abcdef");
  ::shutdown(server, SHUT_WR);
  ASSERT_TRUE(runUntil([&] { return rec.disconnected; }));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"connect 127.0.0.1", "read 1 abcd",
                                                  "disconnect " + std::string(kAsyncSocketErrorDomain) + " " +
                                                      std::to_string(kAsyncSocketClosedError)}));
  EXPECT_TRUE(sock.isDisconnected());
}

TEST_F(AsyncSocketTest, WithoutAutoDisconnectAClosedReadStreamKeepsTheSocketForWriting) {
  Listener listener;
  AsyncSocket sock(&rec);
  sock.setAutoDisconnectOnClosedReadStream(false);
  int server = connectTo(sock, listener);
  // The waiting read is what makes the socket look for input; without it the end of the stream
  // would go unnoticed.
  sock.readDataToLength(4, 1);
  ::shutdown(server, SHUT_WR);
  ASSERT_TRUE(runUntil([&] { return rec.count("closed read stream") == 1; }));
  // A socket at its end stays readable, so repeated reports would show up in this time.
  runFor(1);
  EXPECT_TRUE(sock.isConnected());
  EXPECT_EQ(rec.count("closed read stream"), 1u);
  sock.writeData(bytes("still"), 3);
  ASSERT_TRUE(runUntil([&] { return rec.count("wrote") == 1; }));
  EXPECT_EQ(recvSome(server, 5), "still");
  EXPECT_FALSE(rec.disconnected);
}

// An answer owed ends when its reader says it came (one of its kind each time), or once the peer has
// finished sending; a socket neither connecting nor connected owes none.
TEST_F(AsyncSocketTest, AnswersOwedEndAsTheyComeOrOnceThePeerHasFinishedSending) {
  Listener listener;
  AsyncSocket sock(&rec);
  // Not connected yet, so the request to owe is ignored.
  sock.oweAnswer(1, 5);
  EXPECT_FALSE(InFlight::answersOwed());
  sock.setAutoDisconnectOnClosedReadStream(false);
  int server = connectTo(sock, listener);
  sock.oweAnswer(1, 5);
  sock.oweAnswer(2, 5);
  EXPECT_TRUE(sock.answerCame(1));
  // One answer of this kind was owed and has come, so a second one counts as a push.
  EXPECT_FALSE(sock.answerCame(1));
  EXPECT_TRUE(InFlight::answersOwed());
  sock.readDataToLength(1, 1);
  ::shutdown(server, SHUT_WR);
  ASSERT_TRUE(runUntil([&] { return rec.count("closed read stream") == 1; }));
  // Kind 2 was never answered; the end of the peer's sending cleared it.
  EXPECT_FALSE(InFlight::answersOwed());
  sock.oweAnswer(3, 5);
  EXPECT_FALSE(InFlight::answersOwed());
}

TEST_F(AsyncSocketTest, DisconnectReportsWithoutErrorOnALaterTurnAndDropsQueuedWork) {
  Listener listener;
  AsyncSocket sock(&rec);
  int server = connectTo(sock, listener);
  sock.readDataToLength(2, 1);
  sendAll(server, "ab");
  ASSERT_TRUE(runUntil([&] { return rec.count("read") == 1; }));
  sock.readDataToLength(100, 2);
  sock.disconnect();
  EXPECT_TRUE(sock.isDisconnected());
  EXPECT_FALSE(rec.disconnected);  // not inside the call
  sock.disconnect();               // twice: told once
  // Exactly the bytes the dropped read of 100 was waiting for, so a read that survived the
  // disconnect would complete.
  sendAll(server, std::string(100, 'x'));
  runUntilIdle();
  runFor(1);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"connect 127.0.0.1", "read 1 ab", "disconnect"}));
  // The peer sees the close.
  char c;
  pollfd p{server, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  // An orderly close gives 0 and a reset gives -1; either shows that the connection has ended.
  EXPECT_LE(::recv(server, &c, 1, 0), 0);
  // Reads and writes after the close are ignored.
  sock.readDataToLength(1, 3);
  sock.writeData(bytes("z"), 4);
  runFor(1);
  EXPECT_EQ(rec.events.size(), 3u);
}

TEST_F(AsyncSocketTest, CanConnectAgainAfterADisconnect) {
  Listener listener;
  AsyncSocket sock(&rec);
  connectTo(sock, listener);
  sock.disconnect();
  // Lets the disconnect report arrive before the second connection starts.
  runUntilIdle();
  Error error;
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", listener.port, &error)) << error.description;
  int server = listener.accept();
  ASSERT_GE(server, 0);
  servers.push_back(server);
  ASSERT_TRUE(runUntil([&] { return rec.count("connect") == 2; }));
}

TEST_F(AsyncSocketTest, DestroyedSocketTellsNothingMore) {
  Listener listener;
  auto sock = std::make_unique<AsyncSocket>(&rec);
  int server = connectTo(*sock, listener);
  sock->readDataToLength(1, 1);
  sock->writeData(bytes("w"), 2);
  sendAll(server, "r");
  // The block was already sent inside writeData() and its report is queued; destroying the socket
  // must drop that report along with the read.
  sock.reset();
  runFor(1);
  EXPECT_EQ(rec.events, std::vector<std::string>{"connect 127.0.0.1"});
}

TEST_F(AsyncSocketTest, DelegateMayDestroyTheSocketInsideACallback) {
  Listener listener;
  auto sock = std::make_unique<AsyncSocket>(&rec);
  int server = connectTo(*sock, listener);
  // Destroys the socket while its own delegate call is running, which works because the posted
  // call holds the implementation until it returns.
  rec.onRead = [&](AsyncSocket&, const Bytes&, long) { sock.reset(); };
  sock->readDataToLength(1, 1);
  sock->readDataToLength(1, 2);
  sendAll(server, "ab");
  ASSERT_TRUE(runUntil([&] { return rec.count("read") >= 1; }));
  runFor(1);
  // Both bytes may have been cut into reads in the same turn, yet the second call finds no owner
  // and is dropped.
  EXPECT_EQ(rec.count("read"), 1u);
  EXPECT_FALSE(sock);
}

TEST_F(AsyncSocketTest, ClearedDelegateHearsNothing) {
  Listener listener;
  AsyncSocket sock(&rec);
  int server = connectTo(sock, listener);
  sock.readDataToLength(1, 1);
  sendAll(server, "a");
  ASSERT_TRUE(runUntil([&] { return sock.isConnected(); }));
  sock.setDelegate(nullptr);
  // The disconnect is still posted, but no delegate is set when it runs, so nobody hears it.
  sock.disconnect();
  runFor(1);
  EXPECT_EQ(rec.events, std::vector<std::string>{"connect 127.0.0.1"});
}

}  // namespace
}  // namespace platform
