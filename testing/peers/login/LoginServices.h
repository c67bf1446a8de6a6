#pragma once
// The services of the loopback front end that a signed-in application asks of as its login succeeds,
// beside the account service, made together so that a fixture's front end answers every request of a login.
#include <memory>

#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/frontend/SocialShareService.h"
#include "testing/peers/im/DirectoryFrontend.h"
#include "testing/peers/im/ImFrontend.h"
#include "testing/peers/phonebook/PhoneBookFrontend.h"

namespace kivotest {

// What the application's models ask right after a login, answered as the service answers it: the IM
// service (the IM login, the account's other clients and the own online state), the user directory (users'
// profiles, presence and channels), the phone book (the bound number) and microblog sharing (the bound
// outside accounts, by the account service's uid of the connection). A fixture makes one on its front end
// and adds its users to the services; a test that needs a request unanswered says so with the service's
// own switches (ImFrontend::queueResults, SocialShareService::silence, FrontendPeer::dropType).
class LoginServices {
 public:
  LoginServices(FrontendPeer& peer, AccountFrontend& accounts);
  ~LoginServices();
  LoginServices(const LoginServices&) = delete;
  LoginServices& operator=(const LoginServices&) = delete;

  ImFrontend& im() { return *im_; }
  DirectoryFrontend& directory() { return *directory_; }
  PhoneBookFrontend& phoneBook() { return *phoneBook_; }
  SocialShareService& social() { return *social_; }

 private:
  std::unique_ptr<ImFrontend> im_;
  std::unique_ptr<DirectoryFrontend> directory_;
  std::unique_ptr<PhoneBookFrontend> phoneBook_;
  std::unique_ptr<SocialShareService> social_;
};

}  // namespace kivotest
