#pragma once
// The texts the add-buddy screens show for failed user-information and buddy-confirmation policy queries.
#include <cstdint>

// The string-table keys of the failed answers to a user-information query and to a buddy-confirmation
// policy query, as the screens that add buddies show them.
const char* userInfoResultKey(int64_t result);
const char* policyResultKey(int64_t result);
