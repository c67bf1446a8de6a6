#pragma once
// The addresses of the channel directory's HTTP services (online counts, VIP face catalogue, pictures and
// face files), read from the configuration file's "channel" section.
#include <string>

// Addresses of the channel directory's HTTP services, read from the "channel" section of the configuration
// file (defaults: the loopback HTTP peer of kivo-peers):
//   "onlineCountURL"       answers the online counts of the channels named by its "sids" parameter
//   "vipFaceCatalogueURL"  the VIP face catalogue (JSON)
//   "vipFacePictureURL"    the folder of the faces' pictures; a picture's address is it plus the face id
//   "vipFaceFileURL"       the folder of the enciphered face files; a file's address is it plus its store key
class ChannelDirectorySettings {
 public:
  static std::string onlineCountURL();
  static std::string vipFaceCatalogueURL();
  static std::string vipFacePictureURL();
  static std::string vipFaceFileURL();
};
