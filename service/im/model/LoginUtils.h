#pragma once
// Helpers of the login, request and contact screens: the mobile number in an account name, the local IPv4
// address, the register button's label, and the friend assistant's merged list of requests and notices.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "service/im/phonebook/PhoneBookContact.h"
#include "service/types/im/BuddyRequest.h"
#include "service/types/im/QunAddRequestInfo.h"

// Class-level helpers of the login and request screens: the mobile number inside an account name, the
// device's local IPv4 address, the register button's label, whether screen changes animate, and the one
// friend-assistant list of buddy requests, group-join requests and phone-book notices. The address and
// the label are kept for the process once found. Main thread.
class LoginUtils {
 public:
  using MergedList = std::vector<std::shared_ptr<platform::Object>>;

  // The first 11 characters of an account name (the current passport when none is given) that starts
  // with "1" and ends in a character other than a digit; nullopt otherwise.
  static std::optional<std::string> getMobileNumber(const std::optional<std::string>& name);
  // The address of the second IPv4 interface that is up, in network byte order; 0 (and nothing kept)
  // while fewer than two are up.
  static int32_t getIntLocalIp();
  // "一键注册" when the device can send text messages, else "注册"; decided at the first call.
  static std::string getRegTextByPlatform();
  static bool needAnimation() { return true; }

  // The friend-assistant list from the IM, group and phone-book models (see mergeRequests).
  static MergedList mergeBuddyAndQunRequest();
  // Newest first: the buddy requests by request time; each group-join request, then each recommended
  // contact (as a PhoneBookMessage), inserted before the first element older than it, so that an element
  // goes after every one as new as it; with the binding notice shown, its PhoneBookMessage on top.
  static MergedList mergeRequests(std::vector<std::shared_ptr<BuddyRequest>> buddyRequests,
                                  const std::vector<std::shared_ptr<QunAddRequestInfo>>& qunRequests,
                                  const std::vector<std::shared_ptr<PhoneBookContact>>& contacts,
                                  bool showBindPhoneNotice);

  static void resetSharedObject();
};
