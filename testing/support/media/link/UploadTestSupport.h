#pragma once
// The owner side of the uploads in tests (test code only): an observer anchor that records every packet an
// upload delivers with event 700, marshalled, with the request's fields, and can pass it on to a hook.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/link/UploadSendRequest.h"
#include "media/protocol/ProtocolBase.h"

namespace uploadtest {

struct Delivery {
  void* sender = nullptr;
  uint32_t appId = 0;
  bool sendNow = false;
  uint32_t socketKind = 0;
  uint32_t uri = 0;
  std::string packet;  // the marshalled packet
};

class RecordingUploadOwner {
 public:
  RecordingUploadOwner() {
    anchor_ = NewObserverAnchor(&RecordingUploadOwner::Callback);
    anchor_->SetContext(this);
  }
  ~RecordingUploadOwner() { DeleteObserverAnchor(&anchor_); }
  RecordingUploadOwner(const RecordingUploadOwner&) = delete;
  RecordingUploadOwner& operator=(const RecordingUploadOwner&) = delete;

  MediaLibrary::ObserverAnchor* anchor() const { return anchor_; }

  // Runs on the delivering thread with the request (the packet is valid only during the call).
  void setHook(std::function<void(const UploadSendRequest&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }

  std::vector<Delivery> deliveries(uint32_t uri = 0) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (uri == 0) return deliveries_;
    std::vector<Delivery> out;
    for (const Delivery& d : deliveries_)
      if (d.uri == uri) out.push_back(d);
    return out;
  }
  size_t count(uint32_t uri = 0) const { return deliveries(uri).size(); }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.clear();
  }

 private:
  static bool Callback(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload) {
    auto* self = static_cast<RecordingUploadOwner*>(anchor->GetContext());
    if (code != kUploadSendEvent || payload == nullptr) return false;
    const auto* request = static_cast<const UploadSendRequest*>(payload);
    Delivery d;
    d.sender = sender;
    d.appId = request->appId;
    d.sendNow = request->sendNow;
    d.socketKind = request->socketKind;
    if (request->packet != nullptr) {
      d.uri = request->packet->GetUri();
      d.packet.resize(request->packet->GetBufferSize());
      d.packet.resize(request->packet->Serialize(d.packet.data(), uint32_t(d.packet.size())));
    }
    std::function<void(const UploadSendRequest&)> hook;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->deliveries_.push_back(d);
      hook = self->hook_;
    }
    if (hook) hook(*request);
    return false;
  }

  MediaLibrary::ObserverAnchor* anchor_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Delivery> deliveries_;
  std::function<void(const UploadSendRequest&)> hook_;
};

}  // namespace uploadtest
