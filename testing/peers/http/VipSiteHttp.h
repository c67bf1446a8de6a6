#pragma once
// The loopback VIP pages: the offer file of the VIP download host, the privileges and check-in pages, and the
// ticket-checked authentication page that redirects to the business address.
#include <functional>
#include <memory>
#include <string>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The VIP pages on a loopback HTTP peer, written from the servers' side:
//   GET /httpconfig/phone_pay_vip.xml   the VIP download host's offer file (XML; tests may replace the
//                                       body or answer another status)
//   GET /intro/index/                   the VIP mobile site's introduction of the privileges, with a pay
//                                       link ending in "#gotopay" and a help link that only holds it
//   GET /mood/index                     the daily check-in page
//   GET /authentication.do              the account service's authentication page: "ticket" must be a
//                                       token that the ticket checker accepts for "appid", "action" must be
//                                       "authenticate"; then it redirects (302) to "busiUrl", else 403.
// Handlers run on the peer's threads; every operation here is safe from the test's thread.
class VipSiteHttp {
 public:
  // Answers whether `ticket` (as sent: percent-encoded) is a token of a signed-in account for `appId`.
  using TicketChecker = std::function<bool(const std::string& ticket, const std::string& appId)>;

  explicit VipSiteHttp(HttpPeer& peer);
  ~VipSiteHttp();
  VipSiteHttp(const VipSiteHttp&) = delete;
  VipSiteHttp& operator=(const VipSiteHttp&) = delete;

  // Three offers: a month, a quarter and a year.
  static std::string defaultOfferFile();
  void setOfferFile(std::string body, int status = 200);
  void setTicketChecker(TicketChecker checker);
  // The introduction's and the authentication page's answers wait for HttpPeer::openGate(gate) (""
  // answers at once).
  void holdPages(std::string gate);
  // How many authentication requests were accepted and refused.
  int acceptedTickets() const;
  int refusedTickets() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
