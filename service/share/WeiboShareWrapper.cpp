/*
 * Translates between the share calls and social envelopes. On the way out, a request method checks
 * any account types, fills one KvSoc and passes it to sendSocRequest. On the way in,
 * handleProtocol unwraps a notice and handleSocProtocol picks the answer by its social type,
 * builds plain lists or numbers and calls the delegate before returning. A return of true from a
 * request means only that it was sent; the outcome comes later through the delegate.
 */
#include "service/share/WeiboShareWrapper.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/link/SocialTransport.h"

using KvSocProtos::KvSoc;

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isUtf8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    // ASCII bytes stand alone. Otherwise the lead byte gives the sequence length and the top bits
    // of the code point: E2 82 AC has length 3 and starts with 2, then becomes 0x82 and finally
    // 0x20AC.
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // Reached by a continuation byte with no lead, 0x80 to 0xBF, and by 0xF8 and above.
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read; one
    // that ends exactly at the end passes.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The bits can fit together and still be invalid. C0 80 gives 0 in two bytes, which is
    // overlong; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000, past the last code
    // point.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// An absent field and a malformed one both become nullopt, so the receiver cannot tell them apart.
// A field that is present but empty stays an empty string.
std::optional<std::string> textOf(bool present, const std::string& bytes) {
  if (!present || !isUtf8(bytes)) return std::nullopt;
  return bytes;
}

// Must run before a caller's number is cast to WeiboType, since the cast itself checks nothing.
bool validType(int type) {
  if (KvSocProtos::WeiboType_IsValid(type)) return true;
  logError(__func__, "Refused an account type outside the service's list: %d", type);
  return false;
}

}  // namespace

// The delegate is kept as a bare pointer and is not owned, so it must outlive this wrapper or be
// replaced through setDelegate first.
WeiboShareWrapper::WeiboShareWrapper(WeiboShareCoreDelegate* delegate) : delegate_(delegate) {}

WeiboShareWrapper::WeiboShareWrapper(std::shared_ptr<ProtoLink> link, WeiboShareCoreDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}

bool WeiboShareWrapper::sendSocRequest(const KvSoc& request) { return sendSocialEnvelope(link(), request); }

bool WeiboShareWrapper::bindWeibo(int type, const std::string& name, const std::string& account) {
  platform::assertMainThread();
  if (!validType(type)) return false;
  KvSoc envelope;
  envelope.set_type(KvSoc::SOC_SHARING_BIND_WEIBO_REQ);
  auto* info = envelope.mutable_sharing_bind_weibo_req()->mutable_account();
  info->set_type(static_cast<KvSocProtos::WeiboType>(type));
  // The account argument is the private text and the name argument the public one. Both are
  // strings, so swapping them would compile and put the private text in the field that public
  // queries return.
  info->set_private_content(account);
  info->set_public_content(name);
  return sendSocRequest(envelope);
}

bool WeiboShareWrapper::unbindWeibo(int type) {
  platform::assertMainThread();
  if (!validType(type)) return false;
  KvSoc envelope;
  envelope.set_type(KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ);
  envelope.mutable_sharing_unbind_weibo_req()->set_type(static_cast<KvSocProtos::WeiboType>(type));
  return sendSocRequest(envelope);
}

bool WeiboShareWrapper::queryWeiboAccount() {
  platform::assertMainThread();
  KvSoc envelope;
  envelope.set_type(KvSoc::SOC_SHARING_WEIBO_REQ);
  // Called for its side effect: it marks the empty request message as present in the envelope.
  envelope.mutable_sharing_weibo_req();
  return sendSocRequest(envelope);
}

bool WeiboShareWrapper::queryWeiboTemplate() {
  platform::assertMainThread();
  KvSoc envelope;
  envelope.set_type(KvSoc::SOC_SHARING_TEMPLATE_REQ);
  envelope.mutable_sharing_template_req();
  return sendSocRequest(envelope);
}

bool WeiboShareWrapper::queryWeiboPublicInfo(const std::optional<std::vector<int64_t>>& uids,
                                             const std::optional<std::vector<int>>& types) {
  platform::assertMainThread();
  // The types are checked before anything is built, so one bad type refuses the whole query
  // instead of sending a shortened one.
  if (types) {
    for (int type : *types)
      if (!validType(type)) return false;
  }
  KvSoc envelope;
  envelope.set_type(KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ);
  auto* req = envelope.mutable_sharing_weibo_public_req();
  if (uids) {
    // Keeps the low 32 bits of the id: 0x1FFFFFFFF goes out as 0xFFFFFFFF. A missing list and an
    // empty one produce the same request.
    for (int64_t uid : *uids) req->add_field_1(static_cast<uint32_t>(uid));
  }
  if (types) {
    for (int type : *types) req->add_types(static_cast<KvSocProtos::WeiboType>(type));
  }
  return sendSocRequest(envelope);
}

bool WeiboShareWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol) return false;
  auto envelope = socialEnvelopeOf(*protocol);
  // False leaves the notice to the other wrappers.
  if (!envelope) return false;
  return handleSocProtocol(*envelope);
}

bool WeiboShareWrapper::handleSocProtocol(const KvSoc& envelope) {
  platform::assertMainThread();
  switch (envelope.type()) {
    case KvSoc::SOC_SHARING_BIND_WEIBO_ACK: {
      const auto& ack = envelope.sharing_bind_weibo_ack();
      // A bind answer may come without its account, and the delegate then gets type 0, which is
      // also a valid account type.
      const int type = ack.has_account() ? ack.account().type() : 0;
      if (delegate_) delegate_->handleWeiboBindResult(ack.result(), type);
      return true;
    }
    case KvSoc::SOC_SHARING_UNBIND_WEIBO_ACK: {
      const auto& ack = envelope.sharing_unbind_weibo_ack();
      if (delegate_) delegate_->handleWeiboUnBindResult(ack.result(), ack.type());
      return true;
    }
    case KvSoc::SOC_SHARING_WEIBO_ACK: {
      WeiBoInfoList list;
      for (const auto& account : envelope.sharing_weibo_ack().accounts()) {
        auto info = std::make_shared<WeiBoInfo>();
        info->type = account.type();
        // A malformed text costs only that text; the account stays in the list with its type and
        // its other text.
        info->publicContent = textOf(account.has_public_content(), account.public_content());
        info->privateContent = textOf(account.has_private_content(), account.private_content());
        list.push_back(std::move(info));
      }
      // The answer counts as consumed even with no delegate set.
      if (delegate_) delegate_->handleWeiboInfo(list);
      return true;
    }
    case KvSoc::SOC_SHARING_TEMPLATE_REQ: {
      // The service answers templates under the request's type, with the answer's own field.
      WeiBoShareTemplateList list;
      for (const auto& item : envelope.sharing_template_ack().templates()) {
        auto entry = std::make_shared<WeiBoShareTemplate>();
        entry->type = item.type();
        entry->content = textOf(item.has_content(), item.content());
        list.push_back(std::move(entry));
      }
      if (delegate_) delegate_->handleWeiboTemplateInfo(list);
      return true;
    }
    case KvSoc::SOC_SHARING_WEIBO_PUBLIC_ACK: {
      WeiBoInfoList list;
      for (const auto& account : envelope.sharing_weibo_public_ack().accounts()) {
        auto info = std::make_shared<WeiBoInfo>();
        info->type = account.type();
        // Only the public text is copied, so privateContent stays unset in these entries.
        info->publicContent = textOf(account.has_public_content(), account.public_content());
        list.push_back(std::move(info));
      }
      if (delegate_) delegate_->handleWeiboPublicInfo(list);
      return true;
    }
    default:
      return false;
  }
}
