/*
 * Keeps the list of community notices, its unread count and the notices' pictures in step with the
 * community store. An arriving notice, marking as read and clearing each change the store and then
 * query it; the answer comes back on a later main-queue turn and replaces list and count, posts
 * two notifications and starts the picture downloads. Deleting is the exception: it edits the kept
 * list directly. These steps do nothing until initStorage has opened a store, which the first
 * login success sees to.
 */
#include "service/im/model/CommunityMessageModel.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/Utf16.h"
#include "service/account/core/MiscUtils.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/CoreStorage.h"
#include "service/http/HTTPCore.h"
#include "service/types/im/ImModelNotifications.h"
#include "utils/files/FileUtils.h"

namespace {

// Plain: nothing built under it asks for the shared instance again (that would build without end).
platform::Mutex& sharedMutex() {
  static platform::Mutex m;
  return m;
}

std::shared_ptr<CommunityMessageModel>& sharedSlot() {
  static std::shared_ptr<CommunityMessageModel> slot;
  return slot;
}

void postPlain(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

}  // namespace

CommunityMessageModel& CommunityMessageModel::sharedObject() {
  platform::MutexLock lock(sharedMutex());
  auto& slot = sharedSlot();
  // Each creation registers its own reset, so after a reset the next call builds a fresh model and
  // registers again. Callers get a reference that owns nothing and ends with that reset.
  if (!slot) {
    slot = std::make_shared<CommunityMessageModel>();
    platform::Singletons::add("CommunityMessageModel", [] { resetSharedObject(); });
  }
  return *slot;
}

void CommunityMessageModel::resetSharedObject() {
  // Declared outside the locked block, so the old model is destroyed after the mutex is released.
  // Its destructor runs other code, and a call to sharedObject from there would block on a mutex
  // still held.
  std::shared_ptr<CommunityMessageModel> old;
  {
    platform::MutexLock lock(sharedMutex());
    old.swap(sharedSlot());
  }
}

CommunityMessageModel::CommunityMessageModel()
    : CommunityMessageModel(std::make_unique<CommunityMessageCore>()) {}

CommunityMessageModel::CommunityMessageModel(std::unique_ptr<CommunityMessageCore> core)
    : communityMessageCore_(std::move(core)) {
  // The core is handed this object itself, not a share of it, so the destructor has to take the
  // delegate back.
  communityMessageCore_->setDelegate(this);
  CoreStorage::sharedObject().setSupportSocialNotice(true);
  httpCore_ = &HTTPCore::sharedObject();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The name is derived from the same constant that downloadImageForMessage passes as its task
  // name. If the two differed, finished pictures would never be announced.
  center.addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(kCommunityMessageImageDownloadedNotification),
      [this](const platform::Notification& n) { onCommunityImageDownloaded(n); }, httpCore_);
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceeded(); });
}

// The flag is cleared first. Store answers still under way hold their own share of it and look at
// it before they touch the model, so a late one is dropped.
CommunityMessageModel::~CommunityMessageModel() {
  *alive_ = false;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  communityMessageCore_->setDelegate(nullptr);
}

std::string CommunityMessageModel::welcomeAddedKey() { return std::string(kWelcomeAddedKeyName) + "_0"; }

int32_t CommunityMessageModel::unReadMessageCount() const {
  platform::assertMainThread();
  platform::MutexLock lock(mutex_);
  return unReadMessageCount_;
}

CommunityMessageModel::MessageList CommunityMessageModel::messageArray() const {
  platform::assertMainThread();
  platform::MutexLock lock(mutex_);
  return messageArray_;
}

void CommunityMessageModel::initStorage() {
  platform::assertMainThread();
  // An open store is kept, so a repeated call only checks the welcome mark and reloads. If opening
  // fails, the mark stays unset and the next login success tries again.
  if (!storage_) {
    storage_ = CommunityStorage::storageWithPath(FileUtils::getCommunityDatabaseName());
    if (!storage_) return;
  }
  auto& defaults = platform::UserDefaults::standard();
  if (defaults.integerForKey(welcomeAddedKey()) == 0) {
    CommunityMessage welcome;
    welcome.setMessageid(0);
    welcome.setTitle(std::string(kWelcomeTitle));
    welcome.setContent(std::string(kWelcomeContent));
    welcome.setTime(static_cast<int32_t>(platform::Clock::current().nowSeconds()));
    // Unread, so a fresh installation starts with an unread count of 1.
    welcome.setRead_status(0);
    welcome.setDeal_status(0);
    welcome.setReserve1(0);
    welcome.setReserve2(0);
    welcome.setMessage_flag(0);
    welcome.setMessage_type(0);
    storage_->addCommunityMessage(welcome);
    // Marked only after the add: if the process ended between the two, the next opening would try
    // the add again rather than skip the notice for good.
    defaults.setInteger(welcomeAddedKey(), 1);
  }
  queryCommunityMessageList();
}

void CommunityMessageModel::onLoginSucceeded() {
  platform::assertMainThread();
  // Guests and accounts alike: a notice is acknowledged before it reaches the model, so without a store
  // it would be lost for good.
  if (!storage_) initStorage();
}

void CommunityMessageModel::onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& message) {
  platform::assertMainThread();
  if (!storage_ || !message) return;
  storage_->addCommunityMessage(*message);
  // The kept list is not touched here; the notice shows up with the reload, which takes order and
  // unread count from the store.
  queryCommunityMessageList();
}

void CommunityMessageModel::queryCommunityMessageList() {
  platform::assertMainThread();
  if (!storage_) return;
  // A local copy for the lambdas to own. Reading the member through this inside them would touch a
  // model that may already be gone.
  auto alive = alive_;
  storage_->queryCommunityMessageListWithCallbackBlock([this, alive](MessageList messages, int32_t unread) {
    // Handled one main-queue turn after the answer, as the screens expect.
    platform::RunLoop::main().post([this, alive, messages = std::move(messages), unread]() mutable {
      // Checked in this last step, because the model can go away between the post and its run.
      if (*alive) didReadMessages(std::move(messages), unread);
    });
  });
}

void CommunityMessageModel::didReadMessages(MessageList messages, int32_t unread) {
  {
    // List and count change together under one lock, which is released before anything is posted:
    // an observer that reads messageArray() or unReadMessageCount() takes the same mutex.
    platform::MutexLock lock(mutex_);
    // Copied, not moved: the loop below walks its own list, so an observer that deletes a message
    // meanwhile does not disturb it.
    messageArray_ = messages;
    unReadMessageCount_ = unread;
  }
  postPlain(kIconBadgeShouldChangeNotification);
  postPlain(kCommunityMessageNotification);
  for (const auto& message : messages)
    if (message) downloadImageForMessage(message->content());
}

void CommunityMessageModel::setCommunityMessageRead() {
  platform::assertMainThread();
  if (!storage_) return;
  storage_->setCommunityMessageRead();
  queryCommunityMessageList();
}

void CommunityMessageModel::deleteMessage(const std::shared_ptr<CommunityMessage>& message) {
  platform::assertMainThread();
  if (!storage_ || !message) return;
  {
    platform::MutexLock lock(mutex_);
    // Compares pointers, not contents, so pass an object taken from messageArray(). An equal copy
    // would stay in the list until the next reload. No notification follows; the caller refreshes
    // its own view.
    std::erase(messageArray_, message);
  }
  storage_->deleteCommunityMessage(*message);
}

void CommunityMessageModel::clearCommunityMessage() {
  platform::assertMainThread();
  if (!storage_) return;
  storage_->clearCommunityMessage();
  queryCommunityMessageList();
}

void CommunityMessageModel::downloadImageForMessage(const std::optional<std::string>& content) {
  platform::assertMainThread();
  const auto ranges = MiscUtils::parseText(content, kPictureStartTag, kPictureEndTag, false);
  if (!ranges) return;
  const std::u16string text = utf16FromUtf8(*content);
  for (const auto& range : *ranges) {
    // substr throws for a start beyond the end, while a start at the end gives an empty address
    // and too long a length is cut.
    if (range.location > text.size()) continue;
    const std::string url = utf8FromUtf16(std::u16string_view(text).substr(range.location, range.length));
    // Names made from the address pass the shared name check; one that fails it is not downloaded.
    const std::string localFile = FileUtils::getLocalFileName(kLocalDirectoryCommunityMsg, url);
    if (localFile.empty()) {
      logInfo("CommunityMessageModel::downloadImageForMessage", "No local name for picture %s", url.c_str());
      continue;
    }
    // Every reload walks all notices again, and this check keeps pictures already on disk from
    // being fetched each time.
    if (FileUtils::isFileExists(localFile)) continue;
    httpCore_->downloadFileWithURLRangeSavePathContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
        url, HTTPByteRange{0, 0}, localFile, platform::Value(),
        std::string(kCommunityMessageImageDownloadedNotification), std::nullopt, true, platform::Value(),
        true);
  }
}

void CommunityMessageModel::onCommunityImageDownloaded(const platform::Notification&) {
  platform::assertMainThread();
  postPlain(kCommunityMessageImageDownloadedNotification);
}
