#include "service/account/ticket/TicketOpening.h"

#include <krb5/krb5.h>

#include <optional>

#include "service/account/ticket/TicketCipher.h"
#include "service/account/ticket/TicketClock.h"

using platform::Bytes;

namespace {

constexpr size_t kRetryDigestLength = 30;
constexpr uint8_t kKrbErrorTag = 0x5E;  // [APPLICATION 30] with the constructed bit cleared
constexpr uint8_t kAsRepTag = 0x4B;     // [APPLICATION 11] with the constructed bit cleared
constexpr uint16_t kEndMarker = 0xFFFF;
constexpr int32_t kPrincipalNameType = 1;

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The id a record is kept under: the first name component of its ticket's service.
int32_t applicationIdOf(std::span<const uint8_t> ticketDer, std::string& id) {
  UAuthTicket ticket;
  if (int32_t rc = uauth_decode_ticket(ticketDer, ticket)) return rc;
  if (ticket.server.components.empty()) return KRB5_PARSE_MALFORMED;
  id = ticket.server.components.front();
  return 0;
}

int32_t openReplyWith(const std::string& userName, std::span<const uint8_t> password, std::span<const uint8_t> reply,
                      UAuthCredentials& out) {
  if (!reply.empty() && (reply[0] & ~0x20) == kKrbErrorTag) {
    UAuthKrbError error;
    if (int32_t rc = uauth_decode_krb_error(reply, error)) return rc;
    return static_cast<int32_t>(ERROR_TABLE_BASE_krb5 + error.errorCode);
  }
  if (reply.empty() || (reply[0] & ~0x20) != kAsRepTag) return KRB5KRB_AP_ERR_MSG_TYPE;

  UAuthPrincipal user = uauth_principal_from_name(userName);
  UAuthAsRep asRep;
  if (int32_t rc = uauth_decode_as_rep(reply, asRep)) return rc;
  if (asRep.msgType != 11) return KRB5KRB_AP_ERR_MSG_TYPE;

  Bytes salt(user.realm.begin(), user.realm.end());
  for (const auto& c : user.components) salt.insert(salt.end(), c.begin(), c.end());

  const Bytes* keySalt = nullptr;
  for (const auto& pa : asRep.padata) {
    if (pa.type == kUAuthPaKeySalt) {
      keySalt = &pa.value;
      break;
    }
  }

  Bytes keyString;
  if (int32_t rc = uauth_key_string(password, keySalt, asRep.ticket.encPart.etype, keyString)) return rc;
  UAuthKey replyKey;
  if (int32_t rc = uauth_string_to_key(asRep.encPart.etype, keyString, salt, replyKey)) return rc;

  Bytes plain;
  if (int32_t rc = uauth_decrypt(replyKey, kUAuthUsageAsRepEncPart, asRep.encPart.etype, asRep.encPart.cipher, plain)) {
    return rc;
  }
  UAuthEncAsRepPart part;
  if (int32_t rc = uauth_decode_enc_as_rep_part(plain, part)) return rc;
  if (part.starttime == 0) part.starttime = part.authtime;

  if (!uauth_principal_names_equal(part.server, asRep.ticket.server) ||
      !uauth_principal_names_equal(asRep.client, user)) {
    return KRB5KRB_AP_ERR_MODIFIED;
  }

  uauth_set_time_offset(part.authtime);

  UAuthCredentials record;
  record.client = asRep.client;
  record.server = part.server;
  record.sessionKey = part.key;
  record.authtime = part.authtime;
  record.starttime = part.starttime;
  record.endtime = part.endtime;
  record.renewTill = part.renewTill;
  record.ticketFlags = part.flags;
  record.addresses = part.addresses;
  if (int32_t rc = uauth_encode_ticket(asRep.ticket, record.ticket)) return rc;
  out = std::move(record);
  return 0;
}

}  // namespace

int32_t uauth_split_records(std::span<const uint8_t> bytes, std::vector<std::span<const uint8_t>>& records) {
  records.clear();
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 2) {
      records.clear();
      return KRB5_BAD_MSIZE;
    }
    size_t length = bytes[pos] | (bytes[pos + 1] << 8);
    pos += 2;
    if (length > bytes.size() - pos) {
      if (length == kEndMarker) break;
      records.clear();
      return KRB5_BAD_MSIZE;
    }
    records.push_back(bytes.subspan(pos, length));
    pos += length;
  }
  return 0;
}

UAuthPrincipal uauth_principal_from_name(const std::string& userName) {
  UAuthPrincipal p;
  p.realm = kUAuthRealm;
  p.components = {userName};
  p.nameType = kPrincipalNameType;
  return p;
}

int32_t uauth_open_reply(const std::string& userName, const std::string& digest, std::span<const uint8_t> reply,
                         UAuthCredentials& out) {
  std::span<const uint8_t> password = bytesOf(digest);
  int32_t rc = openReplyWith(userName, password, reply, out);
  if (rc != 0 && password.size() > kRetryDigestLength) {
    rc = openReplyWith(userName, password.first(kRetryDigestLength), reply, out);
  }
  return rc;
}

int32_t uauth_open_blob(std::span<const uint8_t> blob, const std::string& userName, const std::string& digest,
                        UAuthTicketStore& store) {
  if (blob.size() < 9) return KRB5_BAD_MSIZE;
  uint64_t kind = 0;
  for (int i = 7; i >= 0; --i) kind = (kind << 8) | blob[static_cast<size_t>(i)];
  if (kind == 0) return KRB5_BAD_MSIZE;

  std::vector<std::span<const uint8_t>> records;
  if (int32_t rc = uauth_split_records(blob.subspan(8), records)) return rc;
  if (records.empty()) return KRB5_BAD_MSIZE;

  if (kind == 1) {
    UAuthCredentials first;
    if (int32_t rc = uauth_open_reply(userName, digest, records[0], first)) return rc;
    std::string id;
    if (int32_t rc = applicationIdOf(first.ticket, id)) return rc;
    store[id] = first;
    // Further records are bare tickets issued under the same session key.
    for (size_t i = 1; i < records.size(); ++i) {
      UAuthCredentials record = first;
      record.ticket.assign(records[i].begin(), records[i].end());
      if (int32_t rc = applicationIdOf(record.ticket, id)) return rc;
      store[id] = std::move(record);
    }
    return 0;
  }
  if (kind == 2) {
    for (const auto& reply : records) {
      UAuthCredentials record;
      if (int32_t rc = uauth_open_reply(userName, digest, reply, record)) return rc;
      std::string id;
      if (int32_t rc = applicationIdOf(record.ticket, id)) return rc;
      store[id] = std::move(record);
    }
    return 0;
  }
  return KRB5_BAD_MSIZE;
}
