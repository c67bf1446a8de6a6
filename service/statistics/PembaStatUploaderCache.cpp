#include "service/statistics/PembaStatUploaderCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/KeyedArchiver.h"

namespace {

std::shared_ptr<PembaStatEvent> asEvent(const platform::Value& v) {
  return std::dynamic_pointer_cast<PembaStatEvent>(v.asObject());
}

}  // namespace

PembaStatUploaderCache::PembaStatUploaderCache(const std::string& rootPath) : rootPath_(rootPath) {
  PembaStatEvent::registerArchiveClasses();
  struct stat st {};
  if (::stat(rootPath_.c_str(), &st) != 0 && ::mkdir(rootPath_.c_str(), 0755) != 0) {
    logError("PembaStatUploaderCache",
             "[Error] failed to create cache folder for PembaStatUploader with error: %s",
             std::strerror(errno));
  }
  loadQueue(Queue::Install);
  loadQueue(Queue::DailyStartup);
}

std::string PembaStatUploaderCache::queuePath(Queue queue) const {
  return pathOf(queue == Queue::Install ? "installEventQueue" : "dailyStartupEventQueue");
}

std::string PembaStatUploaderCache::lastReportedPath(Queue queue) const {
  return pathOf(queue == Queue::Install ? "lastReportedInstallEvent" : "lastReportedDailyStartupEvent");
}

void PembaStatUploaderCache::loadQueue(Queue queue) {
  const platform::Value root = platform::KeyedUnarchiver::unarchiveObjectWithFile(queuePath(queue));
  auto items = platform::asMutableArray(root);
  list(queue) = items ? items->items : platform::Value::Array();
}

void PembaStatUploaderCache::saveQueue(Queue queue) {
  const std::string path = queuePath(queue);
  if (list(queue).empty()) {
    ::unlink(path.c_str());
    return;
  }
  auto items = std::make_shared<platform::MutableArray>(list(queue));
  if (!platform::KeyedArchiver::archiveRootObject(platform::Value(items), path)) {
    logError("PembaStatUploaderCache", "failed to write %s", path.c_str());
  }
}

std::shared_ptr<PembaStatEvent> PembaStatUploaderCache::lastReported(Queue queue) {
  auto& held = queue == Queue::Install ? lastReportedInstall_ : lastReportedDaily_;
  if (!held) held = PembaStatEvent::eventWithContentsOfFile(lastReportedPath(queue));
  return held;
}

void PembaStatUploaderCache::setLastReported(Queue queue, std::shared_ptr<PembaStatEvent> event) {
  auto& held = queue == Queue::Install ? lastReportedInstall_ : lastReportedDaily_;
  held = std::move(event);
  const std::string path = lastReportedPath(queue);
  if (held) {
    held->writeToFile(path);
  } else {
    ::unlink(path.c_str());
  }
}

int32_t PembaStatUploaderCache::compareEvent(const std::shared_ptr<PembaStatEvent>& first,
                                             const std::shared_ptr<PembaStatEvent>& second,
                                             Queue queue) const {
  if (!first || !second) return 255;
  const platform::Value a = first->objectForKey(decidingKey(queue));
  const platform::Value b = second->objectForKey(decidingKey(queue));
  if (!a.isNumber() || !b.isNumber()) return 255;
  if (queue == Queue::Install) {
    const double va = a.asDouble(), vb = b.asDouble();
    return va < vb ? -1 : (va > vb ? 1 : 0);
  }
  const platform::Calendar calendar;
  const platform::Date da =
      calendar.startOfDayForDate(platform::Date::dateWithTimeIntervalSince1970(a.asDouble()));
  const platform::Date db =
      calendar.startOfDayForDate(platform::Date::dateWithTimeIntervalSince1970(b.asDouble()));
  return da < db ? -1 : (da > db ? 1 : 0);
}

void PembaStatUploaderCache::queue(const std::shared_ptr<PembaStatEvent>& event, Queue queue,
                                   bool firstInstall) {
  if (queue == Queue::Install) event->setObject(platform::Value(firstInstall ? 1 : 0), "new");
  list(queue).push_back(platform::Value(std::static_pointer_cast<platform::Object>(event)));
  saveQueue(queue);
}

bool PembaStatUploaderCache::validateThenQueueEvent(const std::shared_ptr<PembaStatEvent>& event,
                                                    Queue queue) {
  if (!event) return false;
  if (!event->objectForKey(decidingKey(queue)).isNumber()) return false;
  if (auto waiting = lastEventOfQueue(queue)) {
    if (compareEvent(waiting, event, queue) != -1) return false;
    this->queue(event, queue, false);
    return true;
  }
  if (auto reported = lastReported(queue)) {
    if (compareEvent(reported, event, queue) != -1) return false;
    this->queue(event, queue, false);
    return true;
  }
  this->queue(event, queue, true);
  return true;
}

std::shared_ptr<PembaStatEvent> PembaStatUploaderCache::firstEventOfQueue(Queue queue) {
  auto& items = list(queue);
  if (items.empty()) return nullptr;
  size_t i = 0;
  std::shared_ptr<PembaStatEvent> found;
  for (; i < items.size(); ++i) {
    auto e = asEvent(items[i]);
    if (e && e->act() == std::string(actOf(queue))) {
      found = e;
      break;
    }
  }
  if (i > 0) {
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i));
    saveQueue(queue);
  }
  return found;
}

std::shared_ptr<PembaStatEvent> PembaStatUploaderCache::lastEventOfQueue(Queue queue) {
  auto& items = list(queue);
  if (items.empty()) return nullptr;
  size_t keep = items.size();
  std::shared_ptr<PembaStatEvent> found;
  for (; keep > 0; --keep) {
    auto e = asEvent(items[keep - 1]);
    if (e && e->act() == std::string(actOf(queue))) {
      found = e;
      break;
    }
  }
  if (keep < items.size()) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(keep), items.end());
    saveQueue(queue);
  }
  return found;
}

void PembaStatUploaderCache::markFirstEventReported(Queue queue) {
  auto first = firstEventOfQueue(queue);
  if (!first) return;
  setLastReported(queue, first);
  auto& items = list(queue);
  items.erase(items.begin());
  saveQueue(queue);
}
