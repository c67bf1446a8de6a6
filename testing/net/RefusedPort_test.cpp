/*
 * Checks that a held port refuses connections and cannot be taken by another server, both for a
 * RefusedPort object and for the port shared by the process.
 */
#include "testing/net/RefusedPort.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kivotest {
namespace {

// The errno of a connection to the loopback port (0 when it was accepted).
int connectError(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  // errno is saved before close(), which could overwrite it.
  const int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

TEST(RefusedPort, StaysRefusedWhileAnotherServerAsksForIt) {
  const RefusedPort held;
  const struct {
    const char* name;
    uint16_t port;
  } cases[] = {{"a port held by an object", held.port()}, {"the process's port", refusedPort()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.port, 0);
    EXPECT_EQ(connectError(c.port), ECONNREFUSED);
    EXPECT_FALSE(anotherServerCanListenOn(c.port));
    // Asked again because the other server's failed attempt must not have changed the refusal.
    EXPECT_EQ(connectError(c.port), ECONNREFUSED);
  }
  // Repeated calls must give the same port, not bind a new one each time.
  EXPECT_EQ(refusedPort(), refusedPort());
}

}  // namespace
}  // namespace kivotest
