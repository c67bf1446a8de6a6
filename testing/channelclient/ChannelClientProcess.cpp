/*
 * Turns a ChannelClientArgs into the argument list that DriverProcess is constructed with. Proxy,
 * ports and ids are passed in every case, the rest only when set.
 */
#include "testing/channelclient/ChannelClientProcess.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace kivotest {

namespace {

std::string Dotted(uint32_t ip) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace

// argvOf runs before the base class is constructed, so it is static and must not touch members.
ChannelClientProcess::ChannelClientProcess(const ChannelClientArgs& a) : DriverProcess(argvOf(a)) {}

std::vector<std::string> ChannelClientProcess::argvOf(const ChannelClientArgs& a) {
  std::vector<std::string> args = {a.program,
                                   "--ip",
                                   Dotted(a.proxyIp),
                                   "--tcp",
                                   std::to_string(a.tcpPort),
                                   "--udp",
                                   std::to_string(a.udpPort),
                                   "--uid",
                                   std::to_string(a.uid),
                                   "--top",
                                   std::to_string(a.topSid),
                                   "--sub",
                                   std::to_string(a.subSid)};
  if (!a.wav.empty()) args.insert(args.end(), {"--wav", a.wav});
  if (!a.mic.empty()) args.insert(args.end(), {"--mic", a.mic});
  if (a.display) args.insert(args.end(), {"--display", "1"});
  // The size goes only with a camera file, for example "176x144" for width 176 and height 144;
  // without one, both numbers are ignored.
  if (!a.camera.empty())
    args.insert(args.end(), {"--camera", a.camera, "--camera-size",
                             std::to_string(a.cameraWidth) + "x" + std::to_string(a.cameraHeight)});
  if (!a.pictures.empty()) args.insert(args.end(), {"--pictures", a.pictures});
  // The clients' log on the test's standard error, when asked for while looking into a failure.
  if (getenv("KIVO_CHANNEL_CLIENT_LOG")) args.insert(args.end(), {"--verbose", "1"});
  return args;
}

}  // namespace kivotest
