// The loopback front end of the IM benchmarks: alice's account with her buddies in one group at the IM
// service and in the directory, the application's models made as at start-up, and alice signed in.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RefusedPort.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Configuration.h"
#include "service/account/core/AuthModel.h"
#include "service/im/model/ImModel.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/im/DirectoryFrontend.h"
#include "testing/peers/im/ImFrontend.h"
#include "ui/shell/AppModel.h"
#include "utils/codec/HashUtils.h"

namespace kivobench {

inline bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  return platform::RunLoop::main().runUntil(done, limit);
}

// Releases the application's shared objects once the screens are gone.
inline void releaseApplication() {
  platform::RunLoop::main().runUntilIdle();
  AppModel::releaseSharedObjects();
  platform::RunLoop::main().runUntilIdle();
}

class LoopbackIm {
 public:
  static constexpr uint32_t kAlice = 10001;

  LoopbackIm() = default;
  // The application made by start() is released on every way out of a benchmark, a skipped one too: left to
  // the end of the process, the shared objects would go in no useful order.
  ~LoopbackIm() {
    if (modelsMade_) releaseApplication();
  }
  LoopbackIm(const LoopbackIm&) = delete;
  LoopbackIm& operator=(const LoopbackIm&) = delete;

  // Starts the front end with alice and `buddies` (uid and nickname), each with alice as a buddy; false
  // when the peer did not start.
  bool start(const std::vector<std::pair<uint32_t, std::string>>& buddies) {
    if (!peer.start({0, 0, 0})) return false;
    accounts = std::make_unique<kivotest::AccountFrontend>(peer);
    kivotest::PeerAccount alice;
    alice.username = "alice";
    alice.digest = HashUtils::sha1HexString("password");
    alice.uid = kAlice;
    alice.passport = "alice_pp";
    accounts->addAccount(alice);
    im = std::make_unique<kivotest::ImFrontend>(peer, *accounts);
    directory = std::make_unique<kivotest::DirectoryFrontend>(peer, *accounts);
    std::vector<uint32_t> uids;
    for (const auto& [uid, nick] : buddies) {
      uids.push_back(uid);
      im->addUser({uid, 200000 + uid, nick, {{1, "friends", {kAlice}}}, {}});
      kivotest::PeerDirectoryUser user;
      user.uid = uid;
      user.nick = nick;
      user.signature = "signature of " + nick;
      directory->addUser(user);
    }
    im->addUser({kAlice, 101001, "alice", {{1, "friends", uids}}, {}});
    kivotest::PeerDirectoryUser me;
    me.uid = kAlice;
    me.nick = "alice";
    directory->addUser(me);
    lastBuddy_ = uids.empty() ? 0 : uids.back();
    if (mobileLink_.port() == 0) return false;
    configure();
    // The application's models exist before the sign-in, as at start-up.
    modelsMade_ = true;
    AppModel::sharedObject();
    AuthModel::sharedObject().setHostName("127.0.0.1", peer.ports());
    return true;
  }

  // Signs alice in; true once her IM model holds her buddies.
  bool signIn() {
    auto& auth = AuthModel::sharedObject();
    auth.login("alice", "password");
    return waitFor([&] {
      auto model = auth.loggedIn() ? ImModel::sharedObject() : nullptr;
      return model && (lastBuddy_ == 0 || model->isFriendUid(lastBuddy_));
    });
  }

  kivotest::FrontendPeer peer;
  std::unique_ptr<kivotest::AccountFrontend> accounts;
  std::unique_ptr<kivotest::ImFrontend> im;
  std::unique_ptr<kivotest::DirectoryFrontend> directory;

 private:
  // Before the models are made: the front end is this loopback one and the mobile link a port where nothing
  // listens, so that servers on the default ports (a running kivo-peers) are never reached. The other
  // sections of the process's configuration (every other address refused) stay.
  void configure() {
    platform::Value ports;
    for (uint16_t p : peer.ports()) ports.array().push_back(platform::Value(static_cast<int64_t>(p)));
    platform::Value frontend;
    frontend.set("host", "127.0.0.1");
    frontend.set("ports", ports);
    frontend.set("fallbackAddresses", platform::Value(platform::Value::Array{platform::Value("127.0.0.1")}));
    platform::Value lbs;
    lbs.set("host", "127.0.0.1");
    lbs.set("ports", platform::Value(platform::Value::Array{platform::Value(static_cast<int64_t>(mobileLink_.port()))}));
    platform::Value root = platform::Configuration::sharedObject().root();
    platform::Value mobilelink = root["mobilelink"].isDictionary() ? root["mobilelink"] : platform::Value();
    mobilelink.set("environments", platform::Value(platform::Value::Array{lbs, lbs, lbs}));
    root.set("frontend", frontend);
    root.set("mobilelink", mobilelink);
    platform::Configuration::sharedObject().setRoot(root);
  }

  RefusedPort mobileLink_;
  uint32_t lastBuddy_ = 0;
  bool modelsMade_ = false;
};

}  // namespace kivobench
