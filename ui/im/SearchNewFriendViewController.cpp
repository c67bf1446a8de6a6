/*
 * Leads from the add-friend buttons to the screens behind them. Both number searches go through
 * openSearch(), which pushes one screen class in two modes, while the contacts button takes a path
 * that depends on contact matching. The constructor registers the layouts, so they exist before
 * the view is loaded from one.
 */
#include "ui/im/SearchNewFriendViewController.h"

#include "platform/core/Log.h"
#include "ui/im/BindMobileViewControllers.h"
#include "ui/im/PhoneBookLayouts.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/im/SearchNewFriendOrGroupByKivoViewController.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/ButtonBackground.h"

SearchNewFriendViewController::SearchNewFriendViewController() : platform::ViewController("SearchNewFriendViewController") {
  registerPhoneBookLayouts();
  timer_.reset();
}

SearchNewFriendViewController::~SearchNewFriendViewController() {
  if (timer_) timer_->invalidate();
}

void SearchNewFriendViewController::viewDidLoad() {
  // An outlet the layout did not connect is null and is skipped.
  for (auto* button : {searchByImidButton.get(), searchGroupButton.get(), searchByContactsButton.get()})
    if (button) strengthBackgroundImage(*button);
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(phoneBookText("add_friend"));
}

void SearchNewFriendViewController::onSearchByImidButtonClicked() { openSearch(kSearchTypeUser); }
void SearchNewFriendViewController::onSearchGroupButtonClicked() { openSearch(kSearchTypeGroup); }
void SearchNewFriendViewController::onSearchByContactsButtonClicked() { openPhonebook(); }

// The value goes on unchanged, so 1 and 2 must keep matching kSearchUsers and kSearchGroups.
// Without a current navigator nothing opens.
void SearchNewFriendViewController::openSearch(int searchType) {
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(
        std::make_shared<SearchNewFriendOrGroupByKivoViewController>(static_cast<uint32_t>(searchType)), true);
}

void SearchNewFriendViewController::openPhonebook() {
  if (isPhoneBookMatchingOn())
    openPhoneBookFriends(true);
  else
    BindMobileInputViewController::showBindViewWithAim(0);
}
