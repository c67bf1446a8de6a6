#pragma once
// The statistics uploader's on-disk lists of install and daily start-up events waiting to be sent, and the
// last one of each kind the collector took.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "service/statistics/PembaStatEvent.h"

// The uploader's on-disk record of install and daily start-up events: the events waiting to be sent (one
// list per kind, oldest first) and the last event of each kind the collector took. Each is a keyed archive
// in the cache folder. The lists decide that an install event goes once per version and a daily start-up
// event once per calendar day. Used on the uploader queue only.
class PembaStatUploaderCache {
 public:
  enum class Queue { Install, DailyStartup };

  static constexpr const char* kFolderName = "com.kivo.PembaStatUploader";
  static constexpr const char* kInstallAct = "mbsdkinstall";
  static constexpr const char* kDailyStartupAct = "mbsdkrun";

  // Makes the folder when missing (not its parents) and loads both waiting lists.
  explicit PembaStatUploaderCache(const std::string& rootPath);

  const std::string& rootPath() const { return rootPath_; }
  std::string pathOf(const char* fileName) const { return rootPath_ + "/" + fileName; }

  bool validateThenQueueInstallEvent(const std::shared_ptr<PembaStatEvent>& event) {
    return validateThenQueueEvent(event, Queue::Install);
  }
  bool validateThenQueueDailyStartupEvent(const std::shared_ptr<PembaStatEvent>& event) {
    return validateThenQueueEvent(event, Queue::DailyStartup);
  }
  bool validateThenQueueEvent(const std::shared_ptr<PembaStatEvent>& event, Queue queue);

  std::shared_ptr<PembaStatEvent> firstInstallEvent() { return firstEventOfQueue(Queue::Install); }
  std::shared_ptr<PembaStatEvent> firstDailyStattupEvent() { return firstEventOfQueue(Queue::DailyStartup); }
  std::shared_ptr<PembaStatEvent> lastInstallEvent() { return lastEventOfQueue(Queue::Install); }
  std::shared_ptr<PembaStatEvent> firstEventOfQueue(Queue queue);
  std::shared_ptr<PembaStatEvent> lastEventOfQueue(Queue queue);

  void markFirstInstallEventReported() { markFirstEventReported(Queue::Install); }
  void markFirstDailyStartupEventReported() { markFirstEventReported(Queue::DailyStartup); }

  std::shared_ptr<PembaStatEvent> lastReportedInstallEvent() { return lastReported(Queue::Install); }
  void setLastReportedInstallEvent(std::shared_ptr<PembaStatEvent> e) {
    setLastReported(Queue::Install, std::move(e));
  }
  std::shared_ptr<PembaStatEvent> lastReportedDailyStartupEvent() {
    return lastReported(Queue::DailyStartup);
  }
  void setLastReportedDailyStartupEvent(std::shared_ptr<PembaStatEvent> e) {
    setLastReported(Queue::DailyStartup, std::move(e));
  }

  // -1, 0 or 1 as the first event is earlier than, equal to or later than the second by the list's deciding
  // value ("ver" for installs, the calendar day of "time" for daily start-ups); 255 when it cannot tell.
  int32_t compareEvent(const std::shared_ptr<PembaStatEvent>& first,
                       const std::shared_ptr<PembaStatEvent>& second, Queue queue) const;

  void updateInstallEventQueueCache() { saveQueue(Queue::Install); }
  void updateDailyStartupEventQueueCache() { saveQueue(Queue::DailyStartup); }

  const platform::Value::Array& installEventQueue() const { return installQueue_; }
  const platform::Value::Array& dailyStartupEventQueue() const { return dailyQueue_; }

 private:
  platform::Value::Array& list(Queue queue) { return queue == Queue::Install ? installQueue_ : dailyQueue_; }
  std::string queuePath(Queue queue) const;
  std::string lastReportedPath(Queue queue) const;
  static const char* actOf(Queue queue) { return queue == Queue::Install ? kInstallAct : kDailyStartupAct; }
  static const char* decidingKey(Queue queue) { return queue == Queue::Install ? "ver" : "time"; }
  void loadQueue(Queue queue);
  void saveQueue(Queue queue);
  void queue(const std::shared_ptr<PembaStatEvent>& event, Queue queue, bool firstInstall);
  void markFirstEventReported(Queue queue);
  std::shared_ptr<PembaStatEvent> lastReported(Queue queue);
  void setLastReported(Queue queue, std::shared_ptr<PembaStatEvent> event);

  std::string rootPath_;
  platform::Value::Array installQueue_;
  platform::Value::Array dailyQueue_;
  std::shared_ptr<PembaStatEvent> lastReportedInstall_;
  std::shared_ptr<PembaStatEvent> lastReportedDaily_;
};
