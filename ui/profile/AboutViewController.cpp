/*
 * Fills the About screen when its view loads and passes its button taps to the shell's navigator.
 * One version string, read once at load, sets the label and decides between the newest-version
 * label and the install button, which get opposite hidden flags. The statement address comes from
 * one function, so the page that is probed is also the page that is opened.
 */
#include "ui/profile/AboutViewController.h"

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellConfig.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// A null button or a state without a background image is skipped, so an unconnected outlet costs
// nothing.
void stretchBackgrounds(platform::Button* button, float leftCap, float topCap) {
  if (!button) return;
  for (auto state : {platform::ControlStateNormal, platform::ControlStateHighlighted})
    if (auto image = button->backgroundImageForState(state)) button->setBackgroundImage(image->stretchableImage(leftCap, topCap), state);
}

}  // namespace

AboutViewController::AboutViewController() { registerProfileLayouts(); }

// Built again on each call, so it follows the domain the shell's configuration holds at that
// moment.
std::string AboutViewController::statementUrl() { return "http://" + ShellConfig::current().webSiteDomain + kStatementPath; }

void AboutViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("about"));
  const std::string version = AppModel::getAppVersion();
  if (versionLabel) versionLabel->setText("v" + version);
  stretchBackgrounds(installFromAppStoreButton.get(), 18, 15);
  auto& model = AppModel::sharedObject();
  const bool latest = model.isLatestVersion(version);
  if (isLatestVersionLabel) isLatestVersionLabel->setHidden(!latest);
  if (installFromAppStoreButton) installFromAppStoreButton->setHidden(latest);
  // A blocking check, bounded by the shell's existence time-out.
  if (privilegeAnonceButton) privilegeAnonceButton->setHidden(!model.urlExists(statementUrl()));
}

void AboutViewController::didReceiveMemoryWarning() {
  ViewController::didReceiveMemoryWarning();
  logInfo("-[AboutViewController didReceiveMemoryWarning]", "About view receives memory warning.");
}

void AboutViewController::onDownloadFromAppStoreButtonClicked() {
  // Without a current navigator the tap does nothing.
  if (auto* navigator = ShellNavigator::current()) navigator->openAppInstallPage();
}

void AboutViewController::onPrivilegeAnonceButtonClicked() {
  if (auto* navigator = ShellNavigator::current()) navigator->openWebView(statementUrl(), L("privilege_annoncement"));
}
