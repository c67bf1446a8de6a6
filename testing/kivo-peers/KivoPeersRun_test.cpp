// kivo-peers as a person or a test starts it: on ports the system picks, with the client configuration
// written to a path relative to the folder it was started in.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Configuration.h"
#include "platform/net/TrustedRoots.h"
#include "testing/driver/DriverProcess.h"
#include "testing/fixture/KivoTest.h"

namespace kivotest {
namespace {

namespace fs = std::filesystem;

enum class Kind { Tcp, Udp };

// Whether something on 127.0.0.1 holds the port: a TCP listener takes a connection, a UDP port cannot be bound.
bool held(Kind kind, uint16_t port) {
  const int fd = ::socket(AF_INET, (kind == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const auto* a = reinterpret_cast<const sockaddr*>(&addr);
  const bool taken = kind == Kind::Tcp ? ::connect(fd, a, sizeof addr) == 0
                                       : ::bind(fd, a, sizeof addr) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return taken;
}

std::vector<uint16_t> portsIn(const std::string& list) {
  std::vector<uint16_t> ports;
  std::stringstream in(list);
  for (std::string port; std::getline(in, port, ',');) ports.push_back(static_cast<uint16_t>(std::stoi(port)));
  return ports;
}

class KivoPeersRunTest : public KivoTest {
 protected:
  // Starts kivo-peers in `folder` with --free-ports --write-config <config> (relative to that folder), its
  // standard error to <folder>/terminal, and waits until it has written the configuration.
  void start(const std::string& folder, const std::string& config) {
    peers = std::make_unique<DriverProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        "cd '" + folder + "' && exec '" KIVO_PEERS_EXECUTABLE "' --free-ports --write-config " + config + " 2>terminal"});
    ASSERT_TRUE(peers->started());
    ASSERT_FALSE(peers->waitLine("kivo-peers: client configuration in ").empty()) << "kivo-peers did not start";
  }
  void TearDown() override {
    if (peers) {
      EXPECT_EQ(peers->terminate(), 0);
    }
    unsetenv("KIVO_CONFIG");
    KivoTest::TearDown();
  }
  std::unique_ptr<DriverProcess> peers;
};

// Every server of the service says where it listens as it starts, and listens there.
TEST_F(KivoPeersRunTest, EveryServerIsNamedAsItStartsWithThePortsItHolds) {
  start(home(), "client-config.json");
  const std::string at = R"(127\.0\.0\.1:)", list = R"(([\d,]+))";
  struct Server {
    const char* name;
    std::string line;
    std::vector<Kind> kinds;  // of each port list the line names
  };
  const std::vector<Server> servers = {
      {"HTTP peer", "http on http://" + at + list, {Kind::Tcp}},
      {"session front end", "frontend on " + at + list, {Kind::Tcp}},
      {"media proxy", "media proxy on " + at + list + R"( \(tcp\) and )" + list + R"( \(udp\))", {Kind::Tcp, Kind::Udp}},
      {"carrier's message centre", "text messages on http://" + at + list + "/sms", {Kind::Tcp}},
      {"live-show web service", "live shows on http://" + at + list, {Kind::Tcp}},
      {"payment gateway", "payment gateway on https://" + at + list, {Kind::Tcp}},
      {"mobile link location service, link server and call statistics collector",
       "mobile link on " + at + list + R"( \(location\), )" + list + R"( \(link\), statistics on )" + list,
       {Kind::Tcp, Kind::Tcp, Kind::Tcp}},
      {"mobile link media server", "mobile link media server on " + at + list + R"( \(udp\) and )" + list + R"( \(tcp\))",
       {Kind::Udp, Kind::Tcp}},
      {"mobile link video proxy", "mobile link video proxy on " + at + list + R"( \(udp\))", {Kind::Udp}},
  };
  const std::vector<std::string> lines = peers->lines();
  for (const Server& server : servers) {
    SCOPED_TRACE(server.name);
    const std::regex pattern("kivo-peers: " + server.line);
    std::smatch match;
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return std::regex_match(l, match, pattern); });
    ASSERT_NE(line, lines.end()) << "no start line names it";
    for (size_t i = 0; i < server.kinds.size(); ++i)
      for (uint16_t port : portsIn(match[i + 1])) EXPECT_TRUE(held(server.kinds[i], port)) << port << " in " << *line;
  }
}

static std::string contentOf(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Started by itself, kivo-peers says on the terminal where it listens and where it logs; what it logs (the
// media library's lines of the stages' video encoders among them) goes to its log.
TEST_F(KivoPeersRunTest, StartedByItselfItLogsToItsLogAndNotToTheTerminal) {
  start(home(), "client-config.json");
  EXPECT_TRUE(waitUntil([&] { return contentOf(home() + "/kivo-peers.log").find("[Audio Module:") != std::string::npos; }))
      << "the media library's lines are not in its log";
  EXPECT_NE(peers->waitLine("kivo-peers: its log is kivo-peers.log"), "");
  for (const auto& line : peers->lines()) EXPECT_EQ(line.rfind("kivo-peers: ", 0), 0u) << line;
  EXPECT_EQ(contentOf(home() + "/terminal"), "");
}

// The configuration written to a path relative to kivo-peers' folder trusts the test authority for a client
// started in another folder: its HTTPS peers are verified.
TEST_F(KivoPeersRunTest, AConfigurationWrittenToARelativePathTrustsTheAuthorityFromAnyFolder) {
  const std::string folder = home() + "/peers";
  fs::create_directories(folder + "/w");
  ASSERT_NE(fs::current_path(), fs::path(folder));
  start(folder, "w/c.json");
  setenv("KIVO_CONFIG", (folder + "/w/c.json").c_str(), 1);
  ASSERT_TRUE(platform::Configuration::sharedObject().reload());
  const std::vector<std::string> roots = platform::TrustedRoots::configuredFiles();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_TRUE(fs::equivalent(roots[0], folder + "/w/c.json.authority.pem")) << roots[0];

  const std::string named = "kivo-peers: payment gateway on ";
  const std::string gateway = peers->waitLine(named).substr(named.size());
  CURL* curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  curl_easy_setopt(curl, CURLOPT_URL, (gateway + "/").c_str());
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  platform::TrustedRoots::applyTo(curl);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK) << gateway << " is not trusted";
  curl_easy_cleanup(curl);
}

}  // namespace
}  // namespace kivotest
