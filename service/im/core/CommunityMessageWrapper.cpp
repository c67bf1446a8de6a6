/*
 * Takes a community notice from the link, acknowledges it by its id, and builds a CommunityMessage
 * from its tagged text if the notice is meant for this platform and app version.
 * CommunityMessageCore owns the wrapper and installs itself as its delegate, so a message passes
 * from the wrapper to the core and on to the core's own delegate. The acknowledgement confirms
 * receipt only: it goes out before the text is examined.
 */
#include "service/im/core/CommunityMessageWrapper.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "utils/device/CoreUtils.h"

using KvProtos::KvProto;

namespace {
constexpr int kSystemMessageInfo2Notify = 249;
constexpr int kSystemMessageInfo2Ack = 294;
}  // namespace

CommunityMessageWrapper::CommunityMessageWrapper(CommunityMessageCoreDelegate* delegate)
    : delegate_(delegate) {}
CommunityMessageWrapper::CommunityMessageWrapper(std::shared_ptr<ProtoLink> link,
                                                 CommunityMessageCoreDelegate* delegate)
    : BaseWrapper(std::move(link)), delegate_(delegate) {}
CommunityMessageWrapper::~CommunityMessageWrapper() = default;

bool CommunityMessageWrapper::handleProtocol(const std::shared_ptr<ProxyProtocol>& protocol) {
  platform::assertMainThread();
  if (!protocol || protocol->type() != ProxyProtocol::kTypeKvProto) return false;
  if (static_cast<int>(protocol->kvProto().type()) != kSystemMessageInfo2Notify) return false;
  return handleSystemMessageInfo2Notify(protocol->kvProto());
}

// Returns true on every path, since the caller has already matched the envelope type; a notice
// that can't be used is still consumed.
bool CommunityMessageWrapper::handleSystemMessageInfo2Notify(const KvProto& proto) {
  platform::assertMainThread();
  // Without a delegate the notice is consumed before the acknowledgement, so none is sent.
  if (!delegate_) return true;
  if (!proto.has_system_message_info2_notify()) {
    logError("CommunityMessageWrapper::handleSystemMessageInfo2Notify",
             "No system_message_info2_notify detected");
    return true;
  }
  const auto& notify = proto.system_message_info2_notify();
  if (!notify.has_text()) {
    logError("CommunityMessageWrapper::handleSystemMessageInfo2Notify", "No any message detected");
    return true;
  }
  // Stands before the parsing so that notices for another platform or version are acknowledged
  // too. Moved below the null check, it would leave those unanswered.
  sendSystemMessageInfo2Ack(notify.msg_id());
  auto message = messageFromBody(notify.msg_id(), notify.text(), platform::Clock::current().nowSeconds());
  if (message) delegate_->onCommunityMessageArrived(message);
  return true;
}

void CommunityMessageWrapper::sendSystemMessageInfo2Ack(uint32_t msgId) {
  platform::assertMainThread();
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(kSystemMessageInfo2Ack));
  proto.mutable_system_message_info2_ack()->set_msg_id(msgId);
  link().writeProto(ProxyProtocol::protocolWithKvProto(proto));
}

// Gives null when the platform, the lowest version, the content or the message inside it is
// missing, or when the notice is not for this app. The highest version, the title and the logo may
// be absent.
std::shared_ptr<CommunityMessage> CommunityMessageWrapper::messageFromBody(uint32_t msgId,
                                                                           const std::string& body,
                                                                           int64_t arrival) {
  const auto platformName = CoreUtils::findXmlTag(body, "<platform>", "</platform>");
  const auto fromVersion = CoreUtils::findXmlTag(body, "<from_version>", "</from_version>");
  const auto toVersion = CoreUtils::findXmlTag(body, "<to_version>", "</to_version>");
  const auto content = CoreUtils::findXmlTag(body, "<content>", "</content>");
  // Searched inside the content only, so a message tag elsewhere in the body is not taken.
  const auto text = content ? CoreUtils::findXmlTag(*content, "<message>", "</message>") : std::nullopt;
  const auto title = CoreUtils::findXmlTag(body, "<title>", "</title>");
  const auto logo = CoreUtils::findXmlTag(body, "<logo>", "</logo>");
  if (!platformName || !fromVersion || !content || !text) return nullptr;
  // The comparison is exact, including upper and lower case.
  if (*platformName != "all" && *platformName != "iphone") return nullptr;

  const platform::Value bundleVersion = CoreUtils::readPList("Info", "CFBundleVersion");
  const int64_t current =
      CoreUtils::convertVersionToInt(bundleVersion.isString() ? bundleVersion.asString() : "");
  const int64_t from = CoreUtils::convertVersionToInt(*fromVersion);
  const int64_t to = toVersion ? CoreUtils::convertVersionToInt(*toVersion) : 0;
  // Both ends are included, and an upper end of 0 means no limit, whether the tag is absent or
  // converts to 0. With converted values from 10 and to 20, a current 20 passes and 21 does not;
  // with to 0, 21 passes.
  if (from > current || (to != 0 && current > to)) return nullptr;

  auto message = std::make_shared<CommunityMessage>();
  message->setTitle(title ? *title : std::string(kDefaultTitle));
  // The field is signed, so an id above 2147483647 is stored as a negative number; the
  // acknowledgement carries the unsigned one.
  message->setMessageid(static_cast<int32_t>(msgId));
  message->setContent(*text);
  message->setTime(static_cast<int32_t>(arrival));
  message->setRead_status(0);
  message->setDeal_status(0);
  message->setReserve1(0);
  message->setReserve2(0);
  message->setMessage_flag(0);
  message->setMessage_type(0);
  // The logo text travels in the third reserve field, which is left untouched when the notice has
  // none.
  if (logo) message->setReserve3(*logo);
  return message;
}

// The wrapper's constructor only stores the pointer, so passing this before the core is fully
// built is fine.
CommunityMessageCore::CommunityMessageCore()
    : wrapper_(std::make_unique<CommunityMessageWrapper>(static_cast<CommunityMessageCoreDelegate*>(this))) {}
CommunityMessageCore::CommunityMessageCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(std::make_unique<CommunityMessageWrapper>(std::move(link),
                                                         static_cast<CommunityMessageCoreDelegate*>(this))) {}
// Detaches first, so the wrapper can't call back into a core that is being destroyed.
CommunityMessageCore::~CommunityMessageCore() { wrapper_->setDelegate(nullptr); }

void CommunityMessageCore::setDelegate(CommunityMessageCoreDelegate* delegate) { delegate_ = delegate; }

// Passes the message on; with no delegate set on the core it is dropped here.
void CommunityMessageCore::onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& message) {
  if (delegate_) delegate_->onCommunityMessageArrived(message);
}
