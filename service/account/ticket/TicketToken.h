#pragma once
// Making an application's token from its credentials record: a fresh AP-REQ, Base64 and then URL-escaped,
// optionally bound to the caller's product id.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/core/Types.h"
#include "service/account/ticket/TicketOpening.h"

// Application tokens: a fresh AP-REQ per request, made from one credentials record.

// Answered by uauth_make_token for a record whose end time has passed on the ticket clock.
inline constexpr int32_t kUAuthTicketExpired = 1001;
// Authorization-data type that carries a caller's product id.
inline constexpr int32_t kUAuthProductIdAdType = 1;

// The DER AP-REQ for `record`; a product id binds the token to one request.
int32_t uauth_make_token(const UAuthCredentials& record, const std::optional<std::string>& productId,
                         platform::Bytes& out);

// Standard Base64 with padding and no line breaks.
std::string uauth_base64_encode(std::span<const uint8_t> bytes);
// Letters and digits stay; every other byte becomes "%XX" with upper-case hexadecimal digits.
std::string uauth_url_encode(const std::string& text);
