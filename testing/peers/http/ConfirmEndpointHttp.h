#pragma once
// The loopback deduction confirmation endpoint that the client's payment confirmation loads and answers: the
// enciphered confirmation data and the callback that takes the user's choice.
#include <memory>
#include <string>
#include <vector>

#include "testing/peers/http/HttpPeer.h"

namespace kivotest {

// The deduction confirmation endpoint on a loopback HTTP peer, written from the server's side.
//   GET /paycfm/data?key=<urlKey>&t=7   the confirmation data, a JSON object enciphered (3DES-CBC, PKCS#7,
//                                       Base64) under the service's key: "urlKey", "urlType" 3,
//                                       "callbackAddr" (this peer's /paycfm/callback), "success", "code",
//                                       "displayMessage", "info"
//   GET /paycfm/callback?data=<choice>&ver=1.2&t=7   deciphers the choice, checks its pairs in order
//                                       (confirm, deductSettings, urlType, urlKey) against a key it handed
//                                       out, and answers {"code": ...}: the scripted code (0, or -32 for not
//                                       enough coin), 400 with {"code":-1} for a choice it cannot accept.
// Either path can drop the connection (a transport failure), stall, or answer a body that is not JSON.
class ConfirmEndpointHttp {
 public:
  explicit ConfirmEndpointHttp(HttpPeer& peer);
  ~ConfirmEndpointHttp();
  ConfirmEndpointHttp(const ConfirmEndpointHttp&) = delete;
  ConfirmEndpointHttp& operator=(const ConfirmEndpointHttp&) = delete;

  // The address the service puts in a deduction request for a key.
  std::string confirmUrl(const std::string& urlKey) const;
  // What the data answers: whether consent is asked ("success" true, "code" 1) or only information.
  void setAsksConsent(bool asks);
  // The code the callback answers for an accepted choice.
  void setResultCode(int code);
  enum class Failure { None, Drop, Stall, NotJson };
  void setDataFailure(Failure failure);
  void setCallbackFailure(Failure failure);

  struct Choice {
    std::string confirm, deductSettings, urlType, urlKey;
    std::string clearText;
  };
  // The choices deciphered and accepted, in arrival order.
  std::vector<Choice> choices() const;

  // The endpoint's own cipher (the service's key and vector).
  static std::string encipher(const std::string& text);
  static std::string decipher(const std::string& base64);

  struct State;

 private:
  HttpPeer& peer_;
  std::shared_ptr<State> state_;
};

}  // namespace kivotest
