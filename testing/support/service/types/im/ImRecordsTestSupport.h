#pragma once
// For the tests of the IM records and their stores: the state-change notices of messages, attachments and
// buddy requests recorded with their old states, and the log lines written meanwhile.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/im/ImNotifications.h"

// Records the state-change notifications of the IM records and the log lines written meanwhile.
class StateChangeRecorder {
 public:
  struct Change {
    std::string name;
    const platform::Object* sender;
    platform::Value oldState;
  };

  StateChangeRecorder() {
    log_ = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log_);
    for (const char* name : {kImMessageStateChangeNotification, kImMsgAttachmentStateChangeNotification,
                             kBuddyRequestStateChangeNotification}) {
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            std::lock_guard<std::mutex> lock(mutex_);
            changes_.push_back({n.name, n.sender.get(), n.userInfo[kOldStateKey]});
          });
    }
  }
  ~StateChangeRecorder() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::Logger::removeAllWriters();
  }

  std::vector<Change> changes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    changes_.clear();
    log_->clear();
  }
  platform::MemoryLogWriter& log() { return *log_; }

 private:
  mutable std::mutex mutex_;
  std::vector<Change> changes_;
  std::shared_ptr<platform::MemoryLogWriter> log_;
};
