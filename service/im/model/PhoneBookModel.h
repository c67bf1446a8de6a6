#pragma once
// The phone-book model of the signed-in user behind the phone binding and address-book friend screens:
// binding a mobile number by SMS code, and matching the address book's number digests against the users.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/im/phonebook/PhoneBookContacts.h"
#include "service/im/phonebook/PhoneBookCore.h"

// Notifications of the phone-book model (sender the model). The binding answers are named after the
// answer they report.
// "event": one of PhoneBookEvent.
inline constexpr const char* kPhoneBookProgressNotification = "PhoneBookProgress";
// "result", "mobile".
inline constexpr const char* kOnQueryBindMobileAckNotification = "onQueryBindMobileAck";
// "result", "isNew" (0 or 1), "oldOwner".
inline constexpr const char* kOnStartVerifyPhoneAckNotification = "onStartVerifyPhoneAck";
// "result", "mobile".
inline constexpr const char* kOnVerifySMSCodeAckNotification = "onVerifySMSCodeAck";

// The user defaults of the binding notice, with the own uid: "1" while the notice is to be shown, "0"
// otherwise; and its read state in decimal, absent until the notice is first marked read.
inline constexpr const char* kShowBindPhoneNotifyKeyFormat = "SHOW_BAND_MOBILE_PHONE_NOTIFY_%d";
inline constexpr const char* kShowBindPhoneNotifyReadStatusKeyFormat =
    "SHOW_BAND_MOBILE_PHONE_NOTIFY_READ_STATUS_%d";
// The account preference that switches phone-book matching on (made private to the user by the account
// model's "<key>_<uid>").
inline constexpr const char* kPhoneBookPreferKey = "PBK_ENABLE";

inline constexpr const char* kPhoneBookKeyEvent = "event";
inline constexpr const char* kPhoneBookKeyResult = "result";
inline constexpr const char* kPhoneBookKeyMobile = "mobile";
inline constexpr const char* kPhoneBookKeyIsNew = "isNew";
inline constexpr const char* kPhoneBookKeyOldOwner = "oldOwner";

// The stages of reading, uploading and searching, as reported under "event".
enum PhoneBookEvent : int {
  kPhoneBookReadFromLocalFileOver = 0,  // reserved, never reported
  kPhoneBookReadStart = 1,
  kPhoneBookReadOneBatchOver = 2,
  kPhoneBookReadOver = 3,
  kPhoneBookUpdateContactStart = 4,
  kPhoneBookUpdateContactError = 5,
  kPhoneBookUpdateContactOver = 6,
  kPhoneBookUpdateContactOneBatchOver = 7,
  kPhoneBookSearchContactStart = 8,
  kPhoneBookSearchContactOver = 9,
  kPhoneBookSearchContactError = 10,
  kPhoneBookSearchContactErrorNotBind = 11,
};

// Told of every change of the SMS countdown; reads bindVerifyCountdownNumber itself.
class PhoneBindVerifyCountdownDelegate {
 public:
  virtual ~PhoneBindVerifyCountdownDelegate() = default;
  virtual void onVerifyCountdownValueChanged() {}
};

// The phone book of the signed-in user: binding a mobile number to the account with an SMS code (with the
// 120 s countdown before a new code may be asked for), the two flags of the notice that asks the user to
// bind, and matching the address book against the service's users: the contact set read from the address
// book and kept in a per-user file, the digests of new numbers uploaded in batches of 50, and the search
// that marks users, buddies and friend recommendations. Only digests of numbers leave the phone; numbers
// are never logged.
//
// One model per signed-in uid (sharedObject). Main thread, except the address-book reading and the
// batching, which run on background threads and hand their events to the main thread.
class PhoneBookModel : public platform::Object, public PhoneBookCoreDelegate {
 public:
  static constexpr size_t kUploadBatchSize = 50;
  static constexpr uint32_t kVerifyCountdownSeconds = 120;
  static constexpr int kMaxAutoRecommendations = 5;
  // Accounts whose contact name holds this are service test numbers, never offered as found friends.
  static constexpr const char* kTestNumberName = "手机Kivo测试号码";

  // The model of the uid AuthModel::myUid answers: a new one (replacing the old) when that uid changed and
  // is not 0; while it is 0 the last model stays (nullptr when there was none).
  static std::shared_ptr<PhoneBookModel> sharedObject();
  static void resetSharedObject();

  // With a core over the shared front-end link.
  PhoneBookModel();
  // With a core of the caller's (tests).
  explicit PhoneBookModel(std::unique_ptr<PhoneBookCore> core);
  ~PhoneBookModel() override;
  PhoneBookModel(const PhoneBookModel&) = delete;
  PhoneBookModel& operator=(const PhoneBookModel&) = delete;
  std::string className() const override { return "PhoneBookModel"; }

  // ---- Binding
  int32_t bindMobileAim() const { return bindMobileAim_; }
  void setBindMobileAim(int32_t aim) { bindMobileAim_ = aim; }
  PhoneBindVerifyCountdownDelegate* bindVerifyCountdownDelegate() const { return countdownDelegate_; }
  void setBindVerifyCountdownDelegate(PhoneBindVerifyCountdownDelegate* d) { countdownDelegate_ = d; }
  uint32_t bindVerifyCountdownNumber() const { return countdownNumber_; }
  const std::string& bindPhoneNumber() const { return bindPhoneNumber_; }
  bool isRebind() const { return isRebind_; }

  void queryBindMobile();
  void startVerifyPhone(const std::string& number, bool isReBind);
  void verifySMSCode(const std::string& number, const std::string& code);
  void startVerifyCountdown();
  void stopVerifyCountdown();
  void onVerifyCountdownTriggerred();

  bool showBindPhoneNotify() const;
  void setShowBindPhoneNotify(bool show);
  int phoneBookNotifyReadState() const;
  void setPhoneBookNotifyReadState(int state);

  // The bound number kept in the user's file: the empty text when none is bound, nullopt without a file.
  void saveBindPhone(const std::string& number);
  std::optional<std::string> getBindPhone() const;
  int32_t getLoginUserUid() const;

  // ---- Contacts
  std::shared_ptr<PhoneBookContacts> phoneBookContacts() const EXCLUDES(mutex_);
  void setPhoneBookContacts(std::shared_ptr<PhoneBookContacts> contacts) EXCLUDES(mutex_);
  void readContactsFromFile() EXCLUDES(mutex_);
  void saveContactsToFile() EXCLUDES(mutex_);
  void clearContactsInFile() EXCLUDES(mutex_);
  // Reads the address book on a background thread (events 1, 2 and 3).
  void readContactsFromPhoneBookInThread();
  // The reading itself; blocks while the user is asked for access.
  void doReadContactsFromPhoneBook(bool systemAsksForAccess) EXCLUDES(mutex_);
  int getToUploadArrayCount() const EXCLUDES(mutex_);
  int getToUploadBatchArrayCount() const EXCLUDES(mutex_);
  // Uploads the digests waiting for upload, one batch of 50 at a time, the last batch first.
  void startUploadContact() EXCLUDES(mutex_);
  void prepareToUploadPhoneBook() EXCLUDES(mutex_);
  void uploadOneBatchPhoneBookToServer(int index) EXCLUDES(mutex_);
  // mode 1: the automatic search (recommends), 0: a search the user started.
  void startSearchContact(int mode) EXCLUDES(mutex_);
  bool isUidInPhoneBook(int32_t uid) const EXCLUDES(mutex_);
  // Puts a contact into the set in pinyin order, after those with an equal key.
  void sortPhoneBookContact(const std::shared_ptr<PhoneBookContact>& contact) EXCLUDES(mutex_);
  // Posts "PhoneBookProgress" on a later turn of the main queue; `count` fills the console line of events
  // 2, 3 and 7.
  void eventNotifyWithNumber(int event, int count = 0);

  // A number as the address book holds it → the eleven digits of a mainland mobile number, or nullopt.
  static std::optional<std::string> normalizedMobileNumber(const std::string& number);
  // Pinyin keys compared without regard to case or to full-width forms: <0, 0, >0.
  static int comparePinyin(const std::string& a, const std::string& b);

  // ---- PhoneBookCoreDelegate
  void onQueryBindMobileAck(int32_t result, const std::string& user, const std::string& password,
                            const std::string& mobile) override;
  void onStartVerifyPhoneAck(int32_t result, int32_t isNew, const std::string& oldOwner) override;
  void onVerifySMSCodeAck(int32_t result, const std::string& mobile) override;
  void onUpdateContactAck(int32_t result, int32_t seq) override EXCLUDES(mutex_);
  void onSearchContactAck(int32_t result, const PhoneBookRelationshipList& list,
                          int32_t isAutoSearch) override EXCLUDES(mutex_);

  // ---- Observers
  void onImLoggedin();
  void onImBuddyAdded(const platform::Notification& notification);
  void onLoginSucceeded();

 private:
  void post(const std::string& name, platform::Value userInfo = platform::Value());
  void notifyVerifyCountdownValueChanged();
  void switchBindNoticeOff();
  std::string bindPhonePath() const;
  std::string contactsPath() const;
  // The set, made empty when there is none.
  std::shared_ptr<PhoneBookContacts> ensureContacts() EXCLUDES(mutex_);

  std::unique_ptr<PhoneBookCore> phoneBookCore_;
  int32_t bindMobileAim_ = 0;
  PhoneBindVerifyCountdownDelegate* countdownDelegate_ = nullptr;
  uint32_t countdownNumber_ = 0;
  std::string bindPhoneNumber_;
  bool isRebind_ = false;

  // Shared with the reading and batching threads.
  mutable platform::Mutex mutex_;
  std::shared_ptr<PhoneBookContacts> phoneBookContacts_ GUARDED_BY(mutex_);
  PhoneBookContactList toUpdatePhoneBookArray_ GUARDED_BY(mutex_);
  std::vector<PhoneBookContactList> toUploadBatchArray_ GUARDED_BY(mutex_);
  // The set's list is changed as a whole (read, edit, put back) under this lock, which orders the reading
  // thread's edits against the main thread's.
  mutable platform::Mutex listMutex_ ACQUIRED_BEFORE(mutex_);
};
