#include "service/account/ticket/UAuthParser.h"

#include "service/account/ticket/TicketToken.h"

UAuthParser::UAuthParser(std::string userName, std::string digestedPassword)
    : userName_(std::move(userName)), digestedPassword_(std::move(digestedPassword)) {}

std::unique_ptr<UAuthParser> UAuthParser::initWithTicketUserNameDigestedPassword(
    const std::optional<platform::Bytes>& ticket, const std::optional<std::string>& userName,
    const std::optional<std::string>& digestedPassword) {
  if (!userName || !digestedPassword) return nullptr;
  std::unique_ptr<UAuthParser> parser(new UAuthParser(*userName, *digestedPassword));
  // A blob that cannot be opened leaves whatever it opened before the failure; the caller only sees
  // which applications have tokens.
  if (ticket) uauth_open_blob(*ticket, parser->userName_, parser->digestedPassword_, parser->store_);
  return parser;
}

std::vector<std::string> UAuthParser::appIdList() const {
  std::vector<std::string> ids;
  ids.reserve(store_.size());
  for (const auto& [id, record] : store_) ids.push_back(id);
  return ids;
}

std::optional<std::string> UAuthParser::tokenForAppId(const std::string& appId,
                                                      const std::optional<std::string>& productId) const {
  auto it = store_.find(appId);
  if (it == store_.end()) return std::nullopt;
  platform::Bytes token;
  if (uauth_make_token(it->second, productId, token) != 0) return std::nullopt;
  return uauth_url_encode(uauth_base64_encode(token));
}

TicketClientFactory defaultTicketClientFactory() {
  return [](const std::optional<platform::Bytes>& ticket, const std::optional<std::string>& userName,
            const std::optional<std::string>& digestedPassword) -> std::unique_ptr<TicketClient> {
    return UAuthParser::initWithTicketUserNameDigestedPassword(ticket, userName, digestedPassword);
  };
}
