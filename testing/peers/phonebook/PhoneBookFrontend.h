#pragma once
// The loopback front end's phone-book service: binding the account's phone number with an SMS code, and
// matching the uploaded contact digests against other users' bound numbers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

// The phone-book service of the loopback front end, written from the server's side, for clients signed in
// through the account service:
// - 195 -> 196 with the number bound to the account (result 1 and no number when there is none);
// - 80 -> 81: a fresh six-digit SMS code for the number, handed to the test instead of a text message;
//   a number bound to another account answers 7 (already bound) unless the request asks to move it (3);
// - 139 -> 140: the code is checked; the right one binds the number (taking it from its old owner);
// - 209 -> 210: the batch of contact digests is kept, the answer echoes the batch index;
// - 197 -> 198: the uploaded digests that match the digest of another user's bound number, with that
//   user's id, echoing the search mode.
// A queued result answers the next request of its answer type instead of the service's own decision.
// Every envelope is recorded by the peer itself.
//
// Handlers run on the peer's thread; every operation here is safe from the test's thread.
class PhoneBookFrontend {
 public:
  PhoneBookFrontend(FrontendPeer& peer, AccountFrontend& accounts);
  ~PhoneBookFrontend();
  PhoneBookFrontend(const PhoneBookFrontend&) = delete;
  PhoneBookFrontend& operator=(const PhoneBookFrontend&) = delete;

  // A number already bound to a user (a registered user of the service).
  void bindNumber(uint32_t uid, const std::string& mobile);
  std::optional<std::string> boundNumber(uint32_t uid) const;
  void queueResults(int answerType, std::vector<int> results);
  // Called on the peer's thread with each SMS code the service "sends".
  void setSmsListener(std::function<void(const std::string& mobile, const std::string& code)> listener);
  // The last code sent to a number.
  std::optional<std::string> smsCode(const std::string& mobile) const;
  // The digests a user has uploaded, batch by batch (index -> digests).
  std::map<uint32_t, std::vector<std::string>> uploads(uint32_t uid) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
