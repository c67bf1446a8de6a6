// Runs every loopback peer of the service on its fixed default port, so the application works out of the
// box: `make run` starts this before kivo. Stops on SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "testing/peers/http/HttpPeer.h"

namespace {

constexpr uint16_t kHttpPort = 18080;

}  // namespace

int main() {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigprocmask(SIG_BLOCK, &mask, nullptr);

  kivotest::HttpPeer http;
  if (!http.start(kHttpPort)) {
    fprintf(stderr, "kivo-peers: cannot listen on 127.0.0.1:%u\n", kHttpPort);
    return 1;
  }
  fprintf(stdout, "kivo-peers: http on %s\n", http.baseUrl().c_str());
  fflush(stdout);

  int sig = 0;
  sigwait(&mask, &sig);
  http.stop();
  return 0;
}
