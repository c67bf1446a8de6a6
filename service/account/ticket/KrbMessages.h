#pragma once
// The Kerberos records the ticket client opens from the login's ticket blob (AS-REP, KRB-ERROR, Ticket) and
// builds for an application token (Authenticator, AP-REQ), with their DER codecs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Types.h"

// The Kerberos messages the ticket client reads (AS-REP, KRB-ERROR, Ticket, the encrypted AS-REP part) and
// writes (Ticket, Authenticator, AP-REQ), with their DER codecs. Every codec answers 0 or an error code.

// A principal: realm, name components (byte strings) and name type.
struct UAuthPrincipal {
  std::string realm;
  std::vector<std::string> components;
  int32_t nameType = 0;
};

// Same number of components with the same bytes; realm and name type are not compared.
bool uauth_principal_names_equal(const UAuthPrincipal& a, const UAuthPrincipal& b);

struct UAuthKey {
  int32_t enctype = 0;
  platform::Bytes contents;
};

struct UAuthEncryptedData {
  int32_t etype = 0;
  std::optional<uint32_t> kvno;
  platform::Bytes cipher;
};

struct UAuthTicket {
  UAuthPrincipal server;  // realm and sname
  UAuthEncryptedData encPart;
};

struct UAuthPaData {
  int32_t type = 0;
  platform::Bytes value;
};

struct UAuthAsRep {
  int32_t msgType = 0;
  std::vector<UAuthPaData> padata;
  UAuthPrincipal client;  // crealm and cname
  UAuthTicket ticket;
  UAuthEncryptedData encPart;
};

struct UAuthHostAddress {
  int32_t type = 0;
  platform::Bytes address;
};

struct UAuthEncAsRepPart {
  UAuthKey key;
  uint32_t nonce = 0;
  uint32_t flags = 0;
  int64_t authtime = 0;
  int64_t starttime = 0;  // 0 when absent
  int64_t endtime = 0;
  int64_t renewTill = 0;  // 0 when absent
  UAuthPrincipal server;  // srealm and sname
  std::vector<UAuthHostAddress> addresses;
};

struct UAuthKrbError {
  int32_t errorCode = 0;
};

struct UAuthAuthorizationData {
  int32_t type = 0;
  platform::Bytes data;
};

struct UAuthAuthenticator {
  UAuthPrincipal client;
  int32_t cusec = 0;
  int64_t ctime = 0;
  std::optional<uint32_t> seqNumber;
  std::vector<UAuthAuthorizationData> authorizationData;  // omitted when empty
};

// Decoders read the message at the start of their bytes and ignore any bytes after it.
int32_t uauth_decode_as_rep(std::span<const uint8_t> der, UAuthAsRep& out);
int32_t uauth_decode_krb_error(std::span<const uint8_t> der, UAuthKrbError& out);
int32_t uauth_decode_ticket(std::span<const uint8_t> der, UAuthTicket& out);
int32_t uauth_decode_enc_as_rep_part(std::span<const uint8_t> der, UAuthEncAsRepPart& out);

int32_t uauth_encode_ticket(const UAuthTicket& ticket, platform::Bytes& der);
int32_t uauth_encode_authenticator(const UAuthAuthenticator& authenticator, platform::Bytes& der);
// ap-options all 0; `ticketDer` is a complete DER Ticket.
int32_t uauth_encode_ap_req(std::span<const uint8_t> ticketDer, const UAuthEncryptedData& authenticator,
                            platform::Bytes& der);
