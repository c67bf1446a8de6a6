#pragma once
// A kivo-channel-client process started by a test or a benchmark: its stdin takes the client's commands and
// every line it writes on stdout is kept, to be waited for in real time.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/driver/DriverProcess.h"

namespace kivotest {

struct ChannelClientArgs {
  std::string program;   // the kivo-channel-client executable
  uint32_t proxyIp = 0;  // network order
  uint16_t tcpPort = 0;
  uint16_t udpPort = 0;
  uint32_t uid = 0;
  uint32_t topSid = 0;
  uint32_t subSid = 0;
  std::string wav;  // where it writes what it played (empty: nowhere)
  std::string mic;  // the WAV file its microphone reads (empty: silence)
  // The I420 file its camera reads (empty: the camera's pattern), of cameraWidth x cameraHeight pictures.
  std::string camera;
  int cameraWidth = 0, cameraHeight = 0;
  // Where it writes the pictures it renders, as I420 one after another (empty: nowhere).
  std::string pictures;
  bool display = false;  // serves the display page (its address printed as "display <address>")
};

class ChannelClientProcess : public DriverProcess {
 public:
  explicit ChannelClientProcess(const ChannelClientArgs& args);

 private:
  static std::vector<std::string> argvOf(const ChannelClientArgs& args);
};

}  // namespace kivotest
