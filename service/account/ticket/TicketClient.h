#pragma once
// The ticket client as the account core sees it: made from an account login's ticket blob, it lists the
// applications opened and answers a per-application token for the web services.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// What the account core needs of the ticket client: it opens the login's ticket blob once, then answers
// per-application tokens for the web services.
class TicketClient {
 public:
  virtual ~TicketClient() = default;

  // Ids of the applications the blob opened, in byte order; "krbtgt" included when present.
  virtual std::vector<std::string> appIdList() const = 0;
  // A fresh URL-ready token for `appId`, bound to `productId` when one is given; nullopt when the blob held
  // no record for the id or the token cannot be made.
  virtual std::optional<std::string> tokenForAppId(const std::string& appId,
                                                   const std::optional<std::string>& productId) const = 0;
};

// Makes the ticket client of a login from its ticket data, ticket user name and password digest (40
// lower-case hexadecimal characters). A blob that cannot be opened still gives a client (with fewer or no
// applications); nullptr only when the user name or the digest is missing.
using TicketClientFactory = std::function<std::unique_ptr<TicketClient>(
    const std::optional<platform::Bytes>& ticket, const std::optional<std::string>& userName,
    const std::optional<std::string>& digestedPassword)>;

// The factory of the real client (UAuthParser).
TicketClientFactory defaultTicketClientFactory();
