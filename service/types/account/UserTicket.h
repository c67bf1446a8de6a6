#pragma once
// A ticket for the user-information web service, as the user-information service hands it out, with its
// key, expiry and whether it is still valid.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// A ticket for the user-information web service.
class UserTicket : public platform::Object {
 public:
  std::string className() const override { return "UserTicket"; }

  uint32_t ticketKey() const { return ticketKey_.get(); }
  void setTicketKey(uint32_t v) { ticketKey_.set(v); }
  // End of validity, whole seconds since 2001-01-01 00:00:00 UTC.
  uint32_t expire() const { return expire_.get(); }
  void setExpire(uint32_t v) { expire_.set(v); }
  // The service's time stamp of the ticket; 0 when it gave none.
  uint64_t timestamp() const { return timestamp_.get(); }
  void setTimestamp(uint64_t v) { timestamp_.set(v); }
  // 0: the user-information ticket, the only kind made.
  int32_t type() const { return type_.get(); }
  void setType(int32_t v) { type_.set(v); }
  std::optional<std::string> ticket() const { return ticket_.get(); }
  void setTicket(std::optional<std::string> v) { ticket_.set(std::move(v)); }

  // True while the current whole second since 2001 is below `expire`.
  bool isValid() const;

 private:
  AtomicValue<uint32_t> ticketKey_;
  AtomicValue<uint32_t> expire_;
  AtomicValue<uint64_t> timestamp_;
  AtomicValue<int32_t> type_;
  AtomicValue<std::optional<std::string>> ticket_;
};
