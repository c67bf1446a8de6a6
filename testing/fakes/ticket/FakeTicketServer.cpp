#include "testing/fakes/ticket/FakeTicketServer.h"

#include <krb5/krb5.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>

namespace kivotest {
namespace {

using platform::Bytes;

constexpr int32_t kUsageAsRepEncPart = 3;
constexpr int32_t kUsageTicket = 2;
constexpr int32_t kUsageAuthenticator = 11;
constexpr int32_t kPaKeySalt = 150;

// ---- DER writing, server side ----

Bytes tlv(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  size_t n = content.size();
  if (n < 128) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    Bytes len;
    while (n > 0) {
      len.insert(len.begin(), static_cast<uint8_t>(n & 0xFF));
      n >>= 8;
    }
    out.push_back(static_cast<uint8_t>(0x80 + len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes integer(int64_t v) {
  Bytes b;
  for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> shift));
  while (b.size() > 1 && ((b[0] == 0 && b[1] < 0x80) || (b[0] == 0xFF && b[1] >= 0x80))) b.erase(b.begin());
  return tlv(0x02, b);
}

Bytes text(uint8_t tag, const std::string& s) { return tlv(tag, Bytes(s.begin(), s.end())); }
Bytes gstring(const std::string& s) { return text(0x1B, s); }
Bytes octets(const Bytes& b) { return tlv(0x04, b); }
Bytes seq(const std::vector<Bytes>& items) {
  Bytes content;
  for (const auto& i : items) content.insert(content.end(), i.begin(), i.end());
  return tlv(0x30, content);
}
Bytes ctx(int n, const Bytes& inner) { return tlv(static_cast<uint8_t>(0xA0 + n), inner); }
Bytes app(int n, const Bytes& inner) { return tlv(static_cast<uint8_t>(0x60 + n), inner); }
Bytes bits32(uint32_t v) {
  return tlv(0x03, Bytes{0, static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                         static_cast<uint8_t>(v)});
}
Bytes ktime(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", &tm);
  return text(0x18, buf);
}

std::vector<std::string> serviceComponents(const std::string& service) {
  if (service == "krbtgt") return {service, kFakeTicketRealm};
  return {service};
}

Bytes principalName(int32_t type, const std::vector<std::string>& components) {
  std::vector<Bytes> names;
  for (const auto& c : components) names.push_back(gstring(c));
  return seq({ctx(0, integer(type)), ctx(1, seq(names))});
}

Bytes encryptedData(int32_t etype, std::optional<uint32_t> kvno, const Bytes& cipher) {
  std::vector<Bytes> f{ctx(0, integer(etype))};
  if (kvno) f.push_back(ctx(1, integer(*kvno)));
  f.push_back(ctx(2, octets(cipher)));
  return seq(f);
}

Bytes encryptionKey(const FakeTicketKey& key) { return seq({ctx(0, integer(key.enctype)), ctx(1, octets(key.bytes))}); }

Bytes hostAddresses(const std::vector<std::pair<int32_t, Bytes>>& addresses) {
  std::vector<Bytes> items;
  for (const auto& [type, address] : addresses) items.push_back(seq({ctx(0, integer(type)), ctx(1, octets(address))}));
  return seq(items);
}

// ---- DER reading, server side: a tree of elements ----

struct Node {
  uint8_t tag = 0;
  Bytes whole;
  Bytes content;
  std::vector<Node> kids;  // parsed content of constructed elements
};

bool parseAll(const uint8_t* p, size_t n, std::vector<Node>& out, int depth = 0) {
  if (depth > 16) return false;
  size_t i = 0;
  while (i < n) {
    if (n - i < 2) return false;
    Node node;
    node.tag = p[i];
    size_t start = i;
    size_t len = p[i + 1];
    i += 2;
    if (len & 0x80) {
      size_t count = len & 0x7F;
      if (count == 0 || count > 3 || n - i < count) return false;
      len = 0;
      for (size_t k = 0; k < count; ++k) len = (len << 8) | p[i++];
    }
    if (n - i < len) return false;
    node.content.assign(p + i, p + i + len);
    node.whole.assign(p + start, p + i + len);
    if (node.tag & 0x20) {
      if (!parseAll(p + i, len, node.kids, depth + 1)) return false;
    }
    i += len;
    out.push_back(std::move(node));
  }
  return true;
}

// The inner element of field [n] of a sequence node.
const Node* field(const Node& sequence, int n) {
  for (const auto& k : sequence.kids) {
    if (k.tag == 0xA0 + n) return k.kids.size() == 1 ? &k.kids[0] : nullptr;
  }
  return nullptr;
}

std::optional<int64_t> readInteger(const Node* n) {
  if (!n || n->tag != 0x02 || n->content.empty() || n->content.size() > 8) return std::nullopt;
  int64_t v = static_cast<int8_t>(n->content[0]);
  for (size_t i = 1; i < n->content.size(); ++i) v = v * 256 + n->content[i];
  return v;
}

std::optional<int64_t> readTime(const Node* n) {
  if (!n || n->tag != 0x18 || n->content.size() != 15) return std::nullopt;
  std::string s(n->content.begin(), n->content.end());
  struct tm tm {};
  if (!strptime(s.c_str(), "%Y%m%d%H%M%SZ", &tm)) return std::nullopt;
  return static_cast<int64_t>(timegm(&tm));
}

// ---- ciphers, server side ----

bool ownLayout(int32_t enctype, int& pre, int& post, int& passes) {
  pre = 0;
  post = 0;
  passes = 1;
  switch (enctype) {
    case 275: return true;
    case 276: pre = 2; return true;
    case 277: pre = 3; return true;
    case 278: pre = 5; return true;
    case 279: post = 2; return true;
    case 280: post = 3; return true;
    case 281: post = 5; return true;
    case 282: passes = 2; return true;
    default: return false;
  }
}

// The non-zero bytes of `src`, repeated until `n` bytes; empty when `src` has none.
Bytes stretch(const Bytes& src, size_t n) {
  Bytes nonZero;
  for (uint8_t b : src) {
    if (b) nonZero.push_back(b);
  }
  Bytes out;
  if (nonZero.empty()) return out;
  for (size_t i = 0; i < n; ++i) out.push_back(nonZero[i % nonZero.size()]);
  return out;
}

uint8_t odd(uint8_t k) { return static_cast<uint8_t>(k >> __builtin_ctz(k)); }

// Inverse modulo 256 of an odd byte by Newton's iteration.
uint8_t inverse(uint8_t a) {
  uint8_t x = a;  // correct to 3 bits
  for (int i = 0; i < 3; ++i) x = static_cast<uint8_t>(x * (2 - a * x));
  return x;
}

Bytes chainForward(const Bytes& key, const Bytes& x) {
  Bytes k = stretch(key, x.size());
  if (k.size() != x.size()) return {};
  Bytes y = x;
  for (size_t i = 1; i < x.size(); ++i) y[i] = static_cast<uint8_t>(odd(k[i]) * x[i] + x[i - 1] * k[i - 1]);
  return y;
}

Bytes chainBackward(const Bytes& key, const Bytes& y) {
  Bytes k = stretch(key, y.size());
  if (k.size() != y.size()) return {};
  Bytes x = y;
  for (size_t i = 1; i < y.size(); ++i) {
    x[i] = static_cast<uint8_t>(inverse(odd(k[i])) * static_cast<uint8_t>(y[i] - x[i - 1] * k[i - 1]));
  }
  return x;
}

void addToAll(Bytes& b, int delta) {
  for (auto& v : b) v = static_cast<uint8_t>(v + delta);
}

Bytes sha1(const Bytes& data) {
  Bytes out(SHA_DIGEST_LENGTH);
  SHA1(data.data(), data.size(), out.data());
  return out;
}

Bytes keyString(const std::string& password, const std::optional<Bytes>& keySalt, int32_t ticketEnctype) {
  Bytes p(password.begin(), password.end());
  if (!keySalt) return p;
  // A salt too short for the client is still sent, to test the client's refusal.
  auto split = keySalt->begin() + static_cast<ptrdiff_t>(std::min<size_t>(6, keySalt->size()));
  Bytes first = p;
  first.insert(first.end(), keySalt->begin(), split);
  Bytes h = sha1(first);
  if (ticketEnctype == kFakeAes128) return h;
  h.insert(h.end(), split, keySalt->end());
  return sha1(h);
}

krb5_context kerberos() {
  static krb5_context context = [] {
    krb5_context c = nullptr;
    krb5_init_secure_context(&c);
    return c;
  }();
  return context;
}

Bytes serviceKeyFor(const std::string& service) {
  Bytes digest = sha1(Bytes(service.begin(), service.end()));
  digest.resize(16);
  return digest;
}

}  // namespace

Bytes FakeTicketServer::stringToKey(int32_t enctype, const Bytes& keyString, const Bytes& salt) {
  if (enctype == kFakeAes128) {
    Bytes key(16);
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(keyString.data()), static_cast<int>(keyString.size()), salt.data(),
                      static_cast<int>(salt.size()), 10, EVP_sha1(), 16, key.data());
    return key;
  }
  Bytes a = stretch(keyString, 16), b = stretch(salt, 16);
  if (a.empty() || b.empty()) return {};
  Bytes key(16);
  for (size_t i = 0; i < 16; ++i) {
    int c = a[i] ^ 0x08 ^ 0x40;
    int d = b[i] ^ 0x04 ^ 0x20;
    int e = c * c + 7 * d + 29;
    key[i] = static_cast<uint8_t>((e & 0xFF) + (e >> 8));
  }
  return key;
}

Bytes FakeTicketServer::encrypt(const FakeTicketKey& key, int32_t usage, const Bytes& plain) {
  if (key.enctype == kFakeAes128) {
    size_t length = 0;
    krb5_c_encrypt_length(kerberos(), key.enctype, plain.size(), &length);
    Bytes out(length);
    krb5_keyblock block{0, key.enctype, static_cast<unsigned>(key.bytes.size()), const_cast<uint8_t*>(key.bytes.data())};
    krb5_data in{0, static_cast<unsigned>(plain.size()), const_cast<char*>(reinterpret_cast<const char*>(plain.data()))};
    krb5_enc_data enc{};
    enc.ciphertext.length = static_cast<unsigned>(out.size());
    enc.ciphertext.data = reinterpret_cast<char*>(out.data());
    if (krb5_c_encrypt(kerberos(), &block, usage, nullptr, &in, &enc) != 0) return {};
    return out;
  }
  int pre, post, passes;
  if (!ownLayout(key.enctype, pre, post, passes)) return {};
  Bytes data = plain;
  addToAll(data, pre);
  for (int i = 0; i < passes; ++i) data = chainForward(key.bytes, data);
  addToAll(data, post);
  // Header and trailer are not part of the cipher; the server fills them with recognisable bytes.
  Bytes out(16, 0xA5);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), 12, 0x5A);
  return out;
}

std::optional<Bytes> FakeTicketServer::decrypt(const FakeTicketKey& key, int32_t usage, const Bytes& cipher) {
  if (cipher.size() < 28) return std::nullopt;
  if (key.enctype == kFakeAes128) {
    Bytes out(cipher.size());
    krb5_keyblock block{0, key.enctype, static_cast<unsigned>(key.bytes.size()), const_cast<uint8_t*>(key.bytes.data())};
    krb5_enc_data enc{};
    enc.enctype = key.enctype;
    enc.ciphertext.length = static_cast<unsigned>(cipher.size());
    enc.ciphertext.data = const_cast<char*>(reinterpret_cast<const char*>(cipher.data()));
    krb5_data plain{0, static_cast<unsigned>(out.size()), reinterpret_cast<char*>(out.data())};
    if (krb5_c_decrypt(kerberos(), &block, usage, nullptr, &enc, &plain) != 0) return std::nullopt;
    out.resize(plain.length);
    return out;
  }
  int pre, post, passes;
  if (!ownLayout(key.enctype, pre, post, passes)) return std::nullopt;
  Bytes data(cipher.begin() + 16, cipher.end() - 12);
  addToAll(data, -post);
  for (int i = 0; i < passes; ++i) data = chainBackward(key.bytes, data);
  addToAll(data, -pre);
  return data;
}

FakeTicketServer::FakeTicketServer(std::string userName, std::string digest, FakeTicketKey sessionKey)
    : userName_(std::move(userName)), digest_(std::move(digest)), sessionKey_(std::move(sessionKey)) {}

Bytes FakeTicketServer::sealTicket(const std::string& service, const FakeTicketTimes& times, int32_t ticketEnctype,
                                   const std::string& clientName, const std::string& clientRealm, uint32_t flags,
                                   const std::vector<std::pair<int32_t, Bytes>>& addresses) {
  std::vector<Bytes> part{ctx(0, bits32(flags)),
                          ctx(1, encryptionKey(sessionKey_)),
                          ctx(2, gstring(clientRealm)),
                          ctx(3, principalName(1, {clientName})),
                          ctx(4, seq({ctx(0, integer(1)), ctx(1, octets({}))})),
                          ctx(5, ktime(times.authtime))};
  if (times.starttime) part.push_back(ctx(6, ktime(*times.starttime)));
  part.push_back(ctx(7, ktime(times.endtime)));
  if (times.renewTill) part.push_back(ctx(8, ktime(*times.renewTill)));
  if (!addresses.empty()) part.push_back(ctx(9, hostAddresses(addresses)));
  FakeTicketKey serviceKey{ticketEnctype, serviceKeyFor(service)};
  Bytes sealed = encrypt(serviceKey, kUsageTicket, app(3, seq(part)));
  Bytes der = app(1, seq({ctx(0, integer(5)), ctx(1, gstring(kFakeTicketRealm)),
                          ctx(2, principalName(2, serviceComponents(service))),
                          ctx(3, encryptedData(ticketEnctype, 1, sealed))}));
  issued_[der] = Issued{service, ticketEnctype, serviceKey.bytes};
  return der;
}

Bytes FakeTicketServer::ticket(const std::string& service, const FakeTicketTimes& times, int32_t ticketEnctype) {
  return sealTicket(service, times, ticketEnctype, userName_, kFakeTicketRealm, 0x40000000, {});
}

Bytes FakeTicketServer::asRep(const FakeReplyOptions& o) {
  std::string client = o.clientName.value_or(userName_);
  Bytes ticketDer = sealTicket(o.service, o.times, o.ticketEnctype, client, o.clientRealm, o.flags, o.addresses);

  std::vector<Bytes> part{ctx(0, encryptionKey(sessionKey_)),
                          ctx(1, seq({seq({ctx(0, integer(0)), ctx(1, ktime(o.times.authtime))})})),
                          ctx(2, integer(0x12345678)),
                          ctx(4, bits32(o.flags)),
                          ctx(5, ktime(o.times.authtime))};
  if (o.times.starttime) part.push_back(ctx(6, ktime(*o.times.starttime)));
  part.push_back(ctx(7, ktime(o.times.endtime)));
  if (o.times.renewTill) part.push_back(ctx(8, ktime(*o.times.renewTill)));
  part.push_back(ctx(9, gstring(kFakeTicketRealm)));
  part.push_back(ctx(10, principalName(2, serviceComponents(o.encPartService.value_or(o.service)))));
  if (!o.addresses.empty()) part.push_back(ctx(11, hostAddresses(o.addresses)));

  // The reply key comes from the password, salted with the realm and the user name.
  std::string salt = std::string(kFakeTicketRealm) + userName_;
  Bytes replyKey = stringToKey(o.replyEnctype, keyString(o.password.value_or(digest_), o.keySalt, o.ticketEnctype),
                               Bytes(salt.begin(), salt.end()));
  Bytes sealed = encrypt(FakeTicketKey{o.replyEnctype, replyKey}, kUsageAsRepEncPart, app(25, seq(part)));

  std::vector<Bytes> rep{ctx(0, integer(5)), ctx(1, integer(o.msgType))};
  if (o.keySalt) rep.push_back(ctx(2, seq({seq({ctx(1, integer(kPaKeySalt)), ctx(2, octets(*o.keySalt))})})));
  rep.push_back(ctx(3, gstring(o.clientRealm)));
  rep.push_back(ctx(4, principalName(1, {client})));
  rep.push_back(ctx(5, ticketDer));
  rep.push_back(ctx(6, encryptedData(o.replyEnctype, std::nullopt, sealed)));
  return app(11, seq(rep));
}

Bytes FakeTicketServer::krbError(int32_t errorCode) {
  return app(30, seq({ctx(0, integer(5)), ctx(1, integer(30)), ctx(4, ktime(1767225600)), ctx(5, integer(0)),
                      ctx(6, integer(errorCode)), ctx(9, gstring(kFakeTicketRealm)),
                      ctx(10, principalName(2, serviceComponents("krbtgt")))}));
}

Bytes FakeTicketServer::blob(uint64_t kind, const std::vector<Bytes>& records) {
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(kind >> (8 * i)));
  for (const auto& r : records) {
    out.push_back(static_cast<uint8_t>(r.size() & 0xFF));
    out.push_back(static_cast<uint8_t>(r.size() >> 8));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

std::optional<FakeCheckedToken> FakeTicketServer::checkToken(const std::string& token, int64_t serverNow,
                                                             std::string* whyOut) {
  std::string ignored;
  std::string& why = whyOut ? *whyOut : ignored;
  // Undo the percent-encoding, which must leave only letters and digits bare.
  std::string base64;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (isalnum(static_cast<unsigned char>(c))) {
      base64 += c;
    } else if (c == '%' && i + 2 < token.size() && isxdigit(static_cast<unsigned char>(token[i + 1])) &&
               isxdigit(static_cast<unsigned char>(token[i + 2])) && !islower(static_cast<unsigned char>(token[i + 1])) &&
               !islower(static_cast<unsigned char>(token[i + 2]))) {
      base64 += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      why = "bad character in token";
      return std::nullopt;
    }
  }
  if (base64.empty() || base64.size() % 4 != 0) {
    why = "bad Base64 length";
    return std::nullopt;
  }
  Bytes der(base64.size() / 4 * 3);
  int n = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  if (n < 0) {
    why = "bad Base64";
    return std::nullopt;
  }
  size_t padding = (base64.back() == '=') + (base64.size() > 1 && base64[base64.size() - 2] == '=');
  der.resize(static_cast<size_t>(n) - padding);

  std::vector<Node> top;
  if (!parseAll(der.data(), der.size(), top) || top.size() != 1 || top[0].tag != 0x6E || top[0].kids.size() != 1 ||
      top[0].kids[0].tag != 0x30) {
    why = "not an AP-REQ";
    return std::nullopt;
  }
  const Node& apReq = top[0].kids[0];
  const Node* options = field(apReq, 2);
  if (readInteger(field(apReq, 0)) != 5 || readInteger(field(apReq, 1)) != 14 || !options || options->tag != 0x03 ||
      options->content != Bytes(5, 0)) {
    why = "bad AP-REQ header";
    return std::nullopt;
  }
  const Node* ticketNode = field(apReq, 3);
  auto issued = ticketNode ? issued_.find(ticketNode->whole) : issued_.end();
  if (issued == issued_.end()) {
    why = "ticket not issued here";
    return std::nullopt;
  }
  const Node* enc = field(apReq, 4);
  const Node* cipher = enc ? field(*enc, 2) : nullptr;
  if (!enc || readInteger(field(*enc, 0)) != sessionKey_.enctype || field(*enc, 1) || !cipher || cipher->tag != 0x04) {
    why = "bad authenticator envelope";
    return std::nullopt;
  }
  std::optional<Bytes> plain = decrypt(sessionKey_, kUsageAuthenticator, cipher->content);
  std::vector<Node> authTop;
  if (!plain || !parseAll(plain->data(), plain->size(), authTop) || authTop.size() != 1 || authTop[0].tag != 0x62 ||
      authTop[0].kids.size() != 1) {
    why = "authenticator does not decrypt";
    return std::nullopt;
  }
  const Node& a = authTop[0].kids[0];
  FakeCheckedToken checked;
  checked.service = issued->second.service;
  checked.ticket = ticketNode->whole;
  const Node* crealm = field(a, 1);
  const Node* cname = field(a, 2);
  auto cusec = readInteger(field(a, 4));
  auto ctime = readTime(field(a, 5));
  if (readInteger(field(a, 0)) != 5 || !crealm || crealm->tag != 0x1B || !cname || !cusec || !ctime ||
      field(a, 3) || field(a, 6) || *cusec < 0 || *cusec > 999999) {
    why = "bad authenticator fields";
    return std::nullopt;
  }
  checked.clientRealm.assign(crealm->content.begin(), crealm->content.end());
  const Node* names = field(*cname, 1);
  if (!names) {
    why = "bad client name";
    return std::nullopt;
  }
  for (const auto& k : names->kids) checked.clientName.emplace_back(k.content.begin(), k.content.end());
  checked.cusec = static_cast<int32_t>(*cusec);
  checked.ctime = *ctime;
  if (auto seqNumber = readInteger(field(a, 7))) checked.seqNumber = static_cast<uint32_t>(*seqNumber);
  if (const Node* ad = field(a, 8)) {
    for (const auto& item : ad->kids) {
      auto type = readInteger(field(item, 0));
      const Node* data = field(item, 1);
      if (!type || !data) {
        why = "bad authorization data";
        return std::nullopt;
      }
      checked.authorizationData.emplace_back(static_cast<int32_t>(*type), data->content);
    }
  }

  if (issued->second.enctype == kFakeAes128 && sessionKey_.enctype == kFakeAes128) {
    auto byKerberos = checkWithKerberos(der, issued->second, serverNow, why);
    if (!byKerberos) return std::nullopt;
    if (byKerberos->ctime != checked.ctime || byKerberos->cusec != checked.cusec ||
        byKerberos->clientName != checked.clientName || byKerberos->clientRealm != checked.clientRealm ||
        byKerberos->authorizationData != checked.authorizationData ||
        byKerberos->seqNumber.value_or(0) != checked.seqNumber.value_or(0)) {
      why = "Kerberos reads the token differently";
      return std::nullopt;
    }
    checked.checkedByKerberos = true;
  }
  return checked;
}

std::optional<FakeCheckedToken> FakeTicketServer::checkWithKerberos(const Bytes& apReq, const Issued& issued,
                                                                    int64_t serverNow, std::string& why) {
  static std::atomic<int> counter{0};
  krb5_context context = nullptr;
  if (krb5_init_secure_context(&context) != 0) {
    why = "no Kerberos context";
    return std::nullopt;
  }
  std::optional<FakeCheckedToken> result;
  std::string keytabName = "MEMORY:kivotest-ticket-" + std::to_string(counter++);
  krb5_keytab keytab = nullptr;
  krb5_principal server = nullptr;
  krb5_auth_context auth = nullptr;
  krb5_ticket* ticket = nullptr;
  krb5_authenticator* authenticator = nullptr;
  std::vector<std::string> components = serviceComponents(issued.service);
  krb5_error_code rc = krb5_kt_resolve(context, keytabName.c_str(), &keytab);
  if (!rc) {
    rc = components.size() == 2
             ? krb5_build_principal(context, &server, strlen(kFakeTicketRealm), kFakeTicketRealm, components[0].c_str(),
                                    components[1].c_str(), nullptr)
             : krb5_build_principal(context, &server, strlen(kFakeTicketRealm), kFakeTicketRealm, components[0].c_str(),
                                    nullptr);
  }
  if (!rc) {
    krb5_keytab_entry entry{};
    entry.principal = server;
    entry.vno = 1;
    entry.key = krb5_keyblock{0, issued.enctype, static_cast<unsigned>(issued.serviceKey.size()),
                              const_cast<uint8_t*>(issued.serviceKey.data())};
    rc = krb5_kt_add_entry(context, keytab, &entry);
  }
  if (!rc) rc = krb5_set_real_time(context, static_cast<krb5_timestamp>(serverNow), 0);
  if (!rc) {
    krb5_data in{0, static_cast<unsigned>(apReq.size()), const_cast<char*>(reinterpret_cast<const char*>(apReq.data()))};
    krb5_flags options = 0;
    rc = krb5_rd_req(context, &auth, &in, nullptr, keytab, &options, &ticket);
  }
  if (!rc) rc = krb5_auth_con_getauthenticator(context, auth, &authenticator);
  if (rc) {
    const char* message = krb5_get_error_message(context, rc);
    why = std::string("krb5_rd_req: ") + message;
    krb5_free_error_message(context, message);
  } else {
    FakeCheckedToken checked;
    checked.service = issued.service;
    checked.clientRealm.assign(authenticator->client->realm.data, authenticator->client->realm.length);
    for (krb5_int32 i = 0; i < authenticator->client->length; ++i) {
      checked.clientName.emplace_back(authenticator->client->data[i].data, authenticator->client->data[i].length);
    }
    checked.ctime = static_cast<uint32_t>(authenticator->ctime);
    checked.cusec = authenticator->cusec;
    checked.seqNumber = authenticator->seq_number;
    for (krb5_authdata** ad = authenticator->authorization_data; ad && *ad; ++ad) {
      checked.authorizationData.emplace_back((*ad)->ad_type, Bytes((*ad)->contents, (*ad)->contents + (*ad)->length));
    }
    checked.checkedByKerberos = true;
    result = checked;
  }
  if (authenticator) krb5_free_authenticator(context, authenticator);
  if (ticket) krb5_free_ticket(context, ticket);
  if (auth) krb5_auth_con_free(context, auth);
  if (server) krb5_free_principal(context, server);
  if (keytab) krb5_kt_close(context, keytab);
  krb5_free_context(context);
  return result;
}

}  // namespace kivotest
