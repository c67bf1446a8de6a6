#include "platform/display/PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// What a bound on time lets an answer take: generous, as the machine may be loaded.
constexpr int kAnswerMillis = 10000;
// An answer larger than what a connection's socket buffers hold, by far.
constexpr size_t kHuge = 16 * 1024 * 1024;

size_t residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// A plain client connection, so that a test can send what no well-behaved client would.
struct Connection {
  // `receiveBuffer`: the socket's receive buffer, when not 0 (a small one holds little of what is not read).
  explicit Connection(int port, int receiveBuffer = 0) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~Connection() {
    if (fd >= 0) close(fd);
  }
  bool send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads until `enough` says the answer is whole, the server closes, or the generous bound passes.
  std::string read(const std::function<bool(const std::string&)>& enough) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMillis);
    char buffer[64 * 1024];
    while (!enough(received)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed = true;
        break;
      }
      received.append(buffer, static_cast<size_t>(n));
    }
    return received;
  }
  std::string readToClose() {
    return read([this](const std::string&) { return closed; });
  }
  // One whole answer with a Content-Length.
  std::string readAnswer() {
    return read([](const std::string& r) {
      const size_t end = r.find("\r\n\r\n");
      if (end == std::string::npos) return false;
      const size_t length = r.find("Content-Length: ");
      return length != std::string::npos && length < end && r.size() >= end + 4 + std::stoul(r.substr(length + 16));
    });
  }
  // Waits (within the generous bound) for the server to reset the connection, reading nothing.
  bool waitForReset() const {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, kAnswerMillis) > 0 && (p.revents & (POLLHUP | POLLERR));
  }
  // Whether the server has closed or said something, without waiting.
  bool heardFrom() const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  int fd = -1;
  std::string received;
  bool closed = false;
};

int statusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : -1;
}

std::string bodyOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

class PageServerTest : public ::testing::Test {
 protected:
  void start(PageServerLimits limits = {}) {
    server = std::make_unique<PageServer>(limits);
    server->Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok", "text/plain");
    });
    server->Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(100 * 1024, 'b'), "application/octet-stream");
    });
    server->Get("/huge", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kHuge, 'h'), "application/octet-stream");
    });
    server->Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(std::to_string(request.body.size()), "text/plain");
    });
    port = server->listenLoopback(0, kToken);
    ASSERT_GT(port, 0);
    serving = std::thread([this] { server->serve(); });
  }
  void TearDown() override {
    if (!server) return;
    server->shutdown();
    serving.join();
  }
  // One request on a connection of its own; the answer.
  std::string exchange(const std::string& request) {
    Connection c(port);
    EXPECT_TRUE(c.send(request));
    return c.readAnswer();
  }
  // A person's request is answered, whatever else goes on.
  void expectAnswered() {
    const std::string answer = exchange(std::string("GET /?token=") + kToken + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_EQ(bodyOf(answer), "ok");
  }

  std::unique_ptr<PageServer> server;
  std::thread serving;
  int port = 0;
};

std::string requestLine(const std::string& target) { return "GET " + target + " HTTP/1.1\r\n"; }
const std::string kGood = std::string("/?token=") + kToken;

TEST_F(PageServerTest, TheTokenIsCheckedOnTheRequestLineBeforeAnyHeaderIsRead) {
  start();
  const std::string wrong(32, 'f');
  struct Case {
    std::string target;
    int status;
  };
  const std::vector<Case> cases = {{"/", 403},
                                   {"/?token=", 403},
                                   {"/?token=" + wrong, 403},
                                   {kGood + "0", 403},
                                   {"/?Token=" + std::string(kToken), 403},
                                   {"/?a=1&token=" + wrong + "&token=" + kToken, 403},
                                   {"/?a=1&token=" + std::string(kToken), 200},
                                   {"/anything?token=" + std::string(kToken), 404}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.status == 403) {
      // Refused on the request line alone: no header, no end of head.
      Connection connection(port);
      ASSERT_TRUE(connection.send(requestLine(c.target)));
      const std::string answer = connection.readToClose();
      EXPECT_EQ(statusOf(answer), 403) << answer;
      EXPECT_TRUE(connection.closed);
    } else {
      EXPECT_EQ(statusOf(exchange(requestLine(c.target) + "Host: x\r\n\r\n")), c.status);
    }
  }
  expectAnswered();
}

TEST_F(PageServerTest, EachBoundOfTheHeadHoldsAtItsValueAndRefusesJustPast) {
  start();
  const PageServerLimits& limits = server->limits();
  // A request line of exactly n bytes, its line end included.
  auto lineOf = [](size_t n) {
    const std::string fixed = requestLine(kGood + "&p=");
    return requestLine(kGood + "&p=" + std::string(n - fixed.size(), 'p'));
  };
  // A head of exactly n bytes: the request line, headers of 4000 bytes and a shorter last one, the blank line.
  auto headOf = [&](size_t n) {
    std::string head = requestLine(kGood);
    size_t left = n - head.size() - 2;
    for (; left >= 4000 + 6; left -= 4000) head += "X: " + std::string(4000 - 5, 'h') + "\r\n";
    return head + "X: " + std::string(left - 5, 'h') + "\r\n\r\n";
  };
  auto linesOf = [&](size_t n) {
    std::string head = requestLine(kGood);
    for (size_t i = 0; i < n; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
    return head + "\r\n";
  };
  auto sized = [](unsigned long long n) {
    return "POST /echo?token=" + std::string(kToken) + " HTTP/1.1\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n";
  };
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"request line at its bound", lineOf(limits.requestLineBytes) + "\r\n", 200},
      {"request line past its bound", lineOf(limits.requestLineBytes + 1) + "\r\n", 414},
      {"request line past its bound, unended", std::string(limits.requestLineBytes + 1, 'G'), 414},
      {"head at its bound", headOf(limits.headBytes), 200},
      {"head past its bound", headOf(limits.headBytes + 1), 431},
      {"header lines at their bound", linesOf(limits.headerLines), 200},
      {"header lines past their bound", linesOf(limits.headerLines + 1), 431},
      {"body at its bound", sized(limits.bodyBytes) + std::string(limits.bodyBytes, 'x'), 200},
      {"body past its bound", sized(limits.bodyBytes + 1), 413},
      {"body of a length past any number",
       "POST /echo?token=" + std::string(kToken) + " HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connection connection(port);
    ASSERT_TRUE(connection.send(c.request));
    const std::string answer = connection.readAnswer();
    EXPECT_EQ(statusOf(answer), c.status) << answer.substr(0, 200);
    if (c.status == 200 && c.request.rfind("POST", 0) == 0) {
      EXPECT_EQ(bodyOf(answer), std::to_string(limits.bodyBytes));
    }
  }
  EXPECT_EQ(limits.requestLineBytes, pagelimits::kRequestLineBytes);
  EXPECT_EQ(limits.headBytes, 64u * 1024);
  expectAnswered();
}

TEST_F(PageServerTest, CodedChunkedAndUnsizedBodiesAreRefusedBeforeTheyAreRead) {
  start();
  const std::string post = "POST /echo?token=" + std::string(kToken) + " HTTP/1.1\r\n";
  struct Case {
    std::string head;
    int status;
  };
  const std::vector<Case> cases = {
      {post + "Content-Encoding: gzip\r\nContent-Length: 20\r\n\r\n", 415},
      {post + "content-encoding: deflate\r\nContent-Length: 20\r\n\r\n", 415},
      {post + "Content-Encoding: %67zip\r\nContent-Length: 20\r\n\r\n", 415},
      {post + "Transfer-Encoding: chunked\r\n\r\n", 411},
      {post + "\r\n", 411},
      {post + "Content-Length: 1e3\r\n\r\n", 400},
      {post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {post + "Content-Encoding: identity\r\nContent-Length: 5\r\n\r\n12345", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const std::string answer = exchange(c.head);
    EXPECT_EQ(statusOf(answer), c.status) << answer;
  }
  expectAnswered();
}

// The head of an answer, its names in lower case.
std::string lowerHeadOf(const std::string& answer) {
  std::string head = answer.substr(0, answer.find("\r\n\r\n"));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head;
}

TEST_F(PageServerTest, RangesAreIgnoredAndTheAnswerIsSentWholeSayingNothingOfRanges) {
  start();
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 2600; ++i) ranges += ",0-";
  for (const std::string& range : {ranges, std::string("bytes=10-20"), std::string("bytes=junk")}) {
    const std::string answer =
        exchange(requestLine("/big?token=" + std::string(kToken)) + "Range: " + range + "\r\nIf-Range: x\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_EQ(bodyOf(answer), std::string(100 * 1024, 'b'));
    EXPECT_EQ(lowerHeadOf(answer).find("accept-ranges"), std::string::npos) << answer.substr(0, 300);
  }
  // Nor does the head alone, which the library would say takes byte ranges.
  Connection c(port);
  ASSERT_TRUE(c.send("HEAD /big?token=" + std::string(kToken) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string answer = c.read([](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos; });
  EXPECT_EQ(statusOf(answer), 200) << answer;
  const std::string head = lowerHeadOf(answer);
  EXPECT_NE(head.find("content-length: 102400"), std::string::npos) << head;
  EXPECT_EQ(head.find("accept-ranges"), std::string::npos) << head;
  expectAnswered();
}

TEST_F(PageServerTest, AConnectionKeptAliveAnswersEachRequestItSendsOneAfterTheOther) {
  start();
  Connection c(port);
  const std::string get = requestLine(kGood) + "Host: x\r\n\r\n";
  ASSERT_TRUE(c.send(get));
  EXPECT_EQ(bodyOf(c.readAnswer()), "ok");
  c.received.clear();
  // Two at once: the second waits in the gate while the first is answered.
  ASSERT_TRUE(c.send("POST /echo?token=" + std::string(kToken) + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc" + get));
  const std::string both = c.read([](const std::string& r) { return r.find("ok") != std::string::npos; });
  EXPECT_EQ(statusOf(both), 200);
  EXPECT_NE(both.find("\r\n\r\n3HTTP/1.1 200"), std::string::npos) << both;
}

TEST_F(PageServerTest, RequestsSentInOneWriteAreAnsweredAtOnceAndInTurn) {
  PageServerLimits limits;
  limits.idle = 600s;  // a request left for the gate's next look would wait far past the generous bound
  start(limits);
  Connection c(port);
  const std::string get = requestLine(kGood) + "Host: x\r\n\r\n";
  const std::string post =
      "POST /echo?token=" + std::string(kToken) + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
  ASSERT_TRUE(c.send(get + post + get));
  const std::string all = c.read([](const std::string& r) {
    const size_t last = r.rfind("HTTP/1.1 ");
    return last != std::string::npos && last > 0 && r.find("\r\n\r\nok", last) != std::string::npos;
  });
  EXPECT_FALSE(c.closed);
  EXPECT_NE(all.find("\r\n\r\nokHTTP/1.1 200"), std::string::npos) << all;
  EXPECT_NE(all.find("\r\n\r\n3HTTP/1.1 200"), std::string::npos) << all;
  EXPECT_EQ(all.substr(all.size() - 6), "\r\n\r\nok") << all;
}

TEST_F(PageServerTest, ThreeHundredTricklingConnectionsLeaveThePageAnswering) {
  start();
  // Each sends the start of a request line, then a byte now and then, as a slow attacker would.
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < 300; ++i) {
    slow.push_back(std::make_unique<Connection>(port));
    ASSERT_TRUE(slow.back()->send("GET /?tok"));
  }
  for (int round = 0; round < 3; ++round) {
    for (auto& c : slow) c->send("e");
    expectAnswered();
  }
  EXPECT_LE(server->limits().threads, pagelimits::kThreads);
}

TEST_F(PageServerTest, AHeadTrickledWithinItsDeadlineIsServedAndOnePastItGets408) {
  PageServerLimits limits;
  limits.head = 1000ms;
  start(limits);
  Connection late(port);
  ASSERT_TRUE(late.send(requestLine(kGood) + "Host:"));
  const auto began = std::chrono::steady_clock::now();
  Connection timely(port);
  for (const char* piece : {"GET /?token=", kToken, " HTTP/1.1\r\n", "Host: x\r\n", "\r\n"}) {
    ASSERT_TRUE(timely.send(piece));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(bodyOf(timely.readAnswer()), "ok");
  const std::string answer = late.readToClose();
  EXPECT_EQ(statusOf(answer), 408);
  EXPECT_TRUE(late.closed);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 900ms);
  expectAnswered();
}

std::string stalledPost(size_t declared) {
  return "POST /echo?token=" + std::string(kToken) + " HTTP/1.1\r\nContent-Length: " + std::to_string(declared) +
         "\r\n\r\n";
}

TEST_F(PageServerTest, RequestsWhoseBodiesNeverComeLeaveThePageAnsweringWithinASecond) {
  start();
  // Twice as many as there are threads, each with the token, declaring a body and sending none.
  std::vector<std::unique_ptr<Connection>> stalled;
  for (size_t i = 0; i < 2 * server->limits().threads; ++i) {
    stalled.push_back(std::make_unique<Connection>(port));
    ASSERT_TRUE(stalled.back()->send(stalledPost(1000)));
  }
  const auto began = std::chrono::steady_clock::now();
  expectAnswered();
  EXPECT_EQ(bodyOf(exchange(stalledPost(3) + "abc")), "3");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
  for (auto& c : stalled) EXPECT_FALSE(c->heardFrom());
}

// Waits for a state of the server, within the generous bound.
bool waitUntil(const std::function<bool()>& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMillis);
  while (!state()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST_F(PageServerTest, ClientsThatNeverReadTheirAnswersLeaveThePageAnsweringWithinASecond) {
  PageServerLimits limits;
  limits.write = 600s;  // none of them is given up while the test runs
  start(limits);
  // Twice as many as there are threads, each asking for large answers again and again and reading none.
  std::string requests;
  for (int i = 0; i < 64; ++i) requests += requestLine("/big?token=" + std::string(kToken)) + "Host: x\r\n\r\n";
  std::vector<std::unique_ptr<Connection>> deaf;
  for (size_t i = 0; i < 2 * server->limits().threads; ++i) {
    deaf.push_back(std::make_unique<Connection>(port, 4096));
    ASSERT_TRUE(deaf.back()->send(requests));
  }
  // Each holds an answer that waits for it to read.
  ASSERT_TRUE(waitUntil([&] { return server->answersAwaitingReaders() == deaf.size(); }))
      << server->answersAwaitingReaders() << " of " << deaf.size();
  const auto began = std::chrono::steady_clock::now();
  expectAnswered();
  EXPECT_EQ(bodyOf(exchange(stalledPost(3) + "abc")), "3");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1000ms);
  // All the while they held them.
  EXPECT_EQ(server->answersAwaitingReaders(), deaf.size());
}

TEST_F(PageServerTest, AnAnswerNotReadWithinItsDeadlineIsGivenUp) {
  PageServerLimits limits;
  limits.write = 1000ms;
  start(limits);
  const auto began = std::chrono::steady_clock::now();
  Connection deaf(port, 4096);
  ASSERT_TRUE(deaf.send(requestLine("/huge?token=" + std::string(kToken)) + "Host: x\r\n\r\n"));
  ASSERT_TRUE(waitUntil([&] { return server->answersAwaitingReaders() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return server->answersAwaitingReaders() == 0; }));
  EXPECT_GE(std::chrono::steady_clock::now() - began, limits.write);
  EXPECT_TRUE(deaf.waitForReset());
  deaf.readToClose();
  EXPECT_TRUE(deaf.closed);
  EXPECT_LT(deaf.received.size(), kHuge);
  expectAnswered();
}

TEST_F(PageServerTest, PastTheBoundOfWaitingAnswersTheOneThatWaitedLongestGivesWay) {
  PageServerLimits limits;
  limits.write = 600s;
  limits.writeBytes = kHuge;  // more than one answer's part that the sockets do not take, less than two
  start(limits);
  const std::string huge = requestLine("/huge?token=" + std::string(kToken)) + "Host: x\r\n\r\n";
  Connection first(port, 4096), second(port, 4096);
  ASSERT_TRUE(first.send(huge));
  ASSERT_TRUE(waitUntil([&] { return server->answersAwaitingReaders() == 1; }));
  ASSERT_TRUE(second.send(huge + requestLine(kGood) + "Host: x\r\n\r\n"));
  EXPECT_TRUE(first.waitForReset());
  first.readToClose();
  EXPECT_TRUE(first.closed);
  EXPECT_LT(first.received.size(), kHuge);
  // The second, kept, arrives whole once read, and the request after it is answered on the same connection.
  const std::string both = second.read([](const std::string& r) { return r.size() >= kHuge + 2 && r.substr(r.size() - 2) == "ok"; });
  EXPECT_FALSE(second.closed);
  EXPECT_NE(both.find("\r\n\r\n" + std::string(1000, 'h')), std::string::npos);
  EXPECT_NE(both.find(std::string(1000, 'h') + "HTTP/1.1 200"), std::string::npos);
  expectAnswered();
}

TEST_F(PageServerTest, ABodyTrickledWithinItsDeadlineIsServedAndOnePastItGets408) {
  PageServerLimits limits;
  limits.body = 1000ms;
  start(limits);
  Connection late(port);
  ASSERT_TRUE(late.send(stalledPost(10) + "12345"));
  const auto began = std::chrono::steady_clock::now();
  Connection timely(port);
  ASSERT_TRUE(timely.send(stalledPost(10)));
  for (const char* piece : {"12", "345", "6789", "0"}) {
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(timely.send(piece));
  }
  EXPECT_EQ(bodyOf(timely.readAnswer()), "10");
  const std::string answer = late.readToClose();
  EXPECT_EQ(statusOf(answer), 408) << answer;
  EXPECT_TRUE(late.closed);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 900ms);
  expectAnswered();
}

TEST_F(PageServerTest, BodiesPastTheirBoundCloseTheLongestWaitingAndTheOthersAreServed) {
  PageServerLimits limits;
  limits.readBytes = 10000;
  start(limits);
  Connection first(port), second(port);
  ASSERT_TRUE(first.send(stalledPost(8000) + std::string(6000, 'a')));
  ASSERT_TRUE(second.send(stalledPost(8000) + std::string(6000, 'b')));
  first.readToClose();
  EXPECT_TRUE(first.closed);
  EXPECT_EQ(first.received, "");
  ASSERT_TRUE(second.send(std::string(2000, 'b')));
  EXPECT_EQ(bodyOf(second.readAnswer()), "8000");
  expectAnswered();
}

TEST_F(PageServerTest, ConnectionsPastTheirBoundCloseTheLongestWaitingAndThePageAnswers) {
  PageServerLimits limits;
  limits.waitingConnections = 8;
  limits.head = 60s;  // none of them reaches its deadline while the test runs
  start(limits);
  // The requests that prove the gate took the connections before them (it takes them in the order they
  // come) close after their answers: a connection kept alive would wait among the others again, in turn.
  const std::string closing = requestLine(kGood) + "Connection: close\r\n\r\n";
  std::vector<std::unique_ptr<Connection>> idle;
  for (size_t i = 0; i + 1 < limits.waitingConnections; ++i) idle.push_back(std::make_unique<Connection>(port));
  // At the bound, each is kept: one more that asks is answered.
  {
    Connection proof(port);
    ASSERT_TRUE(proof.send(closing));
    EXPECT_EQ(bodyOf(proof.readAnswer()), "ok");
  }
  for (const auto& c : idle) EXPECT_FALSE(c->heardFrom());
  idle.push_back(std::make_unique<Connection>(port));
  // Past it: the first gives way, and the page answers.
  EXPECT_EQ(bodyOf(exchange(closing)), "ok");
  idle.front()->readToClose();
  EXPECT_TRUE(idle.front()->closed);
  for (size_t i = 1; i < idle.size(); ++i) EXPECT_FALSE(idle[i]->heardFrom()) << i;
}

TEST_F(PageServerTest, HeaderFloodsLeaveResidentMemoryBoundedAndThePageAnswering) {
  start();
  const size_t before = residentKiB();
  std::string headers;
  for (int i = 0; i < 20000; ++i) headers += "X-" + std::to_string(i) + ": v\r\n";  // about 240 KB a round
  auto flood = [&](const std::string& line, int expected) {
    std::vector<std::thread> floods;
    for (int f = 0; f < 6; ++f)
      floods.emplace_back([&] {
        Connection c(port);
        c.send(line);
        size_t sent = 0;
        while (sent < 64u * 1024 * 1024 && c.send(headers)) sent += headers.size();
        EXPECT_LT(sent, 32u * 1024 * 1024);  // the server stopped reading long before (what buffers hold aside)
        const std::string answer = c.readToClose();
        if (!answer.empty()) {
          EXPECT_EQ(statusOf(answer), expected);
        }
      });
    for (auto& t : floods) t.join();
  };
  flood(requestLine("/"), 403);
  flood(requestLine(kGood), 431);
  EXPECT_LT(residentKiB(), before + 50 * 1024);
  expectAnswered();
}

}  // namespace
}  // namespace platform
