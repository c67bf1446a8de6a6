#pragma once
// The five answers of the phone-book feature (bound mobile, phone verification, SMS code check, contact
// upload, contact search), reported by the wrapper to the core and by the core to the phone-book model.
#include <cstdint>
#include <string>

#include "service/im/phonebook/PhoneBookRelationship.h"

// The five answers of the phone-book feature, reported to the phone-book model by the core (and to the
// core by its wrapper). Every one is called whenever its answer arrives, so a delegate implements all
// five. Numbers are the wire's values as signed 32-bit integers; texts are what the server sent. Main
// thread.
class PhoneBookCoreDelegate {
 public:
  virtual ~PhoneBookCoreDelegate() = default;
  // password: a secret of the account; never logged.
  virtual void onQueryBindMobileAck(int32_t result, const std::string& user, const std::string& password,
                                    const std::string& mobile) = 0;
  // isNew: 1 when no account had the number, else 0.
  virtual void onStartVerifyPhoneAck(int32_t result, int32_t isNew, const std::string& oldOwner) = 0;
  virtual void onVerifySMSCodeAck(int32_t result, const std::string& mobile) = 0;
  virtual void onUpdateContactAck(int32_t result, int32_t seq) = 0;
  // isAutoSearch: the search mode of the request, echoed.
  virtual void onSearchContactAck(int32_t result, const PhoneBookRelationshipList& list,
                                  int32_t isAutoSearch) = 0;
};
