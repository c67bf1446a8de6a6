/*
 * Turns app events and notifications into statistics reports and sends them on the link, through
 * the behaviour uploader or by HTTP GET. Typically a method fills a record and report() picks the
 * roads from the act's bits; blocking HTTP work and the settings that track delivery run on one
 * serial queue. Login and channel-join times gather under measureMutex_ between a start and an end
 * notification, then leave as one report. Speaking, live and mode figures gather for the heartbeat
 * record, which is replaced after each send. The active-user report is spooled to a file first, so
 * an undelivered one can go out later.
 */
#include "service/statistics/StatisticModel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/MiscUtils.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/link/ProtoLink.h"
#include "service/statistics/StatisticActs.h"
#include "service/statistics/StatisticClickReport.h"
#include "service/statistics/StatisticConfig.h"
#include "utils/device/CoreUtils.h"
#include "utils/device/DeviceUtils.h"
#include "utils/http/HttpTransfer.h"
#include "utils/timer/TimerUtils.h"

namespace {

// These names identify the repeated task and the delayed perform. Starting and cancelling must use
// the same name, or the cancel finds nothing.
constexpr const char* kHeartbeatSelector = "reportHeartbeatStat";
constexpr const char* kChannelInSelector = "delayReportChannelIn";

std::string macText() { return CoreUtils::getMacAddress().value_or(std::string()); }

// Whole milliseconds from start to now, the fraction cut off: 1.5 s gives 1500. A clock set back
// in between gives a negative number.
int64_t millisSince(const platform::Date& start) {
  return static_cast<int64_t>(platform::Date::now().timeIntervalSinceDate(start) * 1000);
}

}  // namespace

// ---- lifetime ----------------------------------------------------------------------------------------

StatisticModel& StatisticModel::sharedObject() {
  return platform::SharedObject<StatisticModel>::get("StatisticModel");
}

// Hands out shared ownership, so a holder of this pointer keeps the model alive even after
// resetSharedObject().
std::shared_ptr<StatisticModel> StatisticModel::shared() {
  return platform::SharedObject<StatisticModel>::shared("StatisticModel");
}

void StatisticModel::resetSharedObject() { platform::SharedObject<StatisticModel>::reset(); }

StatisticModel::StatisticModel() : sources_(StatisticSources::defaults()) {
  statisticCore_ = std::make_unique<StatisticCore>();
  statisticQueue_ = platform::DispatchQueue::serial(kStatisticQueueName);
  statisticSetting_ = std::make_unique<StatisticSetting>();
  heartbeatStatisticInfo_ = std::make_shared<HeartbeatStatisticInfo>();
  // The model is fed by statTrigger1v1Call() and statOnTouchDNDMode(). It decides when this
  // callback runs, and the callback sends a report of its own.
  mCallDndModel_ = std::make_unique<DoNotDisturbStatModel>([this] { statOnPassDNDMode(); });
  mPembaStatUploader_ = std::make_unique<PembaStatUploader>(
      static_cast<int64_t>(std::atoll(CoreUtils::getAppVersion().c_str())),
      static_cast<PembaStatUploaderDelegate*>(this));
  // Comes after the members are built, because the handlers use the queue, the heartbeat record
  // and the uploader as soon as a notification arrives.
  addObservers();

  const std::string folder = spoolFolder();
  // The error_code form does not throw, and a folder that already exists is no error. A failure is
  // only logged: the model goes on, but reportToPemba() then cannot write its file.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    logError("StatisticModel::sharedObject", "create file path '%s' failed, error: %s", folder.c_str(),
             ec.message().c_str());
}

// The order matters. Observers and main-loop performs go first so that they queue no new block,
// then the queue is drained, and only then is the uploader destroyed, because queued blocks still
// use it.
StatisticModel::~StatisticModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  // The task is identified by selector name and interval, so no callback is needed here, but the
  // interval must be the one used in activateHeartbeat().
  TimerUtils::stopRepeatedTaskWithDelegate(this, platform::Selector(kHeartbeatSelector, nullptr),
                                           kHeartbeatInterval);
  // Blocks still queued must not reach a model that is gone.
  statisticQueue_->sync([] {});
  mPembaStatUploader_.reset();
}

// Every handler is registered with this model as the observer, which lets the destructor drop them
// all with one removeObserver() call.
void StatisticModel::addObservers() {
  auto& c = platform::NotificationCenter::defaultCenter();
  c.addObserver(this, kProtoLinkStateNotification,
                [this](const platform::Notification& n) { handleLinkStateChange(n); });
  c.addObserver(this, kPreLoginNotification, [this](const platform::Notification& n) { handlePreLogin(n); });
  c.addObserver(this, kLoginSucceededNotification,
                [this](const platform::Notification&) { handleLoginSucceeded(); });
  c.addObserver(this, kLoginFailedNotification,
                [this](const platform::Notification& n) { handleLoginFailed(n); });
  c.addObserver(this, kImLoggedinNotification, [this](const platform::Notification&) { handleImLoggedin(); });
  c.addObserver(this, kChannelStartJoinNotification,
                [this](const platform::Notification& n) { handleChannelStartJoin(n); });
  c.addObserver(this, kChannelJoinSuccessedNotification,
                [this](const platform::Notification& n) { handleChannelJoinSuccessed(n); });
  c.addObserver(this, kChannelJoinFailedNotification,
                [this](const platform::Notification& n) { handleChannelJoinFailed(n); });
  // Login success has two handlers: the one above stores the login time for the measurement, this
  // one starts the heartbeat.
  c.addObserver(this, kLoginSucceededNotification,
                [this](const platform::Notification&) { handleStatisticActivateHeartbeat(); });
  c.addObserver(this, kSubChannelChangedNotification,
                [this](const platform::Notification& n) { handleSubChannelChanged(n); });
}

void StatisticModel::setSources(StatisticSources sources) {
  platform::MutexLock lock(sourcesMutex_);
  sources_ = std::move(sources);
}

void StatisticModel::setMyInfoSource(std::function<std::shared_ptr<UserInfo>()> myInfo) {
  platform::MutexLock lock(sourcesMutex_);
  sources_.myInfo = std::move(myInfo);
}

// Returns a copy, so the source functions are called after the lock is released, and a replacement
// made meanwhile does not disturb a caller that is still using its copy.
StatisticSources StatisticModel::sources() const {
  platform::MutexLock lock(sourcesMutex_);
  return sources_;
}

// ---- value conventions -------------------------------------------------------------------------------

std::string StatisticModel::netType() const {
  // State 2 gives "2", state 1 gives "3" and every other state "5". This coding is not shared by
  // the call records, which send the raw network number, nor by the uploader's events, which use
  // getPembaNetType().
  switch (sources().networkState()) {
    case 2:
      return "2";
    case 1:
      return "3";
    default:
      return "5";
  }
}

// Maps the network number for the uploader's events: 1, 2 and 3 become 3, 1 and 2, anything else
// 0. Map a value only once: 1 becomes 3, and mapping that again would give 2.
int32_t StatisticModel::getPembaNetType(int32_t network) {
  switch (network) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

// Login type 2 gives 5; type 1 gives 1 after a phone registration, else 3. Other types give 0,
// which setIntegerParam() does not store, so the record then has no tpp.
int32_t StatisticModel::getLoginType() const {
  const StatisticSources s = sources();
  switch (s.loginType()) {
    case 2:
      return 5;
    case 1:
      return s.isPhoneRegister() ? 1 : 3;
    default:
      return 0;
  }
}

std::string StatisticModel::spEnglishName() { return MiscUtils::spEnglishName(CoreUtils::getCarrierType()); }

// Codes outside the four cases pass unchanged, so 1 and 5 both arrive as 5. A 0 passes too and
// then leaves no err in the record.
int32_t StatisticModel::errorCodeForOneKeyRegister(int32_t code) {
  switch (code) {
    case 1:
      return 5;
    case -8:
      return 4;
    case -4:
      return 7;
    case -1:
      return 3;
    default:
      return code;
  }
}

// Several reasons share a code: 1 and 2 give 1, 3 and 4 give 2. An unknown reason also gives 1, so
// a new reason that must be told apart needs its own case.
int32_t StatisticModel::channelJoinErrorCode(int32_t reason) {
  switch (reason) {
    case 0:
      return 0;
    case 1:
    case 2:
      return 1;
    case 3:
    case 4:
      return 2;
    case 5:
      return 8;
    case 6:
      return 10;
    case 7:
      return 9;
    case 8:
      return 11;
    case -1:
      return 12;
    default:
      return 1;
  }
}

// Gives 0 while there is no user info or no status. getPembaNetType() keeps that 0, and a call
// record then has no net.
int32_t StatisticModel::myNetwork() const {
  auto info = sources().myInfo();
  if (!info || !info->status()) return 0;
  return info->status()->network();
}

// Keeps "no uid" apart from a uid of 0, so that the event builders can leave the key out.
std::optional<uint32_t> StatisticModel::myInfoUid() const {
  auto info = sources().myInfo();
  return info ? info->uid() : std::nullopt;
}

double StatisticModel::nowSinceReference() { return platform::Clock::current().sinceReferenceDate(); }

// ---- roads -------------------------------------------------------------------------------------------

std::shared_ptr<StatisticInfo> StatisticModel::record(const std::string& act) {
  auto info = std::make_shared<StatisticInfo>();
  info->setStringParam(act, "act");
  return info;
}

void StatisticModel::sendLink(std::shared_ptr<const StatisticInfo> info) {
  statisticCore_->sendStatistic(std::move(info));
}

// The 1 is the count of this behaviour; value and parameters are passed on as the caller gave
// them.
void StatisticModel::commitBehaviour(const std::string& act, const platform::Value& value,
                                     const std::optional<platform::Value::Array>& parameters) {
  mPembaStatUploader_->commitUserBehaviorWithId(act, 1, value, parameters);
}

// The same record object goes to the link and to the queued block, so a caller must not change it
// after this call.
void StatisticModel::report(const std::string& act, std::shared_ptr<StatisticInfo> info) {
  // The roads are bits, so one act may take several. Link and behaviour are handed over at once on
  // the caller's thread; only the HTTP form waits for the queue.
  const uint32_t roads = statisticRoadsOf(act);
  if (roads & kStatisticRoadLink) sendLink(info);
  if (roads & kStatisticRoadBehaviour) commitBehaviour(act);
  if (roads & kStatisticRoadReport) {
    // The address is built when the block runs, so its time and key belong to the sending and not
    // to the event. The result is not looked at: this road has no second try.
    statisticQueue_->async([this, info] { syncExecuteHttpGet(info->toStatisticUrl()); });
  }
}

// Blocks until the transfer ends, which is why the calls to it are made from blocks on
// statisticQueue_. nullopt means not delivered, and that is all the callers test.
std::optional<platform::Bytes> StatisticModel::syncExecuteHttpGet(const std::string& url) {
  const HttpTransferResult result = performHttpTransfer(url, "GET", nullptr, {});
  if (result.error) {
    logError("StatisticModel::syncExecuteHttpGet", "error: %s when execute http get request",
             describeHttpError(result.error).c_str());
    return std::nullopt;
  }
  // Only a success counts as delivered: a report answered otherwise stays due (or spooled) for a later try.
  const int status = result.response ? result.response->statusCode : 0;
  // A missing response counts as status 0 and fails here just as a 404 does; 200 to 299 pass.
  if (status < 200 || status > 299) {
    logError("StatisticModel::syncExecuteHttpGet", "error: HTTP status %d when execute http get request",
             status);
    return std::nullopt;
  }
  // A success without a body gives empty bytes and not nullopt, so it still counts as delivered.
  return result.data.value_or(platform::Bytes());
}

// Tries the collectors in order and stops at the first that accepts the query. With no collector
// configured the result is false, so the spool file stays.
bool StatisticModel::sendHttpRequestToPemba(const std::string& query) {
  for (const std::string& base : StatisticConfig::current().collectorBaseUrls()) {
    if (syncExecuteHttpGet(base + "/c.gif?" + query)) return true;
  }
  return false;
}

std::string StatisticModel::spoolFolder() { return platform::Paths::cachesDirectory() + "/StatisticReport/"; }

// Writes the report to a file and sends from the file, so that it outlives a failed send. Then
// every .dat file in the folder is tried, which also takes up those left by earlier calls or by
// other users.
void StatisticModel::reportToPemba(uint32_t uid, const StatisticInfo& info) {
  const std::string folder = spoolFolder();
  // One file per user, so a newer report replaces an unsent older one. The uid is written as a
  // signed number: 4294967295 becomes "-1.dat", and reportDatFile() turns the -1 back into
  // 4294967295.
  const std::string path = folder + std::to_string(static_cast<int32_t>(uid)) + ".dat";
  // A failed write does not end the run, so files already in the folder still get their try.
  if (!platform::writeFileAtomically(path, info.toPembaParams())) {
    logError("StatisticModel::reportToPemba", "pemba write dat file for %d failed: %s",
             static_cast<int32_t>(uid), std::strerror(errno));
  }
  // The paths are collected before the first send, because reportDatFile() removes files and the
  // folder should not change under the iterator.
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path().string());
  }
  // Gives a fixed order, by text and not by number: "10.dat" comes before "9.dat".
  std::sort(files.begin(), files.end());
  for (const auto& file : files) reportDatFile(file);
}

// The file is removed and the user marked as reported only after a collector has accepted the
// query. On a failure before that the file stays for the next reportToPemba() run.
bool StatisticModel::reportDatFile(const std::string& path) {
  std::string query;
  if (!platform::readFile(path, &query)) {
    logError("StatisticModel::reportDatFile", "pemba read dat file failed: %s", std::strerror(errno));
    return false;
  }
  if (!sendHttpRequestToPemba(query)) return false;
  std::error_code ec;
  // A failed removal is ignored; the file would then be sent once more on the next run.
  std::filesystem::remove(path, ec);
  const std::string stem = std::filesystem::path(path).stem().string();
  // The user comes from the file name and not from the current report, since the file may belong
  // to somebody else.
  statisticSetting_->updateReportActive(static_cast<uint32_t>(std::atoi(stem.c_str())));
  return true;
}

// ---- account and start-up ----------------------------------------------------------------------------

void StatisticModel::reportActive(uint32_t uid) {
  // Without this check a 0 would give a record with no uid, spooled as "0.dat".
  if (uid == 0) return;
  auto info = record("sjkivoinfo");
  info->setIntegerParam(static_cast<int32_t>(uid), "uid");
  info->setStringParam(std::string("Apple"), "sjp");
  // An empty text is stored, unlike a 0, so the from key is present with no value.
  info->setStringParam(std::string(), "from");
  info->setStringParam(CoreUtils::getDeviceModel(), "sjm");
  info->setStringParam(spEnglishName(), "ntm");
  info->setStringParam(netType(), "net");
  info->setStringParam(DeviceUtils::getUniqueDeviceId(), "imei");
  info->setIntegerParam(getLoginType(), "tpp");
  info->setStringParam(CoreUtils::getOSVersion(), "s1");
  // The record is filled on the caller's thread, but whether it is due is asked on the queue. Of
  // two quick calls the second therefore runs after the first and sees the mark that a delivered
  // report has set.
  statisticQueue_->async([this, uid, info] {
    if (!statisticSetting_->needReportActive(uid)) return;
    // The link copy does not wait for the collector. If no collector accepts the query, no mark is
    // set, and a later call may send the link copy again.
    sendLink(info);
    reportToPemba(uid, *info);
  });
}

void StatisticModel::installKivo() {
  auto info = record("install");
  info->setStringParam(std::string("Apple"), "sjp");
  info->setStringParam(std::string(), "from");
  info->setStringParam(CoreUtils::getDeviceModel(), "sjm");
  info->setStringParam(DeviceUtils::getUniqueDeviceId(), "imei");
  // The tag is written only after a successful GET, so a failed install report is tried again on
  // the next call.
  statisticQueue_->async([this, info] {
    if (!statisticSetting_->isFirstInstall()) return;
    if (syncExecuteHttpGet(info->toStatisticUrl())) statisticSetting_->writeFirstInstallTag();
  });
}

void StatisticModel::updateClient() {
  auto info = record("update");
  info->setStringParam(std::string("Apple"), "sjp");
  info->setStringParam(std::string(), "from");
  info->setStringParam(CoreUtils::getDeviceModel(), "sjm");
  info->setStringParam(DeviceUtils::getUniqueDeviceId(), "imei");
  // Same rule as in installKivo(): the stored version moves on only after delivery, and until then
  // the update stays due.
  statisticQueue_->async([this, info] {
    if (!statisticSetting_->isUpdateFromPreviousVersion()) return;
    if (syncExecuteHttpGet(info->toStatisticUrl())) statisticSetting_->updatePreviousVersion();
  });
}

void StatisticModel::registerSucceed() {
  auto info = record("sjkivoreg");
  info->setStringParam(DeviceUtils::getUniqueDeviceId(), "imei");
  report("sjkivoreg", info);
}

void StatisticModel::registerFailed(int32_t code) {
  auto info = record("sjkivoRegFai");
  info->setIntegerParam(errorCodeForOneKeyRegister(code), "err");
  info->setStringParam(DeviceUtils::getUniqueDeviceId(), "imei");
  info->setStringParam(netType(), "net");
  report("sjkivoRegFai", info);
}

void StatisticModel::showView(uint32_t uid) {
  auto info = record("sjkivomsf");
  info->setIntegerParam(static_cast<int32_t>(uid), "uid");
  info->setStringParam(DeviceUtils::getUniqueDeviceId(), "imei");
  info->setIntegerParam(getLoginType(), "tpp");
  report("sjkivomsf", info);
}

// A flag found true gives one crash report and is then cleared, so the next check reports nothing
// unless the flag has been set again.
void StatisticModel::checkCallCrash() {
  auto& defaults = platform::UserDefaults::standard();
  if (defaults.boolForKey(kCallCrashKey)) statOnCrashedCall();
  defaults.setBool(kCallCrashKey, false);
  defaults.synchronize();
}

// ---- login and channel-join measurements -------------------------------------------------------------

void StatisticModel::handleLinkStateChange(const platform::Notification& n) {
  // A sender that is not a ProtoLink becomes null in the cast and is ignored, as is any link that
  // is not connected.
  auto link = std::dynamic_pointer_cast<ProtoLink>(n.sender);
  if (!link || !link->isConnected()) return;
  {
    // The inner scope releases the mutex before linkSucceeded(), which takes it itself.
    platform::MutexLock lock(measureMutex_);
    login_.fip = link->connectedHost();
  }
  linkSucceeded();
}

void StatisticModel::linkSucceeded() {
  platform::MutexLock lock(measureMutex_);
  // A link that connects with no login under way has no start time and is not measured.
  if (login_.startLoginTime) login_.lft = millisSince(*login_.startLoginTime);
}

// Opens a login measurement; the later times all count from here and not from the step before.
// With the link up after 300 ms, login accepted after 900 and IM login after 1500, the report has
// lft 300, lt 900 and lit about 1500.
void StatisticModel::handlePreLogin(const platform::Notification& n) {
  platform::MutexLock lock(measureMutex_);
  login_.startLoginTime = platform::Date::now();
  const platform::Value& method = n.userInfo[kPreLoginMethodKey];
  if (method.isNumber()) {
    login_.typ = static_cast<int32_t>(method.asInt());
  } else {
    // Clears the method of an earlier try. loginReport() then sends nothing, where otherwise it
    // would report the old method.
    login_.typ.reset();
  }
}

void StatisticModel::handleLoginSucceeded() {
  platform::MutexLock lock(measureMutex_);
  if (login_.startLoginTime) login_.lt = millisSince(*login_.startLoginTime);
}

// Takes no lock itself; loginReport() calls it with measureMutex_ held.
void StatisticModel::resetLoginStat() { login_ = LoginMeasure(); }

void StatisticModel::resetJoinChannelStat() { join_ = JoinMeasure(); }

void StatisticModel::handleLoginFailed(const platform::Notification& n) {
  loginReport(false, static_cast<int32_t>(n.userInfo[kLoginResultKey].asInt()));
}

// A successful login is reported at IM login, the last measured step, and not at the login success
// notification, which only stores lt.
void StatisticModel::handleImLoggedin() { loginReport(true, 0); }

void StatisticModel::loginReport(bool succeeded, int32_t result) {
  LoginMeasure measure;
  {
    platform::MutexLock lock(measureMutex_);
    // Without both a start and a method there is nothing to report. The check, the copy and the
    // reset share one lock, so a second end notification for the same login finds no start and
    // sends nothing.
    if (!login_.startLoginTime || !login_.typ) return;
    measure = login_;
    resetLoginStat();
  }
  const StatisticSources s = sources();
  auto info = record("sjkivologin");
  const auto passport = s.passport();
  if (succeeded) {
    // An absent passport leaves out the pass key here, while a failed login writes it with an
    // empty text.
    info->setStringParam(passport, "pass");
    info->setIntegerParam(static_cast<int32_t>(s.myUid()), "uid");
    info->setIntegerParam(*measure.typ, "typ");
    info->setStringParam(measure.fip, "fip");
  } else {
    info->setStringParam(passport.value_or(std::string()), "pass");
  }
  // Login type, device and network are read before queuing, so the report shows them as they were
  // when the login ended and not when the queue gets to it.
  const int32_t tpp = getLoginType();
  const std::string imei = DeviceUtils::getUniqueDeviceId();
  const int32_t net = std::atoi(netType().c_str());
  const platform::Date start = *measure.startLoginTime;
  statisticQueue_->async([this, info, measure, succeeded, result, tpp, imei, net, start] {
    if (succeeded) {
      // A step that was never seen has no value and leaves its key out, which differs from a
      // measured time.
      if (measure.lft) info->setIntegerParam(static_cast<int32_t>(*measure.lft), "lft");
      if (measure.lt) info->setIntegerParam(static_cast<int32_t>(*measure.lt), "lt");
      // Counted when the block runs, so time spent waiting in the queue is included.
      info->setIntegerParam(static_cast<int32_t>(millisSince(start)), "lit");
    }
    info->setIntegerParam(tpp, "tpp");
    // On success the result is 0, which is not stored, so sjp appears only for a failure with a
    // code other than 0.
    info->setIntegerParam(result, "sjp");
    info->setStringParam(imei, "imei");
    info->setIntegerParam(net, "net");
    // Goes straight to the report host and not through report(), so the road bits of this act are
    // not asked for.
    syncExecuteHttpGet(info->toStatisticUrl());
  });
}

// A new start overwrites a join that never ended, so only the latest one is measured.
void StatisticModel::handleChannelStartJoin(const platform::Notification& n) {
  platform::MutexLock lock(measureMutex_);
  join_.startJoinChannelTime = platform::Date::now();
  const platform::Value& sid = n.userInfo[kChannelStartJoinTopSidKey];
  if (sid.isNumber()) {
    join_.sid = static_cast<int32_t>(sid.asInt());
  } else {
    // A join without a numeric sid is not measured, since both end handlers require join_.sid.
    join_.sid.reset();
  }
}

void StatisticModel::handleChannelJoinSuccessed(const platform::Notification& n) {
  const platform::Value& topSid = n.userInfo[kTopSidKey];
  platform::Date start;
  {
    platform::MutexLock lock(measureMutex_);
    // The stored sid only shows that the join was opened with one; the report uses the sid from
    // this notification.
    if (!join_.startJoinChannelTime || !join_.sid || !topSid.isNumber()) return;
    start = *join_.startJoinChannelTime;
    resetJoinChannelStat();
  }
  const auto sid = static_cast<int32_t>(topSid.asInt());
  // report() may queue a further block from inside this one. That works on a serial queue because
  // async() does not wait; a sync() here would wait for itself.
  statisticQueue_->async([this, start, sid] {
    auto info = record("sjkivochanin");
    info->setStringParam(std::string(), "fip");
    info->setIntegerParam(sid, "sid");
    info->setIntegerParam(static_cast<int32_t>(millisSince(start)), "tts");
    info->setStringParam(std::string(), "ctp");
    report("sjkivochanin", info);
  });
}

void StatisticModel::handleChannelJoinFailed(const platform::Notification& n) {
  const platform::Value& channelSid = n.userInfo[kChannelSidKey];
  {
    platform::MutexLock lock(measureMutex_);
    // On an early return the measurement stays open, so a later notification can still end it.
    if (!join_.startJoinChannelTime || !join_.sid || !channelSid.isNumber()) return;
    resetJoinChannelStat();
  }
  const auto sid = static_cast<int32_t>(channelSid.asInt());
  const int32_t err = channelJoinErrorCode(static_cast<int32_t>(n.userInfo[kReasonKey].asInt()));
  statisticQueue_->async([this, sid, err] {
    auto info = record("sjkivochanerror");
    info->setIntegerParam(sid, "sid");
    info->setStringParam(std::string(), "fip");
    info->setIntegerParam(err, "err");
    report("sjkivochanerror", info);
  });
}

// ---- channel -----------------------------------------------------------------------------------------

void StatisticModel::setChannelStatForVideo(bool hasVideo) {
  // Once video was seen the value stays 2 until clearChannelStat(): true and then false still
  // gives 2. A 0 means that nothing was set since the last clear.
  if (channelStatSupportVideo_ == 2) return;
  channelStatSupportVideo_ = hasVideo ? 2 : 1;
}

void StatisticModel::setChannelStatForJoinSource(int32_t code) { channelStatJoinSource_ = code; }

void StatisticModel::setChannelStatForCategory(int32_t category) { channelStatCategory_ = category; }

void StatisticModel::clearChannelStat() {
  channelStatSupportVideo_ = 0;
  channelStatJoinSource_ = 0;
  channelStatCategory_ = 0;
}

void StatisticModel::exitChannel(int32_t sid, int32_t tts, int32_t tts1, int32_t tts2, int32_t tts3,
                                 int32_t tts4) {
  auto info = record("sjkivoChanExit");
  info->setIntegerParam(sid, "sid");
  info->setIntegerParam(tts, "tts");
  info->setIntegerParam(tts1, "tts1");
  info->setIntegerParam(tts2, "tts2");
  info->setIntegerParam(tts3, "tts3");
  info->setIntegerParam(tts4, "tts4");
  // A 0 is not stored, so these three calls add no key. The same goes for p4 and p5 while their
  // values are unset.
  info->setIntegerParam(0, "p1");
  info->setIntegerParam(0, "p2");
  info->setIntegerParam(0, "p3");
  info->setIntegerParam(channelStatSupportVideo_, "p4");
  info->setIntegerParam(channelStatJoinSource_, "p5");
  // The category is sent only for join source 5; for other sources it is dropped by the clear
  // below.
  if (channelStatJoinSource_ == 5) info->setIntegerParam(channelStatCategory_, "p6");
  report("sjkivoChanExit", info);
  // Runs after the values are in the record, so that the next channel does not inherit them.
  clearChannelStat();
}

void StatisticModel::switchChannel() {
  auto info = record("sjkivoonchc");
  info->setIntegerParam(1, "p1");
  report("sjkivoonchc", info);
}

void StatisticModel::channelVideoStartForSid(int32_t sid, int32_t appId) {
  auto info = record("sjkivochvideoplay");
  info->setIntegerParam(sid, "sid");
  info->setIntegerParam(appId, "p1");
  report("sjkivochvideoplay", info);
}

void StatisticModel::channelVideoStopForSid(int32_t sid, int32_t appId) {
  auto info = record("sjkivochvideostop");
  info->setIntegerParam(sid, "sid");
  info->setIntegerParam(appId, "p1");
  report("sjkivochvideostop", info);
}

// Each start adds one to ssn in the current heartbeat record; the start time stays in the model
// until channelStopSpeak() needs it.
void StatisticModel::channelStartSpeak() {
  startSpeakTime_ = nowSinceReference();
  heartbeatStatisticInfo_->setSsn(heartbeatStatisticInfo_->ssn() + 1);
}

void StatisticModel::channelStopSpeak() {
  const double now = nowSinceReference();
  endSpeakTime_ = now;
  // If the clock was set back while speaking, the earlier value is kept and no negative length is
  // stored.
  if (now >= startSpeakTime_) speakSumTime_ = now - startSpeakTime_;
}

// A set bit in mode means switched off, so enabling clears it: mode 6 with bit 2 enabled becomes
// 4, and disabling bit 1 then makes it 5.
void StatisticModel::setChannelEnableType(int32_t bit) {
  heartbeatStatisticInfo_->setMode(heartbeatStatisticInfo_->mode() & ~bit);
}

void StatisticModel::setChannelDisableType(int32_t bit) {
  heartbeatStatisticInfo_->setMode(heartbeatStatisticInfo_->mode() | bit);
}

void StatisticModel::setChannelTemplateType(int32_t type, int32_t topSid, int32_t subSid) {
  // There is an event only after a successful sub-channel change. The delayed report commits this
  // same object, so values set before the delay ends go out with it.
  if (!channelInEvent_) return;
  channelInEvent_->setObject(platform::Value(type), "temptype");
  channelInEvent_->setObject(platform::Value(topSid), "sid");
  channelInEvent_->setObject(platform::Value(subSid), "subsid");
}

void StatisticModel::setChannelActivity(bool hasActivity) {
  if (!channelInEvent_) return;
  channelInEvent_->setObject(platform::Value(hasActivity ? 1 : 0), "hasact");
}

// Prepares the channel-in event but sends it only after a delay, which leaves time for
// setChannelTemplateType() and setChannelActivity() to complete it. A missing result reads as -1
// and counts as a failure.
void StatisticModel::handleSubChannelChanged(const platform::Notification& n) {
  // The result travels under its key (a number; 0 for success).
  if (n.userInfo[kSubChannelChangedResultKey].asInt(-1) != 0) return;
  auto& loop = platform::RunLoop::main();
  // A change within the delay cancels the pending report, so quick moves between sub-channels give
  // one report, for the last of them.
  loop.cancelPerforms(this, kChannelInSelector);
  auto event = std::make_shared<PembaStatEvent>();
  event->setAct("sjkivochannelin");
  if (auto uid = myInfoUid()) event->setObject(platform::Value(*uid), "uid");
  event->setObject(platform::Value(macText()), "imei");
  event->setObject(platform::Value(getPembaNetType(myNetwork())), "net");
  channelInEvent_ = event;
  loop.performAfter(this, platform::Selector(kChannelInSelector, [this] { delayReportChannelIn(); }),
                    kChannelInReportDelay);
}

void StatisticModel::delayReportChannelIn() {
  // The local pointer, copied into the block, keeps this event alive even if channelInEvent_ is
  // replaced before the queue gets to it.
  auto event = channelInEvent_;
  if (!event) return;
  statisticQueue_->async([this, event] { mPembaStatUploader_->commitEvent(event); });
}

// ---- directory and live shows ------------------------------------------------------------------------

void StatisticModel::openSearchView() {
  auto info = record("sjkivoonsearch");
  info->setIntegerParam(1, "p1");
  report("sjkivoonsearch", info);
}

void StatisticModel::openLiveCategory() {
  auto info = record("sjkivoonclass");
  info->setIntegerParam(1, "p1");
  report("sjkivoonclass", info);
}

void StatisticModel::openLiveCategoryContents(int32_t category) {
  auto info = record("sjkivovieclass");
  info->setIntegerParam(category, "p1");
  info->setIntegerParam(1, "p2");
  report("sjkivovieclass", info);
}

void StatisticModel::joinLiveCategoryChannelForCategory(int32_t category) {
  auto info = record("sjkivoclasschan");
  info->setIntegerParam(category, "p1");
  info->setIntegerParam(1, "p2");
  report("sjkivoclasschan", info);
}

void StatisticModel::followForType(int32_t type, int32_t p1) {
  auto info = record("sjkivofollow");
  info->setIntegerParam(type, "typ");
  info->setIntegerParam(p1, "p1");
  report("sjkivofollow", info);
}

void StatisticModel::enterLiveForecast() {
  auto info = record("sjkivolivenoti");
  info->setIntegerParam(1, "p1");
  report("sjkivolivenoti", info);
}

void StatisticModel::receiveSubscribeNofitication() { report("sjkivorecfollow", record("sjkivorecfollow")); }

void StatisticModel::enterMySubscribe(int32_t p1) {
  auto info = record("sjkivofollowvie");
  info->setIntegerParam(p1, "p1");
  report("sjkivofollowvie", info);
}

void StatisticModel::enterLiveShow() {
  // Kept for the heartbeat, where fillHeartbreatInfo() works out vt from it; the record below does
  // not carry it.
  beginLiveTime_ = nowSinceReference();
  auto info = record("sjkivoonliview");
  info->setIntegerParam(1, "p1");
  report("sjkivoonliview", info);
}

void StatisticModel::stopLiveShow(int32_t sid, int32_t tts, int32_t p1) {
  // Marks the show as ended for the next heartbeat. The tts in this record is the caller's own
  // figure and is not worked out from these times.
  endLiveTime_ = nowSinceReference();
  auto info = record("sjkivoendlive");
  info->setIntegerParam(sid, "sid");
  info->setIntegerParam(tts, "tts");
  info->setIntegerParam(p1, "p1");
  report("sjkivoendlive", info);
}

void StatisticModel::inviteForLiveShow(int32_t p1, int32_t p2) {
  auto info = record("sjkivomuster");
  info->setIntegerParam(p1, "p1");
  info->setIntegerParam(p2, "p2");
  report("sjkivomuster", info);
}

void StatisticModel::playLiveShow(const std::string& text) {
  auto info = record("sjkivoplrecliv");
  info->setStringParam(text, "s1");
  report("sjkivoplrecliv", info);
}

void StatisticModel::setMessageBubblesItemWithType(int32_t type, int32_t bubbleId, int32_t result) {
  auto info = record("sjkivobubble");
  info->setIntegerParam(type, "p1");
  info->setIntegerParam(bubbleId, "p2");
  info->setIntegerParam(result, "p3");
  report("sjkivobubble", info);
}

void StatisticModel::knOpenKNTab() {
  auto info = record("sjkivokntab");
  info->setIntegerParam(1, "p1");
  report("sjkivokntab", info);
}

void StatisticModel::knEnterKNShow(int32_t p1) {
  auto info = record("sjkivoknplay");
  info->setIntegerParam(p1, "p1");
  report("sjkivoknplay", info);
}

void StatisticModel::knSendGift(int32_t gift, int32_t count) {
  auto info = record("sjkivokndonate");
  info->setIntegerParam(gift, "p1");
  info->setIntegerParam(count, "p2");
  report("sjkivokndonate", info);
}

void StatisticModel::knChargeMoney(int32_t amount) {
  auto info = record("sjkivoknpay");
  info->setIntegerParam(1, "p1");
  info->setIntegerParam(amount, "p2");
  report("sjkivoknpay", info);
}

// ---- calls -------------------------------------------------------------------------------------------

void StatisticModel::reportCallAct(const std::string& act) {
  auto info = record(act);
  // The raw network number is used here, without the mapping of netType() or getPembaNetType().
  info->setIntegerParam(myNetwork(), "net");
  report(act, info);
}

void StatisticModel::statTrigger1v1Call(int32_t peerUid) {
  mCallDndModel_->onCallTriggered(peerUid);
  reportCallAct("sjkivo1v1callout");
}

void StatisticModel::statAccept1v1Call() { reportCallAct("sjkivo1v1accept"); }

void StatisticModel::statReject1v1Call() { reportCallAct("sjkivo1v1reject"); }

void StatisticModel::statOnTouchDNDMode(int32_t peerUid) {
  mCallDndModel_->onDNDModelTriggered(peerUid);
  reportCallAct("sjkivo1v1enterdnd");
}

void StatisticModel::statOnPassDNDMode() { reportCallAct("sjkivo1v1passdnd"); }

void StatisticModel::statOnCrashedCall() { reportCallAct("sjkivo1v1crash"); }

// Reports one call twice in different forms: as a record under its own act through report(), and
// as an event with a separate act and other key names handed directly to the uploader.
void StatisticModel::statOnCallFinished(const KivoCallStat& stat) {
  // Voice counts only when the call was established and a first voice packet came; either one
  // alone gives 0.
  const bool voice = stat.mHasEstablished && stat.mRecvFirstVoicePacket;
  auto info = record("sjkivo1v1callstat");
  info->setIntegerParam(static_cast<int32_t>(stat.mFromUid), "from");
  info->setIntegerParam(static_cast<int32_t>(stat.mToUid), "to");
  info->setIntegerParam(stat.mRTT, "rtt");
  info->setIntegerParam(stat.mLocalNetType, "net");
  info->setIntegerParam(stat.mRemoteNetType, "p1");
  // A false flag becomes 0 and is not stored, so a key missing from this record stands for false
  // or 0.
  info->setIntegerParam(stat.mOutgoing ? 1 : 0, "p2");
  info->setIntegerParam(stat.mIsNewKivoCall ? 1 : 0, "p3");
  info->setIntegerParam(stat.mMutiPoint ? 1 : 0, "p4");
  info->setIntegerParam(stat.mRecvAlerting ? 1 : 0, "p5");
  info->setIntegerParam(voice ? 1 : 0, "p6");
  info->setIntegerParam(stat.mOpenVideo ? 1 : 0, "p7");
  info->setIntegerParam(stat.mRecvFirstVideoFrame ? 1 : 0, "p8");
  info->setIntegerParam(stat.mVideoChatDuration, "p9");
  report("sjkivo1v1callstat", info);

  auto event = std::make_shared<PembaStatEvent>();
  event->setObject(platform::Value("sjkivo1v1callend"), "act");
  event->setObject(platform::Value(stat.mFromUid), "uid");
  event->setObject(platform::Value(stat.mToUid), "tuid");
  event->setObject(platform::Value(stat.mRTT), "rtt");
  // The event needs the uploader's coding: a local type 2 is sent as 2 in the record above and as
  // 1 here.
  event->setObject(platform::Value(getPembaNetType(stat.mLocalNetType)), "net");
  event->setObject(platform::Value(getPembaNetType(stat.mRemoteNetType)), "tnet");
  event->setObject(platform::Value(stat.mOutgoing), "iscallout");
  event->setObject(platform::Value(stat.mIsNewKivoCall), "iskivocall");
  event->setObject(platform::Value(stat.mMutiPoint), "isncall");
  event->setObject(platform::Value(stat.mRecvAlerting), "isalert");
  event->setObject(platform::Value(voice ? 1 : 0), "isvoice");
  event->setObject(platform::Value(stat.mOpenVideo), "isvideoout");
  event->setObject(platform::Value(stat.mRecvFirstVideoFrame), "isvideoin");
  event->setObject(platform::Value(stat.mVideoChatDuration), "videotime");
  mPembaStatUploader_->commitEvent(event);
}

// ---- shop, plug-ins and clicks -----------------------------------------------------------------------

void StatisticModel::statJoinEntChannel() { report("sjkivoentjoinchannel", record("sjkivoentjoinchannel")); }

void StatisticModel::statSendGiftAmount(int32_t amount, bool hasAct) {
  auto info = record("sjkivoentsendgift");
  info->setIntegerParam(amount, "p1");
  // Does not go through report(), because that would commit the behaviour without the amount and
  // the hasAct parameter.
  sendLink(info);
  commitBehaviour("sjkivoentsendgift", platform::Value(amount),
                  platform::Value::Array{platform::Value(hasAct)});
}

void StatisticModel::statJoinVIPPage(uint32_t entrance) {
  auto info = std::make_shared<StatisticInfo>();
  info->setStringParam(std::string("sjkivovip"), "entrance");
  info->setIntegerParam(static_cast<int32_t>(entrance), "p1");
  report("sjkivovip", info);
}

void StatisticModel::statVIPRechargeAmount(const std::string& amount) {
  auto info = std::make_shared<StatisticInfo>();
  info->setStringParam(std::string("sjkivovip"), "recharge");
  info->setStringParam(amount, "p1");
  report("sjkivovip", info);
}

void StatisticModel::statEnterPluginOutline(const std::string& appId, int32_t enterFrom) {
  // The source is part of the act name, so each one is counted as its own behaviour: app "42"
  // opened with enterFrom 1 gives "sjkivoenterplugin_42_history". Values other than 0 and 1 end in
  // "nil".
  const char* from = enterFrom == 1 ? "history" : (enterFrom == 0 ? "msg" : "nil");
  commitBehaviour("sjkivoenterplugin_" + appId + "_" + from);
}

void StatisticModel::clickReport(const std::string& bigT) { reportData(bigT, 1, 1); }

void StatisticModel::reportData(const std::string& bigT, uint8_t subT, uint16_t value) {
  const StatisticSources s = sources();
  auto data = StatisticClickReport::genReportData(s.myUid(), CoreUtils::getAppVersion(), macText(), bigT,
                                                  subT, value);
  // The click is dropped without a log entry when no data could be made or no poster is set.
  if (!data || !s.postClickReport) return;
  s.postClickReport(data->url(), data->postData());
}

// ---- heartbeat ---------------------------------------------------------------------------------------

void StatisticModel::handleStatisticActivateHeartbeat() {
  // Set before activateHeartbeat(), which sends the first heartbeat at once.
  heartbeatStatisticInfo_->setUid(static_cast<int32_t>(sources().myUid()));
  activateHeartbeat();
}

void StatisticModel::activateHeartbeat() {
  // The first report goes out right away and does not wait for the timer's interval.
  reportHeartbeatStat();
  TimerUtils::startRepeatedTaskWithDelegate(
      this, platform::Selector(kHeartbeatSelector, [this] { reportHeartbeatStat(); }), kHeartbeatInterval);
}

void StatisticModel::reportHeartbeatStat() {
  if (!heartbeatStatisticInfo_) return;
  fillHeartbreatInfo();
  sendLink(heartbeatStatisticInfo_);
  // The link may still hold the record just sent, so the reset puts a new object in its place and
  // does not clear the old one.
  resetHeartbreatInfo();
}

void StatisticModel::fillHeartbreatInfo() {
  auto& h = *heartbeatStatisticInfo_;
  h.setNet(std::atoi(netType().c_str()));
  // A show that has ended counts from begin to end, one still running from begin to now: begin 100
  // and end 130 give 30, begin 100 with end 0 at time 160 gives 60. With no show both are 0 and so
  // is vt.
  const double vt =
      beginLiveTime_ <= endLiveTime_ ? endLiveTime_ - beginLiveTime_ : nowSinceReference() - beginLiveTime_;
  h.setVt(static_cast<int32_t>(vt));
  // Limits the speaking time to kMaxSpeakSumTime before it is sent as sst.
  if (speakSumTime_ >= kMaxSpeakSumTime) speakSumTime_ = kMaxSpeakSumTime;
  h.setVer(CoreUtils::getAppVersion());
  h.setSst(speakSumTime_);
  const std::string mac = macText();
  h.setImei(mac);
  h.setMac(mac);
}

void StatisticModel::resetHeartbreatInfo() {
  heartbeatStatisticInfo_ = std::make_shared<HeartbeatStatisticInfo>();
  // The new record starts without a uid, so it is set again for the next heartbeat.
  heartbeatStatisticInfo_->setUid(static_cast<int32_t>(sources().myUid()));
  beginLiveTime_ = 0;
  endLiveTime_ = 0;
  speakSumTime_ = 0;
  startSpeakTime_ = 0;
  endSpeakTime_ = 0;
}

// ---- uploader delegate -------------------------------------------------------------------------------

void StatisticModel::fillUploaderEvent(PembaStatEvent& event) {
  // Shared by the three delegate calls below, so install, start-up and behaviour events get the
  // uid and network known when the uploader asks. Without user info the uid is not touched.
  if (auto uid = myInfoUid()) event.setObject(platform::Value(*uid), "uid");
  event.setObject(platform::Value(getPembaNetType(myNetwork())), "net");
}

void StatisticModel::statUploaderWillUploadInstallStatEvent(PembaStatUploaderInternal&,
                                                            PembaStatEvent& event) {
  fillUploaderEvent(event);
}

void StatisticModel::statUploaderWillUploadDailyStartupStatEvent(PembaStatUploaderInternal&,
                                                                 PembaStatEvent& event) {
  fillUploaderEvent(event);
}

// commitBehaviour() passes neither uid nor network; its events receive them here.
void StatisticModel::statUploaderWillUploadUserBehaviorEvent(PembaStatUploaderInternal&,
                                                             PembaStatEvent& event) {
  fillUploaderEvent(event);
}
