#pragma once
// The fixture of the mobile link's end-to-end tests: the loopback location service and link servers on
// real sockets, the location environment pointed at them, the Wi-Fi time-out profile and a manual clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mobilelink/link/LbsManager.h"
#include "mobilelink/link/LinkdManager.h"
#include "mobilelink/sdk/LinkRegistry.h"
#include "mobilelink/util/SdkUtil.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mobilelink/MobileLinkPeer.h"

class MobileLinkTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    KivoEnv::setWifi();
    lbsPort = peer.addLbs();
    linkdPort = peer.addLinkd();
    annUid = peer.addUser("ann", "tok-a");
    bobUid = peer.addUser("bob", "tok-b");
    LbsLinkManager::setEnvironment(2, {"127.0.0.1", "127.0.0.1", {lbsPort}});
    peer.start();
  }
  void TearDown() override {
    // The managers go before the servers, so that no closing link reaches a listener of the test body.
    LinkdManager::resetSharedObject();
    LbsManager::resetSharedObject();
    peer.stop();
    KivoTest::TearDown();
    LbsLinkManager::resetEnvironments();
    KivoEnv::setWwan();
    Debug::setDebug(false);
  }
  // A port on 127.0.0.1 where nothing listens.
  static uint16_t deadPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    ::close(fd);
    return ntohs(sin.sin_port);
  }
  void setUser(const std::string& name, const std::string& token) {
    auto& data = KivoConfig::sharedInstance().userData();
    data.name = name;
    data.token = token;
    data.appIdStr = "app";
    data.appSecret = "secret";
  }

  kivotest::MobileLinkPeer peer;
  uint16_t lbsPort = 0;
  uint16_t linkdPort = 0;
  int32_t annUid = 0;
  int32_t bobUid = 0;
};
