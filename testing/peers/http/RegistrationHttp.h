#pragma once
// The account service's loopback web registration page: the form and its posted accounts.
#include <functional>
#include <memory>
#include <string>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The account service's web registration page on a loopback HTTP peer, written from the server's side:
//   GET  /register  the registration form: a user name, a password and its repetition, posted back here
//   POST /register  a form (application/x-www-form-urlencoded) with "username", "password" and "password2":
//                   200 and a page naming the new account when the registrar takes it; 400 and the form
//                   again with the reason when a field is missing, the passwords differ or the password is
//                   shorter than six characters; 409 when the name is taken
// The registrar runs on the peer's thread and answers false for a name that is taken.
class RegistrationHttp {
 public:
  using Registrar = std::function<bool(const std::string& username, const std::string& password)>;
  static constexpr const char* kPath = "/register";
  static constexpr size_t kMinimumPasswordLength = 6;

  RegistrationHttp(HttpPeer& peer, Registrar registrar);

  // The fields of a form body; later fields of the same name win.
  static std::map<std::string, std::string> parseForm(const std::string& body);
};

}  // namespace kivotest
