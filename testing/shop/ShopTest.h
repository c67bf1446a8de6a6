#pragma once
// The coin shop's loopback world for tests of the payment clients and of the screens that use them: the
// front end with its account service and the test account "demo" (uid 10001), the HTTP peer with the
// product list and the pay pages, the payment gateway over HTTPS with a certificate for 127.0.0.1 and
// localhost from a test authority made for this test, and a configuration (the app home's config.json)
// that trusts that authority and names both hosts, as a user's configuration would. `Base` is the fixture
// it extends (KivoTest, or ScreenTest for screens).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "service/account/core/AuthModel.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/ProductListHttp.h"
#include "testing/peers/payment/PaymentGateway.h"
#include "testing/tls/TestAuthority.h"
#include "utils/codec/HashUtils.h"

namespace kivotest {

template <class Base>
class ShopFixture : public Base {
 protected:
  static constexpr uint32_t kUid = 10001;

  void SetUp() override {
    Base::SetUp();
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    ASSERT_TRUE(front.start({0, 0, 0}));
    accounts = std::make_unique<AccountFrontend>(front);
    PeerAccount demo;
    demo.username = "demo";
    demo.digest = HashUtils::sha1HexString("password");
    demo.uid = kUid;
    demo.passport = "demo";
    accounts->addAccount(demo);

    ASSERT_TRUE(http.start());
    productList = std::make_unique<ProductListHttp>(http);
    const TlsIdentity identity = authority.issueLoopbackIdentity();
    ASSERT_TRUE(gatewayPeer.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
    ASSERT_TRUE(gatewayPeer.start());
    gateway = std::make_unique<PaymentGateway>(gatewayPeer, http);
    gateway->setSignChecker(PaymentGateway::accountSigns(*accounts, {{kUid, "demo"}}));
    gateway->setBalance(kUid, "12.5");

    authorityFile = platform::Paths::join(this->home(), "authority.pem");
    ASSERT_TRUE(authority.writeCertificate(authorityFile));
    writeConfiguration(gatewayPeer.baseUrl());
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    Base::TearDown();
    gatewayPeer.stop();
    http.stop();
    front.stop();
  }

  // The configuration names the gateway at `gatewayUrl` and trusts this test's authority.
  void writeConfiguration(const std::string& gatewayUrl) {
    platform::Value::Dictionary shop{{"productListHost", http.baseUrl()}, {"gatewayHost", gatewayUrl}};
    platform::Value::Dictionary tls{{"trustedRoots", platform::Value::Array{authorityFile}}};
    platform::Value root(platform::Value::Dictionary{{"shop", shop}, {"tls", tls}});
    std::ofstream(platform::Paths::join(this->home(), "config.json")) << root.toJson();
    ASSERT_TRUE(platform::Configuration::sharedObject().reload());
  }

  // Signs "demo" in at the loopback front end, so that the account holds its pay-platform ticket.
  void signIn() {
    auto& auth = AuthModel::sharedObject();
    auth.setHostName("127.0.0.1", front.ports());
    bool loggedIn = false;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kLoginSucceededNotification, [&loggedIn](const platform::Notification&) { loggedIn = true; });
    auth.login("demo", "password");
    ASSERT_TRUE(this->runUntil([&] { return loggedIn; }));
    platform::NotificationCenter::defaultCenter().removeObserver(this, kLoginSucceededNotification);
  }

  FrontendPeer front;
  std::unique_ptr<AccountFrontend> accounts;
  HttpPeer http;
  std::unique_ptr<ProductListHttp> productList;
  TestAuthority authority;
  HttpPeer gatewayPeer;
  std::unique_ptr<PaymentGateway> gateway;
  std::string authorityFile;
};

using ShopTest = ShopFixture<KivoTest>;

}  // namespace kivotest
