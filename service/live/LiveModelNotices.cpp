// The live notices, the subscription content with its counters and the read history of the live model.
#include <cstdio>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/live/LiveModel.h"
#include "service/live/LiveNoticeParser.h"
#include "utils/files/FileUtils.h"

using platform::Value;

namespace {

// Several callers below treat 0 as nobody signed in. It is asked afresh on each call, so the
// answer follows an account change.
uint32_t myUid() { return AuthModel::sharedObject().myUid(); }
uint32_t nowSeconds() { return static_cast<uint32_t>(platform::Clock::current().nowSeconds()); }
// Minutes are the unit of a read mark's low half, so live starts, programme starts and stored
// marks can be compared directly.
uint32_t nowMinute() { return nowSeconds() / 60; }

// The start minute of a playing live and of a programme (its start is in milliseconds since 1970).
uint32_t liveStartMinute(const LiveInfo& live, uint32_t minute) {
  // The live time is taken as minutes already running: at minute 29000100 a live time of 25 gives
  // 29000075. A live without one counts as starting now. As the result depends on the current
  // minute, two calls for the same live can differ slightly; isNewLive tolerates that.
  return minute - static_cast<uint32_t>(live.liveTime().value_or(0));
}
uint32_t programStartMinute(const ProgramInfo& program) {
  // 60000 milliseconds make a minute, so 1740000000000 becomes 29000000. A programme without a
  // start gets minute 0.
  return static_cast<uint32_t>(program.start().value_or(0) / 60000);
}

std::string latestTimeKey(uint32_t uid) {
  // The uid is written as a signed number, as in the read-history file name, so one above
  // 2147483647 appears negative in both. Changing the cast would orphan the values already stored
  // for such users.
  return std::string(kMySubscribeNotifyLatestTimeKey) + "_" + std::to_string(static_cast<int32_t>(uid));
}

std::string readHistoryFileOf(uint32_t uid) {
  const std::string dir = FileUtils::getLocalDirectory(kLocalDirectoryLiveThumb);
  // An empty path means there is no place for the file; readMarksFile then gives no marks and
  // writeMarksFile does nothing.
  if (dir.empty()) return {};
  char name[64];
  std::snprintf(name, sizeof name, kSubscribeReadHistoryFileFormat, static_cast<int32_t>(uid));
  return dir + name;
}

// A missing or unreadable file gives an empty set, so a user without history simply starts with no
// marks.
std::set<uint64_t> readMarksFile(const std::string& path) {
  std::string contents;
  if (path.empty() || !platform::readFile(path, &contents)) return {};
  return LiveNoticeParser::unarchiveReadMarks(platform::Bytes(contents.begin(), contents.end()));
}

void writeMarksFile(const std::string& path, const std::set<uint64_t>& marks) {
  if (path.empty()) return;
  const auto slash = path.rfind('/');
  // The directory has to exist before the write, as the first save may come before anything else
  // has created it.
  if (slash != std::string::npos) platform::Paths::ensureDirectory(path.substr(0, slash));
  const auto bytes = LiveNoticeParser::archiveReadMarks(marks);
  if (!platform::writeFileAtomically(path, std::string(bytes.begin(), bytes.end())))
    logError("LiveModel", "the read history could not be written");
}

// The format under "subscribe_start" with the live's name as its one argument; the name is never read as
// a format.
std::string liveStartMessage(const std::string& name) {
  std::string format = platform::Bundle::mainBundle().localizedStringForKey("subscribe_start", "", "text");
  // Only the first placeholder found is replaced, with %s tried before %@. A format with neither
  // is returned as it stands, without the name.
  for (const char* placeholder : {"%s", "%@"}) {
    const auto at = format.find(placeholder);
    if (at != std::string::npos) return format.replace(at, 2, name);
  }
  return format;
}

}  // namespace

std::string LiveModel::getSubscribeReadHistoryFileName() { return readHistoryFileOf(myUid()); }

// --- Notices ---

void LiveModel::onSystemMessage(const std::string& text, uint32_t appId, uint32_t msgType, uint32_t msgClass,
                                uint32_t) {
  platform::assertMainThread();
  if (msgType != 0 || msgClass != 2) return;
  if (appId != LiveNoticeParser::kSystemMessageAppLive && appId != LiveNoticeParser::kSystemMessageAppProgram)
    return;
  auto weak = weakSelf();
  // The job holds only a weak reference and locks it back on the main queue, so the model is never
  // kept alive, or destroyed, by the parser queue.
  parserQueue_->async([weak, text, appId] {
    auto info = LiveNoticeParser::parseSystemMessage(text, appId);
    if (!info) return;
    platform::dispatchAsyncMain([weak, info] {
      auto model = weak.lock();
      if (!model) return;
      auto live = std::make_shared<LiveInfo>();
      live->setSid(info->sid());
      live->setSubSid(info->subsid());
      live->setLiveName(info->name());
      // This runs before the post, so when the application is not active a listener of the notice
      // already finds liveNotifiedInBackground_ set. onFollowNotice uses the opposite order.
      model->notifyLiveStart(live);
      platform::NotificationCenter::defaultCenter().post(kSystemMessageNotification, info);
    });
  });
}

void LiveModel::onFollowNotice(const std::string& text, uint32_t type) {
  platform::assertMainThread();
  if (type != LiveNoticeParser::kFollowNoticeLiveStart) return;
  auto weak = weakSelf();
  parserQueue_->async([weak, text] {
    auto info = LiveNoticeParser::parseFollowNotice(text);
    if (!info) return;
    platform::dispatchAsyncMain([weak, info] {
      auto model = weak.lock();
      if (!model) return;
      platform::NotificationCenter::defaultCenter().post(kFollowNoticeNotification, info);
      auto live = std::make_shared<LiveInfo>();
      live->setSid(info->sid());
      live->setSubSid(info->subsid());
      // The message is filled from the nick here, whereas onSystemMessage takes the name.
      live->setLiveName(info->nick());
      model->notifyLiveStart(live);
    });
  });
}

void LiveModel::notifyLiveStart(const std::shared_ptr<LiveInfo>& live) {
  platform::assertMainThread();
  if (!live) return;
  Value userInfo;
  userInfo.set("type", kLiveLocalNotificationType);
  userInfo.set("sid", live->sid() ? Value(*live->sid()) : Value());
  userInfo.set("subsid", live->subSid() ? Value(*live->subSid()) : Value());
  const std::string message = liveStartMessage(live->liveName().value_or(""));
  if (platform::Application::sharedApplication().applicationState() == platform::ApplicationState::Active) {
    if (statusBar_) statusBar_(message, userInfo);
  } else {
    // Only the latest live is held; a second start while the application is inactive replaces the
    // first.
    liveNotifiedInBackground_ = live;
  }
  // Does nothing while the application is not active; handleEnterForeground asks for the content
  // without a delay instead.
  refreshNewMySubcribeLive();
}

void LiveModel::refreshNewMySubcribeLive() {
  platform::assertMainThread();
  if (platform::Application::sharedApplication().applicationState() != platform::ApplicationState::Active)
    return;
  // The mask gives 0 to 7 seconds: a random 13 waits 5. Without a random source the delay is 0.
  // Each call schedules its own request; they are not merged.
  const uint32_t delay = (random_ ? random_() : 0) & 7u;
  auto weak = weakSelf();
  platform::DispatchQueue::main()->after(delay, [weak] {
    if (auto model = weak.lock()) model->requestNewMySubcribeLive();
  });
}

void LiveModel::handleEnterForeground() { requestNewMySubcribeLive(); }

void LiveModel::requestNewMySubcribeLive() {
  platform::assertMainThread();
  // The uid is checked after any delay, so signing out during the wait stops the request.
  if (myUid() != 0) liveCore_->requestNewMySubcribeLive();
}

// --- Subscription content and counters ---

void LiveModel::onNewMySubcribeLiveRequested(const std::shared_ptr<MySubscriteData>& data) {
  platform::assertMainThread();
  if (!data) return;
  const uint32_t uid = myUid();
  if (uid == readHistoryUid_) {
    if (readHistoryLoading_)
      pendingContent_.push_back(data);
    else
      countSubscribeContent(data);
    return;
  }
  // Another user: load his read history first. The marks stay on the main thread; the file queue works on
  // what it reads and hands the pruned set back.
  readHistoryUid_ = uid;
  // From here until onReadHistoryLoaded, further content for this user queues in pendingContent_.
  // Counting it earlier would report shows as new that the file has marked as read.
  readHistoryLoading_ = true;
  saveAfterLoad_ = false;
  subscribeReadArr_.clear();
  // Zero makes lastSubscribeInfoTime look up the new user's stored time instead of returning the
  // previous user's.
  lastSubscribeInfoTime_ = 0;
  // Replaces the whole list, so content still waiting for the previous user is dropped.
  pendingContent_.assign(1, data);
  const std::string path = readHistoryFileOf(uid);
  const uint32_t now = nowSeconds();
  auto weak = weakSelf();
  fileQueue_->async([weak, path, now, uid] {
    std::set<uint64_t> kept;
    for (uint64_t mark : readMarksFile(path)) {
      const uint32_t startMinute = static_cast<uint32_t>(mark & 0xffffffffu);
      // Keeps marks whose start lies at most a day back. With now at 1740000000, minute 28999000
      // is 60000 seconds old and stays, while 28998000 is 120000 seconds old and goes. The
      // subtraction is unsigned, so a start in the future wraps to a huge age and is dropped too.
      if (static_cast<uint32_t>(now - startMinute * 60u) <= kReadHistoryKeepSeconds) kept.insert(mark);
    }
    writeMarksFile(path, kept);
    platform::dispatchAsyncMain([weak, uid, kept = std::move(kept)] {
      if (auto model = weak.lock()) model->onReadHistoryLoaded(uid, kept);
    });
  });
}

void LiveModel::onReadHistoryLoaded(uint32_t uid, const std::set<uint64_t>& marks) {
  // The loading flag also rejects a second result for the same uid, as after a quick switch from
  // one user to another and back.
  if (uid != readHistoryUid_ || !readHistoryLoading_) return;  // a later user's load has replaced it
  // Inserting rather than assigning keeps marks added while the file was loading.
  subscribeReadArr_.insert(marks.begin(), marks.end());
  // Must be cleared before saveReadHistory, which would otherwise only postpone the save again.
  readHistoryLoading_ = false;
  if (saveAfterLoad_) saveReadHistory();
  // The list is moved out first because counting posts notices; content queued by a listener
  // cannot then disturb this loop.
  auto pending = std::move(pendingContent_);
  pendingContent_.clear();
  for (const auto& data : pending) countSubscribeContent(data);
}

void LiveModel::saveReadHistory() {
  // While the file is being loaded a write of the marks so far would be overtaken by nothing and lose the
  // loaded ones: write once the load is in.
  if (readHistoryLoading_) {
    saveAfterLoad_ = true;
    return;
  }
  // Path and marks are copied into the job on the main thread, so later changes to
  // subscribeReadArr_ cannot race with the write.
  fileQueue_->async(
      [path = getSubscribeReadHistoryFileName(), marks = subscribeReadArr_] { writeMarksFile(path, marks); });
}

void LiveModel::countSubscribeContent(const std::shared_ptr<MySubscriteData>& data) {
  mySubscribeData_ = data;
  // One minute value serves the whole pass, so all lives are measured from the same moment.
  const uint32_t minute = nowMinute();
  int32_t fresh = 0;
  for (const auto& live : data->playingLiveInMyFollows()) {
    if (live && isNewLive(static_cast<uint32_t>(live->subSid().value_or(0)), liveStartMinute(*live, minute)))
      ++fresh;
  }
  for (const auto& program : data->playingProgram()) {
    if (program &&
        isNewLive(static_cast<uint32_t>(program->subSid().value_or(0)), programStartMinute(*program)))
      ++fresh;
  }
  const auto lives = static_cast<int32_t>(data->playingLiveInMyFollows().size());
  const auto programs = static_cast<int32_t>(data->playingProgram().size());
  // The totals cover both lists whether read or not; only the fresh count depends on the read
  // marks. All counters are set before the posts below, so listeners read the new numbers.
  subscribeNotifyInfo_->setCountOfAllShows(lives + programs);
  subscribeNotifyInfo_->setCountOfNewShows(fresh);
  subscribeNotifyInfo_->setHasLiveAnchor(lives > 0);
  subscribeNotifyInfo_->setHasLiveProgram(programs > 0);
  if (fresh > 0) {
    updateLastSubscribeTimestamp();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kIconBadgeShouldChangeNotification);
    center.post(kSubscribeNotifyChangedNotification);
  }
  // This notice goes out for every counted answer, even with nothing fresh, and on a later turn,
  // after the two posts above.
  Value info;
  info.set(kLiveData, Value(std::static_pointer_cast<platform::Object>(data)));
  notifyWithName(kNewMySubscribeContentRequestedNotification, std::move(info));
}

bool LiveModel::isNewLive(uint32_t subSid, uint32_t startTime) const {
  platform::assertMainThread();
  // A mark holds the sub-channel in its high half and the start minute in its low half, so the
  // sorted set keeps one sub-channel's marks together. For subSid 5 the scan starts at 21474836480
  // and ends when the high half changes.
  const auto low = makeBigIntFrom(subSid, 0);
  for (auto it = subscribeReadArr_.lower_bound(low); it != subscribeReadArr_.end() && (*it >> 32) == subSid;
       ++it) {
    const auto diff = static_cast<int32_t>(static_cast<uint32_t>(*it) - startTime);
    // Starts less than ten minutes apart count as the same show. With a mark at 29000000, a start
    // at 29000009 is already read and one at 29000010 is new.
    if (diff > -10 && diff < 10) return false;
  }
  return true;
}

void LiveModel::markMySubscribeNotifyInfoRead() {
  platform::assertMainThread();
  const uint32_t minute = nowMinute();
  auto add = [this](uint32_t subSid, uint32_t start) {
    // The set ignores an exact repeat, but a live whose computed start has shifted by a minute
    // gets a second mark.
    subscribeReadArr_.insert(makeBigIntFrom(subSid, start));
    logInfo("LiveModel::markMySubscribeNotifyInfoRead", "save sub sid:%d startTimeInMin:%d",
            static_cast<int32_t>(subSid), static_cast<int32_t>(start));
  };
  if (mySubscribeData_) {
    for (const auto& live : mySubscribeData_->playingLiveInMyFollows())
      if (live) add(static_cast<uint32_t>(live->subSid().value_or(0)), liveStartMinute(*live, minute));
    for (const auto& program : mySubscribeData_->playingProgram())
      if (program) add(static_cast<uint32_t>(program->subSid().value_or(0)), programStartMinute(*program));
  }
  // The badge notice is posted only when the count really drops, and after it is zero. The marks
  // are saved in either case.
  if (subscribeNotifyInfo_->countOfNewShows() > 0) {
    subscribeNotifyInfo_->setCountOfNewShows(0);
    platform::NotificationCenter::defaultCenter().post(kIconBadgeShouldChangeNotification, self());
  }
  saveReadHistory();
}

uint32_t LiveModel::lastSubscribeInfoTime() {
  platform::assertMainThread();
  // Zero stands for not looked up yet, so a user whose stored time is 0 is looked up again on each
  // call.
  if (lastSubscribeInfoTime_ != 0) return lastSubscribeInfoTime_;
  lastSubscribeInfoTime_ =
      static_cast<uint32_t>(platform::UserDefaults::standard().integerForKey(latestTimeKey(myUid())));
  return lastSubscribeInfoTime_;
}

void LiveModel::updateLastSubscribeTimestamp() {
  platform::assertMainThread();
  // The held value and the stored one are set together, so lastSubscribeInfoTime gives the same
  // time now and after a restart.
  lastSubscribeInfoTime_ = nowSeconds();
  auto& defaults = platform::UserDefaults::standard();
  defaults.setInteger(latestTimeKey(myUid()), lastSubscribeInfoTime_);
  defaults.synchronize();
}
