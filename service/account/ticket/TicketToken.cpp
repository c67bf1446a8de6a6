#include "service/account/ticket/TicketToken.h"

#include <krb5/krb5.h>

#include <cstring>

#include "service/account/ticket/TicketCipher.h"
#include "service/account/ticket/TicketClock.h"
#include "utils/codec/HashUtils.h"

using platform::Bytes;

int32_t uauth_make_token(const UAuthCredentials& record, const std::optional<std::string>& productId, Bytes& out) {
  out.clear();
  int64_t seconds = 0;
  int32_t micros = 0;
  uauth_time_now(seconds, micros);
  if (seconds >= record.endtime) return kUAuthTicketExpired;
  if (record.ticket.empty()) return KRB5_NO_TKT_SUPPLIED;
  UAuthTicket ticket;
  if (int32_t rc = uauth_decode_ticket(record.ticket, ticket)) return rc;

  UAuthAuthenticator authenticator;
  authenticator.client = record.client;
  int64_t localSeconds = 0;
  int32_t localMicros = 0;
  uauth_local_time(localSeconds, localMicros);
  authenticator.seqNumber = static_cast<uint32_t>(localSeconds);
  if (productId) {
    // The id travels as a C string would: up to its first NUL.
    size_t length = strnlen(productId->data(), productId->size());
    authenticator.authorizationData.push_back(
        {kUAuthProductIdAdType, Bytes(productId->begin(), productId->begin() + static_cast<ptrdiff_t>(length))});
  }
  uauth_time_now(authenticator.ctime, authenticator.cusec);

  Bytes plain;
  if (int32_t rc = uauth_encode_authenticator(authenticator, plain)) return rc;
  UAuthEncryptedData encrypted;
  encrypted.etype = record.sessionKey.enctype;
  if (int32_t rc = uauth_encrypt(record.sessionKey, kUAuthUsageApReqAuthenticator, plain, encrypted.cipher)) {
    return rc;
  }
  // The token carries the ticket as decoded, in DER, whatever followed it in the stored bytes.
  Bytes ticketDer;
  if (int32_t rc = uauth_encode_ticket(ticket, ticketDer)) return rc;
  return uauth_encode_ap_req(ticketDer, encrypted, out);
}

std::string uauth_base64_encode(std::span<const uint8_t> bytes) {
  return HashUtils::base64Encoding(Bytes(bytes.begin(), bytes.end()));
}

std::string uauth_url_encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}
