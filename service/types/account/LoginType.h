#pragma once

// What the current (or last) sign-in is: none, an account, or a guest.
enum LoginType : int {
  LoginTypeInvalid = 0,
  LoginTypeUser = 1,
  LoginTypeAnonymous = 2,
};
