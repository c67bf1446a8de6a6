#pragma once
// Opening the login's ticket blob into one credentials record per application (key, ticket, times), the
// store the ticket client makes its tokens from.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "service/account/ticket/KrbMessages.h"

// Opening the login ticket blob: the per-application credentials records and the operations that make them.

// The realm of every user of the service's ticket server.
inline constexpr const char* kUAuthRealm = "KV.COM";

// What an application's token is made from: one record per application.
struct UAuthCredentials {
  UAuthPrincipal client;
  UAuthPrincipal server;
  UAuthKey sessionKey;
  int64_t authtime = 0;
  int64_t starttime = 0;
  int64_t endtime = 0;
  int64_t renewTill = 0;
  uint32_t ticketFlags = 0;
  std::vector<UAuthHostAddress> addresses;
  platform::Bytes ticket;  // DER Ticket carried by tokens
};

// Application id -> record, in byte order of the ids.
using UAuthTicketStore = std::map<std::string, UAuthCredentials>;

// The length-prefixed records after the blob's kind. A truncated length, or a length past the end other
// than the end marker 0xFFFF, makes the blob malformed.
int32_t uauth_split_records(std::span<const uint8_t> bytes, std::vector<std::span<const uint8_t>>& records);

UAuthPrincipal uauth_principal_from_name(const std::string& userName);

// Opens one AS-REP with the password digest, retrying once with the digest's first 30 bytes.
int32_t uauth_open_reply(const std::string& userName, const std::string& digest, std::span<const uint8_t> reply,
                         UAuthCredentials& out);

// Opens a whole blob into `store`. Records inserted before a failure stay.
int32_t uauth_open_blob(std::span<const uint8_t> blob, const std::string& userName, const std::string& digest,
                        UAuthTicketStore& store);
