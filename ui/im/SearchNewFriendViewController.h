#pragma once
// The add-friend entry: the user searches a user or a group by number, or finds friends through his phone book.
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

// The add-friend entry: searching a user or a group by number, and finding friends through the phone
// book (the friends list while contact matching is on, else the number binding that goes on to it).
// From the layout "SearchNewFriendViewController".
class SearchNewFriendViewController : public platform::ViewController {
 public:
  // The search screen's kinds.
  static constexpr int kSearchTypeUser = 1;
  static constexpr int kSearchTypeGroup = 2;

  SearchNewFriendViewController();
  ~SearchNewFriendViewController() override;
  std::string className() const override { return "SearchNewFriendViewController"; }

  void viewDidLoad() override;

  void onSearchByImidButtonClicked();
  void onSearchGroupButtonClicked();
  void onSearchByContactsButtonClicked();
  void openPhonebook();

  // Outlets the layout connects.
  std::shared_ptr<platform::Button> searchGroupButton;
  std::shared_ptr<platform::Button> searchByImidButton;
  std::shared_ptr<platform::Button> searchByContactsButton;

 private:
  void openSearch(int searchType);
  std::shared_ptr<platform::Timer> timer_;
};
