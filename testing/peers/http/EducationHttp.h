#pragma once
// The education service's loopback course pages (course market, bought courses, payment) that the education
// web screens open, with look-alike links the screens must not follow.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The education web service's course pages on a loopback HTTP peer, written from the servers' side:
//   GET /ostrelb/courseMarket?ticket=T   the course market: a buying link to /ostrelb/recharge and
//                                        look-alike buying links (another host, another path, the address
//                                        only in the query)
//   GET /ostrelb/myCourse?ticket=T       the bought courses: a link into the course's channel
//                                        ("/ostrelb/myCourse?opensid=<channel>") and look-alikes of it
//   GET /ostrelb/recharge                the payment page, whose "支付完成" link leads back to the course
//                                        market
//   GET /ostrelb/elsewhere               the page every look-alike link points at
// A page greets the account when the ticket checker accepts T (decoded, as the page reads it), else it
// shows the guest's text. Handlers run on the peer's threads; every operation here is safe from the test's
// thread.
class EducationHttp {
 public:
  // Answers whether `ticket` (decoded) is the education application's token of a signed-in account.
  using TicketChecker = std::function<bool(const std::string& ticket)>;
  static constexpr uint32_t kDefaultCourseChannel = 1001;

  explicit EducationHttp(HttpPeer& peer);
  ~EducationHttp();
  EducationHttp(const EducationHttp&) = delete;
  EducationHttp& operator=(const EducationHttp&) = delete;

  void setTicketChecker(TicketChecker checker);
  // The channel the bought course's link opens.
  void setCourseChannel(uint32_t sid);
  // The "ticket" values the course pages received (decoded), in order.
  std::vector<std::string> tickets() const;
  // How many course-page requests carried a ticket the checker accepted.
  int acceptedTickets() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
