#pragma once
// Test support of the homepage and its album strip: the launched application against the loopback front
// end (account, IM and user-directory services), the HTTP peer's album uploads and album pictures, the
// HTTPS payment gateway with the signed-in user's balance, a phone-registered account, and a host screen
// that embeds a homepage as the personal centre would. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/ImageCodecs.h"
#include "service/im/model/UserInfoModel.h"
#include "testing/peers/http/ProductListHttp.h"
#include "testing/peers/http/ProfileHttp.h"
#include "testing/peers/payment/PaymentGateway.h"
#include "testing/support/profile/ProfileScreenTestSupport.h"
#include "testing/tls/TestAuthority.h"
#include "ui/profile/MyInfoViewController.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/SplashView.h"

namespace profiletest {

// A screen that shows a homepage's table filling its view, as an embedding screen does, and keeps what the
// homepage tells it of its frame.
class HomepageHost : public platform::ViewController, public MyInfoViewControllerDelegate {
 public:
  explicit HomepageHost(std::shared_ptr<MyInfoViewController> homepage) : homepage_(std::move(homepage)) {}
  ~HomepageHost() override {
    if (homepage_) homepage_->setDelegate(nullptr);
  }
  std::string className() const override { return "HomepageHost"; }
  void viewDidLoad() override {
    addChildViewController(homepage_);
    homepage_->view();
    homepage_->setDelegate(this);
    auto& table = *homepage_->workTableView;
    table.setFrame(view()->bounds());
    view()->addSubview(homepage_->workTableView);
    homepage_->didMoveToParentViewController(this);
    table.reloadData();
  }
  void frameWillChange(MyInfoViewController&, const platform::Rect& newFrame, double duration) override {
    changes.push_back({newFrame, duration});
  }
  MyInfoViewController& homepage() const { return *homepage_; }

  struct Change {
    platform::Rect frame;
    double duration;
  };
  std::vector<Change> changes;

 private:
  std::shared_ptr<MyInfoViewController> homepage_;
};

class HomepageScreenTest : public ProfileScreenTest {
 protected:
  static constexpr uint32_t kPhoneUid = 10009;
  static constexpr const char* kPhone = "13900139000";

  void SetUp() override {
    ProfileScreenTest::SetUp();
    profileHttp = std::make_unique<kivotest::ProfileHttp>(http);
    productList = std::make_unique<kivotest::ProductListHttp>(http);
    kivotest::PeerProxyLists lists;
    lists.pictureDownload = {gallery->albumProxyUrl()};
    lists.pictureUpload = {profileHttp->albumUploadUrl()};
    lists.imageUpload = {profileHttp->imageUploadProxyUrl()};
    frontend->setProxyLists(lists);
    im->setProfileAfterLogin(true);

    // A phone-registered account: its passport is the number followed by "kivo".
    kivotest::PeerAccount phone;
    phone.username = kPhone;
    phone.digest = HashUtils::sha1HexString("phonepw");
    phone.uid = kPhoneUid;
    phone.passport = std::string(kPhone) + "kivo";
    phone.mobile = kPhone;
    frontend->addAccount(phone);
    im->addUser({kPhoneUid, 101009, "phone", {}, {}});

    // The payment gateway over HTTPS with a certificate of this test's authority, which the configuration
    // trusts, as a user's configuration would.
    const kivotest::TlsIdentity identity = authority.issueLoopbackIdentity();
    ASSERT_TRUE(gatewayPeer.setTlsIdentity(identity.certificatePem, identity.privateKeyPem));
    ASSERT_TRUE(gatewayPeer.start());
    gateway = std::make_unique<kivotest::PaymentGateway>(gatewayPeer, http);
    gateway->setSignChecker(kivotest::PaymentGateway::accountSigns(
        *frontend, {{kAliceUid, "alice_pp"}, {kPhoneUid, std::string(kPhone) + "kivo"}}));
    gateway->setBalance(kAliceUid, "12.5");
    gateway->setBalance(kPhoneUid, "3");
    const std::string authorityFile = platform::Paths::join(home(), "authority.pem");
    ASSERT_TRUE(authority.writeCertificate(authorityFile));
    platform::Value root = platform::Configuration::sharedObject().root();
    root.set("shop", platform::Value(platform::Value::Dictionary{
                         {"productListHost", platform::Value(http.baseUrl())},
                         {"gatewayHost", platform::Value(gatewayPeer.baseUrl())}}));
    root.set("tls", platform::Value(platform::Value::Dictionary{
                        {"trustedRoots", platform::Value::Array{authorityFile}}}));
    platform::Configuration::sharedObject().setRoot(root);
  }

  void TearDown() override {
    host.reset();
    ProfileScreenTest::TearDown();
    gatewayPeer.stop();
  }

  // Launches the application and signs an account in; its own profile has settled (the server's copy and
  // its album are in).
  void signIn(const std::string& name = "alice", const std::string& password = "password") {
    launch();
    auto& auth = *AppModel::sharedObject().authModel();
    const size_t before = count(kLoginSucceededNotification);
    auth.login(name, password);
    ASSERT_TRUE(waitFor(kLoginSucceededNotification, before + 1));
    ASSERT_TRUE(runUntil([&] {
      auto model = ImModel::sharedObject();
      return model && model->myInfo() && model->myInfo()->album().has_value() && model->myInfo()->imid();
    }));
    driver.settle();
  }
  std::shared_ptr<UserInfo> me() const { return ImModel::sharedObject()->myInfo(); }

  // The envelope type of a profile update sent to the IM service.
  static constexpr int kUpdateMyInfoType = 89;

  // The profile the IM service holds for alice: a woman of 95 points, born 1990-05-21, of city 2 in province 3.
  void serveAlicesProfile() {
    KvProtos::ImUserDetail detail;
    auto* info = detail.mutable_im_user_info();
    info->mutable_user_info()->set_uid(kAliceUid);
    info->mutable_user_info()->set_nick_name("Alice");
    info->mutable_user_info()->set_gender(KvProtos::GENDER_FEMALE);
    info->set_signature("hello there");
    info->set_imid(kAliceImid);
    info->set_experience(95);
    detail.set_birthday("19900521");
    detail.set_province(3);
    detail.set_city(2);
    im->setProfile(kAliceUid, detail);
  }
  // What the IM service holds of alice's profile now, and a wait until it holds something.
  KvProtos::ImUserDetail served() const { return im->profile(kAliceUid).value_or(KvProtos::ImUserDetail()); }
  bool waitServed(const std::function<bool(const KvProtos::ImUserDetail&)>& holds) {
    return runUntil([&] { return holds(served()); });
  }

  // Pushes a host screen embedding a homepage of that owner type (another user's shows `user`).
  MyInfoViewController& openHomepage(int ownerType, std::shared_ptr<UserInfo> user = nullptr) {
    auto homepage = std::make_shared<MyInfoViewController>(ownerType);
    homepage->setUserInfo(std::move(user));
    host = std::make_shared<HomepageHost>(homepage);
    ShellNavigator::current()->pushViewController(host, true);
    driver.settle();
    return *homepage;
  }

  // The window-wide waiting note of a screen (SplashView2) while it shows.
  bool waitingNoteShown() const { return !driver.findAll<SplashView>().empty(); }

  static std::shared_ptr<platform::Image> picture(int width, int height, uint8_t grey) {
    return platform::Image::imageWithPixels(platform::Image::Format::Rgb24, width, height,
                                            platform::Bytes(static_cast<size_t>(width * height * 4), grey));
  }
  static std::string jpeg(int width, int height, uint8_t grey) {
    auto bytes =
        platform::imagecodecs::encodeJpeg(platform::Image::Format::Rgb24, width, height,
                                          platform::Bytes(static_cast<size_t>(width * height * 4), grey), 90);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  std::unique_ptr<kivotest::ProfileHttp> profileHttp;
  std::unique_ptr<kivotest::ProductListHttp> productList;
  kivotest::TestAuthority authority;
  kivotest::HttpPeer gatewayPeer;
  std::unique_ptr<kivotest::PaymentGateway> gateway;
  std::shared_ptr<HomepageHost> host;
};

}  // namespace profiletest
