// The main of every benchmark program. Before any benchmark runs, the process gets a temporary directory of
// its own: the application's home, the temporary directory (TMPDIR) and a configuration file (KIVO_CONFIG)
// in which every service address the client has built in names a loopback port that refuses connections.
// A benchmark therefore never reads the user's ~/.kivo or configuration and never reaches a server on the
// default ports (a kivo-peers beside it); its own loopback peers listen on ports the system picks and are
// named in the configuration by the benchmark itself. The directory is removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "RefusedPort.h"
#include "platform/foundation/Paths.h"
#include "testing/kivo-peers/PortPlan.h"

namespace {

// The client's configuration with every address on `port`.
kivotest::BoundPorts everyAddressOn(uint16_t port) {
  kivotest::BoundPorts ports;
  ports.http = port;
  ports.frontend.assign(7, port);
  ports.liveBase = "http://127.0.0.1:" + std::to_string(port);
  ports.paymentGateway = port;
  ports.mobileLinkLocation = {port};
  ports.callStatistics = port;
  return ports;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "kivo-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("kivo bench: no temporary directory");
    return 1;
  }
  const std::filesystem::path root = pattern;
  const std::filesystem::path home = root / "home", temporary = root / "tmp", config = root / "config.json";
  std::filesystem::create_directories(home, ec);
  std::filesystem::create_directories(temporary, ec);
  kivobench::RefusedPort refused;
  if (refused.port() == 0 || !kivotest::writeClientConfiguration(config.string(), everyAddressOn(refused.port()))) {
    std::fprintf(stderr, "kivo bench: cannot write the configuration in %s\n", root.c_str());
    std::filesystem::remove_all(root, ec);
    return 1;
  }
  ::setenv("KIVO_HOME", home.c_str(), 1);
  ::setenv("KIVO_CONFIG", config.c_str(), 1);
  ::setenv("TMPDIR", temporary.c_str(), 1);
  platform::Paths::setHome(home.string());

  int status = 0;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    status = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(root, ec);
  return status;
}
