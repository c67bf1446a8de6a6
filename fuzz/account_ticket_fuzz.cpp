// The account ticket client's readers of what the ticket server sends: the whole login ticket blob opened
// for a fixed user and password digest (records, replies, decryption, the application tokens made from
// them), and each DER decoder on its own, so that mutated messages reach the decoders behind the cipher.
// The first input byte picks the reader; the rest is the message.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "service/account/ticket/Der.h"
#include "service/account/ticket/KrbMessages.h"
#include "service/account/ticket/TicketCipher.h"
#include "service/account/ticket/TicketOpening.h"
#include "service/account/ticket/UAuthParser.h"

namespace {

// The account the seed blobs were made for: "alice", whose password digest is the SHA-1 of "password".
const std::string kUser = "alice";
const std::string kDigest = "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8";

void openBlob(const std::vector<uint8_t>& blob) {
  auto parser = UAuthParser::initWithTicketUserNameDigestedPassword(blob, kUser, kDigest);
  if (!parser) return;
  for (const std::string& id : parser->appIdList()) {
    (void)parser->tokenForAppId(id, std::nullopt);
    (void)parser->tokenForAppId(id, std::string("product"));
  }
}

// Walks nested elements with every scalar reader, to a depth the messages never exceed.
void walk(std::span<const uint8_t> bytes, int depth) {
  UAuthDerReader reader(bytes);
  UAuthDerElement e;
  while (!reader.atEnd() && reader.next(e) == 0) {
    int64_t i64;
    int32_t i32;
    uint32_t u32;
    platform::Bytes octets;
    std::string text;
    (void)uauth_der_read_integer(e, i64);
    (void)uauth_der_read_int32(e, i32);
    (void)uauth_der_read_uint32(e, u32);
    (void)uauth_der_read_octets(e, octets);
    (void)uauth_der_read_general_string(e, text);
    (void)uauth_der_read_time(e, i64);
    (void)uauth_der_read_flags(e, u32);
    if (depth >= 16) continue;
    if (e.tag == uauth_der::kSequence) {
      UAuthDerFields fields;
      if (UAuthDerFields::open(e, fields) == 0) {
        for (unsigned n = 0; n < 12; ++n) {
          std::optional<UAuthDerElement> inner;
          if (fields.optional(n, inner) != 0) break;
          if (inner) walk(inner->whole, depth + 1);
        }
      }
    } else if ((e.tag & 0x20) != 0) {
      UAuthDerElement inner;
      if (uauth_der_unwrap(e, e.tag, inner) == 0) walk(inner.whole, depth + 1);
      walk(e.content, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t which = in.byte();
  const std::vector<uint8_t> bytes = in.rest();
  const std::span<const uint8_t> der(bytes);
  switch (which % 7) {
    case 0:
      openBlob(bytes);
      break;
    case 1: {
      UAuthAsRep rep;
      if (uauth_decode_as_rep(der, rep) == 0) {
        platform::Bytes again;
        (void)uauth_encode_ticket(rep.ticket, again);
      }
      break;
    }
    case 2: {
      UAuthKrbError error;
      (void)uauth_decode_krb_error(der, error);
      break;
    }
    case 3: {
      UAuthTicket ticket;
      if (uauth_decode_ticket(der, ticket) == 0) {
        platform::Bytes again;
        if (uauth_encode_ticket(ticket, again) == 0) {
          UAuthTicket back;
          if (uauth_decode_ticket(again, back) != 0) __builtin_trap();
        }
      }
      break;
    }
    case 4: {
      UAuthEncAsRepPart part;
      (void)uauth_decode_enc_as_rep_part(der, part);
      break;
    }
    case 5: {
      std::vector<std::span<const uint8_t>> records;
      (void)uauth_split_records(der, records);
      for (const auto& record : records) walk(record, 0);
      break;
    }
    default: {
      UAuthDerElement single;
      (void)uauth_der_decode_single(der, single);
      walk(der, 0);
      break;
    }
  }
  return 0;
}
