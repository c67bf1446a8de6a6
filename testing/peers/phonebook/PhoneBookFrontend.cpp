#include "testing/peers/phonebook/PhoneBookFrontend.h"

#include <deque>
#include <random>
#include <utility>

#include "platform/core/ThreadAnnotations.h"
#include "utils/codec/HashUtils.h"

namespace kivotest {
namespace {

using KvProtos::KvProto;

enum : int {
  kPhoneVerifyReq = 80,
  kPhoneVerifyAck = 81,
  kRegisterReq = 139,
  kRegisterAck = 140,
  kGetBindMobileReq = 195,
  kGetBindMobileAck = 196,
  kSearchContactReq = 197,
  kSearchContactAck = 198,
  kUpdateContactReq = 209,
  kUpdateContactAck = 210,
};

constexpr int kNotBound = 1;
constexpr int kCodeRejected = 1;
constexpr int kAlreadyBound = 7;
constexpr int kBindAnyway = 3;

KvProto envelope(int type) {
  KvProto proto;
  proto.set_type(static_cast<KvProto::Type>(type));
  return proto;
}

}  // namespace

struct PhoneBookFrontend::State {
  State(FrontendPeer& p, AccountFrontend& a) : peer(p), accounts(a) {}

  FrontendPeer& peer;
  AccountFrontend& accounts;
  mutable platform::Mutex mutex;
  std::map<uint32_t, std::string> bound GUARDED_BY(mutex);     // uid -> number
  std::map<std::string, std::string> codes GUARDED_BY(mutex);  // number -> last code sent
  std::map<uint32_t, std::string> pending GUARDED_BY(mutex);   // uid -> number waiting for its code
  std::map<uint32_t, std::map<uint32_t, std::vector<std::string>>> uploads GUARDED_BY(mutex);
  std::map<int, std::deque<int>> results GUARDED_BY(mutex);
  std::function<void(const std::string&, const std::string&)> smsListener GUARDED_BY(mutex);
  std::mt19937 random GUARDED_BY(mutex) = std::mt19937(std::random_device{}());

  std::optional<int> queued(int type) REQUIRES(mutex) {
    auto& queue = results[type];
    if (queue.empty()) return std::nullopt;
    const int r = queue.front();
    queue.pop_front();
    return r;
  }

  std::optional<uint32_t> ownerOf(const std::string& mobile) const REQUIRES(mutex) {
    for (const auto& [uid, number] : bound)
      if (number == mobile) return uid;
    return std::nullopt;
  }

  void handle(const KvProto& in, FrontendSession& session) {
    const uint32_t uid = accounts.sessionUid(session.id());
    if (uid == 0) return;
    std::function<void()> tell;  // the SMS listener, called once the lock is let go
    KvProto out;                 // the answer, sent after the listener has the code
    {
      platform::MutexLock lock(mutex);
      switch (static_cast<int>(in.type())) {
        case kGetBindMobileReq: {
          out = envelope(kGetBindMobileAck);
          auto* ack = out.mutable_get_bind_mobile_ack();
          auto it = bound.find(uid);
          const int result = queued(kGetBindMobileAck).value_or(it == bound.end() ? kNotBound : 0);
          ack->set_result(static_cast<KvProtos::GetBindMobileAck::Result>(result));
          ack->set_user(std::to_string(uid));
          if (it != bound.end()) ack->set_mobile(it->second);
          break;
        }
        case kPhoneVerifyReq: {
          if (!in.has_im_phone_verify_req()) return;
          const auto& req = in.im_phone_verify_req();
          out = envelope(kPhoneVerifyAck);
          auto* ack = out.mutable_im_phone_verify_ack();
          const auto owner = ownerOf(req.mobile());
          int result = 0;
          if (owner && *owner != uid && req.verify_op() != kBindAnyway) result = kAlreadyBound;
          result = queued(kPhoneVerifyAck).value_or(result);
          ack->set_result(static_cast<KvProtos::ImPhoneVerifyAck::Result>(result));
          ack->set_is_new(!owner.has_value());
          if (owner) ack->set_old_owner(std::to_string(*owner));
          if (result == 0) {
            const std::string code = std::to_string(100000 + random() % 900000);
            codes[req.mobile()] = code;
            pending[uid] = req.mobile();
            if (smsListener)
              tell = [listener = smsListener, mobile = req.mobile(), code] { listener(mobile, code); };
          }
          break;
        }
        case kRegisterReq: {
          if (!in.has_register_req()) return;
          const auto& req = in.register_req();
          out = envelope(kRegisterAck);
          auto* ack = out.mutable_register_ack();
          auto code = codes.find(req.mobile());
          auto waiting = pending.find(uid);
          const bool right = code != codes.end() && code->second == req.verify_code() &&
                             waiting != pending.end() && waiting->second == req.mobile();
          const int result = queued(kRegisterAck).value_or(right ? 0 : kCodeRejected);
          ack->set_result(static_cast<KvProtos::RegisterAck::Result>(result));
          if (result == 0) {
            if (const auto owner = ownerOf(req.mobile())) bound.erase(*owner);
            bound[uid] = req.mobile();
            pending.erase(uid);
            codes.erase(req.mobile());
            ack->set_mobile(req.mobile());
          }
          break;
        }
        case kUpdateContactReq: {
          if (!in.has_update_contact_req()) return;
          const auto& req = in.update_contact_req();
          auto& batch = uploads[uid][req.seq()];
          batch.assign(req.tags().begin(), req.tags().end());
          out = envelope(kUpdateContactAck);
          out.mutable_update_contact_ack()->set_result(
              static_cast<KvProtos::UpdateContactAck::Result>(queued(kUpdateContactAck).value_or(0)));
          out.mutable_update_contact_ack()->set_seq(req.seq());
          break;
        }
        case kSearchContactReq: {
          out = envelope(kSearchContactAck);
          auto* ack = out.mutable_search_contact_ack();
          ack->set_result(
              static_cast<KvProtos::SearchContactAck::Result>(queued(kSearchContactAck).value_or(0)));
          std::map<std::string, uint32_t> owners;  // digest of a bound number -> its user
          for (const auto& [owner, number] : bound)
            if (owner != uid) owners[HashUtils::md5HexString(number)] = owner;
          for (const auto& [index, batch] : uploads[uid])
            for (const auto& tag : batch) {
              auto it = owners.find(tag);
              if (it == owners.end()) continue;
              auto* match = ack->add_relationships();
              match->set_tag(tag);
              match->set_uid(it->second);
            }
          if (in.search_contact_req().has_is_auto_search())
            ack->set_is_auto_search(in.search_contact_req().is_auto_search());
          break;
        }
        default:
          return;
      }
    }
    if (tell) tell();
    session.send(out);
  }
};

PhoneBookFrontend::PhoneBookFrontend(FrontendPeer& peer, AccountFrontend& accounts)
    : state_(std::make_shared<State>(peer, accounts)) {
  auto s = state_;
  for (int type : {kGetBindMobileReq, kPhoneVerifyReq, kRegisterReq, kUpdateContactReq, kSearchContactReq})
    peer.onType(type, [s](const KvProto& in, FrontendSession& session) { s->handle(in, session); });
}

PhoneBookFrontend::~PhoneBookFrontend() = default;

void PhoneBookFrontend::bindNumber(uint32_t uid, const std::string& mobile) {
  platform::MutexLock lock(state_->mutex);
  state_->bound[uid] = mobile;
}

std::optional<std::string> PhoneBookFrontend::boundNumber(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->bound.find(uid);
  if (it == state_->bound.end()) return std::nullopt;
  return it->second;
}

void PhoneBookFrontend::queueResults(int answerType, std::vector<int> results) {
  platform::MutexLock lock(state_->mutex);
  for (int r : results) state_->results[answerType].push_back(r);
}

void PhoneBookFrontend::setSmsListener(std::function<void(const std::string&, const std::string&)> listener) {
  platform::MutexLock lock(state_->mutex);
  state_->smsListener = std::move(listener);
}

std::optional<std::string> PhoneBookFrontend::smsCode(const std::string& mobile) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->codes.find(mobile);
  if (it == state_->codes.end()) return std::nullopt;
  return it->second;
}

std::map<uint32_t, std::vector<std::string>> PhoneBookFrontend::uploads(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  auto it = state_->uploads.find(uid);
  if (it == state_->uploads.end()) return {};
  return it->second;
}

}  // namespace kivotest
