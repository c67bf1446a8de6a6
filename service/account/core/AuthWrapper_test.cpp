#include "service/account/core/AuthWrapper.h"

#include "platform/core/Log.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/Reachability.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

using KvProtos::KvProto;
using List = std::vector<std::string>;

// Records every delegate call as a line of text.
class RecordingDelegate : public AuthWrapperDelegate {
 public:
  static std::string opt(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "nil"; }
  static std::string opt(const std::optional<platform::Bytes>& b) {
    return b ? "'" + std::string(b->begin(), b->end()) + "'" : "nil";
  }
  static std::string list(const List& l) {
    std::string out = "[";
    for (size_t i = 0; i < l.size(); ++i) out += (i ? "," : "") + l[i];
    return out + "]";
  }

  void onLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>& cookie, uint32_t version,
                        const std::optional<std::string>& passport, const List& imageDown,
                        const List& imageUp, const List& voiceDown, const List& voiceUp,
                        const List& pictureDown, const List& pictureUp,
                        const std::optional<platform::Bytes>& ticket,
                        const std::optional<std::string>& akra) override {
    calls.push_back("login ok " + std::to_string(uid) + " " + opt(cookie) + " " + std::to_string(version) +
                    " " + opt(passport) + " " + list(imageDown) + list(imageUp) + list(voiceDown) +
                    list(voiceUp) + list(pictureDown) + list(pictureUp) + " " + opt(ticket) + " " +
                    opt(akra));
  }
  void onLoginFailed(int result) override { calls.push_back("login failed " + std::to_string(result)); }
  void onAnonymousLoginSucceeded(uint32_t uid, const std::optional<platform::Bytes>&, uint32_t,
                                 const std::optional<std::string>& passport, const List&, const List&,
                                 const List&, const List&, const List& pictureDown, const List&,
                                 const std::optional<platform::Bytes>&) override {
    calls.push_back("guest ok " + std::to_string(uid) + " " + opt(passport) + " " + list(pictureDown));
  }
  void onAnonymousLoginFailed(int result) override {
    calls.push_back("guest failed " + std::to_string(result));
  }
  void onLoginEventNotify(int event, const std::optional<std::string>& note) override {
    calls.push_back("event " + std::to_string(event) + " " + opt(note));
  }
  void onRecordProxiesQueried(const List& down, const List& up) override {
    calls.push_back("record " + list(down) + list(up));
  }
  void onGalleryUrlQueried(const List& down, const List& up) override {
    calls.push_back("gallery " + list(down) + list(up));
  }
  void onVipEmotionProxiesQueried(const List& proxies, const std::optional<std::string>& key) override {
    calls.push_back("vip " + list(proxies) + " " + opt(key));
  }
  void onRegisterSpNumberQueried(const std::optional<std::string>& sp) override {
    calls.push_back("sp " + opt(sp));
  }
  void onRegisteredUsernamePasswordQueried(int result, const std::optional<std::string>& user,
                                           const std::optional<std::string>& password,
                                           const std::optional<std::string>& mobile) override {
    calls.push_back("registered " + std::to_string(result) + " " + opt(user) + " " + opt(password) + " " +
                    opt(mobile));
  }
  void onChangePasswordAck(int result) override { calls.push_back("password " + std::to_string(result)); }
  void onGetUserPreferResult(int result, const std::optional<std::string>& key,
                             const std::optional<std::string>& value) override {
    calls.push_back("get " + std::to_string(result) + " " + opt(key) + " " + opt(value));
  }
  void onSetUserPreferResult(int result, const std::optional<std::string>& key) override {
    calls.push_back("set " + std::to_string(result) + " " + opt(key));
  }

  std::vector<std::string> calls;
};

class AuthWrapperTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    platform::Reachability::setNetwork(platform::Reachability::Network::None);
    wrapper = std::make_unique<AuthWrapper>(&delegate);
  }
  void TearDown() override {
    wrapper.reset();
    KivoTest::TearDown();
  }

  bool offer(const KvProto& proto) {
    return wrapper->handleProtocol(ProxyProtocol::protocolWithKvProto(proto));
  }
  static KvProto envelope(KvProto::Type type) {
    KvProto p;
    p.set_type(type);
    return p;
  }
  void setCarrier(const std::string& name, const std::string& mcc, const std::string& mnc) {
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(
        platform::Carrier{name, mcc, mnc, "cn", true});
  }

  RecordingDelegate delegate;
  std::unique_ptr<AuthWrapper> wrapper;
  kivotest::LogCapture log;
};

TEST_F(AuthWrapperTest, TakesOnlyItsEightAnswerTypes) {
  for (auto type :
       {KvProto::LOGIN_REQ, KvProto::LOGOUT_REQ, KvProto::SET_USER_PREFER_REQ, KvProto::CHANGE_PASSWORD_REQ,
        KvProto::GET_USER_PREFER_REQ, KvProto::GUEST_LOGIN_REQ, KvProto::QUERY_USER_PASS_REQ,
        KvProto::UPDATE_PUSH_ID_EVENT, KvProto::CLIENT_CONFIG_REQ, KvProto::HEART_BEAT_REQ}) {
    EXPECT_FALSE(offer(envelope(type))) << type;
  }
  for (auto type : {KvProto::LOGIN_ACK, KvProto::LOGIN_EVENT, KvProto::SET_USER_PREFER_ACK,
                    KvProto::CHANGE_PASSWORD_ACK, KvProto::GET_USER_PREFER_ACK, KvProto::GUEST_LOGIN_ACK,
                    KvProto::QUERY_USER_PASS_ACK, KvProto::CLIENT_CONFIG_ACK}) {
    EXPECT_TRUE(offer(envelope(type))) << type;  // even without its message
  }
  EXPECT_TRUE(delegate.calls.empty());
  EXPECT_TRUE(log->contains("No login_ack detected"));
  EXPECT_TRUE(log->contains("No guest_login_ack detected"));
  EXPECT_TRUE(log->contains("No login_event detected"));
  EXPECT_TRUE(log->contains("No client_config_ack detected"));
  EXPECT_TRUE(log->contains("No query_user_pass_ack detected"));
  EXPECT_TRUE(log->contains("No change_password_ack detected"));
  EXPECT_TRUE(log->contains("Get user prefer ack is not found!"));
  EXPECT_TRUE(log->contains("Set user prefer ack is not found!"));
  // A message that is not an envelope is not the wrapper's.
  EXPECT_FALSE(wrapper->handleProtocol(std::make_shared<ProxyProtocol>()));
}

TEST_F(AuthWrapperTest, LoginAnswerBecomesTheDelegateCall) {
  KvProto p = envelope(KvProto::LOGIN_ACK);
  auto* ack = p.mutable_login_ack();
  ack->set_result(KvProtos::LoginAck::RESULT_SUCCESS);
  ack->set_uid(77);
  ack->set_cookie("ck");
  ack->set_cookie_key_version(3);
  ack->add_image_download_proxies("i1");
  ack->add_image_download_proxies("i2");
  ack->add_picture_download_proxies("p1");
  ack->add_picture_download_proxies("p2?x");
  ack->add_picture_upload_proxies("pu");
  ack->set_passport("pp");
  ack->set_ticket("TK");
  ack->set_ticket_username("akra");
  ASSERT_TRUE(offer(p));
  ASSERT_EQ(1u, delegate.calls.size());
  // Empty lists stay empty; only picture download entries get "?".
  EXPECT_EQ("login ok 77 'ck' 3 'pp' [i1,i2][][][][p1?,p2?x?][pu] 'TK' 'akra'", delegate.calls[0]);

  delegate.calls.clear();
  KvProto bare = envelope(KvProto::LOGIN_ACK);
  bare.mutable_login_ack()->set_result(KvProtos::LoginAck::RESULT_SUCCESS);
  offer(bare);
  EXPECT_EQ("login ok 0 nil 0 nil [][][][][][] nil nil", delegate.calls.at(0));
}

TEST_F(AuthWrapperTest, ALoginAnswerWithoutResultIsAFailure) {
  KvProto p = envelope(KvProto::LOGIN_ACK);
  p.mutable_login_ack()->set_uid(77);  // looks like a session, but says nothing of the outcome
  offer(p);
  KvProto g = envelope(KvProto::GUEST_LOGIN_ACK);
  g.mutable_guest_login_ack()->set_uid(78);
  offer(g);
  EXPECT_EQ((std::vector<std::string>{"login failed -1", "guest failed -1"}), delegate.calls);
}

TEST_F(AuthWrapperTest, FailedAndGuestAnswers) {
  KvProto p = envelope(KvProto::LOGIN_ACK);
  p.mutable_login_ack()->set_result(KvProtos::LoginAck::RESULT_VALUE_8);
  offer(p);
  KvProto g = envelope(KvProto::GUEST_LOGIN_ACK);
  g.mutable_guest_login_ack()->set_result(KvProtos::GuestLoginAck::RESULT_VALUE_5);
  offer(g);
  KvProto ok = envelope(KvProto::GUEST_LOGIN_ACK);
  ok.mutable_guest_login_ack()->set_result(KvProtos::GuestLoginAck::RESULT_SUCCESS);
  ok.mutable_guest_login_ack()->set_uid(9);
  ok.mutable_guest_login_ack()->add_picture_download_proxies("p");
  offer(ok);
  EXPECT_EQ((std::vector<std::string>{"login failed 8", "guest failed 5", "guest ok 9 nil [p?]"}),
            delegate.calls);
}

TEST_F(AuthWrapperTest, LoginEventCarriesItsNote) {
  KvProto p = envelope(KvProto::LOGIN_EVENT);
  p.mutable_login_event()->set_event(KvProtos::LoginEvent::EVENT_LOGGED_IN_ELSEWHERE);
  p.mutable_login_event()->set_note("bye");
  offer(p);
  p.mutable_login_event()->clear_note();
  offer(p);
  EXPECT_EQ((std::vector<std::string>{"event 4 'bye'", "event 4 nil"}), delegate.calls);
}

TEST_F(AuthWrapperTest, ConfigurationWithSpNumbersAnswersOnlyTheSpQuery) {
  KvProto p = envelope(KvProto::CLIENT_CONFIG_ACK);
  auto* ack = p.mutable_client_config_ack();
  ack->set_cmcc("10690");
  ack->set_ctl("10692");
  ack->add_record_upload_proxies("ru");
  ack->set_vip_emotion_key("k");

  struct Case {
    std::optional<platform::Carrier> carrier;
    std::string call;
    std::string logged;
  } cases[] = {
      {platform::Carrier{"中国移动", "460", "00", "cn", true}, "sp '10690'", ""},
      {platform::Carrier{"中国电信", "460", "03", "cn", true}, "sp '10692'", ""},
      {platform::Carrier{"中国联通", "460", "01", "cn", true}, "sp nil",
       "No unicom detected in client_config_ack"},
      {std::nullopt, "sp nil", "Invalid carrier type:3"},
  };
  for (const auto& c : cases) {
    delegate.calls.clear();
    log->clear();
    platform::DeviceInfo::currentDevice().setSubscriberCellularProvider(c.carrier);
    offer(p);
    EXPECT_EQ(std::vector<std::string>{c.call}, delegate.calls) << c.call;
    if (!c.logged.empty()) {
      EXPECT_TRUE(log->contains(c.logged)) << c.logged;
    }
  }
}

TEST_F(AuthWrapperTest, ConfigurationWithoutSpNumbersAnswersTheProxyQuery) {
  KvProto p = envelope(KvProto::CLIENT_CONFIG_ACK);
  auto* ack = p.mutable_client_config_ack();
  ack->add_record_upload_proxies("ru");
  ack->add_record_download_proxies("rd");
  ack->add_vip_emotion_proxies("v");
  ack->add_gallery_upload_urls("gu");
  ack->add_gallery_download_urls("gd");
  offer(p);
  // Without a decode key the VIP proxies are not reported.
  EXPECT_EQ((std::vector<std::string>{"record [rd][ru]", "gallery [gd][gu]"}), delegate.calls);
  delegate.calls.clear();
  ack->set_vip_emotion_key("key");
  offer(p);
  EXPECT_EQ((std::vector<std::string>{"vip [v] 'key'", "record [rd][ru]", "gallery [gd][gu]"}),
            delegate.calls);
}

TEST_F(AuthWrapperTest, PreferenceResultsAreTranslated) {
  struct Case {
    int frontEnd;
    int get;
    int set;
  } cases[] = {{0, 0, 0}, {1, 2, 2}, {2, 3, 3}, {3, 1, 4}};
  for (const auto& c : cases) {
    delegate.calls.clear();
    KvProto g = envelope(KvProto::GET_USER_PREFER_ACK);
    // The front end's schema knows results up to 2 for a get; an unknown one reads as unexpected.
    g.mutable_get_user_prefer_ack()->set_result(
        KvProtos::GetUserPreferAck_Result_IsValid(c.frontEnd)
            ? static_cast<KvProtos::GetUserPreferAck::Result>(c.frontEnd)
            : KvProtos::GetUserPreferAck::RESULT_SUCCESS);
    g.mutable_get_user_prefer_ack()->set_key("k");
    KvProto s = envelope(KvProto::SET_USER_PREFER_ACK);
    s.mutable_set_user_prefer_ack()->set_result(static_cast<KvProtos::SetUserPreferAck::Result>(c.frontEnd));
    if (KvProtos::GetUserPreferAck_Result_IsValid(c.frontEnd)) {
      offer(g);
      EXPECT_EQ("get " + std::to_string(c.get) + " 'k' nil", delegate.calls.at(0));
      delegate.calls.clear();
    }
    offer(s);
    EXPECT_EQ("set " + std::to_string(c.set) + " nil", delegate.calls.at(0));
  }
}

TEST_F(AuthWrapperTest, RegisteredUserAnswer) {
  KvProto p = envelope(KvProto::QUERY_USER_PASS_ACK);
  auto* ack = p.mutable_query_user_pass_ack();
  ack->set_result(KvProtos::QueryUserPassAck::RESULT_MINUS_4);
  ack->set_username("u");
  ack->set_password("pw");
  offer(p);
  ack->set_result(KvProtos::QueryUserPassAck::RESULT_SUCCESS);
  offer(p);
  KvProto c = envelope(KvProto::CHANGE_PASSWORD_ACK);
  c.mutable_change_password_ack()->set_result(KvProtos::ChangePasswordAck::RESULT_WRONG_VERIFY_CODE);
  offer(c);
  EXPECT_EQ(
      (std::vector<std::string>{"registered -4 nil nil nil", "registered 0 'u' 'pw' nil", "password 2"}),
      delegate.calls);
}

TEST_F(AuthWrapperTest, FromTextNamesTheNetwork) {
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  EXPECT_EQ("davudar,w", AuthWrapper::getFromStringWithClientIdentifier("davudar"));
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  EXPECT_EQ("davudar,2", AuthWrapper::getFromStringWithClientIdentifier("davudar"));
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  EXPECT_EQ("x,2", AuthWrapper::getFromStringWithClientIdentifier("x"));
}

}  // namespace
