/*
 * Builds the one application model, wires it to the rest of the process and keeps the record of
 * the published version. The first request for the shared instance constructs a bare object and
 * then runs its start, which creates directories, media library, models, observers and hooks in
 * that order and only then begins the login. From there control comes back through notifications
 * and hooks, which read the current account when they fire. The version check is a round trip: a
 * request goes out when one is due, its completion writes user defaults, and the getters and the
 * version comparison read from those defaults. Teardown releases dependent models before what they
 * refer to.
 */
#include "ui/shell/AppModel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "media/facade/IntelligentMediaToolbox.h"
#include "mobilelink/client/KivoMobileClient.h"
#include "mobilelink/client/KivoSdkOptions.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelModel.h"
#include "service/channel/LiveShowCore.h"
#include "service/channel/VipFaceModel.h"
#include "ui/widgets/richtext/RichTextProviders.h"
#include "service/http/HTTPCore.h"
#include "service/http/HTTPCoreKeys.h"
#include "service/im/model/AutoSearchNewFriendByPhone.h"
#include "service/im/model/CallModel.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/PhoneBookModel.h"
#include "service/im/model/QunModel.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserListModel.h"
#include "service/live/LiveCore.h"
#include "service/live/LiveModel.h"
#include "service/plugin/PluginModel.h"
#include "service/share/ShareShell.h"
#include "service/share/WeiboShareEngine.h"
#include "service/share/WeiboShareModel.h"
#include "service/link/TransmitCore.h"
#include "service/shop/EntModel.h"
#include "service/shop/GiftConfigModel.h"
#include "service/shop/ShopModel.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/channel/PrivateStorage.h"
#include "service/storage/channel/PublicStorage.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/ConfigModel.h"
#include "ui/shell/ImCallRecords.h"
#include "ui/shell/LiveModelSetup.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/shell/ScreenMakers.h"
#include "ui/shell/ShellConfig.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/TextCensorshipModel.h"
#include "ui/shell/VersionFile.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/WebViewController.h"
#include "utils/device/CoreUtils.h"
#include "utils/files/FileUtils.h"
#include "utils/http/HttpGet.h"
#include "utils/http/HttpTransfer.h"

namespace {

// Empty pieces are kept, so positions stay aligned: "1..2" gives "1", "" and "2", and an empty
// text gives one empty piece. The result therefore has one more element than the text has
// separators.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The leading integer of a text after optional spaces and a sign, held to the 32-bit range; 0 without digits.
int32_t leadingInt(const std::string& text) {
  // The cast to unsigned char is required because isspace is undefined for negative char values,
  // which bytes above 127 can be.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The index moves past the sign in both cases, but only a minus sets the flag. A second sign is
  // not a digit, so "--5" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps the 64-bit value from overflowing on a long digit run: it is at most
    // 2147483648 before another digit is added. The limit is one above INT32_MAX so that the
    // magnitude of INT32_MIN is still read exactly.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  // A magnitude of 2147483648 or more becomes INT32_MIN without being negated in 32 bits;
  // "-2147483647" still takes the exact path.
  if (negative) return value > static_cast<int64_t>(INT32_MAX) ? INT32_MIN : static_cast<int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// A missing key and a value of another type both give none. An empty string that was stored is
// returned as it is, so callers can tell it from an absent one.
std::optional<std::string> storedText(const char* key) {
  const auto value = platform::UserDefaults::standard().objectForKey(key);
  if (!value || !value->isString()) return std::nullopt;
  return value->asString();
}

}  // namespace

namespace {

// The shared instance: built under the class's lock, published once its construction has returned.
// Recursive: the start of the instance being built runs under it, and what start builds and posts asks for
// the shared instance again on this thread (answered with the unfinished instance below).
platform::RecursiveMutex& sharedMutex() {
  // A function-local static is created on first use, so the lock exists even when another static
  // initializer asks for the instance.
  static platform::RecursiveMutex m;
  return m;
}
// Holds the owning reference to the published instance; it stays null while the first construction
// is still running.
std::shared_ptr<AppModel>& sharedSlot() REQUIRES(sharedMutex()) {
  static std::shared_ptr<AppModel> p;
  return p;
}
// The instance whose construction is running (on the thread that holds the lock), else null.
AppModel* gBuilding = nullptr;
// Read and written under the shared mutex. It only grows, so a reset followed by a new build shows
// as 2.
int gConstructed = 0;

// Directory kinds of the tree, in the order they are made; "music/", "lyric/" and
// "recommendchannelpics/" (8, 9, 14) are made where they are used.
constexpr int kTreeKinds[] = {1, 2, 5, 6, 7, 3, 4, 10, 11, 12, 15, 13, 16, 17, 18};

}  // namespace

// The lock is held through the whole construction, so another thread asking meanwhile waits for
// the finished instance. The first call belongs on the main thread, because start asserts it when
// it lays out the directories.
AppModel& AppModel::sharedObject() {
  platform::RecursiveMutexLock lock(sharedMutex());
  auto& slot = sharedSlot();
  if (slot) return *slot;
  if (gBuilding) {
    logAssert("+[AppModel sharedObject]",
              "AppModel asked for while it is being built: the caller gets the unfinished instance");
    return *gBuilding;
  }
  // Construction and start are separate because start needs weak_from_this, which yields nothing
  // until a shared pointer owns the object. Moving that work into the constructor would leave the
  // payment and share hooks with dead references.
  auto made = std::make_shared<AppModel>();
  // Built with the instance at hand (it is the sender of what the login at start posts), published after.
  gBuilding = made.get();
  made->start();
  gBuilding = nullptr;
  slot = made;
  // Registered after the models it built, so it is torn down before them.
  platform::Singletons::add("AppModel", [] { resetSharedObject(); });
  return *slot;
}

// The old instance is swapped out under the lock but destroyed after it is released, since the
// local outlives the inner block. The destructor, and the models it releases, thus run without
// holding the mutex. A later request for the shared instance builds a new one.
void AppModel::resetSharedObject() {
  std::shared_ptr<AppModel> old;
  {
    platform::RecursiveMutexLock lock(sharedMutex());
    old.swap(sharedSlot());
  }
}

// The first drain lets queued blocks run while the models they may use still exist. The later
// drains take what the releases before them queued. The order of the resets matters; keep a drain
// between the stages when adding one.
void AppModel::releaseSharedObjects() {
  platform::DispatchQueue::drainAll();
  resetSharedObject();
  CallModel::resetSharedObject();
  KivoMobileSDK::resetSharedObject();
  platform::DispatchQueue::drainAll();
  platform::Singletons::resetAll();
  platform::DispatchQueue::drainAll();
}

int AppModel::constructedCount() {
  platform::RecursiveMutexLock lock(sharedMutex());
  return gConstructed;
}

AppModel::AppModel() = default;

// Under sharedObject's lock, marked as being built: a request for the shared instance from anything called
// below is caught there.
void AppModel::start() {
  ++gConstructed;
  // Comes first so that the directories exist before any model built below can read or write files
  // in them.
  createAllNeededFilePath();
  // The media library, before anything can reach the toolbox, and the mobile link's call statistics server
  // before its SDK is built.
  startMediaLibrary();
  publicStorage_ = &PublicStorage::sharedObject();
  createLiveModel();
  // The live, entertainment and censorship models are all given the same HTTP core, so it comes
  // into being no later than these steps.
  textCensorshipModel_ = std::make_shared<TextCensorshipModel>(HTTPCore::sharedObject());
  textCensorshipModel_->refreshBannedWordSet();
  createEntModels();
  configModel_ = std::make_shared<ConfigModel>();
  messageBubblesModel_ = std::make_shared<MessageBubblesModel>();
  RichTextProviders::sharedObject().setBubbles(messageBubblesModel_);
  if (const auto& makeScreens = ScreenMakers::registered().vipFaceScreens)
    RichTextProviders::sharedObject().setVipFaceScreens(makeScreens());
  RichTextProviders::sharedObject().setCallRecords(std::make_shared<ImCallRecords>());
  // Must be set before the login step below, which takes its list of saved accounts from this
  // pointer.
  authModel_ = AuthModel::sharedPointer();
  // The per-user models are built for the uid AuthModel::myUid answers now (none while it is 0); the
  // community and call models are one per process.
  ImModel::sharedObject();
  CommunityMessageModel::sharedObject();
  UserInfoModel::sharedObject();
  QunModel::sharedObject();
  callModel_ = &CallModel::sharedObject();
  PhoneBookModel::sharedObject();
  UserListModel::sharedObject();
  channelModel_ = &ChannelModel::sharedObject();
  channelCategoryModel_ = &ChannelCategoryModel::sharedObject();
  statisticModel_ = &StatisticModel::sharedObject();
  statisticModel_->checkCallCrash();
  // Observers go in before the login starts, so a login result posted during that call still
  // reaches this model.
  registerObservers();
  installPaymentEnd();
  installShareShell();
  // The hooks above are already in place here, because this login can create the share model that
  // the share hook hands out.
  tryLoginWithPreviousAccount(authModel_->accountList());
  client_ = &KivoMobileSDK::getSDKClient();
  client_->setIsDebug(false);
}

// The observers capture a plain this pointer, so they are removed before any member goes; a
// notification delivered afterwards would call into a destroyed object. Delayed calls scheduled
// for this object on the main run loop are cancelled for the same reason.
AppModel::~AppModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  // The entertainment model holds a reference to the gift configuration: it goes first.
  entModel_.reset();
  giftConfigModel_.reset();
  // The model holds references to the cores: it goes first.
  liveModel_.reset();
  liveCore_.reset();
  liveShowCore_.reset();
}

// The gift configuration must exist first, because the entertainment model is constructed with a
// reference to it. The hooks look up uid, nickname and navigator at each call, so they follow a
// change of account without being installed again.
void AppModel::createEntModels() {
  giftConfigModel_ = std::make_shared<GiftConfigModel>(HTTPCore::sharedObject());
  EntModelHooks hooks;
  // The models live inside this object, so it outlives every call of theirs.
  hooks.myUid = [this] { return myUid(); };
  // An unknown nickname reaches the entertainment model as an empty string, not as none.
  hooks.myNick = [this] { return myNick().value_or(std::string()); };
  // Without a current navigator, for instance before the shell is up, the answer is offline and no
  // message is shown.
  hooks.isOnline = [](bool showMessage) {
    ShellNavigator* navigator = ShellNavigator::current();
    return navigator && navigator->isOnline(showMessage);
  };
  hooks.showError = [](const std::string& text) { MessageBox::error(text); };
  entModel_ = std::make_shared<EntModel>(TransmitCore::sharedObject(), *giftConfigModel_, std::move(hooks));
}

// Both cores come before the model that takes references to them. The image type is set on the
// live core before the model is built over it.
void AppModel::createLiveModel() {
  liveShowCore_ = std::make_unique<LiveShowCore>();
  liveCore_ = std::make_unique<LiveCore>(HTTPCore::sharedObject());
  liveCore_->setLiveImageType(
      LiveModelSetup::liveImageTypeForScreenHeight(platform::Screen::mainScreen().bounds().size.height));
  liveModel_ = LiveModelSetup::createHookedLiveModel(*liveCore_, *liveShowCore_);
}

// The source holds a weak reference, so the hook neither keeps this model alive nor touches it
// after its release. It returns null when the model is gone or no share model is held, as after a
// guest login. The pointer it returns is not owned by the caller and ends with the share model,
// which a change of account replaces, so it should be fetched again for each use.
void AppModel::installShareShell() {
  WeiboShareEngine::shareEngine();
  std::weak_ptr<platform::Object> weak = weak_from_this();
  ShareShell::setShareModelSource([weak]() -> WeiboShareModel* {
    auto self = std::static_pointer_cast<AppModel>(weak.lock());
    return self ? self->weiboShareModel_.get() : nullptr;
  });
  ShareShell::setAlertPresenter([](const std::string& title, const std::string& message, const std::string& button) {
    std::make_shared<::AlertView>(title, message, nullptr, button)->show();
  });
}

// The options must be stored before the toolbox is asked for and before start fetches the SDK
// client.
void AppModel::startMediaLibrary() {
  const MobileLinkAppConfig link = MobileLinkAppConfig::current();
  KivoSdkOptions options;
  options.statServer.primaryHost = link.statHost;
  options.statServer.secondHost = link.statSecondHost;
  options.statServer.port = link.statPort;
  setKivoSdkOptions(std::move(options));
  // The toolbox's construction starts the library with its codecs, audio device, camera encoder and capture
  // processor.
  IntelligentMediaToolbox::sharedObject();
}

// The handlers capture this without owning it, which is sound only because the destructor removes
// them all by the same observer key. A new observer added here must use this as its key too.
void AppModel::registerObservers() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kMyInfoChangeNotification,
                     [this](const platform::Notification& n) { handleMyInfoChange(n); });
  center.addObserver(this, kIconBadgeShouldChangeNotification,
                     [this](const platform::Notification&) { refreshIconBadgeNumber(); });
  center.addObserver(this, kPluginMessageCountChangedNotification,
                     [this](const platform::Notification&) { refreshIconBadgeNumber(); });
  center.addObserver(this, kQunTailReceivedNotification,
                     [this](const platform::Notification& n) { onQuntailReceived(n); });
  // The notification name is built from the task name, so it can also announce a request made by
  // someone else under that name; the handler filters by context and address.
  center.addObserver(this, HTTPCore::completedNotificationNameWithTaskName(kCheckUpdateTaskName),
                     [this](const platform::Notification& n) { handleVersionFileDownloadResult(n); });
  center.addObserver(this, kImAddLocalPushNotification,
                     [this](const platform::Notification& n) { onImAddLocalPushNotification(n); });
  center.addObserver(this, kImLoggedinNotification,
                     [this](const platform::Notification&) { onImLoggedinNotification(); });
  center.addObserver(this, kDelayedFirstTimeLoginNotification,
                     [this](const platform::Notification& n) { handleDelayedFirstTimeLoginNotification(n); });
  center.addObserver(this, kGetUserPreferNotification,
                     [this](const platform::Notification& n) { onGetUserPreferNotification(n); });
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceeded(); });
  center.addObserver(this, kAnonymousLoginSucceededNotification,
                     [this](const platform::Notification&) { onAnonymousLoginSucceeded(); });
  center.addObserver(this, kLoginEventNotification,
                     [this](const platform::Notification& n) { onLoginEventNotify(n); });
  center.addObserver(this, kLogoutNotification, [this](const platform::Notification& n) { onLogout(n); });
}

void AppModel::installPaymentEnd() {
  // The pay pages end at "kivobridge://channel"; the balance then shown is the one the gateway now holds.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  // The uid is read when the page returns, not when the hook is installed, so the balance asked
  // for is that of the account signed in at that moment.
  WebViewController::setChannelBridgeHook([weak] {
    auto self = std::static_pointer_cast<AppModel>(weak.lock());
    if (self) ShopModel::sharedObject().queryBalanceAfterPayment(self->myUid());
  });
}

// The temporary directory is emptied before the tree is made, so anything placed there earlier is
// lost and this belongs at start only. A directory that cannot be made is logged and the remaining
// ones are still tried.
void AppModel::createAllNeededFilePath() {
  platform::assertMainThread();
  FileUtils::clearTemporaryDirectory();
  for (int kind : kTreeKinds) createFilePath(FileUtils::getLocalDirectory(kind));
  createFilePath(FileUtils::getLocalDirectoryWithName(kPluginDirectoryName));
}

bool AppModel::createFilePath(const std::string& path) {
  // An empty path is refused without a log line.
  if (path.empty()) return false;
  std::error_code error;
  // The return value is ignored because it is false for a directory that already exists; the error
  // code and the check below decide instead.
  std::filesystem::create_directories(path, error);
  if (!error && std::filesystem::is_directory(path, error)) return true;
  // Reached without an error when something other than a directory stands at the path; the code
  // set here gives the log line a reason.
  if (!error) error = std::make_error_code(std::errc::not_a_directory);
  logError("-[AppModel createFilePath:]", "create file path '%s' failed, error: %s", path.c_str(),
           error.message().c_str());
  return false;
}

void AppModel::setAutoSearchNewFriendByPhone(std::shared_ptr<AutoSearchNewFriendByPhone> search) {
  platform::assertMainThread();
  autoSearchNewFriendByPhone_ = std::move(search);
}

// Asks the account model every time instead of keeping a copy, so it is current right after a
// login or logout. 0 means that no user is known.
uint32_t AppModel::myUid() const { return AuthModel::sharedObject().myUid(); }

// Every missing link ends in none: no user-information model, as can happen while the uid is 0, or
// no cached entry for the uid. Nothing is requested from the server here.
std::optional<std::string> AppModel::myNick() const {
  platform::assertMainThread();
  auto users = UserInfoModel::sharedObject();
  if (!users) return std::nullopt;
  auto info = users->retrieveUserInfo(myUid());
  if (!info) return std::nullopt;
  return info->nickName();
}

std::string AppModel::getAppVersion() { return CoreUtils::getAppVersion(); }

std::optional<std::string> AppModel::getToken(const std::string& appId,
                                              const std::optional<std::string>& productId) {
  platform::assertMainThread();
  return AuthModel::sharedObject().tokenForAppId(appId, productId);
}

// The group model is tried first because its tail is newer than the stored copy. The type check on
// the stored value keeps a foreign type under the key from being read as text.
std::optional<std::string> AppModel::getMessageTail() const {
  platform::assertMainThread();
  if (auto quns = QunModel::sharedObject()) {
    if (const auto& tail = quns->qunTail()) return tail;
  }
  const auto stored = platform::UserDefaults::standard().objectForKey(kUDKeyAppImTailText);
  if (stored && stored->isString()) return stored->asString();
  return std::nullopt;
}

void AppModel::onQuntailReceived(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& text = notification.userInfo["text"];
  // A missing, non-text or empty tail leaves the stored one unchanged, so an empty message cannot
  // erase it.
  if (!text.isString() || text.asString().empty()) return;
  platform::UserDefaults::standard().setString(kUDKeyAppImTailText, text.asString());
}

// A time stamp below 1 counts as never checked. Otherwise the full interval must have passed: with
// a last check at 100000, a check is due at 186400 but not yet at 186399.
bool AppModel::needCheckUpdate() const {
  const int64_t last = platform::UserDefaults::standard().integerForKey(kUDKeyAppUpdateCheckTimestamp);
  if (last < 1) return true;
  return platform::Clock::current().nowSeconds() - last >= kAppUpdateCheckInterval;
}

void AppModel::checkAppUpdate(const std::string& url) {
  platform::assertMainThread();
  if (!needCheckUpdate()) return;
  // The request carries this model as its context, so only its own completion is taken.
  auto self = weak_from_this().lock();
  // There is no shared pointer when the object was created outside shared ownership; no request is
  // sent then, since its completion could not be matched.
  if (!self) return;
  // Stored before sending, because the completion handler drops any answer whose address differs
  // from this one.
  updateUrl_ = url;
  HTTPCore::sharedObject().sendGetRequestWithURL(url, false, platform::Value(self),
                                                 std::string(kCheckUpdateTaskName), std::nullopt, false,
                                                 platform::Value(), false);
}

// Takes the answer in stages: first it makes sure that the request is this model's latest, then
// that it brought bytes, and only then writes defaults. A failed download or one without bytes
// returns before the time stamp is written, so the next call to check may try again at once.
void AppModel::handleVersionFileDownloadResult(const platform::Notification& notification) {
  platform::assertMainThread();
  const platform::Value& info = notification.userInfo;
  const platform::Value& context = info[kHTTPCoreKeyContext];
  // Compares identity, not equality: the context must be this very object. A request sent by an
  // earlier instance is ignored.
  if (!context.isObject() || context.asObject().get() != this) return;
  const platform::Value& url = info[kHTTPCoreKeyDownloadURL];
  // When a second check went out with another address, the late answer of the first one stops
  // here.
  if (updateUrl_.empty() || !url.isString() || url.asString() != updateUrl_) return;
  const platform::Value& error = info[kHTTPCoreKeyError];
  if (!error.isNone()) {
    const auto described = HTTPCoreError::fromUserInfo(info);
    logError("-[AppModel handleVersionFileDownloadResult:]", "Fetch version update file failed, error: %s",
             described ? describeHttpError(described).c_str() : error.debugDescription().c_str());
    return;
  }
  const platform::Value& data = info[kHTTPCoreKeyReceivedData];
  if (!data.isBytes()) {
    logError("-[AppModel handleVersionFileDownloadResult:]", "No version update data found in download result!");
    return;
  }
  auto& defaults = platform::UserDefaults::standard();
  // A file that cannot be parsed is treated like one with no fields: the missing version is
  // logged, nothing else is stored and the time stamp still moves on.
  const VersionFile file = parseVersionFile(data.asBytes()).value_or(VersionFile{});
  if (!file.version || file.version->empty()) {
    logError("-[AppModel handleVersionFileDownloadResult:]", "Parse the wrong version from update file, version is %s",
             file.version ? file.version->c_str() : "(null)");
  } else {
    // Only a non-empty version replaces the stored one, so the version comparison keeps working
    // with the last good value.
    defaults.setString(kUDKeyAppITunesVersion, *file.version);
  }
  // Each field is stored independently; one that the file leaves out keeps its value from an
  // earlier file.
  if (file.installUrl) defaults.setString(kUDKeyAppInstallUrl, *file.installUrl);
  if (file.updateText) defaults.setString(kUDKeyAppUpdateText, *file.updateText);
  // Written for every file that arrived, even one without a version, so the next request waits a
  // full interval.
  defaults.setInteger(kUDKeyAppUpdateCheckTimestamp, platform::Clock::current().nowSeconds());
  defaults.synchronize();
  // The block holds a shared pointer, which keeps the model alive until the notification has been
  // posted. Observers run after this handler returns and find all the defaults already written.
  auto self = weak_from_this().lock();
  platform::DispatchQueue::main()->async(
      [self] { platform::NotificationCenter::defaultCenter().post(kAppVersionFileDownloadedNotification, self); });
}

// The first differing component decides, by number and not by text: "5.10" against a published
// "5.9" gives true because 10 is greater than 9. When the shared components are equal, the one
// with more components counts as newer: "5.1" against "5.1.2" gives false, and "5.1.2" against
// "5.1" gives true.
bool AppModel::isLatestVersion(const std::string& version) const {
  const auto published = getAppITunesVersion();
  if (!published) return true;
  const std::vector<std::string> running = split(version, '.');
  const std::vector<std::string> latest = split(*published, '.');
  const size_t n = std::min(running.size(), latest.size());
  for (size_t i = 0; i < n; ++i) {
    // Text after the digits is ignored and a component without digits counts as 0, so "7b"
    // compares as 7 and "beta" as 0.
    const int32_t r = leadingInt(running[i]);
    const int32_t p = leadingInt(latest[i]);
    if (r != p) return r > p;
  }
  return latest.size() <= running.size();
}

// These three getters read the defaults at each call, so they also answer with values stored in an
// earlier run.
std::optional<std::string> AppModel::getAppITunesVersion() const { return storedText(kUDKeyAppITunesVersion); }
std::optional<std::string> AppModel::getAppUpdateText() const { return storedText(kUDKeyAppUpdateText); }
std::optional<std::string> AppModel::getAppInstallUrl() const { return storedText(kUDKeyAppInstallUrl); }

// Blocks the calling thread for the length of the request, so it should not be called where a wait
// of up to the time-out would be felt.
bool AppModel::urlExists(const std::string& url) const {
  HttpGet get;
  get.setTimeoutInterval(ShellConfig::current().urlExistsTimeoutSeconds);
  HttpResponseOpt response;
  HttpErrorOpt error;
  const HttpDataOpt data = get.getForUrl(url, &response, &error);
  // All three conditions are needed: a missing body or response means that the request failed, and
  // testing the response first guards the access to its status. Another success code, such as 204,
  // counts as not existing.
  return data && response && response->statusCode == 200;
}
