#pragma once
// Shared by the ticket client's tests: one test account at a fake key-distribution side, whose clock runs
// 1000 s ahead of the manual clock.
#include <memory>
#include <string>

#include "service/account/ticket/UAuthParser.h"
#include "testing/fakes/ticket/FakeTicketServer.h"
#include "testing/fixture/KivoTest.h"

namespace ticket_test {

using kivotest::FakeReplyOptions;
using kivotest::FakeTicketKey;
using kivotest::FakeTicketServer;
using kivotest::FakeTicketTimes;
using platform::Bytes;

inline constexpr int64_t kServerAhead = 1000;
inline constexpr int64_t kLifetime = 10 * 3600;
// SHA-1 of "password" in lower-case hexadecimal, as the account model makes it.
inline const std::string kDigest = "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8";
inline const std::string kUser = "alice";

inline Bytes sessionKeyBytes() {
  Bytes b;
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(0x30 + i * 7));
  return b;
}

class TicketTest : public kivotest::KivoTest {
 protected:
  int64_t localNow() { return clock().wallMicros() / 1000000; }
  int64_t serverNow() { return localNow() + kServerAhead; }

  FakeTicketTimes times() {
    FakeTicketTimes t;
    t.authtime = serverNow();
    t.endtime = t.authtime + kLifetime;
    return t;
  }
  FakeReplyOptions reply(const std::string& service = "krbtgt") {
    FakeReplyOptions o;
    o.service = service;
    o.times = times();
    return o;
  }
  std::unique_ptr<UAuthParser> open(const Bytes& blob, const std::string& digest = kDigest) {
    return UAuthParser::initWithTicketUserNameDigestedPassword(blob, kUser, digest);
  }
  std::vector<std::string> idsOf(const Bytes& blob) { return open(blob)->appIdList(); }

  FakeTicketServer server{kUser, kDigest, FakeTicketKey{17, sessionKeyBytes()}};
};

}  // namespace ticket_test
