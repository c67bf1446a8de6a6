/*
 * Reads the state once, so both comparisons judge the same value.
 */
#include "service/types/account/UserStatus.h"

bool UserStatus::isOnline() const {
  int32_t s = state();
  return s != 1 && s != 2;
}
