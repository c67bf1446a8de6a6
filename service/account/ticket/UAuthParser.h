#pragma once
// The real ticket client: opens an account login's ticket blob with the password digest and makes the web
// services' application tokens; the account core gets it through the default ticket client factory.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "service/account/ticket/TicketClient.h"
#include "service/account/ticket/TicketOpening.h"

// The account ticket client: opens the ticket blob of a login and makes application tokens from it.
// Each parser owns its store of credentials records; the store does not change after creation.
// The account core makes it through defaultTicketClientFactory (TicketClient.h); this header is for the
// tests and the fuzz target, which open tickets directly.
class UAuthParser : public TicketClient {
 public:
  // Opens `ticket` for the user; nullptr when the user name or the digest is missing.
  static std::unique_ptr<UAuthParser> initWithTicketUserNameDigestedPassword(
      const std::optional<platform::Bytes>& ticket, const std::optional<std::string>& userName,
      const std::optional<std::string>& digestedPassword);

  std::vector<std::string> appIdList() const override;
  std::optional<std::string> tokenForAppId(const std::string& appId,
                                           const std::optional<std::string>& productId) const override;

 private:
  UAuthParser(std::string userName, std::string digestedPassword);

  std::string userName_;
  std::string digestedPassword_;
  UAuthTicketStore store_;
};
