/*
 * Turns the numeric result of a failed query into a string-table key, with one stateless switch
 * per query that returns string literals, so the caller has nothing to free.
 */
#include "ui/im/BuddyQueryResultTexts.h"

const char* userInfoResultKey(int64_t result) {
  switch (result) {
    case 2: return "QueryImUserInfoResultInvalidRequest";
    case 3: return "QueryImUserInfoResultNonexistent";
    case 4: return "QueryImUserInfoResultSearchTooOftem";
    case 5: return "QueryImUserInfoResultSearchSelf";
    default: return "QueryImUserInfoResultUnkownError";
  }
}

// The numbers are counted apart from those above: 3 is a nonexistent user there but a server
// failure here. 0 and 1 have no case and give the unknown-error key.
const char* policyResultKey(int64_t result) {
  switch (result) {
    case 2: return "QueryImBuddyConfirmationPolicyResultInvalidRequest";
    case 3: return "QueryImBuddyConfirmationPolicyResultServerFailure";
    case 4: return "QueryImBuddyConfirmationPolicyResultInBlackList";
    case 5: return "QueryImBuddyConfirmationPolicyResultTryTooMuchToday";
    case 6: return "QueryImBuddyConfirmationPolicyResultTooManyBuddiesForMyself";
    case 7: return "QueryImBuddyConfirmationPolicyResultTooManyBuddiesForPeer";
    default: return "QueryImBuddyConfirmationPolicyResultUnknownError";
  }
}
