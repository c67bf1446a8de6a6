#pragma once
// The About screen of the settings: the user sees the application's version, installs a newer one the update check
// found, or opens the service's statement page.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

// About: the application's version, whether it is the newest one the update check found (else a button
// to install that), and a button to the service's statement page, shown only when the page answers.
class AboutViewController : public platform::ViewController {
 public:
  AboutViewController();
  std::string className() const override { return "AboutViewController"; }

  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;

  void onDownloadFromAppStoreButtonClicked();
  void onPrivilegeAnonceButtonClicked();

  // The statement page on the service's web site.
  static std::string statementUrl();
  static constexpr const char* kStatementPath = "/notice/declare.html";

  // Outlets the layout connects.
  std::shared_ptr<platform::Label> versionLabel;
  std::shared_ptr<platform::Label> isLatestVersionLabel;
  std::shared_ptr<platform::Button> installFromAppStoreButton;
  std::shared_ptr<platform::Button> privilegeAnonceButton;
};
