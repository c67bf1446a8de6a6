#include "service/account/ticket/KrbMessages.h"

#include <krb5/krb5.h>

#include "service/account/ticket/Der.h"

namespace {

using platform::Bytes;
namespace der = uauth_der;

// The message element at the start of `bytes`. Bytes after it are ignored, as the Kerberos library's own
// decoders ignore them, so a ticket record padded by its sender still opens.
int32_t decodeMessage(std::span<const uint8_t> bytes, UAuthDerElement& outer) {
  UAuthDerReader reader(bytes);
  return reader.next(outer);
}

int32_t decodePrincipalName(const UAuthDerElement& e, UAuthPrincipal& out) {
  UAuthDerFields f;
  if (int32_t rc = UAuthDerFields::open(e, f)) return rc;
  UAuthDerElement type, names;
  if (int32_t rc = f.required(0, type)) return rc;
  if (int32_t rc = uauth_der_read_int32(type, out.nameType)) return rc;
  if (int32_t rc = f.required(1, names)) return rc;
  if (names.tag != der::kSequence) return ASN1_BAD_ID;
  out.components.clear();
  UAuthDerReader reader(names.content);
  while (!reader.atEnd()) {
    UAuthDerElement s;
    if (int32_t rc = reader.next(s)) return rc;
    std::string component;
    if (int32_t rc = uauth_der_read_general_string(s, component)) return rc;
    out.components.push_back(std::move(component));
  }
  return 0;
}

int32_t decodeRealm(const UAuthDerElement& e, UAuthPrincipal& out) { return uauth_der_read_general_string(e, out.realm); }

int32_t decodeEncryptedData(const UAuthDerElement& e, UAuthEncryptedData& out) {
  UAuthDerFields f;
  if (int32_t rc = UAuthDerFields::open(e, f)) return rc;
  UAuthDerElement etype, cipher;
  std::optional<UAuthDerElement> kvno;
  if (int32_t rc = f.required(0, etype)) return rc;
  if (int32_t rc = uauth_der_read_int32(etype, out.etype)) return rc;
  if (int32_t rc = f.optional(1, kvno)) return rc;
  out.kvno.reset();
  if (kvno) {
    uint32_t v = 0;
    if (int32_t rc = uauth_der_read_uint32(*kvno, v)) return rc;
    out.kvno = v;
  }
  if (int32_t rc = f.required(2, cipher)) return rc;
  return uauth_der_read_octets(cipher, out.cipher);
}

int32_t decodeEncryptionKey(const UAuthDerElement& e, UAuthKey& out) {
  UAuthDerFields f;
  if (int32_t rc = UAuthDerFields::open(e, f)) return rc;
  UAuthDerElement type, value;
  if (int32_t rc = f.required(0, type)) return rc;
  if (int32_t rc = uauth_der_read_int32(type, out.enctype)) return rc;
  if (int32_t rc = f.required(1, value)) return rc;
  return uauth_der_read_octets(value, out.contents);
}

int32_t decodeTicketElement(const UAuthDerElement& outer, UAuthTicket& out) {
  UAuthDerElement seq;
  if (int32_t rc = uauth_der_unwrap(outer, der::application(1), seq)) return rc;
  UAuthDerFields f;
  if (int32_t rc = UAuthDerFields::open(seq, f)) return rc;
  UAuthDerElement vno, realm, sname, encPart;
  int64_t version = 0;
  if (int32_t rc = f.required(0, vno)) return rc;
  if (int32_t rc = uauth_der_read_integer(vno, version)) return rc;
  if (version != 5) return KRB5KDC_ERR_BAD_PVNO;
  if (int32_t rc = f.required(1, realm)) return rc;
  if (int32_t rc = decodeRealm(realm, out.server)) return rc;
  if (int32_t rc = f.required(2, sname)) return rc;
  if (int32_t rc = decodePrincipalName(sname, out.server)) return rc;
  if (int32_t rc = f.required(3, encPart)) return rc;
  return decodeEncryptedData(encPart, out.encPart);
}

int32_t decodeHostAddresses(const UAuthDerElement& e, std::vector<UAuthHostAddress>& out) {
  if (e.tag != der::kSequence) return ASN1_BAD_ID;
  out.clear();
  UAuthDerReader reader(e.content);
  while (!reader.atEnd()) {
    UAuthDerElement item, type, value;
    if (int32_t rc = reader.next(item)) return rc;
    UAuthDerFields f;
    if (int32_t rc = UAuthDerFields::open(item, f)) return rc;
    UAuthHostAddress address;
    if (int32_t rc = f.required(0, type)) return rc;
    if (int32_t rc = uauth_der_read_int32(type, address.type)) return rc;
    if (int32_t rc = f.required(1, value)) return rc;
    if (int32_t rc = uauth_der_read_octets(value, address.address)) return rc;
    out.push_back(std::move(address));
  }
  return 0;
}

int32_t decodePaData(const UAuthDerElement& e, std::vector<UAuthPaData>& out) {
  if (e.tag != der::kSequence) return ASN1_BAD_ID;
  out.clear();
  UAuthDerReader reader(e.content);
  while (!reader.atEnd()) {
    UAuthDerElement item, type, value;
    if (int32_t rc = reader.next(item)) return rc;
    UAuthDerFields f;
    if (int32_t rc = UAuthDerFields::open(item, f)) return rc;
    UAuthPaData pa;
    // PA-DATA numbers its fields from 1.
    if (int32_t rc = f.required(1, type)) return rc;
    if (int32_t rc = uauth_der_read_int32(type, pa.type)) return rc;
    if (int32_t rc = f.required(2, value)) return rc;
    if (int32_t rc = uauth_der_read_octets(value, pa.value)) return rc;
    out.push_back(std::move(pa));
  }
  return 0;
}

Bytes encodePrincipalName(const UAuthPrincipal& p) {
  std::vector<Bytes> names;
  for (const auto& c : p.components) names.push_back(uauth_der_general_string(c));
  return uauth_der_sequence({uauth_der_wrap(der::context(0), uauth_der_integer(p.nameType)),
                             uauth_der_wrap(der::context(1), uauth_der_sequence(names))});
}

Bytes encodeEncryptedData(const UAuthEncryptedData& e) {
  std::vector<Bytes> fields{uauth_der_wrap(der::context(0), uauth_der_integer(e.etype))};
  if (e.kvno) fields.push_back(uauth_der_wrap(der::context(1), uauth_der_integer(*e.kvno)));
  fields.push_back(uauth_der_wrap(der::context(2), uauth_der_octets(e.cipher)));
  return uauth_der_sequence(fields);
}

}  // namespace

bool uauth_principal_names_equal(const UAuthPrincipal& a, const UAuthPrincipal& b) {
  return a.components == b.components;
}

int32_t uauth_decode_as_rep(std::span<const uint8_t> bytes, UAuthAsRep& out) {
  UAuthDerElement outer, seq;
  if (int32_t rc = decodeMessage(bytes, outer)) return rc;
  if (int32_t rc = uauth_der_unwrap(outer, der::application(11), seq)) return rc;
  UAuthDerFields f;
  if (int32_t rc = UAuthDerFields::open(seq, f)) return rc;
  UAuthDerElement pvno, msgType, crealm, cname, ticket, encPart;
  std::optional<UAuthDerElement> padata;
  int64_t version = 0;
  if (int32_t rc = f.required(0, pvno)) return rc;
  if (int32_t rc = uauth_der_read_integer(pvno, version)) return rc;
  if (version != 5) return KRB5KDC_ERR_BAD_PVNO;
  if (int32_t rc = f.required(1, msgType)) return rc;
  if (int32_t rc = uauth_der_read_int32(msgType, out.msgType)) return rc;
  if (int32_t rc = f.optional(2, padata)) return rc;
  out.padata.clear();
  if (padata) {
    if (int32_t rc = decodePaData(*padata, out.padata)) return rc;
  }
  if (int32_t rc = f.required(3, crealm)) return rc;
  if (int32_t rc = decodeRealm(crealm, out.client)) return rc;
  if (int32_t rc = f.required(4, cname)) return rc;
  if (int32_t rc = decodePrincipalName(cname, out.client)) return rc;
  if (int32_t rc = f.required(5, ticket)) return rc;
  if (int32_t rc = decodeTicketElement(ticket, out.ticket)) return rc;
  if (int32_t rc = f.required(6, encPart)) return rc;
  return decodeEncryptedData(encPart, out.encPart);
}

int32_t uauth_decode_krb_error(std::span<const uint8_t> bytes, UAuthKrbError& out) {
  UAuthDerElement outer, seq;
  if (int32_t rc = decodeMessage(bytes, outer)) return rc;
  if (int32_t rc = uauth_der_unwrap(outer, der::application(30), seq)) return rc;
  UAuthDerFields f;
  if (int32_t rc = UAuthDerFields::open(seq, f)) return rc;
  UAuthDerElement e;
  std::optional<UAuthDerElement> opt;
  if (int32_t rc = f.required(0, e)) return rc;  // pvno
  if (int32_t rc = f.required(1, e)) return rc;  // msg-type
  if (int32_t rc = f.optional(2, opt)) return rc;  // ctime
  if (int32_t rc = f.optional(3, opt)) return rc;  // cusec
  if (int32_t rc = f.required(4, e)) return rc;  // stime
  if (int32_t rc = f.required(5, e)) return rc;  // susec
  if (int32_t rc = f.required(6, e)) return rc;  // error-code
  return uauth_der_read_int32(e, out.errorCode);
}

int32_t uauth_decode_ticket(std::span<const uint8_t> bytes, UAuthTicket& out) {
  UAuthDerElement outer;
  if (int32_t rc = decodeMessage(bytes, outer)) return rc;
  return decodeTicketElement(outer, out);
}

int32_t uauth_decode_enc_as_rep_part(std::span<const uint8_t> bytes, UAuthEncAsRepPart& out) {
  UAuthDerElement outer, seq;
  if (int32_t rc = decodeMessage(bytes, outer)) return rc;
  // Some servers label the AS reply's part as a TGS reply's; the content is the same.
  uint8_t tag = outer.tag == der::application(26) ? der::application(26) : der::application(25);
  if (int32_t rc = uauth_der_unwrap(outer, tag, seq)) return rc;
  UAuthDerFields f;
  if (int32_t rc = UAuthDerFields::open(seq, f)) return rc;
  UAuthDerElement key, lastReq, nonce, flags, authtime, endtime, srealm, sname;
  std::optional<UAuthDerElement> keyExpiration, starttime, renewTill, caddr;
  if (int32_t rc = f.required(0, key)) return rc;
  if (int32_t rc = decodeEncryptionKey(key, out.key)) return rc;
  if (int32_t rc = f.required(1, lastReq)) return rc;
  if (lastReq.tag != der::kSequence) return ASN1_BAD_ID;
  if (int32_t rc = f.required(2, nonce)) return rc;
  if (int32_t rc = uauth_der_read_uint32(nonce, out.nonce)) return rc;
  if (int32_t rc = f.optional(3, keyExpiration)) return rc;
  if (keyExpiration) {
    int64_t ignored = 0;
    if (int32_t rc = uauth_der_read_time(*keyExpiration, ignored)) return rc;
  }
  if (int32_t rc = f.required(4, flags)) return rc;
  if (int32_t rc = uauth_der_read_flags(flags, out.flags)) return rc;
  if (int32_t rc = f.required(5, authtime)) return rc;
  if (int32_t rc = uauth_der_read_time(authtime, out.authtime)) return rc;
  if (int32_t rc = f.optional(6, starttime)) return rc;
  out.starttime = 0;
  if (starttime) {
    if (int32_t rc = uauth_der_read_time(*starttime, out.starttime)) return rc;
  }
  if (int32_t rc = f.required(7, endtime)) return rc;
  if (int32_t rc = uauth_der_read_time(endtime, out.endtime)) return rc;
  if (int32_t rc = f.optional(8, renewTill)) return rc;
  out.renewTill = 0;
  if (renewTill) {
    if (int32_t rc = uauth_der_read_time(*renewTill, out.renewTill)) return rc;
  }
  if (int32_t rc = f.required(9, srealm)) return rc;
  if (int32_t rc = decodeRealm(srealm, out.server)) return rc;
  if (int32_t rc = f.required(10, sname)) return rc;
  if (int32_t rc = decodePrincipalName(sname, out.server)) return rc;
  if (int32_t rc = f.optional(11, caddr)) return rc;
  out.addresses.clear();
  if (caddr) return decodeHostAddresses(*caddr, out.addresses);
  return 0;
}

int32_t uauth_encode_ticket(const UAuthTicket& ticket, Bytes& out) {
  out = uauth_der_wrap(der::application(1),
                       uauth_der_sequence({uauth_der_wrap(der::context(0), uauth_der_integer(5)),
                                           uauth_der_wrap(der::context(1), uauth_der_general_string(ticket.server.realm)),
                                           uauth_der_wrap(der::context(2), encodePrincipalName(ticket.server)),
                                           uauth_der_wrap(der::context(3), encodeEncryptedData(ticket.encPart))}));
  return 0;
}

int32_t uauth_encode_authenticator(const UAuthAuthenticator& a, Bytes& out) {
  std::optional<Bytes> ctime = uauth_der_time(a.ctime);
  if (!ctime) return ASN1_BAD_GMTIME;
  std::vector<Bytes> fields{uauth_der_wrap(der::context(0), uauth_der_integer(5)),
                            uauth_der_wrap(der::context(1), uauth_der_general_string(a.client.realm)),
                            uauth_der_wrap(der::context(2), encodePrincipalName(a.client)),
                            uauth_der_wrap(der::context(4), uauth_der_integer(a.cusec)),
                            uauth_der_wrap(der::context(5), *ctime)};
  if (a.seqNumber) fields.push_back(uauth_der_wrap(der::context(7), uauth_der_integer(*a.seqNumber)));
  if (!a.authorizationData.empty()) {
    std::vector<Bytes> items;
    for (const auto& ad : a.authorizationData) {
      items.push_back(uauth_der_sequence({uauth_der_wrap(der::context(0), uauth_der_integer(ad.type)),
                                          uauth_der_wrap(der::context(1), uauth_der_octets(ad.data))}));
    }
    fields.push_back(uauth_der_wrap(der::context(8), uauth_der_sequence(items)));
  }
  out = uauth_der_wrap(der::application(2), uauth_der_sequence(fields));
  return 0;
}

int32_t uauth_encode_ap_req(std::span<const uint8_t> ticketDer, const UAuthEncryptedData& authenticator, Bytes& out) {
  out = uauth_der_wrap(der::application(14),
                       uauth_der_sequence({uauth_der_wrap(der::context(0), uauth_der_integer(5)),
                                           uauth_der_wrap(der::context(1), uauth_der_integer(14)),
                                           uauth_der_wrap(der::context(2), uauth_der_flags(0)),
                                           uauth_der_wrap(der::context(3), Bytes(ticketDer.begin(), ticketDer.end())),
                                           uauth_der_wrap(der::context(4), encodeEncryptedData(authenticator))}));
  return 0;
}
