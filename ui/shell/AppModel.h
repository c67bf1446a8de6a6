#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

// The HTTP task of the version-file request, and the notification that a version file arrived (object the
// application model, no user info, always posted on a later turn of the main loop).
inline constexpr const char* kCheckUpdateTaskName = "kCheckUpdateTaskName";
inline constexpr const char* kAppVersionFileDownloadedNotification = "AppVersionFileDownloadedNotification";

// User defaults of the version check.
inline constexpr const char* kUDKeyAppITunesVersion = "UD_KEY_APP_ITUNES_VERSION";
inline constexpr const char* kUDKeyAppInstallUrl = "UD_KEY_APP_INSTALL_URL";
inline constexpr const char* kUDKeyAppUpdateText = "UD_KEY_APP_UPDATE_TEXT";
inline constexpr const char* kUDKeyAppUpdateCheckTimestamp = "UD_KEY_APP_UPDATE_CHECK_TIMESTAMP";

// Shortest time between two version checks (seconds).
inline constexpr int64_t kAppUpdateCheckInterval = 86400;

// The hub of the application. Here: the version check. At most once a day the version file is fetched from
// the download host through the HTTP service; its published version, update text and install address are
// kept in the user defaults, and its arrival is announced. Main thread only.
class AppModel : public platform::Object {
 public:
  static AppModel& sharedObject();
  static void resetSharedObject();

  // Observes the completion of the version-file request.
  AppModel();
  ~AppModel() override;
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;
  std::string className() const override { return "AppModel"; }

  // The application's own version.
  static std::string getAppVersion();

  // Requests the version file at `url` when a check is due.
  void checkAppUpdate(const std::string& url);
  // Whether a day has passed since the last version file arrived (or none ever did).
  bool needCheckUpdate() const;
  // The completion of the "kCheckUpdateTaskName" request: stores the file's values and announces them.
  void handleVersionFileDownloadResult(const platform::Notification& notification);
  // Whether `version` is not older than the published one (components compared as integers); true when
  // none is published.
  bool isLatestVersion(const std::string& version) const;
  std::optional<std::string> getAppITunesVersion() const;
  std::optional<std::string> getAppUpdateText() const;
  // Stored as text only: whether it may be opened is decided where it is opened.
  std::optional<std::string> getAppInstallUrl() const;
  // A blocking GET that bypasses any cache: true only for status 200. Waits at most the configured
  // existence-check time-out, so an unreachable host cannot hold the caller long.
  bool urlExists(const std::string& url) const;

  const std::string& updateUrl() const { return updateUrl_; }

 private:
  std::string updateUrl_;
};
