#pragma once
// The addresses of the typed transfers' servers (portrait upload, attachments, channel directory pages) and
// the idle time-out, read from the configuration file's "http" section.
#include <cstdint>
#include <string>

// Service addresses of the typed transfers, read from the "http" section of the configuration file:
//   "portraitUploadHost"    host of portrait upload server n (1 to 6); "{n}" stands for the number
//   "portraitUploadPort"    its port
//   "attachmentHost"        host of attachment server n (1 to 8) picked by a digest character c; "{c}" and
//                           "{n}" stand for them
//   "attachmentPort"        its port
//                           (both read by FileUtils::attachmentServerURL, the one address of those servers)
//   "channelDirectoryURL"   scheme, host and port of the channel directory pages
//   "timeoutSeconds"        idle time-out of transfers
// The defaults point at the loopback HTTP peer of kivo-peers.
class HTTPCoreSettings {
 public:
  static std::string portraitUploadHost(unsigned server);
  static unsigned portraitUploadPort();
  // "http://host:port" of that attachment server.
  static std::string attachmentServerURL(char digestCharacter, unsigned server);
  static std::string channelDirectoryURL();
  static double timeoutSeconds();
};
