#pragma once
// Loopback TCP ports that refuse connections. A port is refused only while a socket holds it bound and never
// listening: a port that was bound and let go may be given to any socket of the machine next, and a test
// running beside this one may then be listening on it.
#include <cstdint>

namespace kivotest {

// Holds a port of 127.0.0.1 for as long as it lives: connections to it are refused, and no other socket can
// bind it meanwhile.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  // 0 when no port could be bound.
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// One refused port held until the process ends, for tests that only need an address nobody answers on.
uint16_t refusedPort();

// Whether a server asking for the loopback port as the servers of the tests do (SO_REUSEADDR) would get to
// listen on it now; its socket is closed again at once.
bool anotherServerCanListenOn(uint16_t port);

}  // namespace kivotest
