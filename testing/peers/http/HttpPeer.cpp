/*
 * Runs a small HTTP/1.1 server on the loopback address, plain or under TLS, whose answers tests
 * set by route. The accept loop starts one thread per connection; there serve parses a request,
 * records it, gets a response through dispatch and writes it, with the delay, gate, drop or stall
 * that the response asks for. Routes, recorded requests, gates, open sockets and worker threads
 * sit behind mutex_, and cv_ wakes those waiting for a request, a gate or the stop. Call
 * setTlsIdentity before start, as connection threads read tls_ without the lock.
 */
#include "testing/peers/http/HttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "testing/net/RefusedPort.h"

namespace kivotest {
namespace {

// Bounds the wait for a single line as well as the sum of a request's header lines.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

const char* reasonFor(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Socket I/O for the TLS layer that never raises SIGPIPE, as the plain connections' sends do not.
int bioWrite(BIO* bio, const char* data, int size) {
  // With the retry flags clear, OpenSSL takes a failed send as final; these sockets block, so
  // there is nothing to retry.
  BIO_clear_retry_flags(bio);
  const ssize_t n = ::send(static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))), data,
                           static_cast<size_t>(size), MSG_NOSIGNAL);
  return static_cast<int>(n);
}
int bioRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  const ssize_t n =
      ::recv(static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))), data, static_cast<size_t>(size), 0);
  return static_cast<int>(n);
}
// OpenSSL flushes the BIO during the handshake and needs 1 back to go on; other commands are
// answered with 0, as not supported.
long bioCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* socketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kivotest socket");
    BIO_meth_set_write(m, bioWrite);
    BIO_meth_set_read(m, bioRead);
    BIO_meth_set_ctrl(m, bioCtrl);
    return m;
  }();
  return method;
}

// One accepted connection, plain or under TLS.
class Connection {
 public:
  Connection(int fd, SSL_CTX* tls) : fd_(fd) {
    if (!tls) return;
    ssl_ = SSL_new(tls);
    BIO* bio = BIO_new(socketMethod());
    // The descriptor itself travels in the BIO's data pointer, where bioRead and bioWrite cast it
    // back.
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    BIO_set_init(bio, 1);
    // Hands the BIO over to the SSL object, so SSL_free in the destructor frees it too. The
    // descriptor stays open; serve closes it.
    SSL_set_bio(ssl_, bio, bio);
  }
  ~Connection() {
    if (ssl_) SSL_free(ssl_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The TLS handshake (nothing for a plain connection); false when the client did not complete it.
  bool open() { return !ssl_ || SSL_accept(ssl_) == 1; }
  int fd() const { return fd_; }
  // Bytes that OpenSSL has already decrypted do not show up in poll, so fill must ask for them
  // first.
  bool hasBufferedInput() const { return ssl_ && SSL_pending(ssl_) > 0; }

  ssize_t receive(char* buf, size_t size) {
    if (!ssl_) return ::recv(fd_, buf, size, 0);
    const int n = SSL_read(ssl_, buf, static_cast<int>(size));
    return n > 0 ? n : -1;
  }

  bool sendAll(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ssl_ ? SSL_write(ssl_, data.data() + off, static_cast<int>(data.size() - off))
                       : ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
};

// Buffered reader over a connection.
class Reader {
 public:
  Reader(Connection& connection, const std::atomic<bool>& running) : connection_(connection), running_(running) {}

  // Reads more bytes; false at end of stream, on error or when the server stops.
  bool fill() {
    while (running_) {
      if (!connection_.hasBufferedInput()) {
        pollfd p{connection_.fd(), POLLIN, 0};
        // The short wait lets the loop see running_ turn false even when the client sends nothing.
        int r = ::poll(&p, 1, 50);
        if (r < 0) return false;
        if (r == 0) continue;
      }
      char buf[16384];
      ssize_t n = connection_.receive(buf, sizeof buf);
      if (n <= 0) return false;
      buf_.append(buf, static_cast<size_t>(n));
      return true;
    }
    return false;
  }

  // Takes one line without its CRLF. Bytes read beyond it stay in buf_ for the next call, which
  // keeps a body or a following request that arrived together with the line. The limit counts only
  // while no line end has been found.
  bool readLine(std::string* line, size_t limit) {
    while (true) {
      size_t pos = buf_.find("\r\n");
      if (pos != std::string::npos) {
        *line = buf_.substr(0, pos);
        buf_.erase(0, pos + 2);
        return true;
      }
      if (buf_.size() > limit || !fill()) return false;
    }
  }

  // Appends to out rather than replacing it, which lets serve gather a chunked body piece by
  // piece.
  bool readExact(size_t n, std::string* out) {
    while (buf_.size() < n)
      if (!fill()) return false;
    out->append(buf_, 0, n);
    buf_.erase(0, n);
    return true;
  }

 private:
  Connection& connection_;
  const std::atomic<bool>& running_;
  std::string buf_;
};

// Splits before decoding, so an encoded "&" or "=" stays inside its value. "a=1&b&a=2" gives a as
// "2" and b as empty: a repeated name keeps its last value.
std::map<std::string, std::string> parseQuery(const std::string& q) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= q.size() && !q.empty()) {
    size_t amp = q.find('&', start);
    std::string pair = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      if (eq == std::string::npos)
        out[HttpPeer::urlDecode(pair)] = "";
      else
        out[HttpPeer::urlDecode(pair.substr(0, eq))] = HttpPeer::urlDecode(pair.substr(eq + 1));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

std::string paramOf(const std::string& headerValue, const std::string& name) {
  // name="value" or name=value inside a header value such as Content-Disposition
  std::string low = lower(headerValue);
  size_t pos = 0;
  while ((pos = low.find(name + "=", pos)) != std::string::npos) {
    // The name must start the text or follow a space or semicolon, else a search for "name" would
    // match inside "filename=".
    if (pos == 0 || low[pos - 1] == ' ' || low[pos - 1] == ';') {
      size_t v = pos + name.size() + 1;
      if (v < headerValue.size() && headerValue[v] == '"') {
        size_t end = headerValue.find('"', v + 1);
        return headerValue.substr(v + 1, end == std::string::npos ? std::string::npos : end - v - 1);
      }
      size_t end = headerValue.find(';', v);
      return trim(headerValue.substr(v, end == std::string::npos ? std::string::npos : end - v));
    }
    pos += name.size();
  }
  return "";
}

}  // namespace

// A missing header and an empty one look the same to the caller. Names are stored in lower case,
// so the argument must be lower case too.
std::string HttpRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

HttpResponse HttpResponse::text(int status, std::string body, std::string type) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(type));
  return r;
}

HttpResponse HttpResponse::json(std::string body, int status) {
  return text(status, std::move(body), "application/json");
}

// "a%20b+c" becomes "a b c". A "%" without two hex digits after it, as in "100%", is kept as it
// stands.
std::string HttpPeer::urlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns the parts read up to the first malformed spot, so a body cut short loses its unfinished
// part. Without a boundary the list is empty.
std::vector<MultipartPart> HttpPeer::parseMultipart(const std::string& contentType, const std::string& body) {
  std::vector<MultipartPart> parts;
  std::string boundary = paramOf(contentType, "boundary");
  if (boundary.empty()) return parts;
  const std::string delim = "--" + boundary;
  size_t pos = body.find(delim);
  while (pos != std::string::npos) {
    pos += delim.size();
    if (body.compare(pos, 2, "--") == 0) break;  // closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) break;
    pos += 2;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) break;
    MultipartPart part;
    size_t lineStart = pos;
    while (lineStart < headEnd) {
      size_t lineEnd = body.find("\r\n", lineStart);
      if (lineEnd == std::string::npos || lineEnd > headEnd) lineEnd = headEnd;
      std::string line = body.substr(lineStart, lineEnd - lineStart);
      size_t colon = line.find(':');
      if (colon != std::string::npos) part.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
      lineStart = lineEnd + 2;
    }
    size_t dataStart = headEnd + 4;
    // The line break before a delimiter belongs to the delimiter, so it is left out of the part's
    // body and binary data comes through byte for byte.
    size_t next = body.find("\r\n" + delim, dataStart);
    if (next == std::string::npos) break;
    part.body = body.substr(dataStart, next - dataStart);
    auto cd = part.headers.find("content-disposition");
    if (cd != part.headers.end()) {
      part.name = paramOf(cd->second, "name");
      part.filename = paramOf(cd->second, "filename");
    }
    auto ct = part.headers.find("content-type");
    if (ct != part.headers.end()) part.contentType = ct->second;
    parts.push_back(std::move(part));
    pos = next + 2;
  }
  return parts;
}

void HttpPeer::script(const std::string& method, const std::string& path, std::vector<HttpResponse> responses) {
  // Shared, because dispatch copies the handler for each request and the copies must count
  // together; atomic, because connections run on their own threads.
  auto turn = std::make_shared<std::atomic<size_t>>(0);
  auto answers = std::make_shared<const std::vector<HttpResponse>>(std::move(responses));
  route(method, path, [turn, answers](const HttpRequest&) {
    if (answers->empty()) return HttpResponse::text(404, "not found");
    const size_t n = turn->fetch_add(1);
    // The last response repeats: with three responses, requests one to five get indexes 0, 1, 2, 2
    // and 2.
    return (*answers)[std::min(n, answers->size() - 1)];
  });
}

void HttpPeer::serveResource(const std::string& path, HttpResource resource) {
  route("*", path, [resource](const HttpRequest& r) { return answerResource(r, resource); });
}

HttpResponse HttpPeer::answerResource(const HttpRequest& request, const HttpResource& resource) {
  HttpResponse r;
  if (!resource.etag.empty()) r.headers.emplace_back("ETag", resource.etag);
  if (!resource.lastModified.empty()) r.headers.emplace_back("Last-Modified", resource.lastModified);
  const std::string ifNoneMatch = request.header("if-none-match");
  const std::string ifModifiedSince = request.header("if-modified-since");
  // The date counts only when no If-None-Match came. Both are compared as exact text, not as times
  // or lists of tags.
  if ((!resource.etag.empty() && ifNoneMatch == resource.etag) ||
      (ifNoneMatch.empty() && !resource.lastModified.empty() && ifModifiedSince == resource.lastModified)) {
    r.status = 304;
    return r;
  }
  r.headers.emplace_back("Content-Type", resource.contentType);
  r.chunkSize = resource.chunkSize;
  r.chunkDelayMs = resource.chunkDelayMs;
  const std::string range = request.header("range");
  const size_t size = resource.body.size();
  // Understands one range with a start. Of 1000 bytes, "bytes=0-99" gives 206 with 100 bytes and
  // "bytes=900-" gives the last 100. A suffix range such as "bytes=-5", several ranges or a
  // backward range fall through to the whole body with 200.
  if (range.rfind("bytes=", 0) == 0) {
    const std::string byteRange = range.substr(6);
    const size_t dash = byteRange.find('-');
    char* end = nullptr;
    const unsigned long long from = std::strtoull(byteRange.c_str(), &end, 10);
    const bool fromOk = dash != std::string::npos && dash > 0 && end == byteRange.c_str() + dash;
    unsigned long long to = size ? size - 1 : 0;
    bool toOk = true;
    if (fromOk && dash + 1 < byteRange.size()) {
      to = std::strtoull(byteRange.c_str() + dash + 1, &end, 10);
      toOk = *end == '\0' && to >= from;
      // An end past the body is cut to its last byte. That can put it below a start that is also
      // past the body, but the 416 check comes before the length is computed.
      if (size && to >= size) to = size - 1;
    }
    if (fromOk && toOk) {
      if (from >= size) {
        r.status = 416;
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return r;
      }
      r.status = 206;
      r.headers.emplace_back("Content-Range",
                             "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
      r.body = resource.body.substr(from, to - from + 1);
      return r;
    }
  }
  r.body = resource.body;
  return r;
}

// An open gate stays open for later responses until closeGate takes it away.
void HttpPeer::openGate(const std::string& name) {
  {
    platform::MutexLock lock(mutex_);
    openGates_.insert(name);
  }
  cv_.notify_all();
}

void HttpPeer::closeGate(const std::string& name) {
  platform::MutexLock lock(mutex_);
  openGates_.erase(name);
}

uint16_t HttpPeer::refusedPort() { return kivotest::refusedPort(); }

HttpPeer::HttpPeer() = default;

HttpPeer::~HttpPeer() { stop(); }

// Port 0 lets the system choose a free port, which getsockname then reads back for baseUrl.
bool HttpPeer::start(uint16_t port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Set before the thread starts, or the accept loop could see false and end at once.
  running_ = true;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

// Only the first call after a start does the work, so the destructor may follow an explicit stop.
// It joins the connection threads, so a handler running on one of them must not call it.
void HttpPeer::stop() {
  if (!running_.exchange(false)) return;
  // Through the lock, so that a waiter that saw the peer running is already waiting when told.
  { platform::MutexLock lock(mutex_); }
  cv_.notify_all();
  ::shutdown(listenFd_, SHUT_RDWR);  // wakes the accept loop's poll at once
  // Joined first, so that no connection or worker is added after the lists are taken below.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> workers;
  {
    platform::MutexLock lock(mutex_);
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    // Taken out here and joined without the lock, since each worker needs the lock to sign off at
    // the end of serve.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

std::string HttpPeer::baseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// Expects the leaf certificate first and its issuers after it. The new context replaces tls_ only
// when the certificate and key load and match; otherwise the result is false and the peer stays as
// it was.
bool HttpPeer::setTlsIdentity(const std::string& certificateChainPem, const std::string& privateKeyPem) {
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) return false;
  BIO* certs = BIO_new_mem_buf(certificateChainPem.data(), static_cast<int>(certificateChainPem.size()));
  X509* leaf = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
  bool ok = leaf && SSL_CTX_use_certificate(ctx.get(), leaf) == 1;
  // The context holds its own reference, so this one is released either way; freeing null does
  // nothing.
  X509_free(leaf);
  while (ok) {
    X509* extra = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
    if (!extra) break;
    if (SSL_CTX_add_extra_chain_cert(ctx.get(), extra) != 1) {  // takes the certificate on success
      X509_free(extra);
      ok = false;
    }
  }
  BIO_free(certs);
  ERR_clear_error();  // the end of the chain reads as an error
  BIO* keyBio = BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  ok = ok && key && SSL_CTX_use_PrivateKey(ctx.get(), key) == 1 && SSL_CTX_check_private_key(ctx.get()) == 1;
  EVP_PKEY_free(key);
  if (!ok) return false;
  tls_ = std::shared_ptr<SSL_CTX>(ctx.release(), SSL_CTX_free);
  return true;
}

// Adds without removing older routes; a later route for the same method and path hides the earlier
// one.
void HttpPeer::route(const std::string& method, const std::string& path, Handler handler) {
  platform::MutexLock lock(mutex_);
  routes_.emplace_back(method, path, std::move(handler));
}

void HttpPeer::respond(const std::string& path, HttpResponse response) {
  route("*", path, [response](const HttpRequest&) { return response; });
}

void HttpPeer::setDefault(Handler handler) {
  platform::MutexLock lock(mutex_);
  default_ = std::move(handler);
}

std::vector<HttpRequest> HttpPeer::requests() const {
  platform::MutexLock lock(mutex_);
  return requests_;
}

size_t HttpPeer::requestCount() const {
  platform::MutexLock lock(mutex_);
  return requests_.size();
}

void HttpPeer::clearRequests() {
  platform::MutexLock lock(mutex_);
  requests_.clear();
}

// Counts the requests recorded since the last clearRequests, not just those that arrive during the
// wait.
bool HttpPeer::waitForRequests(size_t n, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  platform::MutexLock lock(mutex_);
  while (requests_.size() < n)
    if (cv_.wait_until(mutex_, deadline) == std::cv_status::timeout) return requests_.size() >= n;
  return true;
}

size_t HttpPeer::closedConnections() const {
  platform::MutexLock lock(mutex_);
  return closedConnections_;
}

bool HttpPeer::sleepUnlessStopped(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  platform::MutexLock lock(mutex_);
  // Recorded requests and opened gates also notify cv_, so an early wake goes back to waiting for
  // the same deadline. Only a stop cuts the wait short, and the result is then false.
  while (running_ && cv_.wait_until(mutex_, deadline) == std::cv_status::no_timeout) {
  }
  return running_;
}

void HttpPeer::acceptLoop() {
  while (running_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Socket and thread are listed under one lock, so stop finds both or neither.
    platform::MutexLock lock(mutex_);
    connections_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Searches the routes newest first, by the decoded path without its query. The handler is copied
// and run without the lock, so it may itself call route, requests or openGate, and a slow one does
// not hold up other connections.
HttpResponse HttpPeer::dispatch(const HttpRequest& request) {
  Handler handler;
  {
    platform::MutexLock lock(mutex_);
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      auto& [method, path, h] = *it;
      if ((method == "*" || method == request.method) && path == request.path) {
        handler = h;
        break;
      }
    }
    if (!handler) handler = default_;
  }
  if (!handler) return HttpResponse::text(404, "not found");
  return handler(request);
}

// Answers a request that did not come over a socket, and records it as serve does. The path is
// used as the caller gave it; only the query fields are derived from target. Delays, gates and
// drops are handed back in the response, not carried out.
HttpResponse HttpPeer::answer(HttpRequest request) {
  const size_t q = request.target.find('?');
  request.query = q == std::string::npos ? "" : request.target.substr(q + 1);
  request.queryParams = parseQuery(request.query);
  {
    platform::MutexLock lock(mutex_);
    requests_.push_back(request);
  }
  cv_.notify_all();
  return dispatch(request);
}

void HttpPeer::serve(int fd) {
  Connection connection(fd, tls_.get());
  Reader reader(connection, running_);
  bool opened = connection.open();
  // One turn per request: continue keeps the connection for the next request, while break leads to
  // the clean-up and close at the end.
  while (running_ && opened) {
    HttpRequest req;
    std::string line;
    if (!reader.readLine(&line, kMaxHeaderBytes)) break;
    if (line.empty()) continue;  // stray line break between requests
    {
      // The first and last spaces frame the target: "GET /a?x=1 HTTP/1.1" gives "GET" and
      // "/a?x=1". A line with fewer than two spaces ends the connection.
      size_t s1 = line.find(' '), s2 = line.rfind(' ');
      if (s1 == std::string::npos || s2 == s1) break;
      req.method = line.substr(0, s1);
      req.target = line.substr(s1 + 1, s2 - s1 - 1);
      size_t q = req.target.find('?');
      req.path = urlDecode(req.target.substr(0, q));
      if (q != std::string::npos) {
        req.query = req.target.substr(q + 1);
        req.queryParams = parseQuery(req.query);
      }
    }
    size_t headerBytes = 0;
    bool ok = true;
    while (true) {
      if (!reader.readLine(&line, kMaxHeaderBytes)) {
        ok = false;
        break;
      }
      if (line.empty()) break;
      headerBytes += line.size();
      if (headerBytes > kMaxHeaderBytes) {
        ok = false;
        break;
      }
      size_t colon = line.find(':');
      // A repeated header keeps its last value.
      if (colon != std::string::npos) req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    }
    if (!ok) break;
    // Such clients may hold the body back until they see this interim answer.
    if (lower(req.header("expect")) == "100-continue") connection.sendAll("HTTP/1.1 100 Continue\r\n\r\n");
    if (lower(req.header("transfer-encoding")).find("chunked") != std::string::npos) {
      req.chunked = true;
      while (ok) {
        if (!reader.readLine(&line, 1024)) {
          ok = false;
          break;
        }
        // Hexadecimal, so "1a" is 26 bytes. Parsing stops at the first other character, which
        // passes over chunk extensions.
        size_t size = std::strtoul(line.c_str(), nullptr, 16);
        // Checking the size alone first keeps the sum from overflowing.
        if (size > kMaxBodyBytes || req.body.size() + size > kMaxBodyBytes) {
          ok = false;
          break;
        }
        if (size == 0) {
          // Trailer lines are read up to the empty line and dropped, else they would be taken for
          // the next request.
          while (reader.readLine(&line, kMaxHeaderBytes) && !line.empty()) {
          }
          break;
        }
        // The extra line read takes the CRLF after the chunk's data; left there, it would read as
        // a chunk of size 0 and end the body early.
        ok = reader.readExact(size, &req.body) && reader.readLine(&line, 16);
      }
    } else if (!req.header("content-length").empty()) {
      size_t len = std::strtoul(req.header("content-length").c_str(), nullptr, 10);
      ok = len <= kMaxBodyBytes && reader.readExact(len, &req.body);
    }
    if (!ok) break;
    auto ct = req.header("content-type");
    if (lower(ct).rfind("multipart/form-data", 0) == 0) req.parts = parseMultipart(ct, req.body);

    {
      // Recorded before the answer is made or held back, so waitForRequests also sees requests
      // that are then delayed, gated, dropped or stalled.
      platform::MutexLock lock(mutex_);
      requests_.push_back(req);
    }
    cv_.notify_all();

    HttpResponse resp = dispatch(req);
    if (resp.delayMs > 0 && !sleepUnlessStopped(resp.delayMs)) break;
    // A closed gate holds the response until openGate or stop. Waiting releases the lock, so other
    // connections go on.
    if (!resp.gate.empty()) {
      platform::MutexLock lock(mutex_);
      while (running_ && openGates_.count(resp.gate) == 0) cv_.wait(mutex_);
      if (!running_) break;
    }
    if (resp.drop) break;
    // Keeps the connection open without a byte of answer until the peer stops.
    if (resp.stall) {
      platform::MutexLock lock(mutex_);
      while (running_) cv_.wait(mutex_);
      break;
    }
    std::string head = "HTTP/1.1 " + std::to_string(resp.status) + " " +
                       (resp.reason.empty() ? reasonFor(resp.status) : resp.reason) + "\r\n";
    bool hasLength = false;
    for (auto& [k, v] : resp.headers) {
      head += k + ": " + v + "\r\n";
      // A length given by the response is sent as it is, even where it differs from the body.
      if (lower(k) == "content-length") hasLength = true;
    }
    const bool noBody = req.method == "HEAD" || resp.status == 204 || resp.status == 304;
    if (resp.chunkSize > 0 && !noBody) {
      head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength && !noBody) {
      head += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
    }
    if (resp.close) head += "Connection: close\r\n";
    head += "\r\n";
    if (!connection.sendAll(head)) break;
    if (noBody) {
      if (resp.close) break;
      continue;
    }
    // The head is already out by now: with an announced length of 10, 5 bytes follow and the
    // connection closes.
    if (resp.closeMidBody) {
      connection.sendAll(resp.body.substr(0, resp.body.size() / 2));
      break;
    }
    if (resp.chunkSize > 0) {
      // A 10-byte body with chunkSize 4 goes out as 4, 4 and 2 bytes, with the delay after the
      // first two only.
      for (size_t off = 0; off < resp.body.size() && ok; off += resp.chunkSize) {
        std::string piece = resp.body.substr(off, resp.chunkSize);
        char size[32];
        snprintf(size, sizeof size, "%zx\r\n", piece.size());
        ok = connection.sendAll(size + piece + "\r\n");
        if (ok && resp.chunkDelayMs > 0 && off + resp.chunkSize < resp.body.size())
          ok = sleepUnlessStopped(resp.chunkDelayMs);
      }
      if (!ok || !connection.sendAll("0\r\n\r\n")) break;
    } else if (!connection.sendAll(resp.body)) {
      break;
    }
    if (resp.close || lower(req.header("connection")) == "close") break;
  }
  {
    platform::MutexLock lock(mutex_);
    // Taken off the list before the descriptor is closed: its number may be reused at once, and
    // stop could then shut down another socket.
    connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
    ++closedConnections_;
  }
  ::close(fd);
}

}  // namespace kivotest
