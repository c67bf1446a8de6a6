/*
 * Holds the application shell's three callbacks in one process-wide set and forwards the sharing
 * clients' calls to them. Everything goes through slots(), so each setter, call and reset()
 * asserts the main thread.
 */
#include "service/share/ShareShell.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"

namespace {
// Main thread only.
struct Slots {
  ShareShell::LoginPageOpener opener;
  ShareShell::AlertPresenter alert;
  ShareShell::ShareModelSource model;
};
Slots& slots() {
  platform::assertMainThread();
  // Made on the first call, so it does not depend on the initialisation order of other static
  // objects.
  static Slots s;
  return s;
}
}  // namespace

void ShareShell::setLoginPageOpener(LoginPageOpener opener) { slots().opener = std::move(opener); }
void ShareShell::setAlertPresenter(AlertPresenter presenter) { slots().alert = std::move(presenter); }
void ShareShell::setShareModelSource(ShareModelSource source) { slots().model = std::move(source); }
void ShareShell::reset() { slots() = Slots{}; }

void ShareShell::openLoginPage(const std::string& title, const WeiboLoginRequest& request,
                               std::shared_ptr<UIWeiboWebViewDelegate> delegate) {
  if (!slots().opener) {
    logError(__func__, "No login page opener is set; the login does not start");
    return;
  }
  slots().opener(title, request, std::move(delegate));
}

void ShareShell::showAlert(const std::string& title, const std::string& message, const std::string& button) {
  if (!slots().alert) {
    logError(__func__, "No alert presenter is set");
    return;
  }
  slots().alert(title, message, button);
}

// An empty source gives nullptr with no log entry, so callers must check the result.
WeiboShareModel* ShareShell::shareModel() { return slots().model ? slots().model() : nullptr; }
