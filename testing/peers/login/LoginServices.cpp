/*
 * Builds the four login services on one front end and gives microblog sharing its uid lookup,
 * which keeps a reference to the accounts, so they must outlive it.
 */
#include "testing/peers/login/LoginServices.h"

namespace kivotest {

LoginServices::LoginServices(FrontendPeer& peer, AccountFrontend& accounts)
    : im_(std::make_unique<ImFrontend>(peer, accounts)),
      directory_(std::make_unique<DirectoryFrontend>(peer, accounts)),
      phoneBook_(std::make_unique<PhoneBookFrontend>(peer, accounts)),
      social_(std::make_unique<SocialShareService>(peer)) {
  social_->setUidLookup([&accounts](uint64_t session) { return accounts.sessionUid(session); });
}

LoginServices::~LoginServices() = default;

}  // namespace kivotest
