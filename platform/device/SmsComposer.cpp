/*
 * Carries a text composer from being shown to its outcome, with device-wide settings, shown
 * composers and sent messages held in one shared state object. Presenting lists the composer and,
 * if an automatic outcome is set, posts a finish; finishing records the message, calls the carrier
 * at once and posts the delegate's call. A finished composer stays listed until dismiss() is
 * called, which the delegate may do.
 */
#include "platform/device/SmsComposer.h"

#include <algorithm>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/foundation/Configuration.h"

namespace platform {
namespace {

struct State {
  bool canSendText = true;
  std::optional<MessageComposeResult> automatic;
  std::vector<std::shared_ptr<SmsComposer>> presented;
  std::vector<SentTextMessage> sent;
  SmsComposer::Carrier carrier;
  std::string phoneNumber = "13800138000";

  // The configuration is read only here, so a later change does not reach a state already built;
  // the tests call reset() before they set a new root.
  State() {
    Value device = Configuration::sharedObject().section("device");
    if (device["canSendText"].isBool()) canSendText = device["canSendText"].asBool();
    if (device["phoneNumber"].isString()) phoneNumber = device["phoneNumber"].asString();
    const Value& r = device["smsResult"];
    if (r.isString()) {
      if (r.asString() == "sent")
        automatic = MessageComposeResult::Sent;
      else if (r.asString() == "cancelled")
        automatic = MessageComposeResult::Cancelled;
      else if (r.asString() == "failed")
        automatic = MessageComposeResult::Failed;
      else
        logError(__func__, "Unknown smsResult \"%s\" in the configuration; ignored", r.asString().c_str());
    }
  }
};

State& state() { return SharedObject<State>::get("SmsComposer"); }

}  // namespace

bool SmsComposer::canSendText() { return state().canSendText; }
void SmsComposer::setCanSendText(bool can) { state().canSendText = can; }
void SmsComposer::setAutomaticResult(std::optional<MessageComposeResult> result) { state().automatic = result; }
std::vector<std::shared_ptr<SmsComposer>> SmsComposer::presentedComposers() { return state().presented; }
std::vector<SentTextMessage> SmsComposer::sentMessages() { return state().sent; }
void SmsComposer::setCarrier(Carrier carrier) { state().carrier = std::move(carrier); }
std::string SmsComposer::phoneNumber() { return state().phoneNumber; }
void SmsComposer::reset() { SharedObject<State>::reset(); }

SmsComposer::~SmsComposer() = default;

bool SmsComposer::present(bool /*animated*/) {
  // lock() gives null for a composer that no shared_ptr owns, where shared_from_this() would
  // throw.
  auto self = std::static_pointer_cast<SmsComposer>(weak_from_this().lock());
  if (!self || presented_) return false;
  presented_ = true;
  auto& s = state();
  s.presented.push_back(self);
  if (s.automatic) {
    MessageComposeResult result = *s.automatic;
    std::weak_ptr<SmsComposer> weak = self;
    RunLoop::main().post([weak, result] {
      if (auto c = weak.lock()) c->finish(result);
    });
  }
  return true;
}

void SmsComposer::dismiss(bool /*animated*/) {
  if (!presented_) return;
  // Cleared before the erase, because the list may hold the last reference and erasing it can then
  // destroy this composer.
  presented_ = false;
  auto& p = state().presented;
  p.erase(std::remove_if(p.begin(), p.end(), [this](auto& c) { return c.get() == this; }), p.end());
}

bool SmsComposer::finish(MessageComposeResult result) {
  // finished_ is never cleared, so a composer dismissed and presented again still has no second
  // outcome.
  if (!presented_ || finished_) return false;
  finished_ = true;
  if (result == MessageComposeResult::Sent) {
    if (canSendText()) {
      SentTextMessage message{recipients_, body_, phoneNumber()};
      state().sent.push_back(message);
      // Copied: the carrier may replace itself.
      if (Carrier carrier = state().carrier) carrier(message);
    } else {
      // A refused send is neither recorded nor carried, yet finish() returns true and the delegate
      // hears Failed.
      result = MessageComposeResult::Failed;
    }
  }
  std::weak_ptr<SmsComposer> weak = std::static_pointer_cast<SmsComposer>(shared_from_this());
  RunLoop::main().post([weak, result] {
    auto c = weak.lock();
    // The delegate is looked up when the turn runs, so one cleared in the meantime is not called.
    if (c && c->delegate_) c->delegate_->messageComposeViewController(*c, result);
  });
  return true;
}

}  // namespace platform
