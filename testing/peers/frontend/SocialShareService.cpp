/*
 * Plays the social sharing service on the loopback front end: it takes social envelopes out of
 * transmitted data, answers them from scripted accounts, templates and refusals, and wraps each
 * answer in a notify envelope. A request goes from the peer's handler through onTransmit, which
 * finds the sender's uid, to answer, which records it and builds the reply. Tests change and read
 * the same state from their own threads, so one mutex guards it all. Bindings made by a client
 * show up in accounts(), just as those preset by setAccounts show up in the client's answers.
 */
#include "testing/peers/frontend/SocialShareService.h"

#include <algorithm>
#include <set>

#include "kivo_cs.pb.h"
#include "platform/core/ThreadAnnotations.h"
#include "testing/peers/frontend/FrontendPeer.h"

namespace kivotest {

using KvProtos::KvProto;
using KvSocProtos::KvSoc;

namespace {

KvProto notifyOf(const KvSoc& envelope) {
  KvProto out;
  out.set_type(KvProto::TRANSMIT_DATA_NOTIFY);
  out.mutable_transmit_data_notify()->set_type(KvProtos::TRANSMIT_TYPE_SOCIAL);
  out.mutable_transmit_data_notify()->set_data(envelope.SerializeAsString());
  return out;
}

// Numbers outside the enum become WEIBO_TYPE_NONE, so a test or client may use an undeclared type
// and the typed setters still get a declared value.
KvSocProtos::WeiboType weiboTypeOf(int type) {
  return KvSocProtos::WeiboType_IsValid(type) ? static_cast<KvSocProtos::WeiboType>(type)
                                              : KvSocProtos::WEIBO_TYPE_NONE;
}

// A refusal code that the enum does not declare goes out as RESULT_1, not as the number given to
// refuse().
KvSocProtos::Result resultOf(int code) {
  return KvSocProtos::Result_IsValid(code) ? static_cast<KvSocProtos::Result>(code) : KvSocProtos::RESULT_1;
}

}  // namespace

struct SocialShareService::State {
  mutable platform::Mutex mutex;
  std::function<uint32_t(uint64_t)> uidLookup GUARDED_BY(mutex);
  // Keyed by uid, then by account type, so a user holds at most one account per type and answers
  // list them in ascending type order.
  std::map<uint32_t, std::map<int, PeerSocialAccount>> accounts GUARDED_BY(mutex);
  std::vector<std::pair<uint32_t, std::string>> templates GUARDED_BY(mutex);
  // Keyed by the request's type, not the answer's; a missing entry means result 0.
  std::map<int, int> refusals GUARDED_BY(mutex);
  std::set<int> silent GUARDED_BY(mutex);
  std::vector<PeerSocialRequest> requests GUARDED_BY(mutex);

  // Builds the answer of one request; nullopt when the request is not ours or gets no answer.
  std::optional<KvSoc> answer(uint32_t uid, const KvSoc& request) EXCLUDES(mutex) {
    platform::MutexLock lock(mutex);
    // Recorded before the silence check, so a test can still see a request that gets no answer.
    requests.push_back({uid, request});
    if (silent.count(request.type())) return std::nullopt;
    auto refused = refusals.find(request.type());
    // Only the bind and unbind cases use this result; the listing, template and public cases
    // answer the same with a refusal set.
    const int result = refused == refusals.end() ? 0 : refused->second;
    KvSoc out;
    switch (request.type()) {
      case KvSoc::SOC_SHARING_BIND_WEIBO_REQ: {
        const auto& info = request.sharing_bind_weibo_req().account();
        // A refused bind leaves the stored accounts alone, yet its answer still echoes the account
        // sent. An accepted one replaces an account of the same type.
        if (result == 0) {
          accounts[uid][info.type()] = {info.type(), info.private_content(), info.public_content()};
        }
        out.set_type(KvSoc::SOC_SHARING_BIND_WEIBO_ACK);
        auto* ack = out.mutable_sharing_bind_weibo_ack();
        ack->set_result(resultOf(result));
        *ack->mutable_account() = info;
        return out;
      }
      case KvSoc::SOC_SHARING_UNBIND_WEIBO_REQ: {
        const int type = request.sharing_unbind_weibo_req().type();
        // Unbinding a type the user does not hold erases nothing and still reports result 0.
        if (result == 0) accounts[uid].erase(type);
        out.set_type(KvSoc::SOC_SHARING_UNBIND_WEIBO_ACK);
        auto* ack = out.mutable_sharing_unbind_weibo_ack();
        ack->set_result(resultOf(result));
        ack->set_type(weiboTypeOf(type));
        return out;
      }
      case KvSoc::SOC_SHARING_WEIBO_REQ: {
        out.set_type(KvSoc::SOC_SHARING_WEIBO_ACK);
        auto* ack = out.mutable_sharing_weibo_ack();
        for (const auto& [type, account] : accounts[uid]) {
          auto* info = ack->add_accounts();
          info->set_type(weiboTypeOf(account.type));
          info->set_private_content(account.privateContent);
          info->set_public_content(account.publicContent);
        }
        return out;
      }
      case KvSoc::SOC_SHARING_TEMPLATE_REQ: {
        // The service answers the template request under its own type.
        out.set_type(KvSoc::SOC_SHARING_TEMPLATE_REQ);
        // The content goes in the ack field even though the envelope carries the request's type.
        auto* ack = out.mutable_sharing_template_ack();
        for (const auto& [kind, content] : templates) {
          auto* item = ack->add_templates();
          item->set_type(kind);
          item->set_content(content);
        }
        return out;
      }
      case KvSoc::SOC_SHARING_WEIBO_PUBLIC_REQ: {
        const auto& req = request.sharing_weibo_public_req();
        std::vector<uint32_t> uids(req.field_1().begin(), req.field_1().end());
        // A request that names no users asks about the sender.
        if (uids.empty()) uids.push_back(uid);
        out.set_type(KvSoc::SOC_SHARING_WEIBO_PUBLIC_ACK);
        auto* ack = out.mutable_sharing_weibo_public_ack();
        for (uint32_t who : uids) {
          for (int type : req.types()) {
            // Entries follow the order of users, then of requested types; pairs not held are
            // skipped. With users 5 and 6 and types 1 and 2, where 5 holds only 1 and 6 holds
            // both, the answer lists 5/1, 6/1, 6/2. Private content is left out.
            auto& held = accounts[who];
            auto it = held.find(type);
            if (it == held.end()) continue;
            auto* entry = ack->add_accounts();
            entry->set_field_1(who);
            entry->set_type(weiboTypeOf(type));
            entry->set_public_content(it->second.publicContent);
          }
        }
        return out;
      }
      default:
        // Removes the entry pushed above; the lock has been held since, so the last one is still
        // this request.
        requests.pop_back();  // not a sharing request: another service's
        return std::nullopt;
    }
  }

  void onTransmit(const KvProto& in, FrontendSession& session) EXCLUDES(mutex) {
    if (!in.has_transmit_data_send()) return;
    const auto& send = in.transmit_data_send();
    if (send.type() != KvProtos::TRANSMIT_TYPE_SOCIAL) return;
    KvSoc request;
    if (!request.ParseFromString(send.data())) return;
    uint32_t uid = 0;
    {
      // The lock ends with this block because answer() takes the same mutex. The lookup runs under
      // it, so it must not call back into this service. Without a lookup the uid stays 0.
      platform::MutexLock lock(mutex);
      if (uidLookup) uid = uidLookup(session.id());
    }
    if (auto out = answer(uid, request)) session.send(notifyOf(*out));
  }
};

SocialShareService::SocialShareService(FrontendPeer& peer) : state_(std::make_shared<State>()), peer_(peer) {
  auto s = state_;
  // Shared with the other social services on 279: each answers only its own requests.
  peer_.alsoOnType(KvProto::TRANSMIT_DATA_SEND,
                   [s](const KvProto& in, FrontendSession& session) { s->onTransmit(in, session); });
}

// The handler holds the state, so it stays valid after this object is gone.
SocialShareService::~SocialShareService() = default;

void SocialShareService::setUidLookup(std::function<uint32_t(uint64_t)> lookup) {
  platform::MutexLock lock(state_->mutex);
  state_->uidLookup = std::move(lookup);
}

// Replaces everything the user held. When two accounts share a type, the later one in the list
// stays.
void SocialShareService::setAccounts(uint32_t uid, std::vector<PeerSocialAccount> accounts) {
  platform::MutexLock lock(state_->mutex);
  auto& held = state_->accounts[uid];
  held.clear();
  for (auto& account : accounts) held[account.type] = std::move(account);
}

std::vector<PeerSocialAccount> SocialShareService::accounts(uint32_t uid) const {
  platform::MutexLock lock(state_->mutex);
  std::vector<PeerSocialAccount> out;
  auto it = state_->accounts.find(uid);
  if (it == state_->accounts.end()) return out;
  for (const auto& [type, account] : it->second) out.push_back(account);
  return out;
}

void SocialShareService::setTemplates(std::vector<std::pair<uint32_t, std::string>> kindAndContent) {
  platform::MutexLock lock(state_->mutex);
  state_->templates = std::move(kindAndContent);
}

// Code 0 lifts the refusal.
void SocialShareService::refuse(int socialType, int resultCode) {
  platform::MutexLock lock(state_->mutex);
  if (resultCode == 0) {
    state_->refusals.erase(socialType);
  } else {
    state_->refusals[socialType] = resultCode;
  }
}

void SocialShareService::silence(int socialType, bool silent) {
  platform::MutexLock lock(state_->mutex);
  if (silent) {
    state_->silent.insert(socialType);
  } else {
    state_->silent.erase(socialType);
  }
}

// Takes no state lock: handlers take the mutex while under the peer's lock, so calling the peer
// with the mutex held would reverse that order and could deadlock. False when the peer has no
// session to send to.
bool SocialShareService::push(const KvSoc& envelope) { return peer_.send(notifyOf(envelope)); }

std::vector<PeerSocialRequest> SocialShareService::requests() const {
  platform::MutexLock lock(state_->mutex);
  return state_->requests;
}

std::vector<PeerSocialRequest> SocialShareService::requestsOfType(int socialType) const {
  platform::MutexLock lock(state_->mutex);
  std::vector<PeerSocialRequest> out;
  for (const auto& r : state_->requests)
    if (r.envelope.type() == socialType) out.push_back(r);
  return out;
}

void SocialShareService::clearRequests() {
  platform::MutexLock lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace kivotest
