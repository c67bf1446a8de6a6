#pragma once
// The real HTTP/1.1 server on 127.0.0.1 that every loopback web service of the tests and kivo-peers runs on:
// scripted routes, recorded requests, resources with validators and ranges, and stalls and broken answers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/ThreadAnnotations.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace kivotest {

struct MultipartPart {
  std::map<std::string, std::string> headers;  // lower-case names
  std::string name;
  std::string filename;
  std::string contentType;
  std::string body;
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // decoded path, without the query
  std::string query;   // raw query text after '?'
  std::map<std::string, std::string> queryParams;  // decoded
  std::map<std::string, std::string> headers;      // lower-case names
  std::string body;                                // de-chunked
  std::vector<MultipartPart> parts;                // when the body is multipart/form-data
  bool chunked = false;                            // the body came with chunked transfer coding

  std::string header(const std::string& lowerName) const;
};

struct HttpResponse {
  int status = 200;
  std::string reason;  // default text from the status when empty
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  int delayMs = 0;            // wait before answering
  bool stall = false;         // never answer; the connection stays open until the peer stops
  bool closeMidBody = false;  // announce the full length, send half the body, close
  size_t chunkSize = 0;       // send the body with chunked coding in pieces of this size
  int chunkDelayMs = 0;       // pause between chunks
  bool close = false;         // close the connection after this answer
  bool drop = false;          // close the connection without answering at all
  std::string gate;           // hold the answer until openGate(gate) (or until the peer stops)

  static HttpResponse text(int status, std::string body, std::string type = "text/plain");
  static HttpResponse json(std::string body, int status = 200);
};

// A resource with validators and byte ranges: answers 304 when the request's If-None-Match equals the ETag or
// its If-Modified-Since equals the Last-Modified, 206 with Content-Range for "Range: bytes=a-" or "bytes=a-b",
// 416 for a range beyond the body, else 200 with the whole body.
struct HttpResource {
  std::string body;
  std::string contentType = "application/octet-stream";
  std::string etag;          // sent as ETag when not empty
  std::string lastModified;  // sent as Last-Modified when not empty
  size_t chunkSize = 0;      // dribble the answer in chunks of this size
  int chunkDelayMs = 0;
};

// A real HTTP/1.1 server on 127.0.0.1, written from the server's side: it records every request, answers
// from scripted routes, and can stall, close mid-body or dribble a chunked body. One thread accepts, one
// thread serves each connection (persistent connections and 100-continue are honoured).
class HttpPeer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpPeer();
  ~HttpPeer();

  // Serves HTTPS with this certificate (PEM: the server's certificate first, then any intermediates) and
  // private key (PEM). Call before start(); false when they do not make a usable pair.
  bool setTlsIdentity(const std::string& certificateChainPem, const std::string& privateKeyPem);
  // Listens on 127.0.0.1:port (0 = an ephemeral port). False when the port cannot be bound.
  bool start(uint16_t port = 0);
  void stop();
  uint16_t port() const { return port_; }
  std::string baseUrl() const;  // "http://127.0.0.1:<port>" ("https://..." with a TLS identity)

  // Routes match the method ("*" for any) and the exact path; the last one added wins.
  void route(const std::string& method, const std::string& path, Handler handler);
  void respond(const std::string& path, HttpResponse response);  // any method
  // Answers requests that match no route (default: 404).
  void setDefault(Handler handler);
  // Answers the requests of a path with the given responses in turn; the last one repeats.
  void script(const std::string& method, const std::string& path, std::vector<HttpResponse> responses);
  // Serves a resource with conditional answers and ranges (any method).
  void serveResource(const std::string& path, HttpResource resource);
  static HttpResponse answerResource(const HttpRequest& request, const HttpResource& resource);
  // Answers a request that reached this peer some other way (a proxy in front of it): the query is read
  // from the target, the request is recorded and dispatched as if it had come over a connection; the
  // answer's timing fields (delay, gate, stall...) are the caller's to honour or drop.
  HttpResponse answer(HttpRequest request);
  // Held answers (HttpResponse::gate) go out once their gate is open; gates start closed.
  void openGate(const std::string& name);
  void closeGate(const std::string& name);
  // A loopback port nothing listens on (connections to it are refused): one held bound and never listening
  // for the whole process, so that no server of a test beside it takes the port.
  static uint16_t refusedPort();

  std::vector<HttpRequest> requests() const;
  size_t requestCount() const;
  void clearRequests();
  // Waits (real time) until at least n requests were received.
  bool waitForRequests(size_t n, int timeoutMs = 5000) const;
  // Connections served to their end (closed by the client, broken, or closed after an answer).
  size_t closedConnections() const;

  // Parses a multipart/form-data body with the boundary from a Content-Type value. Exposed for tests.
  static std::vector<MultipartPart> parseMultipart(const std::string& contentType, const std::string& body);
  static std::string urlDecode(const std::string& text);

 private:
  void acceptLoop();
  void serve(int fd);
  HttpResponse dispatch(const HttpRequest& request);
  bool sleepUnlessStopped(int ms);

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::shared_ptr<SSL_CTX> tls_;  // set before start, read-only while serving
  std::atomic<bool> running_{false};
  std::thread acceptThread_;

  mutable platform::Mutex mutex_;
  mutable std::condition_variable_any cv_;  // waits on mutex_
  std::vector<std::tuple<std::string, std::string, Handler>> routes_ GUARDED_BY(mutex_);
  Handler default_ GUARDED_BY(mutex_);
  std::vector<HttpRequest> requests_ GUARDED_BY(mutex_);
  std::vector<int> connections_ GUARDED_BY(mutex_);
  size_t closedConnections_ GUARDED_BY(mutex_) = 0;
  std::set<std::string> openGates_ GUARDED_BY(mutex_);
  std::vector<std::thread> workers_ GUARDED_BY(mutex_);
};

}  // namespace kivotest
